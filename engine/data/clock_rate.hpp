#pragma once

// The Linux stand-in's clock can run faster than the wall clock, so that a test plays a minute of
// a movie, with its sound device, in a few seconds. Only the stand-in has it.

namespace orvane::platform {

// From now on clock_seconds and tick_count_ms advance rate times as fast as the wall clock (they
// go on from where they stand) and sleep_ms sleeps its time on that clock. 1 is the wall clock.
void set_clock_rate(double rate);
double clock_rate();

}  // namespace orvane::platform
