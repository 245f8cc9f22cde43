#pragma once

#include <cstddef>

// Where FFmpeg stands in for the system's player: a test can make the conversion of its pictures,
// or the reading of its file, slow, so that the rules for a machine that cannot keep up are
// checked on any machine.

namespace orvane::movie_hooks {

// Every converted picture costs this many more seconds of the wall clock from now on; 0 ends it.
void set_picture_convert_delay(double seconds);
// Every packet handed to the picture decoder costs this many more seconds of the wall clock from
// now on, as on a machine busy elsewhere; 0 ends it.
void set_picture_decode_delay(double seconds);
// Every megabyte of packets the file's reader reads, and every megabyte either reader reads for its
// header, costs this many more seconds of the wall clock from now on, as from a slow disk; 0 ends
// it. The packets of the sound's own reader are not slowed.
void set_file_read_delay(double seconds_per_megabyte);
// The most the player's queues of packets read ahead (pictures and sound) held at once since the
// last reset, in bytes.
std::size_t peak_queued_bytes();
void reset_peak_queued_bytes();

}  // namespace orvane::movie_hooks
