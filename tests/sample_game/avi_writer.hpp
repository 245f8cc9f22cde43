#pragma once

#include <cstdint>
#include <vector>

namespace orvane::sample {

// A movie in the plainest container both platforms' players read: uncompressed 32-bit pictures
// and 16-bit PCM sound, interleaved one frame time at a time, with an index. Each stream's header
// states its own length, so the pictures and the sound may end at different times.
struct AviMovie {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_ms = 40;
    // Each frame width x height pixels 0xAARRGGBB, top row first.
    std::vector<std::vector<std::uint32_t>> frames;
    std::uint32_t audio_rate = 0;  // 0: no sound stream
    std::uint16_t audio_channels = 0;
    std::vector<std::int16_t> audio;  // interleaved
};

std::vector<unsigned char> write_avi(const AviMovie& movie);

}  // namespace orvane::sample
