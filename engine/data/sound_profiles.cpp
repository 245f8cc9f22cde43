/*
 * Reads an SPF archive into one record per directory entry, keeping each profile's raw 184 bytes
 * beside the name, 32-bit value and 8 by 8 table decoded from them.
 */
#include "data/sound_profiles.hpp"

#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/pak_archive.hpp"
#include "data/shown_name.hpp"

namespace orvane {

std::vector<SoundProfileRecord> read_sound_profiles(const std::string& path) {
    PakArchive pak(path);
    if (pak.tag != "SPF" || pak.version != 1)
        throw std::runtime_error("sndProfiles: unerwartete Kennung " + shown_name(pak.tag));
    // PakArchive has checked that the directory, and so the record count, fits in the file.
    std::vector<SoundProfileRecord> profiles(pak.entries.size());
    for (std::size_t i = 0; i < pak.entries.size(); ++i) {
        const PakEntry& e = pak.entries[i];
        // A skipped entry keeps its default record, so indices in the result match those of the
        // directory.
        if (e.offset == 0 || e.size != SoundProfileRecord::disk_size) continue;
        SoundProfileRecord& p = profiles[i];
        pak.file->read_into(e.offset, p.raw.data(), SoundProfileRecord::disk_size);
        const ByteView r(p.raw.data(), p.raw.size());
        std::size_t n = 0;
        while (n < 32 && p.raw[n] != 0) ++n;
        p.name.assign(reinterpret_cast<const char*>(p.raw.data()), n);
        p.extra = r.read<std::uint32_t>(32);
        for (std::size_t event = 0; event < 8; ++event) {
            for (std::size_t variant = 0; variant < 8; ++variant) {
                // Each event takes 16 bytes: event 7, variant 7 lies at 56 + 112 + 14 = 182, the
                // record's last two bytes.
                p.sounds[event][variant] = r.read<std::uint16_t>(56 + 16 * event + 2 * variant);
            }
        }
    }
    return profiles;
}

}  // namespace orvane
