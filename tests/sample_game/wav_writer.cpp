/*
 * Writes RIFF WAVE files with PCM or IMA ADPCM sound. All files go through riff_wave_file, which
 * frames a list of chunks; the PCM and ADPCM functions only prepare the format and data chunks.
 * ima_adpcm_encode produces blocks that wav_ima_adpcm_file can wrap, and both must get the same
 * channel count and block_align, since the format chunk tells a reader where blocks start.
 */
#include "sample_game/wav_writer.hpp"

#include <algorithm>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {
namespace {

constexpr int step_table[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble; both halves are equal because the sign bit doesn't affect the step.
// Small magnitudes (0 to 3) lower the step index by one, larger ones raise it by up to 8.
constexpr int index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Mirror of what a decoder knows after each nibble, one per channel. The index stays within 0 to
// 88, the bounds of step_table.
struct EncoderState {
    int predictor = 0;
    int index = 0;
};

// Picks the nibble closest to the sample and follows the decoder's state with it.
unsigned encode_sample(EncoderState& s, int sample) {
    const int step = step_table[s.index];
    int diff = sample - s.predictor;
    unsigned nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    // Collects the change a decoder will rebuild from the nibble, starting with its fixed share of
    // step / 8. With step 7, predictor 0 and sample 10 the nibble is 6, delta is 0 + 7 + 3 = 10,
    // and the index rises from 0 to 6.
    int delta = step >> 3;
    if (diff >= step) {
        nibble |= 4;
        diff -= step;
        delta += step;
    }
    if (diff >= step >> 1) {
        nibble |= 2;
        diff -= step >> 1;
        delta += step >> 1;
    }
    if (diff >= step >> 2) {
        nibble |= 1;
        delta += step >> 2;
    }
    // Moves by the rebuilt delta and not to the sample itself; otherwise encoder and decoder would
    // drift apart.
    s.predictor += (nibble & 8) ? -delta : delta;
    s.predictor = std::clamp(s.predictor, -32768, 32767);
    s.index = std::clamp(s.index + index_table[nibble], 0, 88);
    return nibble;
}

}  // namespace

std::vector<unsigned char> riff_wave_file(const std::vector<WavChunk>& chunks, std::optional<std::uint32_t> riff_size) {
    ByteSink out;
    out.text("RIFF", 4);
    // Placeholder for the RIFF size, filled in once all chunks are written.
    out.u32(0);
    out.text("WAVE", 4);
    for (const WavChunk& c : chunks) {
        out.text(c.id, 4);
        // A given size overrides the real one, which lets a caller write a header that disagrees
        // with the body.
        out.u32(c.size.value_or(static_cast<std::uint32_t>(c.body.size())));
        out.append(c.body);
        // Chunks start at even offsets. The pad byte is not part of the chunk's size, but the RIFF
        // size does include it.
        if (c.body.size() % 2 == 1) out.u8(0);
    }
    // The size leaves out the first 8 bytes, the "RIFF" tag and this field.
    out.put_u32_at(4, riff_size.value_or(static_cast<std::uint32_t>(out.size() - 8)));
    return out.bytes;
}

std::vector<unsigned char> wav_fmt_body(std::uint16_t format_tag, std::uint16_t channels, std::uint32_t rate,
                                        std::uint16_t block_align, std::uint16_t bits) {
    ByteSink out;
    out.u16(format_tag);
    out.u16(channels);
    out.u32(rate);
    out.u32(static_cast<std::uint32_t>(rate) * block_align);  // average bytes per second
    out.u16(block_align);
    out.u16(bits);
    return out.bytes;
}

std::vector<unsigned char> wav_pcm_file(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                        const std::vector<unsigned char>& data) {
    // Bytes per frame over all channels: 2 channels of 16 bits give 4.
    const auto block_align = static_cast<std::uint16_t>(channels * bits / 8);
    return riff_wave_file({{"fmt ", wav_fmt_body(1, channels, rate, block_align, bits), {}}, {"data", data, {}}});
}

std::vector<unsigned char> wav_pcm16_file(std::uint32_t rate, std::uint16_t channels,
                                          const std::vector<std::int16_t>& samples) {
    ByteSink data;
    for (std::int16_t s : samples) data.i16(s);
    return wav_pcm_file(rate, channels, 16, data.bytes);
}

// Each channel has a 4-byte block header that already holds one sample, hence the + 1; each
// remaining byte holds two. A mono block of 256 bytes gives 252 * 2 + 1 = 505 frames, as does a
// stereo block of 512. Returns 0 when the headers don't fit.
std::uint32_t ima_adpcm_block_frames(std::uint16_t block_align, std::uint16_t channels) {
    if (channels == 0 || block_align < 4u * channels) return 0;
    return (block_align - 4u * channels) * 2u / channels + 1u;
}

std::vector<unsigned char> wav_ima_adpcm_file(std::uint32_t rate, std::uint16_t channels, std::uint16_t block_align,
                                              const std::vector<unsigned char>& blocks,
                                              std::optional<std::uint32_t> fact_frames) {
    ByteSink fmt;
    fmt.append(wav_fmt_body(0x11, channels, rate, block_align, 4));
    fmt.u16(2);  // extra bytes
    fmt.u16(ima_adpcm_block_frames(block_align, channels));
    // The average byte rate of ADPCM is not rate x block align; readers do not use it.
    std::vector<WavChunk> chunks{{"fmt ", fmt.bytes, {}}};
    if (fact_frames) {
        ByteSink fact;
        fact.u32(*fact_frames);
        chunks.push_back({"fact", fact.bytes, {}});
    }
    chunks.push_back({"data", blocks, {}});
    return riff_wave_file(chunks);
}

// Returns nothing for unsupported channel counts or blocks too small for their headers, and drops
// an incomplete last frame. The last block ends with the samples and may be shorter than
// block_align. Stereo data comes in groups of 8 bytes, so block_align should then be a multiple of
// 8.
std::vector<unsigned char> ima_adpcm_encode(const std::vector<std::int16_t>& samples, std::uint16_t channels,
                                            std::uint16_t block_align) {
    std::vector<unsigned char> out;
    const std::uint32_t per_block = ima_adpcm_block_frames(block_align, channels);
    if (per_block == 0 || (channels != 1 && channels != 2)) return out;
    const std::size_t frames = samples.size() / channels;
    EncoderState state[2];
    for (std::size_t first = 0; first < frames; first += per_block) {
        const std::size_t count = std::min<std::size_t>(per_block, frames - first);
        ByteSink block;
        for (std::uint16_t c = 0; c < channels; ++c) {
            // Every block restarts from an exact sample, so it can be decoded alone. The step
            // index carries over from the block before and is stored in the header for that
            // reason.
            state[c].predictor = samples[first * channels + c];
            block.i16(state[c].predictor);
            block.u8(static_cast<std::uint32_t>(state[c].index));
            block.u8(0);
        }
        auto sample_at = [&](std::size_t frame, std::uint16_t c) -> int {
            // Past the last frame the block repeats it, so the padding nibbles stay quiet.
            const std::size_t f = std::min(first + frame, frames - 1);
            return samples[f * channels + c];
        };
        if (channels == 1) {
            // Starts at 1 because frame 0 is in the header. The earlier sample goes into the low
            // nibble.
            for (std::size_t i = 1; i < count; i += 2) {
                const unsigned lo = encode_sample(state[0], sample_at(i, 0));
                const unsigned hi = encode_sample(state[0], sample_at(i + 1, 0));
                block.u8(lo | (hi << 4));
            }
        } else {
            // Stereo alternates 4 bytes of the first channel with 4 of the second, 8 samples each.
            // A group is always completed, so the clamp in sample_at matters for up to 7 frames.
            for (std::size_t group = 1; group < count; group += 8) {
                for (std::uint16_t c = 0; c < 2; ++c) {
                    for (std::size_t i = 0; i < 8; i += 2) {
                        const unsigned lo = encode_sample(state[c], sample_at(group + i, c));
                        const unsigned hi = encode_sample(state[c], sample_at(group + i + 1, c));
                        block.u8(lo | (hi << 4));
                    }
                }
            }
        }
        out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    }
    return out;
}

}  // namespace orvane::sample
