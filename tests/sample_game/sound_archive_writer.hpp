#pragma once

#include <cstdint>
#include <vector>

namespace orvane::sample {

// One slot of PAK/sound.pak: slot i holds sound number i. mark: the first directory word,
// 0x20 for a RIFF WAVE file, 0x21 for an MP3 stream. A slot without data gets offset 0 and size 0.
struct SoundArchiveEntry {
    std::uint32_t mark = 0x20;
    std::vector<unsigned char> data;  // the whole WAV file or MP3 stream
};

inline constexpr std::uint32_t sound_mark_wav = 0x20;
inline constexpr std::uint32_t sound_mark_mp3 = 0x21;

// "SND" version 1: the 256-byte header, one 12-byte directory entry per slot (mark, offset,
// size), then the slots' data in slot order.
std::vector<unsigned char> sound_archive_file(const std::vector<SoundArchiveEntry>& entries);

}  // namespace orvane::sample
