#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orvane::flow {

// Step kinds; the flow-script command that makes each.
enum ScriptStepKind : std::int32_t {
    step_await = 0,
    step_click_point = 1,
    step_click_target = 2,
    step_vclick = 3,
    step_hero = 4,
    step_key = 5,  // also "skip"
    step_walk = 6,
    step_cell = 7,
    step_cam = 8,
    step_follow = 9,
    step_zoom = 10,
    step_shot = 11,
    step_quit = 12,
    step_type = 13,
    step_say = 14,
    step_attack = 15,
    step_spawn = 16,
    step_move = 17,
    step_tp = 18,
    step_save = 19,
    step_load = 20,
    step_press = 21,
    step_release = 22,
    step_shift = 23,
    step_trace = 24,
    step_talk = 25,
    step_use = 26,
    step_answer = 27,
    step_rclick = 28,  // a right click at a point or a named target
    step_until = 29,   // the steps since the last await again, until a state holds
};

// One step of the flow script, and the query record of the target resolver.
struct ScriptStep {
    std::int32_t time = 0;  // milliseconds
    bool absolute = false;  // given as "t=" rather than "+"
    std::int32_t kind = step_click_point;
    std::array<double, 3> values{0.0, 0.0, -1.0};  // the third stays -1 when not given
    std::int32_t value_count = 0;
    std::string text;  // state, target, key or file name, or the text of the step
};

}  // namespace orvane::flow
