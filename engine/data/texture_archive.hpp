#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "data/pak_archive.hpp"

namespace orvane {

// The head of one texture archive entry.
struct TextureInfo {
    std::string name;  // empty when the entry has no readable head
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;  // 6: 32-bit pixels, 4: zlib-compressed A4R4G4B4; 0: no head
    std::uint32_t size = 0;   // the head's data size, or width x height x 4 when replaced
};

// A "TEX" PAK archive: each entry one picture behind an 80-byte head. Pictures that the
// current mod set provides as loose PNG or TGA files replace the archive's own. One thread.
class TextureArchive {
public:
    static constexpr std::uint32_t head_size = 80;

    explicit TextureArchive(const std::string& path);
    ~TextureArchive();
    TextureArchive(const TextureArchive&) = delete;
    TextureArchive& operator=(const TextureArchive&) = delete;

    // The index of the first entry of that name in any letter case, or -1.
    std::int32_t find(const std::string& name) const;
    const TextureInfo& info(std::uint32_t index) const;
    // Decodes the entry, reading the file on every call.
    Image image(std::uint32_t index) const;

    std::unique_ptr<PakArchive> pak;
    std::map<std::uint32_t, std::string> replacements;  // entry index -> mod picture file
    std::vector<TextureInfo> infos;
    std::map<std::string, std::uint32_t> names;  // upper-case name -> entry index

private:
    void apply_mod_replacements();
};

}  // namespace orvane
