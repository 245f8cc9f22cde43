/*
 * Scrolls a camera over the game world and draws it in the preview host. world_preview_start reads
 * the starting cell and zoom, the constructor turns the cell into a camera point of the slanted
 * view, and title turns the camera back into a cell for display. In each frame held keys move the
 * camera and single presses change zoom or layers; then the view draws, and last the title is
 * made, since it quotes the counts of the drawing just finished.
 */
#include "tools/world_preview.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "shell/launch_args.hpp"
#include "shell/preview_host.hpp"
#include "shell/window.hpp"
#include "world/world_archives.hpp"

namespace orvane {
namespace {

constexpr double title_interval = 0.25;

// "x,y" as two whole numbers in the int range, blanks before each allowed, text after ignored.
bool parse_pair(const char* text, std::int64_t& a, std::int64_t& b) {
    if (text == nullptr) return false;
    // Moves at past the digits it read, so the comma is expected right behind them and "12 ,5"
    // fails. The second number may fail after the first has been written, so a and b count only
    // when parse_pair returns true.
    auto number = [](const char*& at, std::int64_t& out) {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(at, &end, 10);
        if (end == at || errno == ERANGE || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        out = v;
        at = end;
        return true;
    };
    const char* at = text;
    if (!number(at, a) || *at != ',') return false;
    ++at;
    return number(at, b);
}

bool fits_int(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

WorldPreviewStart world_preview_start() {
    WorldPreviewStart start;
    std::int64_t a = 0;
    std::int64_t b = 0;
    // Starts in the middle of the sector: 50 gives 64 * 50 + 32 = 3232. The sum is made in 64
    // bits, since a sector within the int range can give a cell outside it.
    if (parse_pair(switch_value("-sector"), a, b) && fits_int(64 * a + 32) && fits_int(64 * b + 32)) {
        start.cell_x = static_cast<std::int32_t>(64 * a + 32);
        start.cell_y = static_cast<std::int32_t>(64 * b + 32);
    }
    // Read after -sector so that the cell wins when both are given.
    if (parse_pair(switch_value("-cell"), a, b)) {
        start.cell_x = static_cast<std::int32_t>(a);
        start.cell_y = static_cast<std::int32_t>(b);
    }
    if (const char* zoom = switch_value("-zoom")) {
        const double z = std::atof(zoom);
        // The lower limit also keeps 0 out, by which the scroll step would be divided.
        start.zoom = std::isfinite(z) ? std::max(z, WorldPreview::min_zoom) : 1.0;
    }
    return start;
}

// The cell axes run diagonally: camera x follows the difference of the cell numbers and camera y
// their sum. The added 24 moves the point to the middle of the cell, so cell 3232, 3232 gives 0,
// 155160.
WorldPreview::WorldPreview(WorldArchives& archives, const WorldPreviewStart& start)
    : view_(archives, cache_budget),
      zoom_(start.zoom),
      camera_x_((static_cast<double>(start.cell_x) - start.cell_y) * 48.0),
      camera_y_((static_cast<double>(start.cell_x) + start.cell_y) * 24.0 + 24.0) {}

// Reports the first frame of a press. The slot has to be fed in every frame, also while the key is
// up, or the next press would go unseen.
bool WorldPreview::pressed(std::size_t slot, bool down) {
    const bool press = down && !was_down_[slot];
    was_down_[slot] = down;
    return press;
}

std::optional<std::string> WorldPreview::frame(Image& frame, const KeyDown& key_down, double dt) {
    time_ += dt;

    // Divided by the zoom so that the picture passes at the same speed on the window at every
    // scale: zoom 0.5 moves 1800 world units a second, shown as 900 pixels.
    const double step = (key_down(keys::shift) ? 3000.0 : 900.0) / zoom_ * dt;
    if (key_down(keys::left) || key_down('A')) camera_x_ -= step;
    if (key_down(keys::right) || key_down('D')) camera_x_ += step;
    if (key_down(keys::up) || key_down('W')) camera_y_ -= step;
    if (key_down(keys::down) || key_down('S')) camera_y_ += step;

    if (pressed(0, key_down(keys::page_up))) zoom_ = std::min(zoom_ * 1.25, max_zoom);
    if (pressed(1, key_down(keys::page_down))) zoom_ = std::max(zoom_ / 1.25, min_zoom);
    bool* layers[4] = {&view_.draw_floors, &view_.draw_objects, &view_.draw_shadows, &view_.draw_animated};
    for (std::size_t i = 0; i < 4; ++i) {
        if (pressed(2 + i, key_down(static_cast<std::uint8_t>(keys::f1 + i)))) *layers[i] = !*layers[i];
    }

    view_.draw(frame, camera_x_, camera_y_, time_, zoom_);

    // The countdown starts at 0, so the first frame already gives a title.
    title_countdown_ -= dt;
    if (title_countdown_ > 0.0) return std::nullopt;
    title_countdown_ = title_interval;
    return title();
}

std::string WorldPreview::title() const {
    // The cell under the camera centre; truncation towards zero as the world's own cell math.
    const double l = (camera_x_ / 48.0 + camera_y_ / 24.0) * 0.5;
    // Together with the line above this undoes the constructor's sums: for 0, 155160 both come to
    // 6465 * 0.5 = 3232.5, hence cell 3232 and sector 50.
    const double m = (camera_y_ / 24.0 - camera_x_ / 48.0) * 0.5;
    // Scrolling has no limits, so the value is brought into the int range before it is converted.
    auto to_int = [](double v) {
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        return saturate_cast<std::int32_t>(std::clamp(v, lo, hi));
    };
    const std::int32_t cx = to_int(l);
    const std::int32_t cy = to_int(m);
    const SoftWorldViewStats& s = view_.stats;
    char text[320];
    std::snprintf(text, sizeof text,
                  "Orvane Prime (re-orvaneprime): Welt, Sektor %d,%d, Zelle %d,%d, Zoom %.2f, %d Sprites, %d "
                  "Miniaturen, %d Schatten, %d Auflagen",
                  cx / 64, cy / 64, cx, cy, zoom_, s.sprite_objects, s.floor_objects, s.shadows, s.overlays);
    return text;
}

int run_world_preview(LaunchArgs& args, GameFiles& files) {
    WorldArchives archives(files);
    log_line(
        "Welt: %u Sektoren, %u Statics, %u Bodenauflagen, %u Kacheln, %u Sprites, %u Typen",
        static_cast<unsigned>(archives.index.entries.size()), static_cast<unsigned>(archives.static_archive->count),
        static_cast<unsigned>(archives.floor_archive->count), static_cast<unsigned>(archives.tiles->tiles.size()),
        static_cast<unsigned>(archives.mixed->sprites.size()), static_cast<unsigned>(archives.items->entries.size()));
    // Declared after the archives its view is built on, so that it is destroyed before them.
    WorldPreview preview(archives, world_preview_start());
    return run_preview_host(args, "Orvane Prime (re-orvaneprime): Welt",
                            [&preview](Image& frame, Window& window, double dt) {
                                const auto title = preview.frame(
                                    frame, [&window](std::uint8_t vk) { return window.key_down(vk); }, dt);
                                if (title) window.set_title(*title);
                                return true;
                            });
}

}  // namespace orvane
