/*
 * Keeps decoded textures within a byte budget and drops the least recently used first; order lists
 * indices from newest to oldest.
 */
#include "world/tile_texture_cache.hpp"

#include <exception>

#include "data/log.hpp"

namespace orvane {

TileTextureCache::TileTextureCache(const TextureArchive& archive_, std::uint64_t budget_)
    : archive(archive_), budget(budget_) {}

std::shared_ptr<const Image> TileTextureCache::get(std::uint32_t index) {
    auto found = images.find(index);
    if (found != images.end()) {
        order.splice(order.begin(), order, found->second.position);
        return found->second.image;
    }
    // Stays null for a bad index, a failed decode or an empty image; that result is cached too, at
    // no cost.
    std::shared_ptr<const Image> image;
    if (index < archive.infos.size()) {
        try {
            Image decoded = archive.image(index);
            if (!decoded.empty()) image = std::make_shared<const Image>(std::move(decoded));
        } catch (const std::exception& error) {
            ++failures;
            log_line(LogLevel::error, "Textur %u: %s", index, error.what());
        }
    }
    const std::uint64_t bytes = image ? 4ull * image->pixels.size() : 0;
    // An image larger than the whole budget empties the cache and is still stored. Evicted images
    // live on while a caller holds them.
    while (used + bytes > budget && !order.empty()) {
        auto victim = images.find(order.back());
        if (victim != images.end()) {
            if (victim->second.image) used -= 4ull * victim->second.image->pixels.size();
            images.erase(victim);
        }
        order.pop_back();
    }
    order.push_front(index);
    images.emplace(index, Slot{image, order.begin()});
    used += bytes;
    return image;
}

}  // namespace orvane
