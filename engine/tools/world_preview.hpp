#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/image.hpp"
#include "world/soft_world_view.hpp"

namespace orvane {

struct LaunchArgs;
class GameFiles;
class WorldArchives;

// Where the world preview starts: from -cell, else -sector, else a fixed cell; -zoom.
struct WorldPreviewStart {
    // The middle of the world, sector (50, 50).
    std::int32_t cell_x = 3232;
    std::int32_t cell_y = 3232;
    double zoom = 1.0;
};

// Reads -sector X,Y, -cell x,y and -zoom from the command line. A value that is not two
// whole numbers (or whose cell lies beyond the int range) is ignored; a zoom that is no
// finite number stays 1.
WorldPreviewStart world_preview_start();

// The frame logic of the world preview: scrolling, zoom steps, the drawing layer switches and
// the title text, over a SoftWorldView of its own.
class WorldPreview {
public:
    static constexpr std::uint64_t cache_budget = 0xC000000;  // 192 MiB of decoded pictures
    static constexpr double min_zoom = 0.1;
    static constexpr double max_zoom = 2.0;

    using KeyDown = std::function<bool(std::uint8_t vk)>;

    WorldPreview(WorldArchives& archives, const WorldPreviewStart& start);

    // One frame: moves the camera by the held keys, draws the world into frame and answers the
    // new window title when one is due (at most four times a second).
    std::optional<std::string> frame(Image& frame, const KeyDown& key_down, double dt);

    // The title for the camera centre and the last frame's counts.
    std::string title() const;

    double camera_x() const { return camera_x_; }
    double camera_y() const { return camera_y_; }
    double zoom() const { return zoom_; }
    SoftWorldView& view() { return view_; }

private:
    bool pressed(std::size_t slot, bool down);

    SoftWorldView view_;
    double time_ = 0.0;
    double zoom_;
    double camera_x_;
    double camera_y_;
    double title_countdown_ = 0.0;
    bool was_down_[6] = {};  // Page Up, Page Down, F1..F4
};

// The "world" preview view: the world on the CPU in the preview host.
int run_world_preview(LaunchArgs& args, GameFiles& files);

}  // namespace orvane
