#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "data/image.hpp"
#include "data/texture_archive.hpp"

namespace orvane {

// Whole decoded world textures by index, kept within a byte budget (4 bytes a pixel) and
// dropped least recently used first. A texture that is missing or fails to decode is kept as
// empty until it is dropped, so it is not tried again. One thread.
class TileTextureCache {
public:
    TileTextureCache(const TextureArchive& archive, std::uint64_t budget);

    // Empty when the texture is missing or cannot be decoded.
    std::shared_ptr<const Image> get(std::uint32_t index);

    const TextureArchive& archive;
    std::uint64_t budget = 0;
    std::uint64_t used = 0;
    std::uint32_t failures = 0;

    struct Slot {
        std::shared_ptr<const Image> image;
        std::list<std::uint32_t>::iterator position;
    };
    std::list<std::uint32_t> order;  // most recently used first
    std::map<std::uint32_t, Slot> images;
};

}  // namespace orvane
