#pragma once

// Item pictures rendered once from the items' own models by the software model renderer and
// kept as renderer textures: the small pictures of backpack, equipment and cursor, and the large
// weapon pictures of the main bar.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "data/image.hpp"
#include "render/renderer.hpp"

namespace orvane {
class ArchiveSet;
class GameData;
class ModelArchive;
struct ItemSlot;
}  // namespace orvane

namespace orvane::hud {

using Matrix3 = std::array<std::array<float, 3>, 3>;

// The record's model name: bytes 55 onwards up to the first zero byte or 32 characters.
std::string item_model_name(const ItemSlot& record);
// Rz(-c) x Ry(b) x Rx(a).
Matrix3 item_rotation(float a, float b, float c);

class ItemPictureCache {
public:
    ItemPictureCache(const ModelArchive* models, ArchiveSet* model_textures, const GameData* data)
        : models(models), model_textures(model_textures), data(data) {}

    TextureId item_picture(Renderer& renderer, std::uint32_t type, std::int32_t width, std::int32_t height,
                           float pixels_per_cell, std::int32_t* budget);
    TextureId weapon_picture(Renderer& renderer, std::uint32_t type, float scale, std::int32_t* budget);
    bool render_item(std::uint32_t type, std::int32_t width, std::int32_t height, Image& out);
    bool render_weapon(std::uint32_t type, float scale, Image& out);

    const ModelArchive* models = nullptr;
    ArchiveSet* model_textures = nullptr;
    const GameData* data = nullptr;
    std::map<std::pair<std::uint32_t, std::int32_t>, TextureId> item_pictures;
    std::map<std::pair<std::uint32_t, std::int32_t>, TextureId> weapon_pictures;
};

}  // namespace orvane::hud
