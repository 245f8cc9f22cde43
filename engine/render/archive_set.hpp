#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "data/texture_archive.hpp"

namespace orvane {

// The texture archives of the models in order (texture.pak, then texture03.pak) with one
// upper-case name index, global texture numbers running through all of them, and the images
// decoded so far. The archives are not owned and must outlive the set. Grows only; one thread.
class ArchiveSet {
public:
    struct Location {
        std::uint32_t archive = 0;  // position in archives
        std::uint32_t entry = 0;    // entry index in that archive
    };

    // Appends an archive; for a name that several archives hold, the last added wins.
    void add(TextureArchive* archive);
    // Looks up the name with ".TGA" appended; either out pointer may be null.
    bool find(const std::string& name, std::uint32_t* archive, std::uint32_t* entry) const;
    // The global texture number of a name.
    bool texture_index(const std::string& name, std::uint32_t& out) const;
    // Decoded once and kept; null when the name is unknown or the picture has no pixels.
    // A picture that fails to decode is logged once and kept as missing.
    const Image* image_by_name(const std::string& name);
    const Image* image_by_index(std::uint32_t global_number);

    std::vector<TextureArchive*> archives;
    std::map<std::string, Location> names;  // upper-case name as stored, with its extension
    // Key: the upper-case name asked for, or "#" and the global number.
    std::map<std::string, Image> images;

private:
    const Image* cached_image(const std::string& key, std::uint32_t archive, std::uint32_t entry);
};

}  // namespace orvane
