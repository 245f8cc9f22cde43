/*
 * Draws the isometric world back to front without a depth buffer, so the order of drawing decides
 * what covers what. take_streamed runs first in a frame: it collects finished sectors and
 * textures, asks for sectors near the view and evicts distant ones. draw then scans the cells by
 * diagonal row, paints ground tiles at once and sorts the rest into lists that are painted
 * afterwards. The draw functions share one pattern: compute screen corners, classify them, then
 * draw, prefetch the texture or skip. Renderer states are mirrored in members, so a direct change
 * to the renderer must be matched there.
 */
#include "world/world_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "world/world_view_rules.hpp"

namespace orvane {

namespace {

constexpr std::uint32_t object_flag_flat = 0x20;
constexpr std::uint32_t object_flag_rotated = 0x40;
// Any one of these bits is enough to hide an object, since static_object_kind tests the whole mask
// against zero.
constexpr std::uint32_t object_flag_hidden = 0x10 | 0x80 | 0x200;
constexpr std::uint32_t object_flag_no_shadow = 0x800;
constexpr std::uint32_t entry_flag_shadow = 0x10000;
// Threshold passed along with the alpha test, which is switched on just for sprite pieces.
constexpr std::uint8_t alpha_reference = 64;

// Each row holds a texture name prefix, a frame count and a factor that turns a corner's height
// into opacity. A frame count must not exceed animation_slots, or its frames would run into the
// next kind's part of animation_frames. Row 0 also stands in for kinds past the end.
constexpr std::array<AnimationRow, WorldView::animation_kinds> animation_table{{
    {"B_WATER", 50, -12},
    {"B_WATER", 50, -12},
    {"C_WATER", 50, -12},
    {"D_WATER", 50, -12},
    {"A_LAVA", 50, -255},
    {"B_LAVA", 50, -255},
    {"C_LAVA", 20, -255},
    {"A_SCHWEFEL", 20, -255},
    {"D_LAVA", 50, -255},
    {"E_WATER", 50, -255},
    {"F_WATER", 50, -24},
    {"G_WATER", 50, -12},
    {"E_LAVA", 50, -255},
    {"B_WATER", 50, -12},
}};

// Range bounds far outside the world stay far outside it without overflowing an int.
std::int32_t to_row(double value) {
    // The negated comparison also catches NaN, which fails every ordered comparison. Casting NaN
    // or a double beyond the int range would be undefined.
    if (!(value > -1e8)) return -100000000;
    if (!(value < 1e8)) return 100000000;
    return static_cast<std::int32_t>(value);
}

// The multiplication copies the light into red, green and blue with full alpha: 0x80 becomes
// 0xFF808080.
std::uint32_t grey(std::uint8_t light) { return 0xFF000000u + static_cast<std::uint32_t>(light) * 0x010101u; }

// The first building record among a cell's static objects.
template <class Sector>
const StaticRecord* building_record(const Sector& sector, std::int32_t index) {
    // A cell's objects run from static_start[k] up to but not including static_start[k + 1], so
    // the table needs one entry more than there are cells; cell_at checks that before it returns a
    // hit.
    const std::size_t k = static_cast<std::size_t>(index);
    for (std::uint32_t i = sector.static_start[k]; i < sector.static_start[k + 1] && i < sector.statics.size(); ++i) {
        if ((sector.statics[i].flags & object_flag_building) != 0) return &sector.statics[i];
    }
    return nullptr;
}

}  // namespace

// The kind comes from sector data and may lie past the table. draw_animated_surface applies the
// same fallback to its frame cache, and the two must agree.
const AnimationRow& animation_row(std::uint32_t kind) {
    return animation_table[kind < animation_table.size() ? kind : 0];
}

// Terrain 9 takes its animation from the sector's texture_set_a, terrain 10 from texture_set_b.
bool is_animated_cell(const CellRecord& cell) { return cell.terrain() == 9 || cell.terrain() == 10; }

// The same three bytes are read in two ways. Rotated, the first two divide 256 to give the size
// and the third is the angle in 256ths of a turn: 2, 4, 64 gives 128 by 64 turned by a quarter.
// Otherwise the third is the side of a square and the first two are its offset in the texture.
bool overlay_geometry(const StaticRecord& object, OverlayGeometry& out) {
    const std::uint8_t b43 = object.overlay_params[0];
    const std::uint8_t b44 = object.overlay_params[1];
    const std::uint8_t b45 = object.overlay_params[2];
    out = OverlayGeometry{};
    if ((object.flags & object_flag_rotated) != 0) {
        // A zero divisor would give an infinite size.
        if (b43 == 0 || b44 == 0) return false;
        out.w = 256.0 / b43;
        out.h = 256.0 / b44;
        out.angle = b45 * 6.2831855 / 256.0;
    } else {
        out.w = out.h = b45;
        out.ou = b43;
        out.ov = b44;
    }
    // Catches an unrotated overlay whose side is 0.
    return out.w > 0 && out.h > 0;
}

// Chooses how an object is drawn and which list it joins. The caller must have dropped negative
// kinds, because kind indexes the buckets. False means that a sprite object has nothing to draw;
// flat objects do not need a sprite.
bool sort_static_object(const StaticRecord& object, const ItemDrawEntry& entry, std::int32_t kind,
                        const CellRecord& cell, const MixArchive& mixed, std::vector<WorldDrawItem>& underwater,
                        std::array<std::vector<WorldDrawItem>, 5>& buckets) {
    const bool flat = (object.flags & object_flag_flat) != 0;
    std::uint8_t type = WorldDrawItem::overlay;
    if (!flat) {
        const std::uint32_t m = entry.sprite;
        // Sprite 0 counts as none. draw_sprite_object indexes the sprite table without a check of
        // its own and relies on this one.
        if (m == 0 || m >= mixed.sprites.size() || mixed.sprites[m].frame_count == 0) return false;
        // Objects with floor_value 2 or more carry their shadow with them; for floor_value 1
        // has_level1_shadow queues a separate one, so the two conditions must stay disjoint or a
        // shadow is drawn twice.
        const bool own_shadow = (entry.flags_word & entry_flag_shadow) != 0 &&
                                (object.flags & object_flag_no_shadow) == 0 && object.floor_value >= 2;
        type = own_shadow ? WorldDrawItem::shadow_sprite : WorldDrawItem::sprite;
    }
    // Holds pointers into the sector and the item table, not copies, so both must stay in place
    // until the lists have been painted.
    const WorldDrawItem item{&object, &entry, type, -1};
    // Flat ground objects in an animated cell go beneath the surface, which is blended over them
    // later.
    if (flat && kind == 0 && is_animated_cell(cell) && (entry.flags_word & entry_flag_ground) != 0) {
        underwater.push_back(item);
    } else {
        buckets[static_cast<std::size_t>(kind)].push_back(item);
    }
    return true;
}

// The result is a bucket number and so a place in the painting order: 0 for flat or floor_value 1
// ground objects, 2 for other ground objects, 3 for ordinary ones and 4 for those marked last.
// Bucket 1 is left for separate shadows. The ground flag is tested first, so it wins over the last
// flag.
std::int32_t static_object_kind(const StaticRecord& object, const ItemDrawEntry& entry) {
    if ((object.flags & object_flag_hidden) != 0) return -1;
    if ((entry.flags_word & entry_flag_ground) != 0) {
        return ((object.flags & object_flag_flat) != 0 || object.floor_value == 1) ? 0 : 2;
    }
    return (entry.flags_word & entry_flag_last) != 0 ? 4 : 3;
}

// These shadows go into bucket 1, above the ground objects of bucket 0 and below the objects of
// buckets 2 to 4.
bool has_level1_shadow(const StaticRecord& object, const ItemDrawEntry& entry) {
    return (entry.flags_word & entry_flag_shadow) != 0 && (object.flags & object_flag_no_shadow) == 0 &&
           object.floor_value == 1;
}

// Finds a tile's diamond in a 256 pixel texture where rows are 25 pixels apart and odd rows are
// shifted by 52, so that diamonds interlock. Variant 3 gives h = 1, b = 52 + 104 = 156 and r = 25,
// which puts its left corner at about (158.5, 49).
std::array<std::array<float, 2>, 4> floor_tile_uv(std::uint32_t variant) {
    const std::uint32_t h = variant / 2;
    const double b = 52.0 * (h % 2) + 104.0 * (variant % 2);
    const double r = 25.0 * h;
    auto uv = [](double u, double v) {
        return std::array<float, 2>{static_cast<float>(u / 256.0), static_cast<float>(v / 256.0)};
    };
    // The order left, top, right, bottom must match Diamond, since callers pair the two by index.
    return {uv(b + 2 + 0.512, r + 23.5 + 0.512), uv(b + 50 + 0.512, r + 0.5 + 0.512), uv(b + 97.5 + 0.512, r + 23.5),
            uv(b + 50, r + 48 + 0.512)};
}

WorldView::WorldView(Renderer& renderer_, WorldArchives& archives_, game::SectorStore& sectors_, TextureAtlas& atlas_,
                     game::WorldStreamer* streamer_)
    : renderer(renderer_), archives(archives_), sectors(sectors_), atlas(atlas_), streamer(streamer_) {
    // -2 means the frame's texture has not been looked up yet, as distinct from a failed lookup.
    animation_frames.fill(-2);
}

// Turns the view, widened by mx and my, into rows (cx + cy, 24 units apart) and columns (cx - cy,
// 48 units apart). A view 960 wide at zoom 1, centred on x = 0 with no margin, has near columns
// floor(-528 / 48) = -11 to 11.
VisibleRange WorldView::visible_range(const WorldCamera& camera, double mx, double my, bool with_objects) {
    const double hw = camera.width * 0.5 / camera.zoom;
    const double hh = camera.height * 0.5 / camera.zoom;
    const double left = camera.x - hw - mx;
    const double right = camera.x + hw + mx;
    const double top = camera.y - hh - my;
    const double bottom = camera.y + hh + my;
    VisibleRange r;
    // Corner heights move a tile up or down from its row, so the rows need slack beyond the tile's
    // own size.
    r.near_r0 = to_row(std::floor((top - 48 - 130) / 24));
    r.near_r1 = to_row(std::ceil((bottom + 130) / 24));
    r.near_c0 = to_row(std::floor((left - 48) / 48));
    r.near_c1 = to_row(std::ceil((right + 48) / 48));
    // Objects are drawn from their own anchors and can reach far from their cell, so their range
    // is much wider than the ground's, most of all below the view.
    r.far_r0 = to_row(std::floor((top - 900) / 24));
    r.far_r1 = to_row(std::ceil((bottom + 2100) / 24));
    r.far_c0 = to_row(std::floor((left - 1150) / 48));
    r.far_c1 = to_row(std::ceil((right + 1200) / 48));
    // The scan covers both ranges at once; draw tests each cell against the near and far range
    // again before using it.
    if (with_objects) {
        r.r0 = std::min(r.near_r0, r.far_r0);
        r.r1 = std::max(r.near_r1, r.far_r1);
        r.c0 = std::min(r.near_c0, r.far_c0);
        r.c1 = std::max(r.near_c1, r.far_c1);
    } else {
        r.r0 = r.near_r0;
        r.r1 = r.near_r1;
        r.c0 = r.near_c0;
        r.c1 = r.near_c1;
    }
    return r;
}

// Meant to run before draw in the same frame, as draw carries over the two counters that are reset
// here.
void WorldView::take_streamed(const WorldCamera& camera) {
    stats.streamed_textures = 0;
    stats.sector_requests = 0;
    if (streamer != nullptr) {
        game::SectorDelivery sector;
        while (streamer->take_sector(sector)) {
            // An empty delivery is dropped. Taking it has cleared the pending entry, so the loop
            // below can ask for that sector again.
            if (sector.data) sectors.insert(sector.x, sector.y, std::move(sector.data));
            sector = {};
        }
        game::TextureDelivery delivery;
        // Uploads are limited per frame, and further textures wait in the streamer. One that
        // reached the atlas by another way in the meantime is discarded without counting.
        while (stats.streamed_textures < uploads_per_frame && streamer->take_texture(delivery)) {
            if (!atlas.contains(delivery.id)) {
                Image image;
                image.width = delivery.width;
                image.height = delivery.height;
                image.pixels = std::move(delivery.pixels);
                atlas.insert(delivery.id, image, true);
                ++stats.streamed_textures;
            }
            delivery = {};
        }
    }

    // A zoom that is not positive would make the range infinite.
    WorldCamera cam = camera;
    if (!(cam.zoom > 0.0) || !std::isfinite(cam.zoom)) cam.zoom = 0.05;
    const VisibleRange r = visible_range(cam, cam.width * prefetch_margin / cam.zoom,
                                         cam.height * prefetch_margin / cam.zoom, draw_objects);
    // Inverts the diagonals: cx = (row + column) / 2 and cy = (row - column) / 2, so the smallest
    // cy pairs the first row with the last column. Rows 10 to 50 and columns -20 to 20 give -6 to
    // 36 on both axes, where the extra 1 covers rounding.
    const std::int64_t cy_min = (static_cast<std::int64_t>(r.r0) - r.c1) / 2 - 1;
    const std::int64_t cy_max = (static_cast<std::int64_t>(r.r1) - r.c0) / 2 + 1;
    const std::int64_t cx_min = (static_cast<std::int64_t>(r.r0) + r.c0) / 2 - 1;
    const std::int64_t cx_max = (static_cast<std::int64_t>(r.r1) + r.c1) / 2 + 1;
    const std::int64_t last = sectors_per_side - 1;
    const std::int64_t margin = sector_margin;
    // The low bound may reach last + 1 and the high bound -1, so a view wholly outside the world
    // gives an empty loop. Clamping both to 0..last would pick up the edge sectors instead.
    const std::int32_t sx0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(cx_min / 64 - margin, 0, last + 1));
    const std::int32_t sx1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(cx_max / 64 + margin, -1, last));
    const std::int32_t sy0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(cy_min / 64 - margin, 0, last + 1));
    const std::int32_t sy1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(cy_max / 64 + margin, -1, last));

    std::int32_t counted = 0;
    for (std::int32_t sy = sy0; sy <= sy1; ++sy) {
        for (std::int32_t sx = sx0; sx <= sx1; ++sx) {
            // Sectors absent from the index neither count towards the capacity nor get requested.
            if (sectors.index.entry(sx, sy) == nullptr) continue;
            ++counted;
            if (sectors.find(sx, sy) != nullptr) continue;
            if (build_sectors_in_frame) {
                sectors.sector(sx, sy);
                ++stats.sector_requests;
            } else if (streamer != nullptr) {
                // Repeated every frame until the sector arrives; the streamer ignores repeats
                // while one is pending, but the counter includes them.
                streamer->request_sector(sx, sy);
                ++stats.sector_requests;
            }
        }
    }
    // Leaves room for the whole wanted rectangle plus 8 more, and at least 48: 30 sectors give 48,
    // 60 give 68. A smaller capacity could not hold what this view needs.
    sectors.capacity = static_cast<std::uint32_t>(std::max(counted + 8, 48));
    sectors.evict_outside(sx0, sy0, sx1, sy1);
    ++sectors.use_clock;
}

// Finds a cell through a one-sector cache, because neighbouring cells in the scan often share a
// sector. With 64 cells a side, cell (130, 70) lies in sector (2, 1) at index 6 * 64 + 2 = 386.
WorldView::CellHit WorldView::cell_at(std::int32_t cx, std::int32_t cy) {
    // Negative coordinates must go before the division, which rounds towards zero and would put -1
    // in sector 0.
    if (cx < 0 || cy < 0 || cx >= world_cells || cy >= world_cells) return {};
    const std::int32_t sx = cx / sector_cells;
    const std::int32_t sy = cy / sector_cells;
    const std::int32_t key = sx + sectors_per_side * sy;
    if (key != cached_key_) {
        const game::SectorData* sector = sectors.find(sx, sy);
        // The sector exists but has not arrived, so it is loaded now and the frame waits for it.
        if (sector == nullptr && sectors.index.entry(sx, sy) != nullptr) {
            ++stats.sync_sector_loads;
            // A broken sector block draws as a hole rather than ending the frame.
            try {
                sector = sectors.sector(sx, sy);
            } catch (const std::exception&) {
                sector = nullptr;
            }
        }
        // A null result is cached too, so the following cells of a broken sector do not each try
        // to load it again.
        cached_key_ = key;
        cached_sector_ = sector;
    }
    if (cached_sector_ == nullptr) return {};
    const std::int32_t index = (cy % sector_cells) * sector_cells + (cx % sector_cells);
    // The callers read the start tables at index + 1 without checking, so a sector with short
    // tables counts as having no cell here.
    if (static_cast<std::size_t>(index) >= cached_sector_->cells.size() ||
        cached_sector_->floor_start.size() < cells_per_sector + 1u ||
        cached_sector_->static_start.size() < cells_per_sector + 1u) {
        return {};
    }
    return {&cached_sector_->cells[static_cast<std::size_t>(index)], cached_sector_, index};
}

// Returns 2 when the bounding box of the points touches the screen, 1 when it touches just the
// prefetch margin and 0 beyond that. At least one point is needed. For a slanted shape the box is
// larger than the shape, so it may count as visible a little early.
std::int32_t WorldView::classify(const float* xs, const float* ys, std::int32_t n) const {
    float min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
    for (std::int32_t i = 1; i < n; ++i) {
        min_x = std::min(min_x, xs[i]);
        max_x = std::max(max_x, xs[i]);
        min_y = std::min(min_y, ys[i]);
        max_y = std::max(max_y, ys[i]);
    }
    if (max_x >= 0 && max_y >= 0 && min_x <= width_ && min_y <= height_) return 2;
    if (max_x >= -margin_w_ && max_y >= -margin_h_ && min_x <= width_ + margin_w_ && min_y <= height_ + margin_h_) {
        return 1;
    }
    return 0;
}

// Looks in the atlas first, gives up on a texture that has failed before, and otherwise loads it
// at once, holding up the frame. Callers classify first so that this cost falls on visible shapes
// alone.
const AtlasEntry* WorldView::texture(std::uint32_t index) {
    if (const AtlasEntry* e = atlas.find(index)) return e;
    if (atlas.has_failed(index)) return nullptr;
    ++stats.sync_texture_loads;
    return atlas.get(index, true);
}

// The streamer may refuse the request when its queue is full or the texture is pending. That is
// ignored, since the next frame asks again; the counter therefore shows attempts, not accepted
// requests.
void WorldView::prefetch_texture(std::uint32_t index) {
    if (streamer == nullptr || atlas.contains(index) || atlas.has_failed(index)) return;
    streamer->request_texture(index);
    ++stats.texture_requests;
}

// Skips the renderer call when nothing changes, which is right only while current_filtering_
// matches the renderer's real state.
void WorldView::set_filtering(bool linear) {
    if (linear == current_filtering_) return;
    renderer.set_filtering(linear);
    current_filtering_ = linear;
}

void WorldView::set_alpha_test(bool on) {
    if (on == alpha_test_on_) return;
    renderer.set_alpha_test(on, alpha_reference);
    alpha_test_on_ = on;
}

// Scans first and paints second: ground goes out during the scan, then floors, underwater
// overlays, animated surfaces and the buckets in rising order. Later layers cover earlier ones, so
// moving a step changes the picture.
void WorldView::draw(const WorldCamera& camera, double now, const std::vector<ActorDrawItem>& actors) {
    const std::int32_t streamed = stats.streamed_textures;
    const std::int32_t requested = stats.sector_requests;
    stats = {};
    stats.streamed_textures = streamed;
    stats.sector_requests = requested;
    ++atlas.use_stamp;
    // take_streamed may have evicted the sector the last frame ended on, so the raw pointer must
    // not be carried over.
    cached_key_ = -1;
    cached_sector_ = nullptr;

    cam_x_ = camera.x;
    cam_y_ = camera.y;
    // std::max alone would let an infinite zoom through, hence the separate test.
    zoom_ = std::isfinite(camera.zoom) ? std::max(camera.zoom, 0.05) : 0.05;
    half_w_ = camera.width * 0.5;
    half_h_ = camera.height * 0.5;
    width_ = static_cast<float>(camera.width);
    height_ = static_cast<float>(camera.height);
    margin_w_ = static_cast<float>(camera.width * prefetch_margin);
    margin_h_ = static_cast<float>(camera.height * prefetch_margin);

    // Set directly rather than through the caching setters, because other drawing since the last
    // frame may have changed the renderer's states behind the mirrored members.
    renderer.set_filtering(false);
    renderer.set_alpha_test(false, alpha_reference);
    current_filtering_ = false;
    alpha_test_on_ = false;
    linear_this_frame_ = zoom_ > linear_zoom;

    WorldCamera clamped = camera;
    clamped.zoom = zoom_;
    const VisibleRange r = visible_range(clamped, camera.width * prefetch_margin / zoom_,
                                         camera.height * prefetch_margin / zoom_, draw_objects);

    // Must precede the scan, which walks actor_slots_ in step with the cells.
    sort_actors(r, actors);
    std::size_t next_actor = 0;

    struct CellRef {
        std::int32_t cx, cy;
        const CellRecord* cell;
        const game::SectorData* sector;
        std::int32_t index;
    };
    std::vector<CellRef> floor_list;
    std::vector<CellRef> animated_list;
    std::vector<WorldDrawItem> underwater;
    std::array<std::vector<WorldDrawItem>, 5> buckets;
    const ItemDrawTable& items = *archives.items;
    const MixArchive& mixed = *archives.mixed;

    for (std::int32_t d = r.r0; d <= r.r1; ++d) {
        // Limits cx so that e = 2 * cx - d stays within the columns. For d = 5 and columns -3 to
        // 4, cx runs from 1 to 4 and e takes -3, -1, 1 and 3.
        const std::int32_t cx_first = ceil_half(d + r.c0);
        const std::int32_t cx_last = floor_half(d + r.c1);
        for (std::int32_t cx = cx_first; cx <= cx_last; ++cx) {
            const std::int32_t cy = d - cx;
            const std::int32_t e = cx - cy;
            const CellHit hit = cell_at(cx, cy);
            if (hit.cell == nullptr) continue;
            ++stats.cells_visited;
            const CellRecord cell = *hit.cell;
            const game::SectorData* sector = hit.sector;
            const std::size_t k = static_cast<std::size_t>(hit.index);
            if (r.in_near(d, e)) {
                draw_ground_tile(cx, cy, cell);
                if (sector->floor_start[k + 1] > sector->floor_start[k]) {
                    floor_list.push_back({cx, cy, hit.cell, sector, hit.index});
                }
                if (is_animated_cell(cell)) animated_list.push_back({cx, cy, hit.cell, sector, hit.index});
            }
            if (!draw_objects || !r.in_far(d, e)) continue;
            for (std::uint32_t i = sector->static_start[k];
                 i < sector->static_start[k + 1] && i < sector->statics.size(); ++i) {
                const StaticRecord& object = sector->statics[i];
                const ItemDrawEntry& entry = items.entry(object.type);
                const std::int32_t kind = static_object_kind(object, entry);
                if (kind < 0) continue;
                if (has_level1_shadow(object, entry)) {
                    buckets[1].push_back({&object, &entry, WorldDrawItem::shadow, -1});
                    ++stats.shadow_items;
                }
                // In a building cell, building_dx and building_dy lead to the cell holding the
                // building's record, whose id selects the one floor to show. If floor_mask answers
                // 2, affected objects with floor_value 1 or 3 are left out. Without a mask floor 1
                // is shown, and without a building record nothing is cut.
                if ((cell.flags & 0x01) != 0 && ((entry.flags_word & (entry_flag_ground | entry_flag_last)) != 0 ||
                                                 (object.flags & object_flag_floor_cut) != 0)) {
                    const CellHit origin = cell_at(cx + cell.building_dx, cy + cell.building_dy);
                    if (origin.cell != nullptr) {
                        if (const StaticRecord* building = building_record(*origin.sector, origin.index)) {
                            const std::uint16_t allowed = floor_mask ? floor_mask(building->object_id) : 1;
                            if (object.floor_value != allowed) continue;
                        }
                    }
                }
                if (!sort_static_object(object, entry, kind, cell, mixed, underwater, buckets)) {
                    ++stats.missing_mixed;
                    continue;
                }
                ++stats.objects_per_kind[static_cast<std::size_t>(kind)];
            }
            const std::int64_t slot = far_slot(r, cx, cy);
            while (next_actor < actor_slots_.size() && actor_slots_[next_actor].slot < slot) ++next_actor;
            for (; next_actor < actor_slots_.size() && actor_slots_[next_actor].slot == slot; ++next_actor) {
                // Actors share bucket 3 with ordinary objects, so those in later rows are painted
                // over them and those in earlier rows behind them.
                buckets[3].push_back({nullptr, nullptr, WorldDrawItem::actor, actor_slots_[next_actor].actor});
            }
        }
    }

    // Waits until the scan has finished, so that no later ground tile is painted over a floor.
    if (draw_floors) {
        for (const CellRef& c : floor_list) {
            const std::size_t k = static_cast<std::size_t>(c.index);
            for (std::uint32_t i = c.sector->floor_start[k];
                 i < c.sector->floor_start[k + 1] && i < c.sector->floors.size(); ++i) {
                draw_floor_object(c.cx, c.cy, *c.cell, c.sector->floors[i]);
            }
        }
    }
    // Painted before the blended surfaces so that they show through them.
    for (const WorldDrawItem& item : underwater) draw_item(item, actors);
    if (draw_animated) {
        for (const CellRef& c : animated_list) draw_animated_surface(c.cx, c.cy, *c.cell, *c.sector, now);
    }
    for (const auto& bucket : buckets) {
        for (const WorldDrawItem& item : bucket) draw_item(item, actors);
    }
    // Leaves the alpha test off for whatever is drawn after the world.
    set_alpha_test(false);
}

// The scan meets the cells of the far range by rising row and, within a row, rising column: by
// rising slot. The actors sorted by slot are taken in one pass along with the scan, a few steps
// an actor, where looking through the whole list at every cell would cost a crowd in view the
// list's length at each of thousands of cells.
std::int64_t WorldView::far_slot(const VisibleRange& r, std::int64_t cx, std::int64_t cy) {
    // Numbers the cells row by row. With far_r0 = -2 and columns -3 to 3, cell (1, 0) has d = 3, e
    // = 4 and 7 columns, so its slot is 25. 64 bits are needed because the range bounds can be as
    // large as 100 million and their product would overflow an int.
    const std::int64_t d = cx + cy - r.far_r0;
    const std::int64_t e = cx - cy - r.far_c0;
    const std::int64_t columns = static_cast<std::int64_t>(r.far_c1) - r.far_c0 + 1;
    // Without this test a column outside the range would take the slot of a cell in another row.
    if (d < 0 || d > static_cast<std::int64_t>(r.far_r1) - r.far_r0 || e < 0 || e >= columns) return -1;
    return d * columns + e;
}

// Keeps indices into the caller's list, so that list must stay unchanged until draw has painted
// the buckets. Actors outside the far range are left out.
void WorldView::sort_actors(const VisibleRange& r, const std::vector<ActorDrawItem>& actors) {
    actor_slots_.clear();
    if (!draw_objects) return;
    for (std::size_t a = 0; a < actors.size(); ++a) {
        const std::int64_t slot = far_slot(r, actors[a].cell_x, actors[a].cell_y);
        if (slot >= 0) actor_slots_.push_back({slot, static_cast<std::int32_t>(a)});
    }
    std::sort(actor_slots_.begin(), actor_slots_.end());
}

void WorldView::draw_item(const WorldDrawItem& item, const std::vector<ActorDrawItem>& actors) {
    switch (item.type) {
        case WorldDrawItem::overlay:
            draw_overlay(item);
            break;
        case WorldDrawItem::shadow:
            if (draw_shadows) draw_shadow(item);
            break;
        case WorldDrawItem::shadow_sprite:
            // The shadow goes first so that the sprite covers it; switching shadows off still
            // leaves the sprite.
            if (draw_shadows) draw_shadow(item);
            draw_sprite_object(item);
            break;
        case WorldDrawItem::actor: {
            const ActorDrawItem& actor = actors[static_cast<std::size_t>(item.actor_index)];
            if (actor.draw) actor.draw(renderer);
            // The actor may have changed the states this view believes are set.
            renderer.set_filtering(current_filtering_);
            renderer.set_alpha_test(alpha_test_on_, alpha_reference);
            ++stats.actors;
            break;
        }
        default:
            draw_sprite_object(item);
            break;
    }
}

namespace {

// The corners left, top, right, bottom of a cell's diamond in world screen units.
struct Diamond {
    std::array<double, 4> x;
    std::array<double, 4> y;
};

// Heights are subtracted because screen y grows downwards, so a positive height lifts its corner.
// Cell (3, 1) has its middle at x = 2 * 48 = 96 and y = 4 * 24 + 24 = 120 before heights.
Diamond ground_diamond(std::int32_t cx, std::int32_t cy, const CellRecord& cell) {
    const double c = (static_cast<double>(cx) + cy) * 24 + 24;
    const double m = (static_cast<double>(cx) - cy) * 48;
    const auto& h = cell.draw_heights;
    return {{m - tile_overlap, m, m + tile_overlap, m},
            {c - h[0], c - tile_overlap_y - h[1], c - h[2], c + tile_overlap_y - h[3]}};
}

// The same diamond at height 0, which keeps an animated surface level while the ground below it
// dips.
Diamond flat_diamond(std::int32_t cx, std::int32_t cy) {
    const double c = (static_cast<double>(cx) + cy) * 24 + 24;
    const double m = (static_cast<double>(cx) - cy) * 48;
    return {{m - tile_overlap, m, m + tile_overlap, m}, {c, c - tile_overlap_y, c, c + tile_overlap_y}};
}

// Converts a coordinate within a texture (0 to 1) to the place the atlas gave that texture.
float map_u(const AtlasEntry& e, float u) { return e.u_offset + u * e.u_scale; }
float map_v(const AtlasEntry& e, float v) { return e.v_offset + v * e.v_scale; }

}  // namespace

void WorldView::draw_ground_tile(std::int32_t cx, std::int32_t cy, const CellRecord& cell) {
    const IsoArchive& tiles = *archives.tiles;
    // A tile number past the table leaves the cell's ground undrawn.
    if (cell.word_0 >= tiles.tiles.size()) return;
    const IsoTile& tile = tiles.tiles[cell.word_0];
    const Diamond dm = ground_diamond(cx, cy, cell);
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = screen_x(dm.x[static_cast<std::size_t>(i)]) + 0.5f;
        ys[i] = screen_y(dm.y[static_cast<std::size_t>(i)]) + 0.5f;
    }
    // Comes before texture() so that a tile in the margin is requested from the streamer instead
    // of being loaded on the spot.
    const std::int32_t visibility = classify(xs, ys, 4);
    if (visibility == 0) return;
    if (visibility == 1) {
        prefetch_texture(tile.texture);
        return;
    }
    const AtlasEntry* e = texture(tile.texture);
    if (e == nullptr) return;
    const auto uv = floor_tile_uv(tile.variant);
    RenderVertex v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        v[i] = {xs[i], ys[i], 0.0f, map_u(*e, uv[i][0]), map_v(*e, uv[i][1]), grey(cell.bytes_20[i])};
    }
    // The diamond is split from top to bottom, so uneven corner heights fold along that line. The
    // two triangles wind in opposite directions, so back-face culling would lose one of them.
    const RenderVertex tri[6] = {v[0], v[1], v[3], v[1], v[3], v[2]};
    set_filtering(linear_this_frame_);
    set_alpha_test(false);
    renderer.draw_triangles(e->texture, tri, 6, BlendMode::opaque, DepthMode::off);
    ++stats.ground_tiles;
}

// Draws a floor over the ground using the same corners, half-pixel shift and corner light, so that
// it lies exactly on the terrain.
void WorldView::draw_floor_object(std::int32_t cx, std::int32_t cy, const CellRecord& cell, const FloorRecord& floor) {
    const IsoArchive& tiles = *archives.tiles;
    if (floor.tile >= tiles.tiles.size()) return;
    const IsoTile& first = tiles.tiles[floor.tile];
    // Tile 0 means no second tile, and a number past the table is treated the same way.
    const IsoTile* second =
        floor.second_tile != 0 && floor.second_tile < tiles.tiles.size() ? &tiles.tiles[floor.second_tile] : nullptr;
    const Diamond dm = ground_diamond(cx, cy, cell);
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = screen_x(dm.x[static_cast<std::size_t>(i)]) + 0.5f;
        ys[i] = screen_y(dm.y[static_cast<std::size_t>(i)]) + 0.5f;
    }
    const std::int32_t visibility = classify(xs, ys, 4);
    if (visibility == 0) return;
    if (visibility == 1) {
        prefetch_texture(first.texture);
        if (second != nullptr) prefetch_texture(second->texture);
        return;
    }
    const AtlasEntry* e = texture(first.texture);
    if (e == nullptr) return;
    // If the mask texture cannot be had, the floor is still drawn, without a mask.
    const AtlasEntry* mask = second != nullptr ? texture(second->texture) : nullptr;
    const auto uv = floor_tile_uv(first.variant);
    set_filtering(linear_this_frame_);
    set_alpha_test(false);
    if (mask != nullptr) {
        // The mask has its own place in its own texture, so each corner carries two pairs of
        // coordinates.
        const auto muv = floor_tile_uv(second->variant);
        MaskedRenderVertex v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            v[i] = {xs[i],
                    ys[i],
                    0.0f,
                    map_u(*e, uv[i][0]),
                    map_v(*e, uv[i][1]),
                    map_u(*mask, muv[i][0]),
                    map_v(*mask, muv[i][1]),
                    grey(cell.bytes_20[i])};
        }
        const MaskedRenderVertex tri[6] = {v[0], v[1], v[3], v[1], v[3], v[2]};
        renderer.draw_masked_triangles(e->texture, mask->texture, tri, 6, BlendMode::alpha, DepthMode::off);
    } else {
        RenderVertex v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            v[i] = {xs[i], ys[i], 0.0f, map_u(*e, uv[i][0]), map_v(*e, uv[i][1]), grey(cell.bytes_20[i])};
        }
        const RenderVertex tri[6] = {v[0], v[1], v[3], v[1], v[3], v[2]};
        renderer.draw_triangles(e->texture, tri, 6, BlendMode::alpha, DepthMode::off);
    }
    ++stats.floor_objects;
}

void WorldView::draw_animated_surface(std::int32_t cx, std::int32_t cy, const CellRecord& cell,
                                      const game::SectorData& sector, double now) {
    const std::uint32_t k = cell.terrain() == 9 ? sector.entry.texture_set_a : sector.entry.texture_set_b;
    const AnimationRow& row = animation_row(k);
    // A time that is not finite becomes 0. The upper bound keeps the milliseconds at 1e18, which
    // fits in 64 bits.
    const double seconds = std::isfinite(now) ? std::clamp(now, 0.0, 1e15) : 0.0;
    const std::uint64_t ms = static_cast<std::uint64_t>(seconds * 1000.0);
    // One cycle takes 2048 ms whatever the frame count. At 1 second the phase is 500 of 1024, so
    // 50 frames give 500 * 50 / 1024 = 24; the phase stays below 1024, so f stays below the frame
    // count.
    const std::int32_t f = static_cast<std::int32_t>(((ms / 2) % 1024) * static_cast<std::uint64_t>(row.frames) / 1024);
    std::int32_t& slot =
        animation_frames[static_cast<std::size_t>((k < animation_kinds ? k : 0) * animation_slots + f)];
    // Looked up by name once per kind and frame, for instance B_WATER07.TGA for frame 7. A
    // negative result is stored as well, so a missing texture is not searched for every frame.
    if (slot == -2) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d.TGA", row.name, f);
        slot = archives.textures ? archives.textures->find(name) : -1;
    }
    if (slot < 0) return;
    const Diamond dm = flat_diamond(cx, cy);
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = screen_x(dm.x[static_cast<std::size_t>(i)]) + 0.5f;
        ys[i] = screen_y(dm.y[static_cast<std::size_t>(i)]) + 0.5f;
    }
    const std::uint32_t index = static_cast<std::uint32_t>(slot);
    const std::int32_t visibility = classify(xs, ys, 4);
    if (visibility == 0) return;
    if (visibility == 1) {
        prefetch_texture(index);
        return;
    }
    const AtlasEntry* e = texture(index);
    if (e == nullptr) return;
    // One texture spans 4 by 4 cells, so neighbours continue the picture: cx = 6 takes u from 0.5
    // to 0.75. The coordinates are not negative because cell_at rejects such cells.
    const float u = static_cast<float>(cx % 4) * 0.25f;
    const float v0 = static_cast<float>(cy % 4) * 0.25f;
    const float uvs[4][2] = {{u, v0 + 0.25f}, {u, v0}, {u + 0.25f, v0}, {u + 0.25f, v0 + 0.25f}};
    RenderVertex v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        // The lower the ground, the more opaque the surface: height -10 with factor -12 gives 120.
        // Heights of 0 or more give 0, so the surface fades out towards the shore; a factor of
        // -255 is fully opaque from height -1 down.
        const std::int32_t alpha = std::clamp(cell.draw_heights[i] * row.alpha_factor, 0, 255);
        v[i] = {xs[i],
                ys[i],
                0.0f,
                map_u(*e, uvs[i][0]),
                map_v(*e, uvs[i][1]),
                (static_cast<std::uint32_t>(alpha) << 24) | 0x00FFFFFFu};
    }
    const RenderVertex tri[6] = {v[0], v[1], v[3], v[1], v[3], v[2]};
    set_filtering(linear_this_frame_);
    set_alpha_test(false);
    renderer.draw_triangles(e->texture, tri, 6, BlendMode::alpha, DepthMode::off);
    ++stats.animated_surfaces;
}

// A sprite is a run of rectangular pieces placed relative to the object's anchor and drawn in
// archive order.
void WorldView::draw_sprite_object(const WorldDrawItem& item) {
    const MixArchive& mixed = *archives.mixed;
    const MixSprite& sprite = mixed.sprites[item.entry->sprite];
    const double ax = item.object->anchor_x;
    const double ay = item.object->anchor_y;
    bool drawn = false;
    // Added in 64 bits so the sum cannot wrap, then cut to the frames that exist.
    const std::uint64_t end = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(sprite.first_frame) + sprite.frame_count, mixed.frames.size());
    for (std::uint64_t p = sprite.first_frame; p < end; ++p) {
        const MixFrame& piece = mixed.frames[static_cast<std::size_t>(p)];
        const float x0 = screen_x(ax + piece.left);
        const float y0 = screen_y(ay + piece.top);
        const float x1 = screen_x(ax + piece.right);
        const float y1 = screen_y(ay + piece.bottom);
        const float xs[2] = {x0, x1};
        const float ys[2] = {y0, y1};
        // Each piece is judged by itself, so a large sprite can draw its visible parts while the
        // others are just prefetched. Two opposite corners are enough for the bounding box.
        const std::int32_t visibility = classify(xs, ys, 2);
        if (visibility == 0) continue;
        if (visibility == 1) {
            prefetch_texture(piece.texture);
            continue;
        }
        const AtlasEntry* e = texture(piece.texture);
        if (e == nullptr) continue;
        const float u0 = map_u(*e, piece.tex_u0), u1 = map_u(*e, piece.tex_u1);
        const float v0 = map_v(*e, piece.tex_v0), v1 = map_v(*e, piece.tex_v1);
        const RenderVertex v[4] = {{x0, y0, 0.0f, u0, v0, 0xFFFFFFFFu},
                                   {x1, y0, 0.0f, u1, v0, 0xFFFFFFFFu},
                                   {x0, y1, 0.0f, u0, v1, 0xFFFFFFFFu},
                                   {x1, y1, 0.0f, u1, v1, 0xFFFFFFFFu}};
        const RenderVertex tri[6] = {v[0], v[1], v[2], v[1], v[2], v[3]};
        set_filtering(false);
        // Sprites use the alpha test together with blending and stay unfiltered at any zoom.
        set_alpha_test(true);
        renderer.draw_triangles(e->texture, tri, 6, BlendMode::alpha, DepthMode::off);
        drawn = true;
    }
    // Counts the object once, however many pieces were drawn.
    if (drawn) ++stats.sprite_objects;
}

void WorldView::draw_overlay(const WorldDrawItem& item) {
    const StaticRecord& object = *item.object;
    OverlayGeometry g;
    if (!overlay_geometry(object, g)) return;
    const double w = g.w, h = g.h, ou = g.ou, ov = g.ov, angle = g.angle;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        // Turns the rectangle about the anchor, its own top left corner, counterclockwise on
        // screen: at a quarter turn the corner (w, 0) lands w units above the anchor.
        xs[i] = screen_x(object.anchor_x + x * cs + y * sn);
        ys[i] = screen_y(object.anchor_y + y * cs - x * sn);
    }
    const std::uint32_t index = item.entry->mini_atlas;
    const std::int32_t visibility = classify(xs, ys, 4);
    if (visibility == 0) return;
    if (visibility == 1) {
        prefetch_texture(index);
        return;
    }
    const AtlasEntry* e = texture(index);
    if (e == nullptr) return;
    RenderVertex v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        v[i] = {xs[i],
                ys[i],
                0.0f,
                map_u(*e, static_cast<float>((ou + corners[i][0]) / 256.0)),
                map_v(*e, static_cast<float>((ov + corners[i][1]) / 256.0)),
                0xFFFFFFFFu};
    }
    const RenderVertex tri[6] = {v[0], v[1], v[2], v[1], v[2], v[3]};
    set_filtering(linear_this_frame_);
    set_alpha_test(false);
    renderer.draw_triangles(e->texture, tri, 6, BlendMode::alpha, DepthMode::off);
    ++stats.overlays;
}

// Draws one cell of the shadow texture, 2e wide and e high, with its bottom edge at the anchor
// plus the entry's doubled offsets.
void WorldView::draw_shadow(const WorldDrawItem& item) {
    const ItemDrawEntry& entry = *item.entry;
    if (archives.shadow_texture < 0 || entry.shadow_size == 0) return;
    const double e = entry.shadow_size;
    const double f = 2.0 * entry.shadow_x;
    const double g = 2.0 * entry.shadow_y;
    const double ax = item.object->anchor_x;
    const double ay = item.object->anchor_y;
    // A nonzero shape slants the shadow by moving the top edge right by e. With ax + f = 100 and e
    // = 40 the bottom runs from 60 to 140, and the top from 100 to 180 instead of 60 to 140.
    const double top_l = entry.shadow_shape != 0 ? ax + f : ax + f - e;
    const double top_r = entry.shadow_shape != 0 ? ax + f + 2 * e : ax + f + e;
    const float xs[4] = {screen_x(top_l), screen_x(top_r), screen_x(ax + f - e), screen_x(ax + f + e)};
    const float ys[4] = {screen_y(ay + g - e), screen_y(ay + g - e), screen_y(ay + g), screen_y(ay + g)};
    const std::uint32_t index = static_cast<std::uint32_t>(archives.shadow_texture);
    const std::int32_t visibility = classify(xs, ys, 4);
    if (visibility == 0) return;
    if (visibility == 1) {
        prefetch_texture(index);
        return;
    }
    const AtlasEntry* t = texture(index);
    if (t == nullptr) return;
    // The texture is a 16 by 16 grid numbered row by row: cell 35 is column 3, row 2, so u0 =
    // 0.1875 and v0 = 0.125.
    const float u0 = static_cast<float>(entry.shadow_cell % 16) * 0.0625f;
    const float v0 = static_cast<float>(entry.shadow_cell / 16) * 0.0625f;
    const float uvs[4][2] = {{u0, v0}, {u0 + 0.0625f, v0}, {u0, v0 + 0.0625f}, {u0 + 0.0625f, v0 + 0.0625f}};
    RenderVertex v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        v[i] = {xs[i], ys[i], 0.0f, map_u(*t, uvs[i][0]), map_v(*t, uvs[i][1]), 0xFFFFFFFFu};
    }
    const RenderVertex tri[6] = {v[0], v[1], v[2], v[1], v[2], v[3]};
    set_filtering(false);
    set_alpha_test(false);
    renderer.draw_triangles(t->texture, tri, 6, BlendMode::alpha, DepthMode::off);
    ++stats.shadows;
}

}  // namespace orvane
