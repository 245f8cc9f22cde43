#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::sample {

// One chunk of a RIFF file. size: the size written in its head (default: the body's size);
// an odd body gets a pad byte.
struct WavChunk {
    std::string id;
    std::vector<unsigned char> body;
    std::optional<std::uint32_t> size;
};

// "RIFF" <size> "WAVE" and the chunks; riff_size overrides the size after "RIFF".
std::vector<unsigned char> riff_wave_file(const std::vector<WavChunk>& chunks,
                                          std::optional<std::uint32_t> riff_size = std::nullopt);

// The 16 bytes of a "fmt " chunk body (WAVEFORMAT plus bits per sample).
std::vector<unsigned char> wav_fmt_body(std::uint16_t format_tag, std::uint16_t channels, std::uint32_t rate,
                                        std::uint16_t block_align, std::uint16_t bits);

// PCM WAVE files: data holds the raw sample bytes (8-bit unsigned or 16-bit little-endian).
std::vector<unsigned char> wav_pcm_file(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                        const std::vector<unsigned char>& data);
std::vector<unsigned char> wav_pcm16_file(std::uint32_t rate, std::uint16_t channels,
                                          const std::vector<std::int16_t>& samples);

// An IMA ADPCM WAVE file (format tag 0x0011, 4 bits): "fmt " with the extra size 2 and the
// frames per block, a "fact" chunk when fact_frames is set, and "data" with the blocks.
std::vector<unsigned char> wav_ima_adpcm_file(std::uint32_t rate, std::uint16_t channels, std::uint16_t block_align,
                                              const std::vector<unsigned char>& blocks,
                                              std::optional<std::uint32_t> fact_frames = std::nullopt);

// Frames one IMA ADPCM block of block_align bytes holds.
std::uint32_t ima_adpcm_block_frames(std::uint16_t block_align, std::uint16_t channels);

// Encodes interleaved samples into IMA ADPCM blocks of block_align bytes; the last block is as
// short as its frames allow.
std::vector<unsigned char> ima_adpcm_encode(const std::vector<std::int16_t>& samples, std::uint16_t channels,
                                            std::uint16_t block_align);

}  // namespace orvane::sample
