#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_clip.hpp"
#include "data/byte_view.hpp"

namespace orvane {

// What the RIFF reader found in a WAVE file held in memory.
struct WavInfo {
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint16_t block_align = 0;
    std::uint16_t samples_per_block = 0;  // IMA ADPCM only
    std::int64_t fact_samples = -1;       // -1: no "fact" chunk
    ByteView data;                        // points into the caller's bytes
    std::vector<std::string> chunk_ids;   // in file order
};

struct ImaAdpcmChannel {
    std::int32_t predictor = 0;
    std::int32_t step_index = 0;  // 0..88
};

// Reads and checks a RIFF WAVE file; throws std::runtime_error or std::out_of_range.
WavInfo read_wav(ByteView bytes);

// The decoded samples of a checked file.
std::shared_ptr<SoundClip> wav_to_clip(const WavInfo& info);

// Decodes one IMA ADPCM block (WAVE format tag 0x0011), appending at most wanted frames.
std::uint32_t decode_ima_adpcm_block(const std::uint8_t* block, std::uint32_t size, std::uint16_t channels,
                                     std::uint32_t wanted_frames, std::vector<std::int16_t>& out);

// Frames held by an IMA ADPCM block of that many bytes.
std::uint32_t ima_samples_per_block(std::uint32_t bytes, std::uint16_t channels);

}  // namespace orvane
