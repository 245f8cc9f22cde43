#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

struct LaunchArgs;
class GameFiles;
class FrontEndMenu;

// The menu preview's own switches.
struct MenuPreviewStart {
    std::string screen = "main";
    std::optional<std::int32_t> select;
    std::optional<std::int32_t> quit_dialog;  // the quit prompt's variant (1..8, else 1)
    std::optional<float> progress;
    std::optional<std::int32_t> loading;
    std::optional<std::pair<float, float>> hover;  // virtual 1024 x 768 units
    bool game_menu = false;                        // -screen gamemenu: the game menu over the main screen
    bool addon = false;
    bool original = false;
    bool mute = false;
};

MenuPreviewStart menu_preview_start();
// Opens the screen and state the switches ask for; an unknown screen is logged and main stays.
void apply_menu_preview_start(FrontEndMenu& menu, const MenuPreviewStart& start);

// The "menu" preview view: the real front-end menu without a game, in a frame loop of its own.
int run_menu_preview(LaunchArgs& args, GameFiles& files);

}  // namespace orvane
