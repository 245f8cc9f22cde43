#pragma once

#include <cstdint>
#include <vector>

#include "sample_game/asf_writer.hpp"

namespace orvane::sample {

// One stream of a movie, compressed: the codec's tag, its private data for the stream header and
// its packets in decoding order.
struct EncodedStream {
    std::uint32_t tag = 0;  // the video's four characters or the sound's format tag
    std::vector<unsigned char> extra;
    std::uint32_t bit_rate = 0;
    std::uint32_t block_align = 0;  // sound: the bytes of one packet
    std::uint32_t bits_per_sample = 0;
    struct Unit {
        std::int64_t time_ms = 0;  // below 0 for the sound's encoder delay
        bool key = true;
        std::vector<unsigned char> bytes;
    };
    std::vector<Unit> units;
};

// Windows Media Video 8 (or MPEG-4 where the movie asks) and Windows Media Audio 2, as the game's
// movies are made. Both answer false where the build has no encoders (the Windows programs), and
// the movie is then written uncompressed; they throw std::runtime_error when an encoder refuses
// the movie. The output is the same bytes on every run.
bool encode_movie_video(const AsfMovie& movie, EncodedStream& out);
bool encode_movie_sound(const AsfMovie& movie, EncodedStream& out);

}  // namespace orvane::sample
