#include "sample_game/movie_encoder.hpp"

// The Windows builds of the generator have no encoders: their movies stay uncompressed, which
// the movie tests under wine do not mind, since no movie plays there.

namespace orvane::sample {

bool encode_movie_video(const AsfMovie&, EncodedStream&) { return false; }
bool encode_movie_sound(const AsfMovie&, EncodedStream&) { return false; }

}  // namespace orvane::sample
