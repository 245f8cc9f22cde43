#pragma once

#include <cstdint>
#include <string>

#include "data/settings.hpp"
#include "net/net_start_request.hpp"

namespace orvane {

// The front-end screen shown.
enum class MenuScreen : std::uint8_t {
    main = 0,
    multiplayer = 1,
    extras = 2,
    hero = 3,
    loading = 4,
    options = 5,
    credits = 6,
    mpmenu = 7,
    saves = 8,
};

// "main", "multiplayer", ... as the test tooling names the screens; "?" for any other value.
const char* menu_screen_name(MenuScreen screen);
// Exact, case-sensitive match of a screen's name; out is written only on success.
bool parse_menu_screen(const std::string& name, MenuScreen* out);

// What the menu asks of its owner. Kinds above 16 are ignored by the owner.
enum class MenuCommandKind : std::uint8_t {
    Quit = 0,
    PlaySound = 1,
    StopVoice = 2,
    PlayMusic = 3,
    SetMusicVolume = 4,
    ApplySettings = 5,
    StartGame = 6,
    RefreshLobby = 7,
    PlayMovies = 8,
    SaveSlot = 9,
    LoadSlot = 10,
    DeleteSlot = 11,
    ListSlots = 12,
    ToMainMenu = 13,
    InGameOptions = 14,
    InGameSave = 15,
    Resume = 16,
};

// One record of the menu's pending queue; the owner takes the queue once a frame.
struct MenuCommand {
    MenuCommandKind kind = MenuCommandKind::Quit;
    std::int32_t number = 0;  // sound, movie list or save slot number
    float pan = 0.0f;         // -1 left .. +1 right
    float volume = 0.0f;      // 0..1
    std::string text;         // sound tag, music track, save name or hero name
    Settings settings;
    std::uint32_t hero_class = 0;  // 1..9
    std::int32_t difficulty = 0;
    bool addon_world = false;
    std::string hero_file;  // empty: a new hero
    NetStartRequest net;
};

}  // namespace orvane
