#pragma once

// Where FFmpeg stands in for the system's player: a test can make its decoder slow, so that the
// rules for a machine that cannot decode a movie in time are checked on any machine.

namespace orvane::movie_hooks {

// Every decoded picture costs this many more seconds of the wall clock from now on; 0 ends it.
void set_picture_decode_delay(double seconds);

}  // namespace orvane::movie_hooks
