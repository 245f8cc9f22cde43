/*
 * Opens a PAK file, reads its header and, for archives, the directory behind it. The constructor
 * keeps the directory in two forms: entries in slot order, and entry_offsets sorted and without
 * duplicates, from which entry_end derives where an entry's data stops. read_tagged_header is a
 * separate check for files already held in memory.
 */
#include "data/pak_archive.hpp"
#include "data/shown_name.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane {

bool is_pak_record_tag(const std::string& tag) { return tag == "CIF" || tag == "WPN" || tag == "MHP" || tag == "WLK"; }

PakArchive::PakArchive(const std::string& path) : file(std::make_unique<FileReader>(path)) {
    const std::uint64_t file_size = file->size;
    if (file_size < header_size) throw std::runtime_error("PAK zu klein: " + shown_name(file->path));

    header = file->read(0, header_size);
    const ByteView head(header);
    tag.assign(reinterpret_cast<const char*>(header.data()), 3);
    version = head.read<std::uint8_t>(3);
    count = head.read<std::uint32_t>(4);
    // Record files keep their count but get no entries, so entry and entry_end throw for every
    // index.
    if (is_pak_record_tag(tag)) return;

    // Computed in 64 bits: a count of 0xFFFFFFFF asks for about 51 GB and would wrap in 32 bits,
    // passing the check below.
    const std::uint64_t directory_end = header_size + std::uint64_t{entry_size} * count;
    if (directory_end > file_size) {
        throw std::runtime_error("PAK-Verzeichnis länger als die Datei: " + shown_name(file->path));
    }
    // One read takes at most 4 GiB; no real archive has a directory that large.
    if (directory_end - header_size > 0xFFFFFFFFull) {
        throw std::runtime_error("PAK-Verzeichnis länger als die Datei: " + shown_name(file->path));
    }
    const std::vector<std::uint8_t> directory =
        file->read(header_size, static_cast<std::uint32_t>(directory_end - header_size));
    const ByteView dir(directory);
    entries.resize(count);
    entry_offsets.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = std::size_t{i} * entry_size;
        PakEntry& e = entries[i];
        e.state = dir.read<std::uint32_t>(at);
        e.offset = dir.read<std::uint32_t>(at + 4);
        e.size = dir.read<std::uint32_t>(at + 8);
        // Offsets inside the header or directory, such as the 0 of an empty slot, and offsets past
        // the file must not become the end of another entry.
        if (e.offset >= directory_end && e.offset < file_size) entry_offsets.push_back(e.offset);
    }
    std::sort(entry_offsets.begin(), entry_offsets.end());
    entry_offsets.erase(std::unique(entry_offsets.begin(), entry_offsets.end()), entry_offsets.end());
    entry_offsets.shrink_to_fit();
}

PakArchive::~PakArchive() = default;

const PakEntry& PakArchive::entry(std::uint32_t index) const {
    if (index >= entries.size()) {
        throw std::out_of_range("PAK-Eintrag " + std::to_string(index) + " fehlt in " + shown_name(path()));
    }
    return entries[index];
}

std::uint64_t PakArchive::entry_end(std::uint32_t index) const {
    const PakEntry& e = entry(index);
    // With offsets 1000, 1000 and 1500 in a file of 2000 bytes, both entries at 1000 end at 1500
    // and the last at 2000. This needs the ascending order made in the constructor.
    const auto next = std::upper_bound(entry_offsets.begin(), entry_offsets.end(), e.offset);
    return next != entry_offsets.end() ? std::uint64_t{*next} : file->size;
}

const std::string& PakArchive::path() const { return file->path; }

std::uint32_t read_tagged_header(ByteView bytes, const std::string& path, const std::string& tag,
                                 std::uint8_t version) {
    // The size tests come first, so no byte is read from a view that is too short. Only the first
    // three characters of tag are compared.
    const bool tag_ok = tag.size() >= 3 && bytes.size >= PakArchive::header_size &&
                        bytes.data[0] == static_cast<std::uint8_t>(tag[0]) &&
                        bytes.data[1] == static_cast<std::uint8_t>(tag[1]) &&
                        bytes.data[2] == static_cast<std::uint8_t>(tag[2]);
    if (!tag_ok || bytes.data[3] != version) throw std::runtime_error("keine " + tag + "-Datei: " + shown_name(path));
    const std::uint32_t count = bytes.read<std::uint32_t>(4);
    // 256 + 12 x 357913920 is exactly 2^32, so smaller counts keep the directory's end within 32
    // bits.
    if (count >= 357913920u || bytes.size < PakArchive::header_size + std::uint64_t{12} * count) {
        throw std::runtime_error("Verzeichnis länger als die Datei: " + shown_name(path));
    }
    return count;
}

}  // namespace orvane
