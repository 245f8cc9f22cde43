#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

// A decoded clip, shared read-only between the voices that play it.
struct SoundClip {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::vector<std::int16_t> samples;  // interleaved by channel

    std::uint64_t frame_count() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// A source decoded while it plays (music); read only by the mixing thread once handed over.
class PcmStream {
public:
    virtual ~PcmStream() = default;
    // 0 means the stream cannot be played.
    virtual std::uint32_t sample_rate() = 0;
    virtual std::uint16_t channels() = 0;
    // Interleaved 16-bit frames; fewer than asked at the end, 0 when nothing is left.
    virtual std::uint32_t read(std::int16_t* out, std::uint32_t frames) = 0;
    // Back to the start; true when the stream can be read again.
    virtual bool rewind() = 0;
};

}  // namespace orvane
