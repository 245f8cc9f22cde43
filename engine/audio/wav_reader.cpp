/*
 * Turns a RIFF WAVE file held in memory into 16-bit samples. read_wav walks the chunks, fills a
 * WavInfo and passes it through check_format; wav_to_clip then converts 8-bit or 16-bit PCM
 * directly and IMA ADPCM block by block. The info's data member is a view and not a copy, so the
 * caller's bytes must outlive the conversion. A data chunk cut off by the end of the file is kept
 * as far as it goes, while other structural faults throw.
 */
#include "audio/wav_reader.hpp"

#include <algorithm>
#include <stdexcept>

#include "data/shown_name.hpp"

namespace orvane {
namespace {

constexpr std::uint16_t tag_pcm = 1;
constexpr std::uint16_t tag_ima_adpcm = 17;

constexpr std::int32_t ima_step_table[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the low three bits of a nibble, since the sign bit does not affect the step: small
// changes shrink the step slowly, large ones grow it fast.
constexpr std::int32_t ima_index_table[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Adds one 4-bit difference to the channel's running predictor and adapts the step for the next
// nibble. From predictor 0 and index 0 (step 7), nibble 7 gives 0 + 1 + 3 + 7 = 11 and moves the
// index to 8. Each shift truncates on its own, so folding them into one multiplication would
// change the result (7 * 15 / 8 is 13).
std::int16_t ima_decode_nibble(ImaAdpcmChannel& ch, std::uint8_t nibble) {
    const std::int32_t step = ima_step_table[ch.step_index];
    std::int32_t diff = step >> 3;
    if (nibble & 1) diff += step >> 2;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 4) diff += step;
    ch.predictor += (nibble & 8) ? -diff : diff;
    // The clamped value is also what the next nibble builds on, so a loud passage saturates
    // instead of wrapping to the other sign.
    ch.predictor = std::clamp(ch.predictor, -32768, 32767);
    // Keeps the index inside the 89 entries of the step table for the next call.
    ch.step_index = std::clamp(ch.step_index + ima_index_table[nibble & 7], 0, 88);
    return static_cast<std::int16_t>(ch.predictor);
}

// Copies exactly four bytes, so an id is compared with its padding space, as in "fmt ".
std::string chunk_id(ByteView v, std::size_t offset) {
    ByteView id = v.sub(offset, 4);
    return std::string(reinterpret_cast<const char*>(id.data), 4);
}

void check_format(WavInfo& info) {
    if (info.channels != 1 && info.channels != 2) {
        throw std::runtime_error("WAV mit " + std::to_string(info.channels) + " Kanälen");
    }
    if (info.sample_rate < 1000 || info.sample_rate > 192000) {
        throw std::runtime_error("WAV mit Abtastrate " + std::to_string(info.sample_rate));
    }
    if (info.format_tag == tag_pcm) {
        if (info.bits_per_sample != 8 && info.bits_per_sample != 16) {
            throw std::runtime_error("PCM mit " + std::to_string(info.bits_per_sample) + " Bit");
        }
    } else if (info.format_tag == tag_ima_adpcm) {
        if (info.bits_per_sample != 4) {
            throw std::runtime_error("IMA-ADPCM mit " + std::to_string(info.bits_per_sample) + " Bit");
        }
        // Every channel has a 4-byte header at the start of a block.
        if (info.block_align < 4u * info.channels) {
            throw std::runtime_error("IMA-ADPCM-Block zu klein");
        }
        const std::uint32_t per_block = ima_samples_per_block(info.block_align, info.channels);
        // A count of 0 means that the fmt chunk carried none, which is accepted. A mono block of
        // 256 bytes must otherwise say (256 - 4) * 2 + 1 = 505.
        if (info.samples_per_block != 0 && info.samples_per_block != per_block) {
            throw std::runtime_error("IMA-ADPCM: Abtastwerte je Block passen nicht zur Blockgröße");
        }
        // A mono block of 65535 bytes holds 131063 frames, more than the 16-bit field can say;
        // the count that matters is the computed one, which wav_to_clip recomputes.
        info.samples_per_block = static_cast<std::uint16_t>(std::min<std::uint32_t>(per_block, 0xFFFF));
    } else {
        throw std::runtime_error("WAV-Formatkennung " + std::to_string(info.format_tag) + " nicht unterstützt");
    }
}

}  // namespace

// The header holds the first sample of each channel and every later byte two more samples, shared
// among the channels: 2048 stereo bytes give 2040 * 2 / 2 + 1 = 2041 frames. Input shorter than
// the headers counts as 0 frames.
std::uint32_t ima_samples_per_block(std::uint32_t bytes, std::uint16_t channels) {
    if (channels == 0 || bytes < 4u * channels) return 0;
    return (bytes - 4u * channels) * 2u / channels + 1u;
}

WavInfo read_wav(ByteView bytes) {
    if (bytes.size < 12 || chunk_id(bytes, 0) != "RIFF" || chunk_id(bytes, 8) != "WAVE") {
        throw std::runtime_error("kein RIFF/WAVE");
    }
    // The RIFF size leaves out the first 8 bytes. The sum is 64-bit because a size near the 32-bit
    // limit would wrap; bytes beyond this end are ignored even if the buffer goes on.
    const std::uint64_t riff_end = std::uint64_t{bytes.read<std::uint32_t>(4)} + 8;
    const std::uint64_t end = std::min<std::uint64_t>(riff_end, bytes.size);
    const ByteView file = bytes.sub(0, static_cast<std::size_t>(end));

    WavInfo info;
    bool have_fmt = false;
    bool have_data = false;
    std::uint64_t pos = 12;
    if (end >= 20) {
        while (pos + 8 <= end) {
            const std::string id = chunk_id(file, static_cast<std::size_t>(pos));
            std::uint64_t size = file.read<std::uint32_t>(static_cast<std::size_t>(pos + 4));
            const std::uint64_t body = pos + 8;
            const std::uint64_t remaining = end - body;
            // Only the data chunk may claim more than is there, and it is shortened to the bytes
            // present. Any other chunk that overruns would leave its fields incomplete.
            if (size > remaining) {
                if (id != "data") throw std::runtime_error("WAV-Block " + shown_name(id) + " länger als die Datei");
                size = remaining;
            }
            info.chunk_ids.push_back(id);
            const ByteView chunk = file.sub(static_cast<std::size_t>(body), static_cast<std::size_t>(size));
            if (id == "fmt ") {
                if (size < 16) throw std::runtime_error("fmt-Block zu kurz");
                info.format_tag = chunk.read<std::uint16_t>(0);
                info.channels = chunk.read<std::uint16_t>(2);
                info.sample_rate = chunk.read<std::uint32_t>(4);
                info.block_align = chunk.read<std::uint16_t>(12);
                info.bits_per_sample = chunk.read<std::uint16_t>(14);
                info.samples_per_block = 0;
                // The count follows the 2-byte extension size at offset 16, so the chunk needs 20
                // bytes to hold it.
                if (info.format_tag == tag_ima_adpcm && size >= 20) {
                    info.samples_per_block = chunk.read<std::uint16_t>(18);
                }
                have_fmt = true;
            } else if (id == "fact") {
                if (size >= 4) info.fact_samples = chunk.read<std::uint32_t>(0);
            } else if (id == "data") {
                info.data = chunk;
                have_data = true;
            }
            // Chunks start on even offsets, so an odd size is followed by a pad byte that it does
            // not count: a 5-byte body at 20 puts the next header at 26. When a chunk id repeats,
            // the later fmt or data chunk replaces the earlier one.
            pos = body + size + (size & 1);
        }
    }
    // Checked after the walk, so the order of the chunks does not matter.
    if (!have_fmt || !have_data) throw std::runtime_error("WAV ohne fmt- oder data-Block");
    check_format(info);
    return info;
}

std::uint32_t decode_ima_adpcm_block(const std::uint8_t* block, std::uint32_t size, std::uint16_t channels,
                                     std::uint32_t wanted_frames, std::vector<std::int16_t>& out) {
    if (channels != 1 && channels != 2) throw std::runtime_error("IMA-ADPCM mit falscher Kanalzahl");
    if (size < 4u * channels) throw std::runtime_error("IMA-ADPCM-Block ohne Kopf");
    const std::uint32_t n = std::min(ima_samples_per_block(size, channels), wanted_frames);
    if (n == 0) return 0;

    const ByteView view(block, size);
    const std::size_t base = out.size();
    // Resized before the pointer is taken, since growing the vector may move its storage. The zero
    // fill is what remains in frames that an incomplete stereo group cannot supply.
    out.resize(base + std::size_t{n} * channels, 0);
    std::int16_t* frames = out.data() + base;

    ImaAdpcmChannel state[2];
    for (std::uint16_t c = 0; c < channels; ++c) {
        state[c].predictor = view.read<std::int16_t>(4u * c);
        // The index byte comes from the file and may be up to 255, while the table ends at 88.
        state[c].step_index = std::min<std::int32_t>(view.read<std::uint8_t>(4u * c + 2), 88);
        // The header's predictor is itself the first frame, so the nibbles start at frame 1.
        frames[c] = static_cast<std::int16_t>(state[c].predictor);
    }

    std::uint32_t pos = 4u * channels;
    if (channels == 1) {
        std::uint32_t frame = 1;
        while (frame < n && pos < size) {
            const std::uint8_t b = view.read<std::uint8_t>(pos++);
            frames[frame++] = ima_decode_nibble(state[0], b & 0x0F);
            // The low nibble is the earlier sample. When the wanted count ends between the two,
            // the high nibble is left undecoded.
            if (frame < n) frames[frame++] = ima_decode_nibble(state[0], b >> 4);
        }
    } else {
        std::uint32_t first = 1;  // frame that the next group starts at
        // A group is 4 bytes for the left channel and then 4 for the right, 8 frames in all. The
        // subtraction cannot wrap: pos starts at 8, within the block, and advances only when 8
        // bytes remain.
        while (first < n && size - pos >= 8) {
            for (std::uint16_t c = 0; c < 2; ++c) {
                for (std::uint32_t i = 0; i < 8; ++i) {
                    const std::uint8_t b = view.read<std::uint8_t>(pos + 4u * c + i / 2);
                    const std::int16_t s = ima_decode_nibble(state[c], (i % 2 == 0) ? (b & 0x0F) : (b >> 4));
                    // Groups are decoded whole, but samples past n are dropped because the output
                    // holds only n frames.
                    if (first + i < n) frames[std::size_t{first + i} * 2 + c] = s;
                }
            }
            pos += 8;
            first += 8;
        }
    }
    return n;
}

std::shared_ptr<SoundClip> wav_to_clip(const WavInfo& info) {
    auto clip = std::make_shared<SoundClip>();
    clip->sample_rate = info.sample_rate;
    clip->channels = info.channels;
    const ByteView data = info.data;

    if (info.format_tag == tag_pcm) {
        const std::uint32_t frame_bytes = std::uint32_t{info.channels} * info.bits_per_sample / 8;
        if (frame_bytes == 0 || (info.bits_per_sample != 8 && info.bits_per_sample != 16)) return clip;
        // The division drops a trailing partial frame: 10 bytes of 16-bit stereo give 2 frames, or
        // 4 samples.
        const std::size_t samples = data.size / frame_bytes * info.channels;
        clip->samples.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            // 8-bit samples are unsigned with silence at 128, so 0 becomes -32768 and 255 becomes
            // 32512; 16-bit samples are already signed.
            clip->samples[i] = info.bits_per_sample == 8
                                   ? static_cast<std::int16_t>((data.read<std::uint8_t>(i) - 128) * 256)
                                   : data.read<std::int16_t>(2 * i);
        }
        return clip;
    }

    if (info.format_tag == tag_ima_adpcm) {
        if (info.block_align == 0) return clip;
        const std::uint64_t full = data.size / info.block_align;
        const std::uint32_t rest = static_cast<std::uint32_t>(data.size % info.block_align);
        const std::uint32_t per_block = ima_samples_per_block(info.block_align, info.channels);
        // Full blocks plus a shorter last one: 600 mono bytes in blocks of 256 give 2 * 505 + 169
        // = 1179 frames. A tail too short for its headers adds 0, so the loop below ends before
        // handing it to the block decoder, which would throw.
        std::uint64_t remaining = per_block * full + ima_samples_per_block(rest, info.channels);
        // The fact count can only lower the total, which cuts off padding in the last block. The
        // sign test comes first because -1, for no fact chunk, would turn into a huge unsigned
        // number.
        if (info.fact_samples >= 0 && static_cast<std::uint64_t>(info.fact_samples) < remaining) {
            remaining = static_cast<std::uint64_t>(info.fact_samples);
        }
        // At most four samples per byte of input, so the reservation is bounded by the file.
        clip->samples.reserve(static_cast<std::size_t>(remaining) * info.channels);
        for (std::uint64_t s = 0; s < data.size && remaining > 0; s += info.block_align) {
            const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(info.block_align, data.size - s));
            const ByteView block = data.sub(static_cast<std::size_t>(s), len);
            const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(per_block, remaining));
            const std::uint32_t got = decode_ima_adpcm_block(block.data, static_cast<std::uint32_t>(block.size),
                                                             info.channels, want, clip->samples);
            if (got == 0) break;
            remaining -= got;
        }
    }
    return clip;
}

}  // namespace orvane
