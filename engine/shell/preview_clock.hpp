#pragma once

#include <functional>

namespace orvane {

struct LaunchArgs;

// The two clocks of a preview view's frame loop. The view's own time is the sum of its frame
// steps, each at most 0.1 s: -shot-at counts it, so that a busy machine takes the same picture,
// only later. -quit and frame rates count the wall clock.
class PreviewClock {
public:
    // Seconds of a monotonic clock; the platform's when empty.
    using WallClock = std::function<double()>;

    explicit PreviewClock(WallClock wall_clock = {});

    // Starts a frame: reads the wall clock and advances the view's time by the wall time since
    // the previous frame, at most 0.1 s, or by fixed_step when that is above 0. Returns the step.
    double next_frame(double fixed_step = 0.0);

    // Shortens the frame's step so that it ends at -shot-at when it would pass it with the shot
    // still due: the shot then shows the view at -shot-at, however long the machine's frames take.
    void land_on_shot(const LaunchArgs& args);

    double wall() const { return wall_; }  // seconds since the clock started
    double view_time() const { return view_time_; }
    double step() const { return step_; }

    // A positive -quit whose wall time has passed.
    bool quit_due(const LaunchArgs& args) const;
    // A -shot not taken yet whose -shot-at the view's time has reached.
    bool shot_due(const LaunchArgs& args) const;
    void take_shot() { shot_taken_ = true; }

private:
    double read() const;

    WallClock wall_clock_;
    double start_ = 0.0;
    double wall_ = 0.0;
    double view_time_ = 0.0;
    double step_ = 0.0;
    bool shot_taken_ = false;
};

}  // namespace orvane
