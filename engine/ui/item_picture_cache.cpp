/*
 * Draws item models into flat pictures in software and keeps the resulting texture ids by item
 * type and size. A request looks in its map first; only a miss spends budget, loads the model,
 * sets up a camera, draws on a canvas and uploads the pixels. Neither render turns the model: the
 * camera is carried into the model's space with the transposed rotation instead. A failed render
 * yields id 0, which is stored like a real id and so not tried again. A spent budget also yields 0
 * but stores nothing, so a later call can still render.
 */
#include "ui/item_picture_cache.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "data/byte_view.hpp"
#include "data/game_data.hpp"
#include "data/item_table.hpp"
#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"
#include "data/weapon_table.hpp"
#include "render/archive_set.hpp"
#include "render/grn_file.hpp"
#include "render/model_archive.hpp"
#include "render/model_instance.hpp"
#include "render/soft_canvas.hpp"

namespace orvane::hud {

namespace {

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    }
    return r;
}

void apply(const Matrix3& m, const float p[3], float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2];
}

// For a rotation the transpose is the inverse, so this undoes apply(). The renders use it to bring
// camera points from the turned space back into the model's own.
void apply_transposed(const Matrix3& m, const float p[3], float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[0][i] * p[0] + m[1][i] * p[1] + m[2][i] * p[2];
}

constexpr Matrix3 identity3 = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The item's model, posed; null when the item has none (the render fails without a log line).
std::unique_ptr<ModelInstance> load_item_model(const ModelArchive* models, const GameData* data, std::uint32_t type,
                                               std::string& name) {
    // name is filled before the archive is read, so the callers' catch blocks can log it if
    // reading or parsing throws.
    if (models == nullptr || data == nullptr || type >= data->items.size()) return nullptr;
    name = item_model_name(data->items.at(type));
    if (name.empty()) return nullptr;
    const int index = models->find(name, true);
    if (index < 0) return nullptr;
    const MdlEntry& entry = models->entry(static_cast<std::uint32_t>(index));
    const std::vector<std::uint8_t> bytes = models->read_entry(static_cast<std::uint32_t>(index));
    if (bytes.empty()) return nullptr;
    auto model = std::make_unique<ModelInstance>(parse_grn(ByteView(bytes.data(), bytes.size())), entry.scale);
    model->pose_at(0.0f);
    return model;
}

SoftDrawOptions picture_options(bool lighting) {
    SoftDrawOptions o;
    o.ambient[0] = o.ambient[1] = o.ambient[2] = 0.56f;
    o.lights[0].direction[0] = -1;
    o.lights[0].direction[1] = 3;
    o.lights[0].direction[2] = 1;
    o.lights[0].colour[0] = o.lights[0].colour[1] = o.lights[0].colour[2] = 1;
    o.lights[1].direction[0] = 0;
    o.lights[1].direction[1] = 0;
    o.lights[1].direction[2] = 1;
    o.lights[1].colour[0] = o.lights[1].colour[1] = o.lights[1].colour[2] = 0;
    o.lighting = lighting;
    o.draw_untextured = false;
    o.draw_skeleton = false;
    o.alpha_reference = 64;
    return o;
}

void set3(float out[3], const float in[3]) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

TextureId make_texture(Renderer& renderer, bool ok, const Image& image) {
    return ok ? renderer.create_texture(image, 0) : 0;
}

}  // namespace

std::string item_model_name(const ItemSlot& record) { return record.name(); }

// Turns about x first, then y, then z, because the matrix is applied to column vectors. c is
// negated inside, so a caller that wants the opposite turn about z passes -c, as render_weapon
// does.
Matrix3 item_rotation(float a, float b, float c) {
    const float ca = std::cos(a), sa = std::sin(a);
    const float cb = std::cos(b), sb = std::sin(b);
    const float cc = std::cos(-c), sc = std::sin(-c);
    const Matrix3 rx = {{{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}}};
    const Matrix3 ry = {{{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}}};
    const Matrix3 rz = {{{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}}};
    return multiply(rz, multiply(ry, rx));
}

TextureId ItemPictureCache::item_picture(Renderer& renderer, std::uint32_t type, std::int32_t width,
                                         std::int32_t height, float pixels_per_cell, std::int32_t* budget) {
    // A value that is not finite becomes 8. The clamp to 1000 comes before the integer cast and
    // the clamp to 8..96 after it, so 200 gives 96 and 2 gives 8.
    const float rounded = std::isfinite(pixels_per_cell) ? pixels_per_cell + 0.5f : 8.0f;
    const std::int32_t size = std::clamp(saturate_cast<std::int32_t>(std::clamp(rounded, 0.0f, 1000.0f)), 8, 96);
    // The key leaves out width and height: callers must pass the same cell counts for a type, as
    // the first picture made serves every later call at that size.
    const auto key = std::make_pair(type, size);
    if (const auto it = item_pictures.find(key); it != item_pictures.end()) return it->second;
    // Checked after the lookup, so hits cost nothing. The count drops before rendering, so a
    // failed render uses it up too; a null budget sets no limit.
    if (budget != nullptr) {
        if (*budget <= 0) return 0;
        --*budget;
    }
    Image image;
    const bool ok = render_item(type, size * std::max(width, 1), size * std::max(height, 1), image);
    const TextureId id = make_texture(renderer, ok, image);
    item_pictures[key] = id;
    return id;
}

TextureId ItemPictureCache::weapon_picture(Renderer& renderer, std::uint32_t type, float scale, std::int32_t* budget) {
    // The scale is keyed in hundredths, so scales closer than that can share one picture, drawn at
    // the scale that came first.
    const float hundredths = std::isfinite(scale) ? std::clamp(scale * 100.0f + 0.5f, 0.0f, 100000.0f) : 0.0f;
    const auto key = std::make_pair(type, saturate_cast<std::int32_t>(hundredths));
    if (const auto it = weapon_pictures.find(key); it != weapon_pictures.end()) return it->second;
    if (budget != nullptr) {
        if (*budget <= 0) return 0;
        --*budget;
    }
    Image image;
    const bool ok = render_weapon(type, scale, image);
    const TextureId id = make_texture(renderer, ok, image);
    weapon_pictures[key] = id;
    return id;
}

bool ItemPictureCache::render_item(std::uint32_t type, std::int32_t w, std::int32_t h, Image& out) {
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
    std::string name;
    try {
        std::unique_ptr<ModelInstance> model = load_item_model(models, data, type, name);
        if (model == nullptr) return false;
        float lo[3], hi[3];
        if (!model->bounds(lo, hi)) {
            set3(lo, model->rest_min);
            set3(hi, model->rest_max);
        }
        float a = 0, b = 0, c = 0;
        // data cannot be null here, as load_item_model gives no model without it. A type with no
        // weapon record is drawn unturned.
        if (const WeaponRecord* rec = data->weapons.find(type); rec != nullptr) {
            a = rec->preview_rotation[0];
            b = rec->preview_rotation[1];
            c = rec->preview_rotation[2];
        }
        const Matrix3 m = item_rotation(a, b, c);
        float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
        // The bits of i pick the corner: i = 5 takes high x, low y and high z. All eight are
        // turned, since any of them can end up outermost.
        for (int i = 0; i < 8; ++i) {
            const float p[3] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
            float q[3];
            apply(m, p, q);
            for (int k = 0; k < 3; ++k) {
                mn[k] = std::min(mn[k], q[k]);
                mx[k] = std::max(mx[k], q[k]);
            }
        }
        const double sx = mx[0] - mn[0], sy = mx[1] - mn[1], sz = mx[2] - mn[2];
        const float cx = (mx[0] + mn[0]) / 2, cy = (mx[1] + mn[1]) / 2, cz = (mx[2] + mn[2]) / 2;
        // The floor of 0.001 keeps d above zero for a model with no size, as half is divided by d
        // below. From 60 extents away the view is almost parallel: front and back differ in size
        // by under two percent.
        const double extent = std::max({sx, sy, sz, 0.001});
        const double d = 60.0 * extent;
        // The picture's aspect as a floating ratio: tall items have w / h below 1.
        const double aspect = static_cast<double>(w) / static_cast<double>(h);
        // Half the visible height, so the width is divided by the aspect. For w = 32, h = 64, sx =
        // 10, sz = 30: max(5 / 0.5, 15) x 1.18 = 17.7. The factor leaves a margin around the item.
        const double half = std::max((sx / 2.0) / aspect, sz / 2.0) * 1.18;

        LookAtCamera camera;
        const float eye[3] = {cx, static_cast<float>(cy + d), cz};
        const float target[3] = {cx, cy, cz};
        const float up[3] = {0, 0, 1};
        apply_transposed(m, eye, camera.eye);
        apply_transposed(m, target, camera.target);
        apply_transposed(m, up, camera.up);
        camera.fov = static_cast<float>(2.0 * std::atan(half / d));
        camera.near_plane = static_cast<float>(std::max(d - 2.0 * extent, 0.01));

        SoftCanvas canvas;
        canvas.resize(w, h);
        canvas.clear(0);
        SoftDrawStats stats;
        ArchiveSet empty_set;
        model->draw_soft(stats, canvas, camera, model_textures != nullptr ? *model_textures : empty_set,
                         picture_options(true));
        if (stats.triangles == 0) return false;
        out.width = w;
        out.height = h;
        out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                // Rows are copied right to left: with w = 32, column 0 takes canvas column 31. The
                // camera here stands on the +y side; render_weapon looks from -y and copies its
                // canvas unchanged.
                out.pixels[static_cast<std::size_t>(y) * w + x] =
                    canvas.colour[static_cast<std::size_t>(y) * w + (w - 1 - x)];
            }
        }
        return true;
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Oberfläche: Bild für Typ %u (%s): %s", type, shown_name(name).c_str(), e.what());
        return false;
    }
}

bool ItemPictureCache::render_weapon(std::uint32_t type, float scale, Image& out) {
    if (!(scale > 0) || !std::isfinite(scale) || scale > 32) return false;
    std::string name;
    try {
        std::unique_ptr<ModelInstance> model = load_item_model(models, data, type, name);
        if (model == nullptr) return false;
        Matrix3 m = identity3;
        float z = 1, ox = 0, oz = 0;
        const WeaponRecord* rec = data->weapons.find(type);
        // A scale this close to 0 counts as none: the picture is unturned at zoom 1.
        if (rec != nullptr && std::isfinite(rec->preview_scale) && std::fabs(rec->preview_scale) >= 1e-4f) {
            z = rec->preview_scale;
            // Negating a and c makes this Rz(c) x Ry(b) x Rx(-a), for a camera on the -y side,
            // opposite to the one in render_item.
            m = item_rotation(-rec->preview_rotation[0], rec->preview_rotation[1], -rec->preview_rotation[2]);
            ox = rec->preview_offset[0];
            oz = rec->preview_offset[2];
        }
        const std::int32_t w = saturate_cast<std::int32_t>(scale * 128.0f + 0.5f);
        const std::int32_t h = saturate_cast<std::int32_t>(scale * 192.0f + 0.5f);
        if (w <= 0 || h <= 0) return false;
        // Half the visible height: at zoom 1 and scale 1 the 192 rows show 192 units, one per
        // pixel. Zoom 2 gives s = 48, so two pixels per unit.
        const double s = 96.0 / z;
        const double d = 60.0 * s;
        // The camera moves against the offset, so the model appears shifted along it. Dividing by
        // the zoom keeps offsets in pixels at scale 1: 10 at zoom 2 moves 5 units, which is again
        // 10 pixels.
        const float vx = -ox / z, vz = -oz / z;
        LookAtCamera camera;
        const float eye[3] = {vx, static_cast<float>(-d), vz};
        const float target[3] = {vx, 0, vz};
        const float up[3] = {0, 0, 1};
        apply_transposed(m, eye, camera.eye);
        apply_transposed(m, target, camera.target);
        apply_transposed(m, up, camera.up);
        camera.fov = static_cast<float>(2.0 * std::atan(s / d));
        camera.near_plane = static_cast<float>(std::max(d - 4.0 * s, 0.01));

        SoftCanvas canvas;
        canvas.resize(w, h);
        canvas.clear(0);
        SoftDrawStats stats;
        ArchiveSet empty_set;
        model->draw_soft(stats, canvas, camera, model_textures != nullptr ? *model_textures : empty_set,
                         picture_options(false));
        if (stats.triangles == 0) return false;
        out.width = w;
        out.height = h;
        out.pixels = canvas.colour;
        return true;
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Oberfläche: Bild für Typ %u (%s): %s", type, shown_name(name).c_str(), e.what());
        return false;
    }
}

}  // namespace orvane::hud
