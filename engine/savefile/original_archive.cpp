/*
 * Reads the section container: read_original_archive validates the head and directory and works
 * out how many bytes each section occupies, and original_section_bytes then cuts out one body and
 * inflates it if needed. The entries must come from the same buffer that is later passed in with
 * them, because they hold offsets and not data.
 */
#include "savefile/original_archive.hpp"

#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/inflate.hpp"

namespace orvane {

// The pointer refers into entries and is valid only as long as that vector lives unchanged.
const OriginalSectionEntry* OriginalArchive::find(std::uint32_t type) const {
    for (const OriginalSectionEntry& e : entries) {
        if (e.type == type) return &e;
    }
    return nullptr;
}

OriginalArchive read_original_archive(const std::uint8_t* bytes, std::size_t size) {
    if (size < original_archive_min_size) throw std::runtime_error("AMH: Datei zu klein");
    const ByteView file(bytes, size);
    OriginalArchive archive;
    archive.kind.assign(reinterpret_cast<const char*>(bytes), 3);
    if (archive.kind != "AMH" && archive.kind != "AMS") throw std::runtime_error("AMH: Kennung fehlt");
    archive.version = file.read<std::uint8_t>(3);
    const std::uint32_t count = file.read<std::uint32_t>(4);
    if (count == 0 || count > 64) throw std::runtime_error("AMH: unplausible Zahl der Plätze");
    // Computed in 64 bits so the comparison cannot wrap. Two slots end the directory at 280; the
    // maximum of 64 ends it at 1024.
    const std::uint64_t directory_end = 256 + 12ull * count;
    if (directory_end > size) throw std::runtime_error("AMH: Verzeichnis länger als die Datei");

    for (std::uint32_t i = 0; i < count; ++i) {
        OriginalSectionEntry e;
        e.type = file.read<std::uint32_t>(256 + 12 * i);
        e.offset = file.read<std::uint32_t>(260 + 12 * i);
        e.unpacked_size = file.read<std::uint32_t>(264 + 12 * i);
        // Unused slots are dropped before the sizes are derived, so they cannot cut a neighbouring
        // section short.
        if (e.type != 0) archive.entries.push_back(e);
    }
    for (std::size_t k = 0; k < archive.entries.size(); ++k) {
        OriginalSectionEntry& e = archive.entries[k];
        // The directory holds no stored size, so it is taken from the next offset. Offsets 1000
        // and 1600 in a file of 2000 bytes give 600 and 400. This works only with ascending
        // offsets; equal ones are allowed and give an empty section.
        const std::uint64_t end = k + 1 < archive.entries.size() ? archive.entries[k + 1].offset : size;
        if (e.offset < directory_end || e.offset > end || end > size) {
            throw std::runtime_error("AMH: Abschnitte nicht in Reihenfolge");
        }
        e.stored_size = static_cast<std::uint32_t>(end - e.offset);
    }
    return archive;
}

OriginalArchive read_original_save_archive(const std::uint8_t* bytes, std::size_t size) {
    OriginalArchive archive = read_original_archive(bytes, size);
    if (archive.kind != "AMS") throw std::runtime_error("Kein Spielstand des Originals (Kennung AMS fehlt)");
    if (archive.version != 27) {
        throw std::runtime_error("Spielstand der Version " + std::to_string(archive.version) + ", gelesen wird nur 27");
    }
    return archive;
}

std::vector<std::uint8_t> original_section_bytes(const std::uint8_t* bytes, std::size_t size,
                                                 const OriginalSectionEntry& entry, bool* packed) {
    const ByteView body = ByteView(bytes, size).sub(entry.offset, entry.stored_size);
    // A packed body has a 32-byte head with the mark at 0 and the stream length at 4. Anything
    // shorter or without the mark is returned as raw bytes.
    const bool is_packed = body.size >= 32 && body.read<std::uint32_t>(0) == original_packed_mark;
    if (packed) *packed = is_packed;
    if (!is_packed) return std::vector<std::uint8_t>(body.data, body.data + body.size);

    // Checked before inflating, because this number from the file sets the size of the output.
    if (entry.unpacked_size == 0 || entry.unpacked_size > original_max_unpacked_size) {
        throw std::runtime_error("AMH: Abschnitt mit unplausibler Größe");
    }
    const ByteView stream = body.sub(32, body.read<std::uint32_t>(4));
    std::vector<std::uint8_t> out = zlib_decompress(stream.data, stream.size, entry.unpacked_size, entry.unpacked_size);
    if (out.size() != entry.unpacked_size) throw std::runtime_error("AMH: entpackte Größe stimmt nicht");
    return out;
}

std::vector<std::uint8_t> original_section_by_type(const std::uint8_t* bytes, std::size_t size,
                                                   const OriginalArchive& archive, std::uint32_t type) {
    const OriginalSectionEntry* entry = archive.find(type);
    // An empty section gives the same result as a missing one; archive.find tells them apart.
    if (!entry) return {};
    return original_section_bytes(bytes, size, *entry, nullptr);
}

}  // namespace orvane
