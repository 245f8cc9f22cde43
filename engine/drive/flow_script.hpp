#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "drive/frame_input.hpp"
#include "drive/script_step.hpp"

namespace orvane {

// Places a step's target (named target, virtual point, hero row, cell) in frame pixels; false when
// it cannot be placed.
using TargetResolver = std::function<bool(const flow::ScriptStep&, float&, float&)>;

// One entry of the feeder's queue.
struct FlowEvent {
    enum Action : std::int32_t { input = 0, resolve_click = 1, game_step = 2, screenshot = 3, quit = 4 };

    std::int32_t action = input;
    bool move = false;
    float x = -1.0f;
    float y = -1.0f;
    bool button = false;
    bool right_button = false;  // held
    bool right = false;         // a resolved click uses the right button
    std::int32_t shift = -1;    // -1 unchanged, else 0 or 1
    std::string key;            // a key name
    std::string typed_text;
    flow::ScriptStep step;  // for actions 1 to 4
};

// The steps of a script text ("await menu; +500: click campaign; t=20000: shot menu").
// Throws std::runtime_error naming the step on the first bad one.
std::vector<flow::ScriptStep> parse_flow_script(const std::string& text);

// A script file's text as script text: comments cut, lines trimmed and joined with ";".
std::string flow_script_file_text(const std::string& bytes);

// Plays a flow script against the program's frames: one call per pass of the main loop.
class FlowScript {
public:
    explicit FlowScript(const std::string& text);
    explicit FlowScript(std::vector<flow::ScriptStep> steps);

    // now: run clock in ticks (milliseconds unless set_ticks_per_ms said otherwise); state: the
    // current flow state's name; conditions: the other states that hold this frame ("player",
    // "alone", "listed"), which `await` and `until` wait for too.
    FrameInput feed(std::int64_t now, const std::string& state, const TargetResolver& resolver,
                    const std::vector<std::string>& conditions = {});

    // A run stepped in frames of 1/60 s feeds 60 ticks a millisecond (1000 a frame): a step's
    // time is then a whole number of ticks, and a delay spans the same frames whichever frame it
    // starts on. Whole milliseconds would round the frames' 16.67 ms differently from one start
    // frame to the next, and a step would fall a frame later in one run than in another.
    void set_ticks_per_ms(std::int32_t ticks) { ticks_per_ms_ = ticks; }
    static constexpr std::int32_t frame_clock_ticks_per_ms = 60;
    static constexpr std::int64_t frame_clock_ticks_per_frame = 1000;

    std::size_t step_count() const { return steps_.size(); }
    const std::vector<flow::ScriptStep>& steps() const { return steps_; }
    // The state an await step waited for in the last fed frame; empty when none.
    const std::string& awaited_state() const { return awaited_state_; }
    // True once every step was taken and nothing is queued.
    bool finished() const { return next_ >= steps_.size() && queue_.empty(); }

private:
    void convert(const flow::ScriptStep& step);
    void queue_click(float x, float y, bool right);
    // A click at a resolved point goes before anything queued after the target.
    void queue_click_front(float x, float y, bool right);

    std::vector<flow::ScriptStep> steps_;
    std::size_t next_ = 0;
    std::size_t loop_from_ = 0;  // where `until` starts again: after the last await
    // 64-bit so that step times and late awaits cannot overflow the sums.
    std::int64_t last_step_time_ = 0;
    std::int64_t await_delay_ = 0;
    std::int64_t ticks_per_ms_ = 1;
    std::deque<FlowEvent> queue_;
    float mouse_x_ = -1.0f;
    float mouse_y_ = -1.0f;
    bool button_ = false;
    bool right_button_ = false;
    bool shift_ = false;
    std::string awaited_state_;
};

}  // namespace orvane
