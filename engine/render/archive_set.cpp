/*
 * Finds textures by name or by one running number across several archives and keeps the decoded
 * images. add fills the name index, find reads it, and both image look-ups end in cached_image,
 * which decodes on first use. Global numbers follow the order in which archives were added, so
 * appending another leaves earlier numbers unchanged.
 */
#include "render/archive_set.hpp"

#include <exception>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"

namespace orvane {

void ArchiveSet::add(TextureArchive* archive) {
    if (archive == nullptr) return;
    const auto number = static_cast<std::uint32_t>(archives.size());
    archives.push_back(archive);
    for (std::uint32_t e = 0; e < archive->infos.size(); ++e) {
        const std::string& name = archive->infos[e].name;
        // Assignment overwrites an earlier entry of the same name, which is how the last archive
        // wins. Nameless entries stay reachable by number.
        if (!name.empty()) names[to_upper(name)] = Location{number, e};
    }
}

bool ArchiveSet::find(const std::string& name, std::uint32_t* archive, std::uint32_t* entry) const {
    if (name.empty()) return false;
    std::string key = to_upper(name);
    key += ".TGA";  // appended, not concatenated: GCC 12 warns falsely about a + at -O3
    auto found = names.find(key);
    if (found == names.end()) return false;
    if (archive != nullptr) *archive = found->second.archive;
    if (entry != nullptr) *entry = found->second.entry;
    return true;
}

bool ArchiveSet::texture_index(const std::string& name, std::uint32_t& out) const {
    std::uint32_t archive = 0;
    std::uint32_t entry = 0;
    if (!find(name, &archive, &entry)) return false;
    std::uint32_t number = entry;
    // With 100 entries in archive 0, entry 7 of archive 1 gets the number 107; image_by_index
    // undoes this by subtracting 100.
    for (std::uint32_t a = 0; a < archive; ++a) number += static_cast<std::uint32_t>(archives[a]->infos.size());
    out = number;
    return true;
}

const Image* ArchiveSet::cached_image(const std::string& key, std::uint32_t archive, std::uint32_t entry) {
    auto found = images.find(key);
    // Decoded before insertion, so that a decode error leaves nothing behind.
    if (found == images.end()) {
        Image image;
        try {
            image = archives[archive]->image(entry);
        } catch (const std::exception& error) {
            // Kept as missing so that a broken picture is reported once, not every frame.
            log_line(LogLevel::error, "Textur %s: %s", shown_name(key).c_str(), error.what());
        }
        // A failed decode stores the empty image, which the return below turns into null.
        // Inserting into a std::map moves no existing entry, so pointers handed out earlier stay
        // valid.
        found = images.emplace(key, std::move(image)).first;
    }
    return found->second.empty() ? nullptr : &found->second;
}

const Image* ArchiveSet::image_by_name(const std::string& name) {
    std::uint32_t archive = 0;
    std::uint32_t entry = 0;
    if (!find(name, &archive, &entry)) return nullptr;
    // The key is the name without extension while image_by_index uses "#107", so a picture asked
    // for both ways is decoded and kept twice.
    return cached_image(to_upper(name), archive, entry);
}

const Image* ArchiveSet::image_by_index(std::uint32_t global_number) {
    std::uint32_t local = global_number;
    for (std::uint32_t a = 0; a < archives.size(); ++a) {
        const auto count = static_cast<std::uint32_t>(archives[a]->infos.size());
        if (local < count) return cached_image(std::string("#").append(std::to_string(global_number)), a, local);
        local -= count;
    }
    // Reached when the number is at or past the total count, or when there are no archives.
    return nullptr;
}

}  // namespace orvane
