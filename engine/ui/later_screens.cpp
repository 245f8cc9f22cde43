#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

// The options, credits, save and multiplayer screens as far as the main menu needs them: each
// shows its backdrop and returns to the main screen on Escape. Their contents come with the
// screens themselves.

namespace orvane {
namespace {

constexpr std::uint8_t anchor_centre = 4;

void framed_picture(FrontEndMenu& menu, GuiPainter& painter, std::int32_t number) {
    if (!painter.renderer || !menu.menu_textures) return;
    menu.draw_frame_backdrop(painter, number);
    const MenuPicture& picture = menu.menu_textures->background(number);
    const IntRect whole{0, 0, 1024, 768};
    painter.draw_texture(picture.texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu, anchor_centre, BlendMode::alpha);
}

}  // namespace

void FrontEndMenu::options_screen(GuiPainter& painter) {
    framed_picture(*this, painter, 5);
    if (painter.input.escape) show_screen(MenuScreen::main);
}

void FrontEndMenu::credits_screen(GuiPainter& painter) {
    main_pool.update(painter.input.dt);
    menu_backdrop(painter);
    if (painter.input.escape) show_screen(MenuScreen::main);
}

void FrontEndMenu::saves_screen(GuiPainter& painter) {
    framed_picture(*this, painter, 6);
    if (painter.input.escape) show_screen(MenuScreen::main);
}

void FrontEndMenu::multiplayer_screen(GuiPainter& painter) {
    main_pool.update(painter.input.dt);
    menu_backdrop(painter);
    if (painter.input.escape) show_screen(MenuScreen::main);
}

}  // namespace orvane
