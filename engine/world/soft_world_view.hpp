#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "data/image.hpp"
#include "world/sector_index.hpp"
#include "world/tile_texture_cache.hpp"
#include "world/world_archives.hpp"
#include "world/world_view.hpp"

namespace orvane {

// A vertex of composite_triangle: picture pixels, texel coordinates in the texture and the
// mask, a colour factor and an alpha factor.
struct CompositeVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    float mask_u = 0, mask_v = 0;
    float light = 1;
    float alpha = 1;
};

struct CompositePaint {
    enum : std::uint8_t { opaque = 0, blend = 1, alpha_test = 2, masked = 3 };
    std::shared_ptr<const Image> texture;
    std::shared_ptr<const Image> mask;
    std::uint8_t mode = opaque;
    bool wrap = false;
};

// Nearest texel; with wrap the coordinates repeat, else they are clamped to the edge.
std::uint32_t fetch_texel(const Image& image, float u, float v, bool wrap);
// k of 256 keeps the colour; alpha bits are cleared either way.
std::uint32_t scale_rgb(std::uint32_t argb, std::int32_t k);
std::uint32_t blend_pixel(std::uint32_t destination, std::uint32_t source, std::int32_t a);
// Fills the pixels whose centres lie inside the triangle (top-left rule), clipped to the picture.
void composite_triangle(Image& picture, CompositeVertex a, CompositeVertex b, CompositeVertex c,
                        const CompositePaint& paint);

// floor_tile_uv in texels of a width x height texture.
std::array<std::array<float, 2>, 4> scaled_tile_uv(std::uint32_t variant, std::int32_t width, std::int32_t height);

// A sector block with the object chains of its cells resolved from the world archives.
LoadedSector build_soft_sector(WorldArchives& archives, const SectorIndexEntry& entry);

struct SoftWorldViewStats {
    std::int32_t ground_tiles = 0;
    std::int32_t floor_objects = 0;
    std::int32_t animated_surfaces = 0;
    std::int32_t sprite_objects = 0;
    std::int32_t overlays = 0;
    std::int32_t shadows = 0;
    std::int32_t shadow_items = 0;
    std::array<std::int32_t, 5> objects_per_kind{};
    std::int32_t missing_mixed = 0;
    std::int32_t sectors_decoded = 0;
};

// Draws the isometric world into a picture on the CPU, with its own texture and sector caches;
// for previews. No actors. One thread.
class SoftWorldView {
public:
    static constexpr std::size_t max_sectors = 40;

    SoftWorldView(WorldArchives& archives, std::uint64_t tile_budget);

    void draw(Image& picture, double camera_x, double camera_y, double now, double zoom);

    bool draw_floors = true;
    bool draw_objects = true;
    bool draw_shadows = true;
    bool draw_animated = true;
    std::uint32_t background = 0xFF000000u;

    WorldArchives& archives;
    TileTextureCache tiles;
    std::map<std::int32_t, std::unique_ptr<LoadedSector>> sectors;  // null: the block failed to decode
    std::map<std::int32_t, std::uint64_t> sector_stamps;
    std::map<std::int32_t, std::int32_t> animation_frames;
    std::uint64_t draw_stamp = 0;
    SoftWorldViewStats stats;

    const LoadedSector* get_sector(std::int32_t sx, std::int32_t sy);

private:
    struct CellHit {
        const CellRecord* cell = nullptr;
        const LoadedSector* sector = nullptr;
        std::int32_t index = 0;
    };

    CellHit cell_at(std::int32_t cx, std::int32_t cy);
    float screen_x(double sx) const { return static_cast<float>((sx - cam_x_) * zoom_ + half_w_); }
    float screen_y(double sy) const { return static_cast<float>((sy - cam_y_) * zoom_ + half_h_); }
    void draw_ground_tile(Image& picture, std::int32_t cx, std::int32_t cy, const CellRecord& cell);
    void draw_floor_object(Image& picture, std::int32_t cx, std::int32_t cy, const CellRecord& cell,
                           const FloorRecord& floor);
    void draw_animated_surface(Image& picture, std::int32_t cx, std::int32_t cy, const CellRecord& cell,
                               const LoadedSector& sector, double now);
    void draw_overlay(Image& picture, const WorldDrawItem& item);
    void draw_shadow(Image& picture, const WorldDrawItem& item);
    void draw_sprite_object(Image& picture, const WorldDrawItem& item);
    void draw_item(Image& picture, const WorldDrawItem& item);

    double cam_x_ = 0, cam_y_ = 0, zoom_ = 1, half_w_ = 0, half_h_ = 0;
};

}  // namespace orvane
