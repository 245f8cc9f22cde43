#pragma once

// Where FFmpeg stands in for the system's player: a test can make the conversion of its pictures
// slow, so that the rules for a machine that cannot show every picture in time are checked on any
// machine.

namespace orvane::movie_hooks {

// Every converted picture costs this many more seconds of the wall clock from now on; 0 ends it.
void set_picture_convert_delay(double seconds);
// Every packet handed to the picture decoder costs this many more seconds of the wall clock from
// now on, as on a machine busy elsewhere; 0 ends it.
void set_picture_decode_delay(double seconds);

}  // namespace orvane::movie_hooks
