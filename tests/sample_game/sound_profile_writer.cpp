/*
 * Serialises sound profiles to fixed-size entries and packs finished entries into an archive
 * through pak_archive_file.
 */
#include "sample_game/sound_profile_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> sound_profile_bytes(const SoundProfileSpec& p) {
    ByteSink out;
    out.text(p.name, 32);
    out.u32(p.extra);  // 32
    out.zeros(20);
    // The 64 numbers take 128 bytes, event by event, which brings the entry to 56 + 128 = 184.
    for (const auto& event : p.sounds) {  // 56
        for (auto s : event) out.u16(s);
    }
    return out.bytes;
}

std::vector<unsigned char> sound_profiles_pak_file(const std::vector<std::vector<unsigned char>>& entries) {
    std::vector<PakSlot> slots;
    for (const auto& e : entries) slots.push_back({1, e});
    return pak_archive_file("SPF", 1, slots);
}

}  // namespace orvane::sample
