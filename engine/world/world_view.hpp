#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/record_archive.hpp"
#include "data/world_tables.hpp"
#include "render/renderer.hpp"
#include "render/texture_atlas.hpp"
#include "render/world_camera.hpp"
#include "world/actor_draw_item.hpp"
#include "world/sector_index.hpp"
#include "world/sector_store.hpp"
#include "world/world_archives.hpp"
#include "world/world_streamer.hpp"

namespace orvane {

// An animated surface kind: the texture name stem, its frame count, and the factor that turns
// a corner's height byte into the surface's alpha.
struct AnimationRow {
    const char* name;
    std::int32_t frames;
    std::int32_t alpha_factor;
};

// Kinds above 13 use row 0.
const AnimationRow& animation_row(std::uint32_t kind);

// Cell kinds 9 and 10 are animated water and lava.
bool is_animated_cell(const CellRecord& cell);

// -1 hidden, else 0 flat ground object, 2 other ground object, 3 upright, 4 drawn last.
std::int32_t static_object_kind(const StaticRecord& object, const ItemDrawEntry& entry);

// Whether the object's shadow goes with all shadows of the frame (objects on the ground floor).
bool has_level1_shadow(const StaticRecord& object, const ItemDrawEntry& entry);

// Texture coordinates (0..1) of a ground tile's corners left, top, right, bottom for a variant.
std::array<std::array<float, 2>, 4> floor_tile_uv(std::uint32_t variant);

// Rows are values of cx + cy, columns of cx - cy; bounds inclusive.
struct VisibleRange {
    std::int32_t near_r0 = 0, near_r1 = -1, near_c0 = 0, near_c1 = -1;
    std::int32_t far_r0 = 0, far_r1 = -1, far_c0 = 0, far_c1 = -1;
    std::int32_t r0 = 0, r1 = -1, c0 = 0, c1 = -1;

    bool in_near(std::int32_t d, std::int32_t e) const {
        return d >= near_r0 && d <= near_r1 && e >= near_c0 && e <= near_c1;
    }
    bool in_far(std::int32_t d, std::int32_t e) const {
        return d >= far_r0 && d <= far_r1 && e >= far_c0 && e <= far_c1;
    }
};

// One element of the frame's sorted lists.
struct WorldDrawItem {
    enum : std::uint8_t { sprite = 1, overlay = 2, shadow = 8, shadow_sprite = 17, actor = 64 };
    const StaticRecord* object = nullptr;
    const ItemDrawEntry* entry = nullptr;
    std::uint8_t type = 0;
    std::int32_t actor_index = -1;
};

// The texture rectangle of a flat overlay: size and offset in texels and its turn in radians.
struct OverlayGeometry {
    double w = 0, h = 0, ou = 0, ov = 0, angle = 0;
};
// False when the object's overlay bytes give no rectangle.
bool overlay_geometry(const StaticRecord& object, OverlayGeometry& out);

// Sorts a static object of draw kind `kind` on `cell` into the draw lists: a flat object as an
// overlay, any other as a sprite (with its own shadow when it has one); flat ground objects of
// water cells go below the water. False, with nothing sorted, when its sprite is missing.
bool sort_static_object(const StaticRecord& object, const ItemDrawEntry& entry, std::int32_t kind,
                        const CellRecord& cell, const MixArchive& mixed, std::vector<WorldDrawItem>& underwater,
                        std::array<std::vector<WorldDrawItem>, 5>& buckets);

struct WorldViewStats {
    std::int32_t ground_tiles = 0;
    std::int32_t floor_objects = 0;
    std::int32_t animated_surfaces = 0;
    std::int32_t sprite_objects = 0;
    std::int32_t overlays = 0;
    std::int32_t shadows = 0;
    std::int32_t actors = 0;
    std::array<std::int32_t, 5> objects_per_kind{};  // kinds 0, 2, 3, 4 used
    std::int32_t shadow_items = 0;
    std::int32_t missing_mixed = 0;
    std::int32_t cells_visited = 0;
    std::int32_t sync_sector_loads = 0;
    std::int32_t sync_texture_loads = 0;
    std::int32_t texture_requests = 0;
    // Set by take_streamed and kept through the draw.
    std::int32_t streamed_textures = 0;
    std::int32_t sector_requests = 0;
};

// Draws the isometric world through the renderer around a camera, with the actors sorted in,
// and keeps the streamed sectors and textures flowing. Borrows everything; main thread only.
class WorldView {
public:
    static constexpr std::int32_t animation_kinds = 14;
    static constexpr std::int32_t animation_slots = 64;

    WorldView(Renderer& renderer, WorldArchives& archives, game::SectorStore& sectors, TextureAtlas& atlas,
              game::WorldStreamer* streamer);

    void take_streamed(const WorldCamera& camera);
    void draw(const WorldCamera& camera, double now, const std::vector<ActorDrawItem>& actors);

    // mx, my: margins in world screen units on each side.
    static VisibleRange visible_range(const WorldCamera& camera, double mx, double my, bool with_objects);

    std::function<std::uint16_t(std::uint32_t)> floor_mask;
    Renderer& renderer;
    WorldArchives& archives;
    game::SectorStore& sectors;
    TextureAtlas& atlas;
    game::WorldStreamer* streamer = nullptr;
    // The streamed sectors enter the game's store, where creatures and sector scripts look for
    // them. A run stepped in frames builds the missing sectors of its range itself instead of
    // asking the thread, so that they arrive on the frame that needs them whatever the thread is
    // busy with, and whether or not the frame is drawn.
    bool build_sectors_in_frame = false;

    double prefetch_margin = 0.35;
    std::int32_t uploads_per_frame = 48;
    std::int32_t sector_margin = 1;
    bool draw_floors = true;
    bool draw_objects = true;
    bool draw_shadows = true;
    bool draw_animated = true;
    double linear_zoom = 1e9;
    std::array<std::int32_t, animation_kinds * animation_slots> animation_frames;

    WorldViewStats stats;

private:
    struct CellHit {
        const CellRecord* cell = nullptr;
        const game::SectorData* sector = nullptr;
        std::int32_t index = 0;
    };

    CellHit cell_at(std::int32_t cx, std::int32_t cy);
    static std::int64_t far_slot(const VisibleRange& range, std::int64_t cell_x, std::int64_t cell_y);
    void sort_actors(const VisibleRange& range, const std::vector<ActorDrawItem>& actors);
    std::int32_t classify(const float* xs, const float* ys, std::int32_t n) const;
    void draw_item(const WorldDrawItem& item, const std::vector<ActorDrawItem>& actors);
    void draw_ground_tile(std::int32_t cx, std::int32_t cy, const CellRecord& cell);
    void draw_floor_object(std::int32_t cx, std::int32_t cy, const CellRecord& cell, const FloorRecord& floor);
    void draw_animated_surface(std::int32_t cx, std::int32_t cy, const CellRecord& cell, const game::SectorData& sector,
                               double now);
    void draw_overlay(const WorldDrawItem& item);
    void draw_shadow(const WorldDrawItem& item);
    void draw_sprite_object(const WorldDrawItem& item);
    const AtlasEntry* texture(std::uint32_t index);
    void prefetch_texture(std::uint32_t index);
    void set_filtering(bool linear);
    void set_alpha_test(bool on);
    float screen_x(double sx) const { return static_cast<float>((sx - cam_x_) * zoom_ + half_w_); }
    float screen_y(double sy) const { return static_cast<float>((sy - cam_y_) * zoom_ + half_h_); }

    double cam_x_ = 0, cam_y_ = 0, zoom_ = 1, half_w_ = 0, half_h_ = 0;
    float width_ = 0, height_ = 0, margin_w_ = 0, margin_h_ = 0;
    bool linear_this_frame_ = false;
    bool current_filtering_ = false;
    bool alpha_test_on_ = false;
    std::int32_t cached_key_ = -1;
    const game::SectorData* cached_sector_ = nullptr;
    // The frame's actors on cells of the far range by the scan's order of those cells, each with
    // its place in the actor list (the scan meets the cells in this order).
    struct ActorSlot {
        std::int64_t slot;
        std::int32_t actor;
        bool operator<(const ActorSlot& o) const { return slot != o.slot ? slot < o.slot : actor < o.actor; }
    };
    std::vector<ActorSlot> actor_slots_;
};

}  // namespace orvane
