#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drive/autopilot_view.hpp"
#include "drive/frame_input.hpp"
#include "drive/route_file.hpp"

namespace orvane {

// One entry of the runner's input queue; one is applied a frame.
struct AutopilotAction {
    // 0 draw, 1 move (button up), 2 button down, 3 button up, 4 key, 5 typed text,
    // 6 click where find_point answers, 7 screenshot.
    std::int32_t kind = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::string text;
    std::function<bool(float&, float&)> find_point;
};

// The working record of the line being played; zero at the start of every line.
struct AutopilotLineState {
    std::int32_t phase = 0;
    std::int32_t frame_count = 0;
    std::int32_t attempts = 0;
    std::uint32_t dialog_id = 0;
    std::uint32_t item_id = 0;
    std::uint32_t last_item = 0;
    double last_hero_x = 0.0;
    double last_hero_y = 0.0;
    std::int32_t stuck_count = 0;
    std::uint64_t last_walk_click_frame = 0;
    std::map<std::uint32_t, std::int32_t> attempts_by_id;
    std::set<std::uint32_t> given_up_ids;
};

// The 32-bit FNV-1a of the bytes.
std::uint32_t fnv1a32(const std::string& bytes);

// Plays route files one frame at a time by producing the mouse and key input a player would give.
// Main thread only; it sees the program only through the view.
class Autopilot {
public:
    using ReportCallback = std::function<void(const std::string&)>;

    static constexpr std::int32_t default_section_limit = 18000;  // 300 s at 60 frames a second

    Autopilot(std::vector<Route> routes, std::string shots_folder, ReportCallback report);

    FrameInput frame(flow::AutopilotView& view);
    std::string status_text() const;
    // -1 while running; 0 through, 2 hang, 3 hang at a noted gap, 4 through although a gap is noted.
    std::int32_t exit_code() const { return exit_code_; }
    void set_stop_route(std::string name) { stop_route_ = std::move(name); }

    void report(const std::string& line);
    void fail(std::string reason) { failure_ = std::move(reason); }
    // The hero's state as name/value pairs; empty without a running game with a hero.
    std::map<std::string, std::string> collect_state(flow::AutopilotView& view) const;
    // 0 not done, 1 done, 2 failed.
    std::int32_t run_line(flow::AutopilotView& view, const RouteLine& line);
    bool intervene(flow::AutopilotView& view, const RouteLine& line);
    void report_situation(flow::AutopilotView& view);

    // Queue helpers of the commands.
    void click_at(float x, float y);
    void press_key(const std::string& name);
    void click_dialog_row(flow::AutopilotView& view, int row);
    void click_actor(flow::AutopilotView& view, std::uint32_t id, bool creature);
    void attack(flow::AutopilotView& view, std::uint32_t id);
    void walk_towards(flow::AutopilotView& view, std::int32_t x, std::int32_t y);

    // Point finders; exposed for tests.
    bool actor_point(flow::AutopilotView& view, std::uint32_t id, bool creature, float& x, float& y);
    bool attack_point(flow::AutopilotView& view, std::uint32_t id, float& x, float& y);
    bool walk_point(flow::AutopilotView& view, std::int32_t x, std::int32_t y, float& px, float& py);

    std::int32_t helps() const { return helps_; }
    std::int32_t deaths() const { return deaths_; }
    std::int32_t potions() const { return potions_; }
    std::uint64_t frame_counter() const { return frame_counter_; }
    std::int32_t wait_frames() const { return wait_frames_; }
    std::int32_t section_limit() const { return section_limit_; }
    bool protect() const { return protect_; }
    const std::string& step_name() const { return step_name_; }
    const std::string& failure_reason() const { return failure_; }
    const AutopilotLineState& line_state() const { return line_; }

private:
    void finish(std::int32_t code);
    void finish_input();
    void apply(AutopilotAction action);
    void hang(flow::AutopilotView& view);
    bool route_done(flow::AutopilotView& view);
    void reset_line() { line_ = AutopilotLineState{}; }
    void wait(std::int32_t frames) { wait_frames_ = frames; }
    std::int32_t click_target(flow::AutopilotView& view, const std::string& name);
    std::int32_t walk(flow::AutopilotView& view, const RouteLine& line);
    std::int32_t close(flow::AutopilotView& view);
    std::int32_t answer(flow::AutopilotView& view, const RouteLine& line);
    std::int32_t talk(flow::AutopilotView& view, const std::string& name);
    std::int32_t open(flow::AutopilotView& view, std::int32_t x, std::int32_t y);
    std::int32_t loot(flow::AutopilotView& view, std::int32_t r);
    std::int32_t hunt(flow::AutopilotView& view, std::int32_t x, std::int32_t y, std::int32_t r);
    std::int32_t equip(flow::AutopilotView& view);
    std::int32_t compare(flow::AutopilotView& view);
    std::int32_t expect(flow::AutopilotView& view, const RouteLine& line);

    std::vector<Route> routes_;
    std::string shots_folder_;
    ReportCallback report_callback_;
    std::string stop_route_;
    std::size_t route_index_ = 0;
    std::size_t line_index_ = 0;
    std::deque<AutopilotAction> queue_;
    FrameInput input_;
    float mouse_x_ = -1.0f;
    float mouse_y_ = -1.0f;
    bool button_down_ = false;
    std::int32_t wait_frames_ = 0;
    std::uint64_t frame_counter_ = 0;
    std::uint64_t section_start_frame_ = 0;
    std::int32_t section_limit_ = default_section_limit;
    std::string step_name_ = "S0";
    std::string step_list_;
    std::string gap_note_;
    std::string failure_;
    std::int32_t exit_code_ = -1;
    std::int32_t helps_ = 0;
    std::int32_t deaths_ = 0;
    std::int32_t potions_ = 0;
    bool protect_ = false;
    bool hero_down_ = false;
    AutopilotLineState line_;
    std::map<std::string, std::string> remembered_;
};

}  // namespace orvane
