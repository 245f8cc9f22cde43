#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/autopilot.hpp"
#include "drive/autopilot_view.hpp"

namespace orvane {

class FlowMachine;
class GuiPainter;
class Renderer;
class ScreenHits;
namespace hud {
class Hud;
}

struct AutopilotOptions {
    bool on = false;
    bool showcase = false;
    bool sound = false;
    bool hold = false;
    std::int32_t speed = 1;
    bool window_given = false;
    std::array<std::int32_t, 4> window_rect{};  // left, top, right, bottom
    std::string routes_folder;
    std::string output_folder;
};

// Reads the autopilot's switches from the command line; throws std::runtime_error on a start
// switch that would not play from the program's start, or on a bad window rectangle.
AutopilotOptions parse_autopilot_options();
// "x,y,w,h" with four numbers and nothing after them, width and height at least 1.
bool parse_window_rect(const std::string& text, std::array<std::int32_t, 4>& rect);
// The memory limit in MB from ORVANE_TEST_MEM_MB: 4096 when unset or 31 characters or longer.
std::uint64_t test_memory_limit_mb(const char* value);
// make_dirs: every missing folder of the path; delete_matching: folder\pattern ('*' only).
void make_dirs(const std::string& path);
void delete_matching(const std::string& folder, const std::string& pattern);

// The Session's parts the host reads; owners are read at every call.
struct AutopilotHostParts {
    const FlowMachine* flow = nullptr;
    const std::unique_ptr<game::GameSession>* game = nullptr;
    const WorldCamera* camera = nullptr;
    const std::unique_ptr<Renderer>* renderer = nullptr;
    const std::unique_ptr<scene::ActorScene>* actor_scene = nullptr;
    // The overlay rectangles of the last drawn frame and the HUD with its inventory window.
    const ScreenHits* screen_hits = nullptr;
    const std::unique_ptr<hud::Hud>* hud = nullptr;
};

// The Session's side of the autopilot: the view the runner sees and the prepared output folder.
class AutopilotHost : public flow::AutopilotView {
public:
    using TargetCallback = std::function<bool(const std::string&, float&, float&)>;

    AutopilotHost(AutopilotOptions options, AutopilotHostParts parts, TargetCallback target_callback);
    ~AutopilotHost() override;
    AutopilotHost(const AutopilotHost&) = delete;
    AutopilotHost& operator=(const AutopilotHost&) = delete;

    std::uint32_t flow_state() const override;
    game::GameSession* game() override;
    interact::Interaction* interaction() override;
    const WorldCamera& camera() override;
    std::int32_t frame_width() const override;
    std::int32_t frame_height() const override;
    bool target_point(const std::string& name, float& x, float& y) override;
    flow::PickResult pick_at(float x, float y) override;
    const std::vector<scene::ActorHit>& actor_hits() override;
    bool key_point(std::uint32_t key, float& x, float& y) override;
    bool row_point(int row, float& x, float& y) override;
    bool inventory_open() override;

    void report_line(const std::string& line);
    void draw_status(GuiPainter& painter);

    const AutopilotOptions& options() const { return options_; }
    Autopilot& runner() { return *runner_; }
    std::string save_folder() const;
    std::string no_originals_folder() const;

private:
    AutopilotOptions options_;
    AutopilotHostParts parts_;
    TargetCallback target_callback_;
    std::FILE* report_file_ = nullptr;
    std::unique_ptr<Autopilot> runner_;
    std::vector<scene::ActorHit> no_hits_;
};

}  // namespace orvane
