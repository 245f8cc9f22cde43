// The menus over a running game and the commands of the options, save and multiplayer screens.
#include "data/log.hpp"
#include "net/net_session.hpp"
#include "render/renderer.hpp"
#include "save/save_slots.hpp"
#include "shell/session.hpp"
#include "ui/front_end_menu.hpp"

namespace orvane {

void Session::game_menu_frame(const UiInput& input) {
    if (in_game_screen_ != 0) {
        // Options or saves opened from the game menu; when they go back to the main screen, the
        // game menu is shown again instead.
        menu_->frame(renderer_.get(), renderer_->width(), renderer_->height(), input);
        if (menu_->screen == MenuScreen::main) {
            // The save screen closes into the running game, the options into the game menu.
            if (in_game_screen_ == 2) flow_.resume();
            in_game_screen_ = 0;
        }
        return;
    }
    // A game with an open dialog cannot be saved: the dialog's state is not part of a save.
    menu_->in_game_menu(renderer_.get(), renderer_->width(), renderer_->height(), input, !dialog_open());
}

void Session::screen_command(const MenuCommand& command) {
    switch (command.kind) {
        case MenuCommandKind::ListSlots:
            menu_->set_save_list(save_list_rows());
            break;
        case MenuCommandKind::SaveSlot:
            save(command.number, command.text);
            break;
        case MenuCommandKind::DeleteSlot:
            save_slots().remove(command.number);
            menu_->set_save_list(save_list_rows());
            break;
        case MenuCommandKind::RefreshLobby:
            if (network_ != nullptr) {
                network_->refresh_lobby(now_);
            } else {
                log_line(LogLevel::error, "Sitzung: Spielsuche: Mehrspieler nicht verfügbar");
                menu_->lobby_status = "Mehrspieler nicht verfügbar";
            }
            break;
        default:
            break;
    }
}

std::vector<SaveSlotEntry> Session::save_list_rows() { return save_slots().list(*menu_); }

}  // namespace orvane
