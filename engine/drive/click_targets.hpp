#pragma once

#include <string>

#include "render/renderer.hpp"

namespace orvane::flow {

// A named button of the menus at a fixed rectangle of the 1024 x 768 virtual screen.
struct FixedTarget {
    const char* name;
    FloatRect rect;
};

// The one table behind both the flow script's check of click names and the Session's resolver,
// so that no name is accepted by one and unknown to the other.
inline constexpr FixedTarget fixed_targets[] = {
    {"options:cancel", {604, 644, 95, 37}}, {"esc:save", {380, 328, 264, 32}},  {"saves:save", {820, 352, 92, 32}},
    {"saves:load", {820, 288, 92, 32}},     {"start", {560, 698, 96, 37}},      {"back", {368, 698, 96, 37}},
    {"resume", {380, 436, 264, 32}},        {"menu", {380, 400, 264, 32}},      {"yes", {384, 424, 76, 37}},
    {"refresh", {150, 640, 150, 37}},       {"join", {560, 698, 96, 37}},       {"create", {724, 640, 150, 37}},
    {"direct", {437, 640, 150, 37}},        {"ok", {580, 460, 128, 37}},        {"cancel", {316, 460, 128, 37}},
    {"quit", {380, 400, 264, 32}},          {"options:ok", {804, 644, 95, 37}},
};

// The main screen's rows in order.
inline constexpr const char* main_menu_entries[] = {"campaign", "deepvale", "multiplayer", "options",
                                                    "load",     "extras",   "exit"};

// In the game: the middle of the nearest enemy as drawn in the last frame.
inline constexpr const char* enemy_target = "enemy";

// A name the resolver places: a fixed target, a main-menu row, the enemy, or one with the prefix
// "hud:", "hero:", "saves:row:" or "answer:" (the open dialog's button of that number from 0, as
// drawn in the last frame).
bool is_click_target(const std::string& name);

}  // namespace orvane::flow
