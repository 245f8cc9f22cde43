#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "render/renderer.hpp"
#include "shell/preview_clock.hpp"

namespace orvane {

struct LaunchArgs;
class GameFiles;
class TextureArchive;
class Window;
struct DisplayOptions;

// The textures the renderer test scenes draw with.
struct GfxTestTextures {
    std::vector<TextureId> list;  // at most 12
    TextureId water = 0;
    TextureId door = 0;
    TextureId dot = 0;

    // List item i, or item 0 when the list does not reach it.
    TextureId item_or_first(std::size_t i) const { return i < list.size() ? list[i] : list.front(); }
};

struct GfxWindowSize {
    std::int32_t width;
    std::int32_t height;
};
// The window sizes F2 steps through.
inline constexpr std::array<GfxWindowSize, 6> gfx_window_sizes{
    {{1280, 720}, {1920, 1080}, {2560, 1080}, {2560, 1440}, {3840, 2160}, {1024, 768}}};

// The five rows of a 3 x 5 glyph (bit 4 the left column), or null for a character the small
// status font lacks.
const std::uint8_t* gfx_glyph(char c);
std::string gfx_status_text(const char* renderer_name, std::int32_t width, std::int32_t height, int fps, bool vsync);
// 64 x 64 white with a soft round alpha falling off to the rim.
Image gfx_soft_dot();

// Uploads the test textures: with first the entries first, first + 7, ... (at most 12),
// else a fixed list of names and a world water and door picture. Throws when the list stays
// empty; a missing water or door picture is replaced by a list item.
GfxTestTextures load_gfx_textures(Renderer& renderer, const TextureArchive& archive, std::optional<std::int32_t> first);

// Draws the test scenes into a begun frame at time t (seconds).
void draw_gfx_scenes(Renderer& renderer, const GfxTestTextures& textures, double t, int fps);

// The display keys and the frame rate of the loop.
class GfxControls {
public:
    // Alt+Enter toggles full screen; F2 steps the window size, F3 flips vsync (on the press).
    void handle_keys(Window& window, DisplayOptions& options, Renderer& renderer);
    // Counts a drawn frame at time now; once a second measures and logs the frame rate.
    void count_frame(double now, const Renderer& renderer);

    std::size_t size_index() const { return size_index_; }
    int fps() const { return fps_; }

private:
    std::size_t size_index_ = 0;
    bool f2_was_down_ = false;
    bool f3_was_down_ = false;
    int frames_ = 0;
    double window_start_ = 0.0;
    int fps_ = 0;
};

// The "gfx" preview view: renderer test scenes in a frame loop of its own.
int run_gfx_preview(LaunchArgs& args, GameFiles& files);
// The same on a given wall clock (tests stand in for a busy machine).
int run_gfx_preview(LaunchArgs& args, GameFiles& files, const PreviewClock::WallClock& wall_clock);

}  // namespace orvane
