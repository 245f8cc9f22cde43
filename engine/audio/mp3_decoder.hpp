#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/mp3_converter.hpp"
#include "audio/sound_clip.hpp"
#include "data/file_io.hpp"

namespace orvane {

// Checks the four header bytes of an MPEG-1 Layer III frame.
bool parse_mp3_header(const std::uint8_t* bytes, std::uint32_t length, Mp3FrameInfo& out);

// Offset of the first frame that the following header confirms (or that ends exactly at the end
// of the data); -1 when there is none.
std::int32_t find_mp3_sync(const std::uint8_t* bytes, std::uint32_t length);

// A whole MP3 sound decoded at once; empty when the system has no codec for it.
// Throws std::runtime_error "kein MP3-Rahmen gefunden".
std::shared_ptr<SoundClip> decode_mp3_clip(const std::uint8_t* bytes, std::uint32_t count);

// Music: an MP3 file decoded while it plays.
class Mp3FileStream final : public PcmStream {
public:
    // Throws when the file cannot be opened or its first 64 KiB hold no frame.
    explicit Mp3FileStream(const std::string& path);

    std::uint32_t sample_rate() override { return first_.sample_rate; }
    std::uint16_t channels() override { return first_.channels; }
    std::uint32_t read(std::int16_t* out, std::uint32_t frames) override;
    bool rewind() override;

private:
    bool refill();

    FileReader file_;
    Mp3FrameInfo first_;
    std::uint64_t first_offset_ = 0;
    std::uint64_t file_position_ = 0;
    std::vector<std::uint8_t> input_;
    std::vector<std::int16_t> samples_;
    std::size_t read_index_ = 0;
    bool ended_ = false;
    Mp3Converter converter_;
};

}  // namespace orvane
