/*
 * Lays out a sound archive in two passes over the entries, first the directory with computed
 * offsets, then the data in the same order.
 */
#include "sample_game/sound_archive_writer.hpp"

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

std::vector<unsigned char> sound_archive_file(const std::vector<SoundArchiveEntry>& entries) {
    ByteSink out;
    out.text("SND", 3);
    out.u8(1);
    out.u32(static_cast<std::uint32_t>(entries.size()));
    out.zeros(248);
    // Data starts behind header and directory: two slots give 256 + 24 = 280. Empty slots don't
    // move it.
    std::uint32_t data = 256 + 12 * static_cast<std::uint32_t>(entries.size());
    for (const SoundArchiveEntry& e : entries) {
        const auto size = static_cast<std::uint32_t>(e.data.size());
        out.u32(e.mark);
        out.u32(size == 0 ? 0 : data);
        out.u32(size);
        data += size;
    }
    for (const SoundArchiveEntry& e : entries) out.append(e.data);
    return out.bytes;
}

}  // namespace orvane::sample
