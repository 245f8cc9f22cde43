// The game search with its list of sessions, and the create-session and direct-connect forms
// over it. Every way into a game ends on the hero screen with a start request.
#include <algorithm>
#include <cmath>
#include <string>

#include "render/virtual_screen.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

namespace orvane {
namespace {

// Twelve rows of 26 pixels starting at y = 124 end at 436, above the paging line and inside the
// frame. Changing the count means checking that layout.
constexpr std::int32_t visible_rows = 12;

const char* difficulty_name(std::uint32_t difficulty) {
    static constexpr const char* names[] = {"Bronze", "Silber", "Gold", "Platin", "Niob"};
    // The value is unsigned, so one comparison covers the whole range, and an unknown difficulty
    // shows as a question mark.
    return difficulty < 5 ? names[difficulty] : "?";
}

TextStyle coloured(TextStyle style, std::uint32_t colour) {
    style.colour = colour;
    return style;
}

}  // namespace

// Keeps the selection on the same session when a new list arrives, even if its row has moved. The
// number is read before the old rows are replaced. 0 stands for no selection, so a session
// numbered 0 is not found again. If the session is gone, nothing is selected.
void FrontEndMenu::set_session_list(std::vector<net::LobbyRow> rows) {
    std::uint32_t remembered = 0;
    if (selected_session >= 0 && selected_session < static_cast<std::int32_t>(session_rows.size())) {
        remembered = session_rows[static_cast<std::size_t>(selected_session)].session_number;
    }
    session_rows = std::move(rows);
    selected_session = -1;
    if (remembered != 0) {
        for (std::size_t i = 0; i < session_rows.size(); ++i) {
            if (session_rows[i].session_number == remembered) selected_session = static_cast<std::int32_t>(i);
        }
    }
    if (static_cast<std::int32_t>(session_rows.size()) < session_scroll) session_scroll = 0;
}

// Draws the screen and handles its input in one pass per frame. The order matters: keys and clicks
// settle the selection first, can_join is worked out from it, and the button results are acted on
// last. While a form is open, the list and buttons are still drawn but do not react.
void FrontEndMenu::multiplayer_screen(GuiPainter& painter) {
    if (painter.renderer && menu_textures) {
        // Background 4 has tile names by row and column, while 5 takes the default names in
        // background_tile_name().
        const std::int32_t number = addon_look ? 5 : 4;
        draw_frame_backdrop(painter, number);
        const IntRect whole{0, 0, 1024, 768};
        painter.draw_texture(menu_textures->background(number).texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu,
                             anchor_centre, BlendMode::alpha);
    }
    painter.fill_rect({44, 64, 936, 424}, 0xA8000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {64, 84, 896, 384});
    gui_title_bar(painter, 412, 32, 200, "Spielsuche");
    const TextStyle normal = text_style_normal();
    const TextStyle head = coloured(normal, 0xFFF5C047u);
    painter.draw_text("Sitzung", head, 84, 112, 0, 1.0f, anchor_centre);
    painter.draw_text("Spieler", head, 560, 112, 1, 1.0f, anchor_centre);
    painter.draw_text("Feldzug", head, 660, 112, 1, 1.0f, anchor_centre);
    painter.draw_text("Schwierigkeit", head, 790, 112, 1, 1.0f, anchor_centre);
    painter.draw_text("Ping", head, 936, 112, 2, 1.0f, anchor_centre);
    painter.fill_rect({76, 118, 872, 1}, 0x80F5C047u, anchor_centre, BlendMode::alpha);

    const auto count = static_cast<std::int32_t>(session_rows.size());
    // Read once, so the whole frame treats the list as either live or covered, even if a button
    // changes net_form further down.
    const bool form_open = net_form != 0;
    if (!form_open && count > 0) {
        if (painter.input.down) {
            // With nothing selected, either arrow key picks the first row. Otherwise the selection
            // stops at the ends and does not wrap.
            selected_session = selected_session < 0 ? 0 : std::min(selected_session + 1, count - 1);
        }
        if (painter.input.up) selected_session = selected_session < 0 ? 0 : std::max(selected_session - 1, 0);
    }
    // Scrolls just far enough to show the selected row: with scroll 0 and row 12 selected, the
    // scroll becomes 12 - 11 = 1.
    if (selected_session >= 0) {
        if (selected_session < session_scroll) session_scroll = selected_session;
        if (selected_session >= session_scroll + visible_rows) session_scroll = selected_session - (visible_rows - 1);
    }

    bool double_click = false;
    for (std::int32_t v = 0; v < visible_rows && session_scroll + v < count; ++v) {
        const std::int32_t index = session_scroll + v;
        const net::LobbyRow& row = session_rows[static_cast<std::size_t>(index)];
        const FloatRect rect{72, 124.0f + 26.0f * static_cast<float>(v), 880, 26};
        const bool hovered = !form_open && painter.is_hovered(rect, anchor_centre) && !painter.list_open;
        // A press that something else has already claimed is ignored, and a press used here is
        // claimed in turn.
        if (hovered && painter.input.left_pressed && !painter.claimed) {
            painter.claimed = true;
            // Must be compared before selected_session is overwritten, since a double click needs
            // both presses on the same row within 0.4 seconds.
            if (index == selected_session && menu_clock - last_session_click < 0.4) double_click = true;
            selected_session = index;
            last_session_click = menu_clock;
        }
        if (index == selected_session) {
            painter.fill_rect(rect, 0x70B08A2Cu, anchor_centre, BlendMode::alpha);
        } else if (hovered) {
            painter.fill_rect(rect, 0x30FFFFFFu, anchor_centre, BlendMode::alpha);
        }
        // Grey for an incompatible session wins over the selection colour. Such a row can still be
        // selected, and the bar behind it shows that.
        TextStyle style = coloured(normal, !row.compatible             ? 0xFF7F7F7Fu
                                           : index == selected_session ? 0xFFFFFF80u
                                                                       : 0xFFFFFFFFu);
        style.raw = true;  // names and addresses come from other machines
        const float y = rect.y + 19.0f;
        painter.draw_text(row.name, style, 84, y, 0, 1.0f, anchor_centre);
        painter.draw_text(std::to_string(row.players) + " / " + std::to_string(row.max_players), style, 560, y, 1, 1.0f,
                          anchor_centre);
        painter.draw_text(row.addon ? "Tiefental" : "Tharnia", style, 660, y, 1, 1.0f, anchor_centre);
        painter.draw_text(difficulty_name(row.difficulty), style, 790, y, 1, 1.0f, anchor_centre);
        // A negative ping is shown as a dash.
        painter.draw_text(row.ping_ms < 0 ? std::string("-") : std::to_string(row.ping_ms) + " ms", style, 936, y, 2,
                          1.0f, anchor_centre);
    }
    if (count == 0) {
        painter.draw_text("Keine Sitzungen gefunden.", coloured(text_style_large(), 0xFFC6CABBu), 512, 280, 1, 1.0f,
                          anchor_centre);
        painter.draw_text("Erstelle eine eigene Sitzung oder verbinde dich direkt mit einer Adresse.",
                          coloured(normal, 0xFFA8A898u), 512, 310, 1, 1.0f, anchor_centre);
    } else if (count > visible_rows) {
        // Rows are counted from 1 for the player: scroll 1 with 15 sessions reads "2 bis 13 von
        // 15".
        const std::string paging = std::to_string(session_scroll + 1) + " bis " +
                                   std::to_string(std::min(session_scroll + visible_rows, count)) + " von " +
                                   std::to_string(count);
        painter.draw_text(paging, coloured(text_style_small(), 0xFFA8A898u), 936, 462, 2, 1.0f, anchor_centre);
    }

    TextStyle status = coloured(normal, 0xFFE8E0C8u);
    status.raw = true;
    painter.draw_text(lobby_master_line, status, 84, 530, 0, 1.0f, anchor_centre);
    status.colour = 0xFFFFFF80u;
    painter.draw_text(lobby_status, status, 84, 552, 0, 1.0f, anchor_centre);
    painter.draw_text("Dein Name", coloured(normal, 0xFFE8E0C8u), 84, 590, 0, 1.0f, anchor_centre);
    // Typing reaches the name only while no form is open, because the forms edit text fields of
    // their own from the same input.
    if (!form_open) edit_text_field(painter.input, lobby_player_name, 24, nullptr);
    // The caret blinks with a period of 0.6 seconds and shows during the first half.
    gui_text_field(painter, {224, 572, 264, 24}, lobby_player_name, !form_open && std::fmod(menu_clock, 0.6) < 0.3,
                   true);

    // The range checks come before the index, so an empty list or no selection is never looked up.
    // It is computed after the row clicks, so a double click is judged by the row just chosen.
    const bool can_join = !form_open && selected_session >= 0 && selected_session < count &&
                          session_rows[static_cast<std::size_t>(selected_session)].compatible;
    const std::int32_t refresh = gui_button(painter, 600, {150, 640, 150, 37}, "Aktualisieren", !form_open, -4.0f);
    const std::int32_t direct = gui_button(painter, 601, {437, 640, 150, 37}, "Direkt verbinden", !form_open, -4.0f);
    const std::int32_t create = gui_button(painter, 602, {724, 640, 150, 37}, "Sitzung erstellen", !form_open, -4.0f);
    const std::int32_t back = gui_button(painter, 603, {368, 698, 96, 37}, text("UI_NET_BACK"), !form_open, -4.0f);
    const std::int32_t join = gui_button(painter, 604, {560, 698, 96, 37}, "Beitreten", can_join, -4.0f);

    // The form is drawn after everything else and so lies on top. Returning here keeps Enter and
    // Escape from also joining a session or leaving the screen.
    if (form_open) {
        net_form_frame(painter);
        return;
    }
    if ((refresh & gui_clicked) != 0) {
        MenuCommand command;
        command.kind = MenuCommandKind::RefreshLobby;
        // The refresh is only queued as a command, so the status line tells the player about it in
        // the meantime.
        push_command(command);
        lobby_status = "Liste wird geholt ...";
    }
    if ((direct & gui_clicked) != 0 || (create & gui_clicked) != 0) {
        // 1 is the create form and 2 the direct connection. It first appears in the next frame,
        // and clearing open_list makes it start with no drop-down unfolded.
        net_form = (direct & gui_clicked) != 0 ? 2 : 1;
        painter.open_list = 0;
        return;
    }
    // Button, double click and Enter all need can_join, so an incompatible session cannot be
    // entered by any of them.
    if (((join & gui_clicked) != 0 || double_click || painter.input.enter) && can_join) {
        const net::LobbyRow& row = session_rows[static_cast<std::size_t>(selected_session)];
        NetStartRequest request;
        // Mode 2 joins a game and is also used for a typed address; mode 1 hosts one.
        request.mode = 2;
        request.address = row.address;
        request.session_id = static_cast<std::int32_t>(row.session_number);
        request.player_name = lobby_player_name;
        open_net_hero_screen(request, row.addon);
    } else if ((back & gui_clicked) != 0 || painter.input.escape) {
        show_screen(MenuScreen::mpmenu);
    }
}

// Draws either form, chosen by net_form, and handles its result. It runs after the screen beneath,
// in the same frame.
void FrontEndMenu::net_form_frame(GuiPainter& painter) {
    // Reaches far beyond the 1024 x 768 area, from -2000 to 3024 across, so the margins of a wide
    // window are darkened as well.
    painter.fill_rect({-2000, -2000, 5024, 4768}, 0x60000000u, anchor_centre, BlendMode::alpha);
    painter.fill_rect({236, 204, 552, 328}, 0xE8000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {256, 224, 512, 288});
    const bool create = net_form == 1;
    painter.draw_text(create ? "Sitzung erstellen" : "Direkt verbinden", text_style_large(), 512, 250, 1, 1.0f,
                      anchor_centre);
    // Taken before the drop-downs run. If a key closes an open list in this frame, the old value
    // still stops the same key from confirming or cancelling the form.
    const bool list_open = painter.open_list != 0;
    const bool caret = std::fmod(menu_clock, 0.6) < 0.3 && !list_open;
    const TextStyle label = coloured(text_style_normal(), 0xFFE8E0C8u);

    std::vector<std::string> players;
    // Entry 0 stands for 2 players, so the request adds 2 to the chosen index: index 6 means 8
    // players.
    for (int n = 2; n <= 16; ++n) players.push_back(std::to_string(n));
    const std::vector<std::string> worlds{"Tharnia", "Tiefental"};
    const std::vector<std::string> difficulties{"Bronze", "Silber"};
    bool enabled = true;
    if (create) {
        // Held back while a list is open, so key presses meant for the list do not change the
        // name.
        if (!list_open) edit_text_field(painter.input, hosted_session_name, 32, nullptr);
        painter.draw_text("Name", label, 280, 280, 0, 1.0f, anchor_centre);
        gui_text_field(painter, {440, 262, 300, 24}, hosted_session_name, caret, true);
        painter.draw_text("Max. Spieler", label, 280, 322, 0, 1.0f, anchor_centre);
        gui_drop_down(painter, 607, {440, 298, 128, 37}, players, max_players_choice);
        painter.draw_text("Feldzug", label, 280, 368, 0, 1.0f, anchor_centre);
        gui_drop_down(painter, 608, {440, 344, 160, 37}, worlds, world_choice);
        painter.draw_text("Schwierigkeit", label, 280, 414, 0, 1.0f, anchor_centre);
        gui_drop_down(painter, 609, {440, 390, 128, 37}, difficulties, host_difficulty);
    } else {
        // The characters passed cover host names as well as numeric addresses with a port. This
        // form has no drop-down, so no check for an open list is needed.
        edit_text_field(painter.input, direct_address, 64,
                        "0123456789.:abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-");
        painter.draw_text("Adresse des Hosts (IP:Port)", label, 280, 300, 0, 1.0f, anchor_centre);
        gui_text_field(painter, {280, 316, 464, 24}, direct_address, caret, true);
        painter.draw_text("Ohne Port gilt 26180. Wer hostet, gibt diesen UDP-Port im Router frei.",
                          coloured(text_style_small(), 0xFFA8A898u), 280, 380, 0, 1.0f, anchor_centre);
        // An empty address disables the button and Enter alike. The create form stays enabled,
        // because an empty session name is replaced below.
        enabled = !direct_address.empty();
    }
    const std::int32_t cancel = gui_button(painter, 605, {316, 460, 128, 37}, text("UI_CANCEL"), true, -4.0f);
    const std::int32_t confirm =
        gui_button(painter, 606, {580, 460, 128, 37}, create ? "Weiter" : "Verbinden", enabled, -4.0f);
    // The unfolded lists come last so that they lie over the boxes and buttons drawn before. Each
    // id, rectangle and choice must match its gui_drop_down() call above.
    if (create) {
        gui_drop_down_list(painter, 607, {440, 298, 128, 37}, players, max_players_choice);
        gui_drop_down_list(painter, 608, {440, 344, 160, 37}, worlds, world_choice);
        gui_drop_down_list(painter, 609, {440, 390, 128, 37}, difficulties, host_difficulty);
    }

    if (enabled && ((confirm & gui_clicked) != 0 || (painter.input.enter && !list_open))) {
        // Closes the form before moving on, so coming back to this screen shows the plain list.
        net_form = 0;
        NetStartRequest request;
        request.player_name = lobby_player_name;
        if (create) {
            request.mode = 1;
            request.session_name = hosted_session_name.empty() ? "Orvane" : hosted_session_name;
            request.max_players = max_players_choice + 2;
            // World 1 is the addon campaign, the same pairing the session rows show.
            open_net_hero_screen(request, world_choice == 1);
        } else {
            // Only an address is known here, so session_id keeps its default and the addon flag is
            // passed as false.
            request.mode = 2;
            request.address = direct_address;
            open_net_hero_screen(request, false);
        }
    } else if ((cancel & gui_clicked) != 0 || (painter.input.escape && !list_open)) {
        // Only the form closes. The texts and choices live in members, so they are there again
        // when it is reopened.
        net_form = 0;
    }
}

}  // namespace orvane
