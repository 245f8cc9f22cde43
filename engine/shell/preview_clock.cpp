/*
 * Keeps a preview's wall time and view time apart. In each frame next_frame comes first, then
 * land_on_shot, which corrects the step just made, then the shot test.
 */
#include "shell/preview_clock.hpp"

#include <algorithm>
#include <utility>

#include "data/platform_system.hpp"
#include "shell/launch_args.hpp"

namespace orvane {

PreviewClock::PreviewClock(WallClock wall_clock) : wall_clock_(std::move(wall_clock)) { start_ = read(); }

double PreviewClock::read() const { return wall_clock_ ? wall_clock_() : platform::clock_seconds(); }

double PreviewClock::next_frame(double fixed_step) {
    const double now = read() - start_;
    // A clock running backwards gives a step of 0. The 0.1 s cap does not apply to fixed_step.
    step_ = fixed_step > 0.0 ? fixed_step : std::clamp(now - wall_, 0.0, 0.1);
    wall_ = now;
    view_time_ += step_;
    return step_;
}

void PreviewClock::land_on_shot(const LaunchArgs& args) {
    if (args.shot_path.empty() || shot_taken_ || view_time_ <= args.shot_at) return;
    const double before = view_time_ - step_;
    // From 0.95 with a step of 0.1 and a shot at 1.0, the time becomes 1.0 and the step 0.05. The
    // max keeps the step from going negative.
    view_time_ = std::max(before, args.shot_at);
    step_ = view_time_ - before;
}

bool PreviewClock::quit_due(const LaunchArgs& args) const { return args.quit_after > 0.0 && wall_ > args.quit_after; }

bool PreviewClock::shot_due(const LaunchArgs& args) const {
    return !args.shot_path.empty() && !shot_taken_ && view_time_ >= args.shot_at;
}

}  // namespace orvane
