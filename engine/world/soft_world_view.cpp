/*
 * Paints a range of isometric map cells into an Image in software. draw walks the cells by
 * diagonal, paints ground tiles at once and collects floors, animated surfaces and objects, which
 * it then paints in a fixed order. Those lists hold raw pointers into cached sectors, so
 * draw_stamp has to be raised before the walk: it keeps the sectors touched during the call from
 * being dropped. The painters turn cell or anchor positions into screen vertices through the
 * camera fields that draw sets first, and composite_triangle does the pixel work.
 */
#include "world/soft_world_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "world/world_view_rules.hpp"

namespace orvane {

namespace {

// Bounds the walk along one cell's chain, so records whose next ids form a loop cannot hang the
// decoding.
constexpr std::uint32_t max_chain = 4096;

// Texel coordinates far outside any texture still land on a valid integer.
std::int64_t texel_floor(float value) {
    const double f = std::floor(static_cast<double>(value));
    // The negated test also catches NaN, which compares false here and would otherwise reach a
    // cast with no defined result.
    if (!(f > -1e15)) return -1000000000000000ll;
    if (!(f < 1e15)) return 1000000000000000ll;
    return static_cast<std::int64_t>(f);
}

// Directed edge used as a half-plane test. at is a cross product: zero on the line and, once the
// triangle has positive area, positive on the inner side. Its value is also the weight of the
// opposite vertex, before the division by the area.
struct Edge {
    double x0, y0, x1, y1;
    bool top_left;

    double at(double px, double py) const { return (py - y0) * (x1 - x0) - (y1 - y0) * (px - x0); }
    bool accepts(double w) const { return w > 0 || (w == 0 && top_left); }
};

Edge make_edge(const CompositeVertex& p, const CompositeVertex& q) {
    // With y pointing down and positive area, a level edge running right is a top edge and an edge
    // running up is a left edge. For (0,0), (4,0), (0,4) the first and the last edge count and the
    // slanted one does not.
    const bool top_left = (p.y == q.y && p.x < q.x) || p.y > q.y;
    return {p.x, p.y, q.x, q.y, top_left};
}

std::uint8_t alpha_of(std::uint32_t argb) { return static_cast<std::uint8_t>(argb >> 24); }

}  // namespace

// The image must have at least one texel, as neither the remainder nor the clamp works with size
// 0; composite_triangle checks this before it fetches.
std::uint32_t fetch_texel(const Image& image, float u, float v, bool wrap) {
    const std::int64_t w = image.width;
    const std::int64_t h = image.height;
    std::int64_t x = texel_floor(u);
    std::int64_t y = texel_floor(v);
    if (wrap) {
        // A C++ remainder takes the sign of the dividend, hence the added w: x = -1 with w = 64
        // gives -1, then 63.
        x = ((x % w) + w) % w;
        y = ((y % h) + h) % h;
    } else {
        x = std::clamp<std::int64_t>(x, 0, w - 1);
        y = std::clamp<std::int64_t>(y, 0, h - 1);
    }
    return image.pixels[static_cast<std::size_t>(y * w + x)];
}

std::uint32_t scale_rgb(std::uint32_t argb, std::int32_t k) {
    if (k >= 256) return argb & 0x00FFFFFFu;
    const std::uint32_t kk = static_cast<std::uint32_t>(std::max(k, 0));
    // The division rounds down: 200 with k = 128 becomes 100, and 255 with k = 255 becomes 254. A
    // negative k has been raised to 0 and gives black.
    const std::uint32_t r = ((argb >> 16) & 0xFF) * kk / 256;
    const std::uint32_t g = ((argb >> 8) & 0xFF) * kk / 256;
    const std::uint32_t b = (argb & 0xFF) * kk / 256;
    return (r << 16) | (g << 8) | b;
}

std::uint32_t blend_pixel(std::uint32_t destination, std::uint32_t source, std::int32_t a) {
    if (a >= 255) return source | 0xFF000000u;
    // Here the destination keeps its own alpha bits, while the other two paths return a fully
    // opaque pixel.
    if (a <= 0) return destination;
    const std::uint32_t aa = static_cast<std::uint32_t>(a);
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFF;
        const std::uint32_t d = (destination >> shift) & 0xFF;
        // Adding 127 before the division rounds to the nearest value: s = 200, d = 100, aa = 128
        // gives 38300, then 38427 / 255 = 150.
        out |= ((s * aa + d * (255 - aa) + 127) / 255) << shift;
    }
    return out;
}

// Walks the rows of the bounding box, narrows each one to the span the three edges allow, then
// tests the pixel centres and interpolates the vertex fields. The vertices come by value because
// two of them may be swapped here. Missing or empty images and a picture with too few pixels draw
// nothing.
void composite_triangle(Image& picture, CompositeVertex a, CompositeVertex b, CompositeVertex c,
                        const CompositePaint& paint) {
    if (!paint.texture || paint.texture->empty() || paint.texture->width <= 0 || paint.texture->height <= 0) return;
    const bool masked = paint.mode == CompositePaint::masked;
    if (masked && (!paint.mask || paint.mask->empty() || paint.mask->width <= 0 || paint.mask->height <= 0)) return;
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return;
    }
    // Twice the signed area, which is also what the weights wa, wb and wc add up to. For (0,0),
    // (4,0), (0,4) it is 16, and the pixel centre (0.5, 0.5) has the weights 12, 2 and 2.
    double area = (static_cast<double>(c.y) - a.y) * (static_cast<double>(b.x) - a.x) -
                  (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    // A zero area would be a divisor below, and NaN or infinite coordinates show up here as an
    // area that is not finite.
    if (area == 0 || !std::isfinite(area)) return;
    if (area < 0) {
        // One winding makes the inside positive for all three edges, so callers may pass either;
        // draw_diamond passes one of each.
        std::swap(b, c);
        area = -area;
    }
    const double min_y = std::min({a.y, b.y, c.y}), max_y = std::max({a.y, b.y, c.y});
    const double min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
    // The limits are clamped while they are still doubles, so a vertex far outside does not
    // overflow the cast to int32. A triangle wholly off the picture ends with a first row or
    // column beyond the last.
    const double row0 = std::max(0.0, std::floor(min_y));
    const double row1 = std::min(picture.height - 1.0, std::ceil(max_y));
    const double col0 = std::max(0.0, std::floor(min_x));
    const double col1 = std::min(picture.width - 1.0, std::ceil(max_x));
    if (!(row0 <= row1) || !(col0 <= col1)) return;

    const Edge ab = make_edge(a, b);  // weight of c
    const Edge bc = make_edge(b, c);  // weight of a
    const Edge ca = make_edge(c, a);  // weight of b
    const Image& tex = *paint.texture;

    // row0..row1 and col0..col1 lie within the picture: NaN and infinities failed the tests above.
    for (std::int32_t y = static_cast<std::int32_t>(row0); y <= static_cast<std::int32_t>(row1); ++y) {
        const double py = y + 0.5;
        double lo = col0, hi = col1;
        bool empty = false;
        // Solves each edge for x on this row: with dy > 0 the inside is px <= base / dy, with dy <
        // 0 it is px >= base / dy, and a level edge admits or refuses the row as a whole.
        for (const Edge* e : {&ab, &bc, &ca}) {
            const double dy = e->y1 - e->y0;
            const double base = (py - e->y0) * (e->x1 - e->x0) + dy * e->x0;
            if (dy > 0) {
                // The extra pixel on either side absorbs rounding, and the exact test in the inner
                // loop decides. The edge (4,0) to (0,4) on row 0 has base 14 and dy 4, so hi
                // becomes 3 + 1 = 4; pixel 3 then has weight 0 on an edge that is not top-left and
                // is refused.
                hi = std::min(hi, std::floor(base / dy - 0.5) + 1);
            } else if (dy < 0) {
                lo = std::max(lo, std::ceil(base / dy - 0.5) - 1);
            } else if (base < 0) {
                empty = true;
            }
        }
        if (empty || !(lo <= hi)) continue;
        std::uint32_t* row =
            picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        // lo and hi lie within col0..col1, that is within the picture (NaN failed the test above).
        for (std::int32_t x = static_cast<std::int32_t>(lo); x <= static_cast<std::int32_t>(hi); ++x) {
            const double px = x + 0.5;
            const double wc = ab.at(px, py);
            const double wa = bc.at(px, py);
            const double wb = ca.at(px, py);
            if (!ab.accepts(wc) || !bc.accepts(wa) || !ca.accepts(wb)) continue;
            // Edge bc lies opposite a, so wa belongs to a, and likewise for the others. lerp reads
            // the vertices after the swap, which keeps weights and vertices matched.
            const double ka = wa / area, kb = wb / area, kc = wc / area;
            auto lerp = [&](float CompositeVertex::*field) {
                return static_cast<float>(ka * a.*field + kb * b.*field + kc * c.*field);
            };
            const float light = lerp(&CompositeVertex::light);
            // NaN light (from a model's or a table's values) is dark, not an undefined cast.
            const float shade = light > 0.0f ? (light < 1.0f ? light : 1.0f) : 0.0f;
            // Full light gives 256, which scale_rgb takes as unchanged colour; 0.5 gives 128.
            const std::int32_t k = static_cast<std::int32_t>(shade * 256 + 0.5f);
            std::uint32_t& pixel = row[x];
            // Opaque paint ignores both the texel's alpha and the vertex alpha.
            if (paint.mode == CompositePaint::opaque) {
                const std::uint32_t t =
                    fetch_texel(tex, lerp(&CompositeVertex::u), lerp(&CompositeVertex::v), paint.wrap);
                pixel = scale_rgb(t, k) | 0xFF000000u;
            } else if (masked) {
                const std::uint32_t m = fetch_texel(*paint.mask, lerp(&CompositeVertex::mask_u),
                                                    lerp(&CompositeVertex::mask_v), paint.wrap);
                // The mask's alpha alone sets the blend weight; the texture's own alpha and the
                // vertex alpha play no part in this mode.
                if (alpha_of(m) == 0) continue;
                const std::uint32_t t =
                    fetch_texel(tex, lerp(&CompositeVertex::u), lerp(&CompositeVertex::v), paint.wrap);
                pixel = blend_pixel(pixel, scale_rgb(t, k), alpha_of(m));
            } else {
                const std::uint32_t t =
                    fetch_texel(tex, lerp(&CompositeVertex::u), lerp(&CompositeVertex::v), paint.wrap);
                const std::uint8_t ta = alpha_of(t);
                // alpha_test drops texels with alpha 64 or less, but the ones it keeps are still
                // blended by their alpha, not painted solid.
                if (ta == 0 || (paint.mode == CompositePaint::alpha_test && ta <= 64)) continue;
                // As with the light: NaN alpha draws nothing, and the rounding stays within 0..255.
                const float raw = lerp(&CompositeVertex::alpha);
                const float alpha = raw > 0.0f ? (raw < 1.0f ? raw : 1.0f) : 0.0f;
                pixel = blend_pixel(pixel, scale_rgb(t, k), static_cast<std::int32_t>(ta * alpha + 0.5f));
            }
        }
    }
}

std::array<std::array<float, 2>, 4> scaled_tile_uv(std::uint32_t variant, std::int32_t width, std::int32_t height) {
    auto uv = floor_tile_uv(variant);
    // composite_triangle expects texels, not fractions: 0.5 across a texture 256 wide becomes 128.
    for (auto& p : uv) {
        p[0] *= static_cast<float>(width);
        p[1] *= static_cast<float>(height);
    }
    return uv;
}

// Flattens the linked chains into two arrays with start tables: cell k owns the floors from
// floor_start[k] up to, but not including, floor_start[k + 1], and statics work the same way.
// Cells with 2, 0 and 1 floors give the starts 0, 2, 2, 3. An exception while reading passes to
// the caller.
LoadedSector build_soft_sector(WorldArchives& archives, const SectorIndexEntry& entry) {
    LoadedSector s = archives.index.parse_block(entry);
    std::vector<std::uint8_t>().swap(s.block);  // the cells are decoded; the raw block is not needed
    RecordArchive& floors = *archives.floor_archive;
    RecordArchive& statics = *archives.static_archive;
    s.floors.clear();
    s.statics.clear();
    s.floor_start.assign(s.cells.size() + 1, 0);
    s.static_start.assign(s.cells.size() + 1, 0);
    for (std::size_t k = 0; k < s.cells.size(); ++k) {
        s.floor_start[k] = static_cast<std::uint32_t>(s.floors.size());
        std::uint32_t id = s.cells[k].floor_head;
        // Id 0 or an id beyond the archive ends the chain. Records keep their chain order, which
        // is also the order in which floors are painted.
        for (std::uint32_t n = 0; id != 0 && id < floors.count && n < max_chain; ++n) {
            s.floors.push_back(floors.floor_record(id));
            id = s.floors.back().next;
        }
        s.static_start[k] = static_cast<std::uint32_t>(s.statics.size());
        id = s.cells[k].static_head;
        for (std::uint32_t n = 0; id != 0 && id < statics.count && n < max_chain; ++n) {
            s.statics.push_back(statics.static_record(id));
            id = s.statics.back().next;
        }
    }
    // The extra last entry closes the range of the last cell, so readers can use k + 1 without a
    // special case.
    s.floor_start[s.cells.size()] = static_cast<std::uint32_t>(s.floors.size());
    s.static_start[s.cells.size()] = static_cast<std::uint32_t>(s.statics.size());
    return s;
}

SoftWorldView::SoftWorldView(WorldArchives& archives_, std::uint64_t tile_budget)
    : archives(archives_), tiles(*archives_.textures, tile_budget) {}

// Returns the cached or newly decoded sector, or null when the index has no entry or the block
// failed. The pointer holds for the rest of the current draw; a later draw may evict the sector.
const LoadedSector* SoftWorldView::get_sector(std::int32_t sx, std::int32_t sy) {
    const SectorIndexEntry* entry = archives.index.entry(sx, sy);
    if (entry == nullptr) return nullptr;
    const std::int32_t key = sx + sectors_per_side * sy;
    // Stamped before the lookup, so that hits, new sectors and failed blocks alike count as used
    // in this draw.
    sector_stamps[key] = draw_stamp;
    auto found = sectors.find(key);
    if (found != sectors.end()) return found->second.get();
    if (sectors.size() >= max_sectors) {
        std::int32_t victim = -1;
        // Starting at the current stamp and comparing strictly rules out sectors used in this
        // draw. If one view touches 50 sectors, all 50 stay, above max_sectors, because the draw
        // lists point into them.
        std::uint64_t oldest = draw_stamp;
        for (const auto& kv : sectors) {
            const std::uint64_t stamp = sector_stamps[kv.first];
            if (stamp < oldest) {
                oldest = stamp;
                victim = kv.first;
            }
        }
        if (victim >= 0) {
            sectors.erase(victim);
            sector_stamps.erase(victim);
        }
    }
    // A block that does not decode is remembered as a sector without cells.
    std::unique_ptr<LoadedSector> built;
    try {
        built = std::make_unique<LoadedSector>(build_soft_sector(archives, *entry));
    } catch (const std::exception&) {
        built.reset();
    }
    // Counts attempts, including those that threw.
    ++stats.sectors_decoded;
    const LoadedSector* result = built.get();
    sectors[key] = std::move(built);
    return result;
}

SoftWorldView::CellHit SoftWorldView::cell_at(std::int32_t cx, std::int32_t cy) {
    // This test has to come before the division, which truncates towards zero: cx = -1 would land
    // in sector column 0 with a negative cell index.
    if (cx < 0 || cy < 0 || cx >= world_cells || cy >= world_cells) return {};
    const LoadedSector* sector = get_sector(cx / sector_cells, cy / sector_cells);
    if (sector == nullptr) return {};
    const std::int32_t index = (cy % sector_cells) * sector_cells + (cx % sector_cells);
    if (static_cast<std::size_t>(index) >= sector->cells.size()) return {};
    return {&sector->cells[static_cast<std::size_t>(index)], sector, index};
}

void SoftWorldView::draw(Image& picture, double camera_x, double camera_y, double now, double zoom) {
    ++draw_stamp;
    stats = {};
    // The lower limit keeps the scale above zero; NaN and infinite zooms fall back to it too.
    zoom_ = std::isfinite(zoom) ? std::max(zoom, 0.05) : 0.05;
    std::fill(picture.pixels.begin(), picture.pixels.end(), background);
    // screen_x and screen_y read these fields, so they must be set before anything is painted.
    // With zoom 2 and a picture 800 wide, a point 10 to the right of the camera lands at x = 420.
    cam_x_ = camera_x;
    cam_y_ = camera_y;
    half_w_ = picture.width * 0.5;
    half_h_ = picture.height * 0.5;
    if (picture.width <= 0 || picture.height <= 0) return;

    WorldCamera camera;
    camera.x = camera_x;
    camera.y = camera_y;
    camera.zoom = zoom_;
    camera.width = picture.width;
    camera.height = picture.height;
    const VisibleRange r = WorldView::visible_range(camera, 0, 0, draw_objects);

    struct CellRef {
        std::int32_t cx, cy;
        const CellRecord* cell;
        const LoadedSector* sector;
        std::int32_t index;
    };
    std::vector<CellRef> floor_list;
    std::vector<CellRef> animated_list;
    std::vector<WorldDrawItem> underwater;
    std::array<std::vector<WorldDrawItem>, 5> buckets;
    const ItemDrawTable& items = *archives.items;
    const MixArchive& mixed = *archives.mixed;

    // d = cx + cy numbers the rows of cells down the screen and e = cx - cy the place within a
    // row, so rising d paints nearer cells over farther ones.
    for (std::int32_t d = r.r0; d <= r.r1; ++d) {
        // Since e = 2 * cx - d, limits on e become halved limits on cx: d = 5 with c0 = -2 and c1
        // = 3 gives cx 2 to 4, that is e = -1, 1, 3.
        for (std::int32_t cx = ceil_half(d + r.c0); cx <= floor_half(d + r.c1); ++cx) {
            const std::int32_t cy = d - cx;
            const std::int32_t e = cx - cy;
            const CellHit hit = cell_at(cx, cy);
            if (hit.cell == nullptr) continue;
            const CellRecord& cell = *hit.cell;
            const LoadedSector& sector = *hit.sector;
            const std::size_t k = static_cast<std::size_t>(hit.index);
            if (r.in_near(d, e)) {
                draw_ground_tile(picture, cx, cy, cell);
                if (sector.floor_start[k + 1] > sector.floor_start[k]) {
                    floor_list.push_back({cx, cy, hit.cell, hit.sector, hit.index});
                }
                if (is_animated_cell(cell)) animated_list.push_back({cx, cy, hit.cell, hit.sector, hit.index});
            }
            // Objects have their own range test, so a cell whose ground is not painted can still
            // contribute objects.
            if (!draw_objects || !r.in_far(d, e)) continue;
            for (std::uint32_t i = sector.static_start[k]; i < sector.static_start[k + 1]; ++i) {
                const StaticRecord& object = sector.statics[i];
                const ItemDrawEntry& entry = items.entry(object.type);
                const std::int32_t kind = static_object_kind(object, entry);
                if (kind < 0) continue;
                // The shadow is an item of its own in bucket 1, painted before anything in buckets
                // 2 to 4.
                if (has_level1_shadow(object, entry)) {
                    buckets[1].push_back({&object, &entry, WorldDrawItem::shadow, -1});
                    ++stats.shadow_items;
                }
                // Such an object is checked against the cell at the building offset. If that cell
                // holds an object with the building flag, only a floor_value of 1 lets this one
                // through; if the cell cannot be had, the object stays.
                if ((cell.flags & 0x01) != 0 && ((entry.flags_word & (entry_flag_ground | entry_flag_last)) != 0 ||
                                                 (object.flags & object_flag_floor_cut) != 0)) {
                    // This may decode another sector, but the current stamp keeps the one behind
                    // cell and object in place.
                    const CellHit origin = cell_at(cx + cell.building_dx, cy + cell.building_dy);
                    if (origin.cell != nullptr) {
                        const LoadedSector& os = *origin.sector;
                        const std::size_t ok = static_cast<std::size_t>(origin.index);
                        bool building = false;
                        for (std::uint32_t j = os.static_start[ok]; j < os.static_start[ok + 1]; ++j) {
                            if ((os.statics[j].flags & object_flag_building) != 0) {
                                building = true;
                                break;
                            }
                        }
                        if (building && object.floor_value != 1) continue;
                    }
                }
                if (!sort_static_object(object, entry, kind, cell, mixed, underwater, buckets)) {
                    ++stats.missing_mixed;
                    continue;
                }
                // kind indexes five counters, so it must lie in 0..4 here.
                ++stats.objects_per_kind[static_cast<std::size_t>(kind)];
            }
        }
    }

    // The order matters: floors cover the ground, underwater items come before the animated
    // surfaces that are blended over them, and the buckets follow from 0 to 4.
    if (draw_floors) {
        for (const CellRef& c : floor_list) {
            const std::size_t k = static_cast<std::size_t>(c.index);
            for (std::uint32_t i = c.sector->floor_start[k]; i < c.sector->floor_start[k + 1]; ++i) {
                draw_floor_object(picture, c.cx, c.cy, *c.cell, c.sector->floors[i]);
            }
        }
    }
    for (const WorldDrawItem& item : underwater) draw_item(picture, item);
    if (draw_animated) {
        for (const CellRef& c : animated_list) draw_animated_surface(picture, c.cx, c.cy, *c.cell, *c.sector, now);
    }
    for (const auto& bucket : buckets) {
        for (const WorldDrawItem& item : bucket) draw_item(picture, item);
    }
}

void SoftWorldView::draw_item(Image& picture, const WorldDrawItem& item) {
    switch (item.type) {
        case WorldDrawItem::overlay:
            draw_overlay(picture, item);
            break;
        case WorldDrawItem::shadow:
            if (draw_shadows) draw_shadow(picture, item);
            break;
        case WorldDrawItem::shadow_sprite:
            // The shadow goes first so that the sprite covers it; turning draw_shadows off leaves
            // the sprite.
            if (draw_shadows) draw_shadow(picture, item);
            draw_sprite_object(picture, item);
            break;
        default:
            draw_sprite_object(picture, item);
            break;
    }
}

namespace {

// Takes the corners as left, top, right, bottom and splits along the line from top to bottom. The
// top-left rule gives a pixel on that line to one triangle only, so blended paint shows no double
// seam.
void draw_diamond(Image& picture, const std::array<CompositeVertex, 4>& v, const CompositePaint& paint) {
    composite_triangle(picture, v[0], v[1], v[3], paint);
    composite_triangle(picture, v[1], v[3], v[2], paint);
}

// Takes the corners as top left, top right, bottom left, bottom right, unlike the circular order
// of draw_diamond.
void draw_quad(Image& picture, const std::array<CompositeVertex, 4>& v, const CompositePaint& paint) {
    composite_triangle(picture, v[0], v[1], v[2], paint);
    composite_triangle(picture, v[1], v[2], v[3], paint);
}

}  // namespace

void SoftWorldView::draw_ground_tile(Image& picture, std::int32_t cx, std::int32_t cy, const CellRecord& cell) {
    if (cell.word_0 >= archives.tiles->tiles.size()) return;
    const IsoTile& tile = archives.tiles->tiles[cell.word_0];
    CompositePaint paint;
    paint.texture = tiles.get(tile.texture);
    if (!paint.texture) return;
    const auto uv = scaled_tile_uv(tile.variant, paint.texture->width, paint.texture->height);
    // One step in cx moves 48 right and 24 down, one step in cy 48 left and 24 down. Cell (3, 1)
    // has its centre at m = 96, c = 120.
    const double c = (static_cast<double>(cx) + cy) * 24 + 24;
    const double m = (static_cast<double>(cx) - cy) * 48;
    const auto& h = cell.draw_heights;
    // Index i means the same corner in xs, ys, uv, h and bytes_20: left, top, right, bottom. A
    // positive height lifts its corner on the screen.
    const double xs[4] = {m - tile_overlap, m, m + tile_overlap, m};
    const double ys[4] = {c - h[0], c - tile_overlap_y - h[1], c - h[2], c + tile_overlap_y - h[3]};
    std::array<CompositeVertex, 4> v;
    for (std::size_t i = 0; i < 4; ++i) {
        v[i] = {screen_x(xs[i]) + 0.5f, screen_y(ys[i]) + 0.5f, uv[i][0], uv[i][1], 0, 0, cell.bytes_20[i] / 255.0f, 1};
    }
    paint.mode = CompositePaint::opaque;
    draw_diamond(picture, v, paint);
    ++stats.ground_tiles;
}

// Uses the same diamond and corner heights as the ground tile, so the floor follows the slope
// beneath it.
void SoftWorldView::draw_floor_object(Image& picture, std::int32_t cx, std::int32_t cy, const CellRecord& cell,
                                      const FloorRecord& floor) {
    const IsoArchive& iso = *archives.tiles;
    if (floor.tile >= iso.tiles.size()) return;
    const IsoTile& first = iso.tiles[floor.tile];
    CompositePaint paint;
    paint.texture = tiles.get(first.texture);
    if (!paint.texture) return;
    std::array<std::array<float, 2>, 4> muv{};
    if (floor.second_tile != 0 && floor.second_tile < iso.tiles.size()) {
        const IsoTile& second = iso.tiles[floor.second_tile];
        // This fetch may evict the first texture from the cache; paint.texture shares ownership,
        // so its image stays usable.
        paint.mask = tiles.get(second.texture);
        if (paint.mask) muv = scaled_tile_uv(second.variant, paint.mask->width, paint.mask->height);
    }
    // Without a mask, or when its texture does not load, the first tile is blended by its own
    // alpha.
    paint.mode = paint.mask ? CompositePaint::masked : CompositePaint::blend;
    const auto uv = scaled_tile_uv(first.variant, paint.texture->width, paint.texture->height);
    const double c = (static_cast<double>(cx) + cy) * 24 + 24;
    const double m = (static_cast<double>(cx) - cy) * 48;
    const auto& h = cell.draw_heights;
    const double xs[4] = {m - tile_overlap, m, m + tile_overlap, m};
    const double ys[4] = {c - h[0], c - tile_overlap_y - h[1], c - h[2], c + tile_overlap_y - h[3]};
    std::array<CompositeVertex, 4> v;
    for (std::size_t i = 0; i < 4; ++i) {
        v[i] = {screen_x(xs[i]) + 0.5f,
                screen_y(ys[i]) + 0.5f,
                uv[i][0],
                uv[i][1],
                muv[i][0],
                muv[i][1],
                cell.bytes_20[i] / 255.0f,
                1};
    }
    draw_diamond(picture, v, paint);
    ++stats.floor_objects;
}

void SoftWorldView::draw_animated_surface(Image& picture, std::int32_t cx, std::int32_t cy, const CellRecord& cell,
                                          const LoadedSector& sector, double now) {
    const std::uint32_t k = cell.terrain() == 9 ? sector.entry.texture_set_a : sector.entry.texture_set_b;
    const AnimationRow& row = animation_row(k);
    // The upper bound keeps the cast defined: 1e15 seconds are 1e18 milliseconds, which fit in 64
    // bits.
    const double seconds = std::isfinite(now) ? std::clamp(now, 0.0, 1e15) : 0.0;
    const std::uint64_t ms = static_cast<std::uint64_t>(seconds * 1000.0);
    // One cycle takes 2048 ms, and the factor below 1024 keeps f under row.frames. With 16 frames
    // at 1 second, 1000 / 2 = 500 and 500 * 16 / 1024 gives frame 7.
    const std::int32_t f = static_cast<std::int32_t>(((ms / 2) % 1024) * static_cast<std::uint64_t>(row.frames) / 1024);
    // Keys stay distinct as long as a row has no more than 64 frames.
    const std::int32_t key = static_cast<std::int32_t>(k < WorldView::animation_kinds ? k : 0) * 64 + f;
    auto found = animation_frames.find(key);
    if (found == animation_frames.end()) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d.TGA", row.name, f);
        // A negative index is stored as well, so a name that is not found is not searched for
        // again.
        found = animation_frames.emplace(key, archives.textures->find(name)).first;
    }
    if (found->second < 0) return;
    CompositePaint paint;
    paint.texture = tiles.get(static_cast<std::uint32_t>(found->second));
    if (!paint.texture) return;
    paint.mode = CompositePaint::blend;
    paint.wrap = true;
    const float tw = static_cast<float>(paint.texture->width), th = static_cast<float>(paint.texture->height);
    // One texture spans 4 x 4 cells: cx = 5 in a texture 128 wide covers u from 32 to 64. cell_at
    // has already refused negative cells, so the remainders are not negative.
    const float u = static_cast<float>(cx % 4) * tw / 4, v0 = static_cast<float>(cy % 4) * th / 4;
    const float du = tw / 4, dv = th / 4;
    // The right and bottom corners of a cell meet the top and left corners of the next cell in cx,
    // so u runs on without a break; v does the same along cy.
    const float uvs[4][2] = {{u, v0 + dv}, {u, v0}, {u + du, v0}, {u + du, v0 + dv}};
    const double c = (static_cast<double>(cx) + cy) * 24 + 24;
    const double m = (static_cast<double>(cx) - cy) * 48;
    const double xs[4] = {m - tile_overlap, m, m + tile_overlap, m};
    // No heights here: the surface stays level while the ground varies.
    const double ys[4] = {c, c - tile_overlap_y, c, c + tile_overlap_y};
    std::array<CompositeVertex, 4> v;
    for (std::size_t i = 0; i < 4; ++i) {
        // The corner height sets the opacity instead: height 0 is fully clear, and products above
        // 255 are capped.
        const std::int32_t alpha = std::clamp(cell.draw_heights[i] * row.alpha_factor, 0, 255);
        v[i] = {screen_x(xs[i]) + 0.5f, screen_y(ys[i]) + 0.5f, uvs[i][0], uvs[i][1], 0, 0, 1, alpha / 255.0f};
    }
    draw_diamond(picture, v, paint);
    ++stats.animated_surfaces;
}

void SoftWorldView::draw_overlay(Image& picture, const WorldDrawItem& item) {
    const StaticRecord& object = *item.object;
    OverlayGeometry g;
    if (!overlay_geometry(object, g)) return;
    const double w = g.w, h = g.h, ou = g.ou, ov = g.ov, angle = g.angle;
    CompositePaint paint;
    paint.texture = tiles.get(item.entry->mini_atlas);
    if (!paint.texture) return;
    paint.mode = CompositePaint::blend;
    // The overlay's texture position and size count in 256ths of the atlas side: in a texture 512
    // wide, ou = 10 starts at texel 20.
    const double sx = paint.texture->width / 256.0, sy = paint.texture->height / 256.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    std::array<CompositeVertex, 4> v;
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        // Rotates about the anchor. As y points down, a positive angle turns counter-clockwise on
        // the screen: after a quarter turn the corner (w, 0) lies w above the anchor.
        v[i] = {screen_x(object.anchor_x + x * cs + y * sn),
                screen_y(object.anchor_y + y * cs - x * sn),
                static_cast<float>((ou + x) * sx),
                static_cast<float>((ov + y) * sy),
                0,
                0,
                1,
                1};
    }
    draw_quad(picture, v, paint);
    ++stats.overlays;
}

void SoftWorldView::draw_shadow(Image& picture, const WorldDrawItem& item) {
    const ItemDrawEntry& entry = *item.entry;
    if (archives.shadow_texture < 0 || entry.shadow_size == 0) return;
    CompositePaint paint;
    paint.texture = tiles.get(static_cast<std::uint32_t>(archives.shadow_texture));
    if (!paint.texture) return;
    paint.mode = CompositePaint::blend;
    const double e = entry.shadow_size;
    const double f = 2.0 * entry.shadow_x;
    const double g = 2.0 * entry.shadow_y;
    const double ax = item.object->anchor_x;
    const double ay = item.object->anchor_y;
    // A nonzero shape slants the shadow by moving its top edge right by e. With ax + f = 100 and e
    // = 20 the bottom runs from 80 to 120, the top from 80 to 120 or, slanted, from 100 to 140.
    const double top_l = entry.shadow_shape != 0 ? ax + f : ax + f - e;
    const double top_r = entry.shadow_shape != 0 ? ax + f + 2 * e : ax + f + e;
    const float tw = static_cast<float>(paint.texture->width), th = static_cast<float>(paint.texture->height);
    // The texture is a grid of 16 x 16 cells: shadow_cell 35 is column 3, row 2.
    const float u0 = static_cast<float>(entry.shadow_cell % 16) * tw / 16;
    const float v0 = static_cast<float>(entry.shadow_cell / 16) * th / 16;
    const float du = tw / 16, dv = th / 16;
    std::array<CompositeVertex, 4> v;
    v[0] = {screen_x(top_l), screen_y(ay + g - e), u0, v0, 0, 0, 1, 1};
    v[1] = {screen_x(top_r), screen_y(ay + g - e), u0 + du, v0, 0, 0, 1, 1};
    v[2] = {screen_x(ax + f - e), screen_y(ay + g), u0, v0 + dv, 0, 0, 1, 1};
    v[3] = {screen_x(ax + f + e), screen_y(ay + g), u0 + du, v0 + dv, 0, 0, 1, 1};
    draw_quad(picture, v, paint);
    ++stats.shadows;
}

void SoftWorldView::draw_sprite_object(Image& picture, const WorldDrawItem& item) {
    ++stats.sprite_objects;
    const MixArchive& mixed = *archives.mixed;
    const MixSprite& sprite = mixed.sprites[item.entry->sprite];
    // The sum is taken in 64 bits so it cannot wrap, then cut to the frames that exist.
    const std::uint64_t end = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(sprite.first_frame) + sprite.frame_count, mixed.frames.size());
    const double ax = item.object->anchor_x;
    const double ay = item.object->anchor_y;
    for (std::uint64_t p = sprite.first_frame; p < end; ++p) {
        const MixFrame& piece = mixed.frames[static_cast<std::size_t>(p)];
        const float x0 = screen_x(ax + piece.left), y0 = screen_y(ay + piece.top);
        const float x1 = screen_x(ax + piece.right), y1 = screen_y(ay + piece.bottom);
        // Runs before the texture is fetched, so pieces off the picture neither decode images nor
        // push others out of the cache. min and max cover pieces whose edges are given in reverse.
        if (std::max(x0, x1) < 0 || std::max(y0, y1) < 0 || std::min(x0, x1) >= static_cast<float>(picture.width) ||
            std::min(y0, y1) >= static_cast<float>(picture.height)) {
            continue;
        }
        CompositePaint paint;
        paint.texture = tiles.get(piece.texture);
        if (!paint.texture) continue;
        paint.mode = CompositePaint::alpha_test;
        const float tw = static_cast<float>(paint.texture->width), th = static_cast<float>(paint.texture->height);
        const float u0 = piece.tex_u0 * tw, u1 = piece.tex_u1 * tw, v0 = piece.tex_v0 * th, v1 = piece.tex_v1 * th;
        const std::array<CompositeVertex, 4> v{{{x0, y0, u0, v0, 0, 0, 1, 1},
                                                {x1, y0, u1, v0, 0, 0, 1, 1},
                                                {x0, y1, u0, v1, 0, 0, 1, 1},
                                                {x1, y1, u1, v1, 0, 0, 1, 1}}};
        draw_quad(picture, v, paint);
    }
}

}  // namespace orvane
