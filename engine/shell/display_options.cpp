/*
 * Works out the screen mode and renderer to start with, then keeps track of the window mode as the
 * player changes, toggles or resizes it. The constructor reads the launch switches, and
 * choose_start_mode then fills in from the settings what no switch decided. create_renderer uses
 * the resulting requested_mode and renderer_kind. After that, windowed_mode and exclusive are the
 * memory toggle_fullscreen relies on: the window to return to and the sort of full screen to
 * enter. Background mode overrides a full-screen choice.
 */
#include "shell/display_options.hpp"

#include <cstdlib>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/settings.hpp"
#include "render/soft_renderer.hpp"
#include "shell/d3d9_renderer.hpp"
#include "shell/launch_args.hpp"
#include "shell/window.hpp"

namespace orvane {

bool is_background_mode() {
    auto v = platform::get_env("ORVANE_BACKGROUND");
    return v && !v->empty() && *v != "0";
}

RendererKind renderer_kind_from_name(const char* name) {
    if (!name) return RendererKind::automatic;
    const std::string n = to_lower(name);
    if (n == "d3d9" || n == "d3d") return RendererKind::direct3d9;
    if (n == "gdi" || n == "soft") return RendererKind::software;
    return RendererKind::automatic;
}

DisplayOptions::DisplayOptions(const LaunchArgs& args) {
    renderer_kind = renderer_kind_from_name(switch_value("-renderer"));
    exclusive = has_switch("-exclusive");
    windowed_mode.kind = DisplayMode::window;
    windowed_mode.width = args.width;
    windowed_mode.height = args.height;
    const char* vsync = switch_value("-vsync");
    // Vsync stays on unless the switch has a value that atoi reads as 0, so both "0" and a word
    // such as "off" disable it.
    windowed_mode.vsync = !(vsync && std::atoi(vsync) == 0);
    requested_mode = windowed_mode;
    if (has_switch("-fullscreen") || exclusive) {
        requested_mode.kind = exclusive ? DisplayMode::exclusive : DisplayMode::borderless;
    }
    // Must follow the switch handling above, since it overrides -fullscreen and -exclusive.
    if (is_background_mode()) {
        exclusive = false;
        requested_mode.kind = DisplayMode::window;
    }
}

ScreenMode DisplayOptions::choose_start_mode(const Settings& settings, bool original_mode, bool autopilot) {
    ScreenMode mode = requested_mode;
    // requested_mode already carries the launch size, which is kept only if -res was given.
    if (!switch_value("-res")) {
        mode.width = original_mode ? 1024 : settings.width;
        mode.height = original_mode ? 768 : settings.height;
    }
    if (!has_switch("-fullscreen") && !has_switch("-exclusive")) {
        // Only 0 to 2 are cast to a DisplayMode; a stored 3, for example, becomes a window.
        mode.kind = settings.window_mode <= 2 ? static_cast<DisplayMode>(settings.window_mode) : DisplayMode::window;
    }
    if (!switch_value("-vsync")) mode.vsync = settings.vsync;
    // Replaces the whole mode, so it also beats -res, -fullscreen and -vsync. The renderer choice
    // below is unaffected.
    if (autopilot) mode = ScreenMode{DisplayMode::window, 1024, 768, false};
    set_screen_mode(mode);
    if (!switch_value("-renderer")) renderer_kind = renderer_kind_from_name(settings.renderer.c_str());
    // Returns the member and not the local mode, because set_screen_mode may have forced the kind
    // to window.
    return requested_mode;
}

void DisplayOptions::set_screen_mode(const ScreenMode& mode) {
    requested_mode = mode;
    // Size and vsync are taken over from full-screen modes too, so the first toggle out of full
    // screen gives a window of the same size.
    windowed_mode.width = mode.width;
    windowed_mode.height = mode.height;
    windowed_mode.vsync = mode.vsync;
    if (mode.kind == DisplayMode::window) windowed_mode = mode;
    exclusive = mode.kind == DisplayMode::exclusive;
    if (is_background_mode()) {
        requested_mode.kind = DisplayMode::window;
        exclusive = false;
    }
}

bool DisplayOptions::apply_screen_mode(Renderer& renderer, ScreenMode mode) {
    if (is_background_mode()) mode.kind = DisplayMode::window;
    windowed_mode = ScreenMode{DisplayMode::window, mode.width, mode.height, mode.vsync};
    // Choosing a window leaves exclusive as it was, so a later toggle goes back to the same sort
    // of full screen.
    if (mode.kind != DisplayMode::window) exclusive = mode.kind == DisplayMode::exclusive;
    return renderer.set_screen_mode(mode);
}

bool DisplayOptions::toggle_fullscreen(Window& window, Renderer& renderer) {
    // The request is taken before the background test, so take_toggle_request runs in background
    // mode as well.
    if (!window.take_toggle_request() || is_background_mode()) return false;
    const ScreenMode current = renderer.screen_mode();
    ScreenMode next;
    if (current.kind != DisplayMode::window) {
        next = windowed_mode;
        // The remembered window supplies the size, but vsync follows the mode now in use.
        next.vsync = current.vsync;
    } else {
        // Saves the renderer's actual window mode, which the next toggle restores.
        windowed_mode = current;
        next = current;
        next.kind = exclusive ? DisplayMode::exclusive : DisplayMode::borderless;
    }
    renderer.set_screen_mode(next);  // a refusal keeps the previous, usable mode
    return true;
}

void DisplayOptions::resize_window(Renderer& renderer, std::int32_t width, std::int32_t height) {
    windowed_mode.width = width;
    windowed_mode.height = height;
    ScreenMode mode = renderer.screen_mode();
    mode.width = width;
    mode.height = height;
    // An exclusive mode keeps its kind and only changes size.
    if (mode.kind == DisplayMode::borderless) mode.kind = DisplayMode::window;
    renderer.set_screen_mode(mode);
}

Settings settings_after_toggle(const std::string& path, const Settings& current, DisplayMode kind) {
    const Settings defaults;
    Settings stored = current;
    // These defaults must be set before loading, so that they remain only where the file gives no
    // value. With 800x600 in current and 1280x720 in the file, the result is 1280x720.
    stored.width = defaults.width;
    stored.height = defaults.height;
    stored.vsync = defaults.vsync;
    load_settings(path, stored);
    stored.window_mode = static_cast<std::uint8_t>(kind);
    return stored;
}

std::unique_ptr<Renderer> choose_renderer(RendererKind kind, Window& window, const ScreenMode& mode) {
    if (kind != RendererKind::software) {
        std::string error;
        // Both automatic and direct3d9 get here, so an explicit request for Direct3D 9 can also
        // end in the software renderer.
        if (auto r = create_d3d9_renderer(window, mode, &error)) return r;
        log_line(LogLevel::error, "Direct3D 9 nicht verfügbar (%s), Rückfall auf GDI", error.c_str());
    }
    return create_soft_renderer(&window, mode);
}

std::unique_ptr<Renderer> create_renderer(const DisplayOptions& options, Window& window) {
    auto r = choose_renderer(options.renderer_kind, window, options.requested_mode);
    // Logs the mode the renderer reports, which need not equal the requested one.
    log_line("Renderer: %s, %s %dx%d", r->name(), display_mode_name(r->screen_mode().kind), r->width(), r->height());
    return r;
}

}  // namespace orvane
