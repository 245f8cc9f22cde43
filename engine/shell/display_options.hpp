#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/renderer.hpp"

namespace orvane {

struct LaunchArgs;
struct Settings;
class Window;

// Background mode: ORVANE_BACKGROUND set, non-empty and not "0". The engine then never
// takes focus, keeps its window minimised and in window mode, never clips the cursor and
// shows no message boxes.
bool is_background_mode();

enum class RendererKind : std::uint8_t { automatic = 0, direct3d9 = 1, software = 2 };

// null -> automatic; "d3d9" or "d3d" -> Direct3D 9; "gdi" or "soft" -> software, ignoring
// case; anything else -> automatic.
RendererKind renderer_kind_from_name(const char* name);

// The display choice: which renderer, the mode asked for, the window mode that Alt+Enter
// returns to, and whether full screen means exclusive.
struct DisplayOptions {
    RendererKind renderer_kind = RendererKind::automatic;
    ScreenMode requested_mode;
    ScreenMode windowed_mode;
    bool exclusive = false;

    DisplayOptions() = default;
    // From -renderer, -exclusive, -fullscreen, -vsync and the launch size.
    explicit DisplayOptions(const LaunchArgs& args);

    // The start's mode: the command line's choice, completed from the settings (the size,
    // or 1024 x 768 in original mode; the window kind, where an unknown kind is a window;
    // vsync; the renderer). Under the autopilot always a 1024 x 768 window without vsync.
    // Sets it and returns it.
    ScreenMode choose_start_mode(const Settings& settings, bool original_mode, bool autopilot);

    // The mode chosen at start.
    void set_screen_mode(const ScreenMode& mode);
    // A mode chosen in the options menu; answers the renderer's result.
    bool apply_screen_mode(Renderer& renderer, ScreenMode mode);
    // Alt+Enter between the window and full screen; true when a toggle was made.
    bool toggle_fullscreen(Window& window, Renderer& renderer);
    // A new window size; borderless returns to a window.
    void resize_window(Renderer& renderer, std::int32_t width, std::int32_t height);
};

// What Alt+Enter writes to the settings file at path: the file's own values (without a readable
// file, current with the default size and vsync) with only the window kind set to kind, so that a
// size or vsync given on the command line stays out of the file.
Settings settings_after_toggle(const std::string& path, const Settings& current, DisplayMode kind);

// Direct3D 9 unless software is asked for, falling back to the software renderer; logs the
// choice as "Renderer: ...".
std::unique_ptr<Renderer> create_renderer(const DisplayOptions& options, Window& window);

// The factory behind create_renderer: Direct3D 9 first unless kind is software, else (or on
// its failure, logged) the software renderer.
std::unique_ptr<Renderer> choose_renderer(RendererKind kind, Window& window, const ScreenMode& mode);

}  // namespace orvane
