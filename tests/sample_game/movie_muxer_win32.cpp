#include "sample_game/movie_muxer.hpp"

// The Windows builds of the writers have no muxers; the tests that need such movies play them
// only where FFmpeg stands in for the system's player.

namespace orvane::sample {

std::vector<unsigned char> write_muxed_movie(const MuxedMovie&) { return {}; }

}  // namespace orvane::sample
