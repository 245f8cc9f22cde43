/*
 * Opens a window and shows animated test scenes until it is closed, a quit time passes or a
 * screenshot is done. Textures are uploaded once from the archive into a GfxTestTextures, and the
 * draw helpers read that set on each frame. A frame advances the clock, handles the keys, draws
 * the scenes back to front at the view's time, optionally captures the picture and then counts
 * towards the frame rate. The scenes keep no state of their own: their motion is computed from the
 * time passed in, so the same time, window size and textures give the same geometry. Texture id 0
 * stands for "not loaded" while uploading.
 */
#include "tools/gfx_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "data/bmp_image.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"
#include "data/texture_archive.hpp"
#include "render/virtual_screen.hpp"
#include "shell/display_options.hpp"
#include "shell/launch_args.hpp"
#include "shell/window.hpp"

namespace orvane {
namespace {

constexpr std::size_t max_test_textures = 12;
// Limit for either side; upload refuses a larger entry before decoding it.
constexpr std::int32_t max_texture_side = 512;
constexpr std::uint32_t clear_colour = 0xff182028u;

constexpr std::uint8_t anchor_top_left = 0;
constexpr std::uint8_t anchor_top_right = 2;
constexpr std::uint8_t anchor_bottom_centre = 7;

// One character, three pixels wide and five rows high from top to bottom. Within a row, 4 is the
// left pixel, 2 the middle and 1 the right, so 6 fills left and middle.
struct BitmapGlyph {
    char c;
    std::array<std::uint8_t, 5> rows;
};

// Must cover what gfx_status_text can produce: digits, 'x' and the capitals of its fixed words. A
// character without an entry is left as a gap, as happens with the space.
constexpr std::array<BitmapGlyph, 30> font{{
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'x', {0, 5, 2, 5, 0}}, {'D', {6, 5, 5, 5, 6}},
    {'G', {7, 4, 5, 5, 7}}, {'I', {7, 2, 2, 2, 7}}, {'F', {7, 4, 6, 4, 4}}, {'P', {7, 5, 7, 4, 4}},
    {'S', {7, 4, 7, 1, 7}}, {'V', {5, 5, 5, 5, 2}}, {'/', {1, 1, 2, 4, 4}}, {'.', {0, 0, 0, 0, 2}},
    {'-', {0, 0, 7, 0, 0}}, {'B', {6, 5, 6, 5, 6}}, {'W', {5, 5, 5, 7, 5}}, {'E', {7, 4, 6, 4, 7}},
    {'L', {4, 4, 4, 4, 7}}, {'R', {6, 5, 6, 5, 5}}, {'N', {7, 5, 5, 5, 5}}, {'O', {7, 5, 5, 5, 7}},
    {'Y', {5, 5, 2, 2, 2}}, {'C', {7, 4, 4, 4, 7}},
}};

// Test pictures of the game: portraits, the first hero class's picture, icon sheets, fire,
// and two main-menu ornaments.
constexpr std::array<const char*, 12> fixed_texture_names{
    "NPC_DIALOG_01.TGA",     "NPC_DIALOG_02.TGA",     "NPC_DIALOG_SMITH.TGA", "NPC_DIALOG_TRADER.TGA",
    "UI_CHAR_CENTER.TGA",    "GUI_MAIN_ICONS.TGA",    "GUI_MAIN_01.TGA",      "GUI_MAIN_03.TGA",
    "fx_multiTexBase06.tga", "fx_multiTexGlow01.tga", "UI_MAIN_CENTER.TGA",   "UI_MAIN_REF.TGA",
};
constexpr const char* water_texture_name = "B_WATER00.TGA";
constexpr const char* door_texture_name = "DOOR00.TGA";

constexpr double pi = std::numbers::pi;

// Uploads entry index in 16-bit format when the list holds an odd number of textures, else
// 32-bit; 0 when the entry is missing, unusable or fails.
TextureId upload(Renderer& renderer, const TextureArchive& archive, std::int64_t index, std::size_t listed) {
    // The index stays 64 bits wide until this check, so a negative or too large value is refused
    // before it is narrowed to the entry number.
    if (index < 0 || index >= static_cast<std::int64_t>(archive.infos.size())) return 0;
    const auto entry = static_cast<std::uint32_t>(index);
    const TextureInfo& info = archive.info(entry);
    if (info.format == 0 || info.width == 0 || info.height == 0) return 0;
    if (info.width > max_texture_side || info.height > max_texture_side) return 0;
    Image picture;
    // A picture that fails to decode is logged and counted as not loaded, so one bad entry does
    // not stop the rest from loading.
    try {
        picture = archive.image(entry);
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "gfx: Textur %d: %s", static_cast<int>(entry), e.what());
        return 0;
    }
    // The parity comes from the textures already listed, not from the archive index. Skipped
    // entries therefore don't disturb the alternation, and a list of two or more holds both
    // formats.
    const bool half = listed % 2 == 1;
    const TextureId id = renderer.create_texture(picture, half ? texture_format_argb4444 : texture_format_argb32);
    if (id != 0) {
        log_line("gfx: Textur %d %s %dx%d als %s", static_cast<int>(entry), shown_name(info.name).c_str(),
                 picture.width, picture.height, half ? "A4R4G4B4" : "A8R8G8B8");
    }
    return id;
}

TextureId upload_named(Renderer& renderer, const TextureArchive& archive, const char* name, std::size_t listed) {
    const std::int32_t index = archive.find(name);
    return index < 0 ? 0 : upload(renderer, archive, index, listed);
}

RenderVertex vertex(double x, double y, double z, float u, float v, std::uint32_t argb) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), u, v, argb};
}

// Draws a 14 by 14 diamond grid of water tiles that drifts up the screen. f runs from 0 to 1 in
// four seconds and shifts the grid by that part of a tile; at the wrap, tile a has reached the
// place where tile a - 1 started, so the pattern continues without a jump inside the grid.
void draw_grid(Renderer& renderer, const GfxTestTextures& textures, double t, double w, double h, double s) {
    const double o = 64 * s;
    const double q = 32 * s;
    // The corner sums p + r span 28 steps of 16 * s, or 448 * s; starting half of that above the
    // middle centres the unshifted grid vertically.
    const double y0 = h / 2 - 224 * s;
    const double f = t / 4 - std::floor(t / 4);
    // Maps grid coordinates to the screen: r - p gives x, p + r gives y, depth and brightness.
    // Larger sums lie lower, nearer and brighter; a sum of 14 has depth 0.74, and a sum of 28 has
    // depth 0.49 and grey 255.
    auto corner = [&](double p, double r, float u, float v) {
        const int g = std::min(255, 150 + saturate_cast<int>((p + r) * 105 / 28));
        // Grey is held within 0 to 255 because it is shifted into three colour channels, where a
        // larger value would spill into the next one.
        const auto grey = static_cast<std::uint32_t>(std::max(g, 0));
        return vertex((r - p) * o / 2 + w / 2, (p + r) * q / 2 + y0, 0.99 - (p + r) / 56, u, v,
                      0xFF000000u | grey << 16 | grey << 8 | grey);
    };
    std::vector<RenderVertex> v;
    v.reserve(14 * 14 * 6);
    for (int a = 0; a < 14; ++a) {
        for (int b = 0; b < 14; ++b) {
            const double l = a - f;
            const double m = b - f;
            const RenderVertex c00 = corner(l, m, 0, 0);
            const RenderVertex c01 = corner(l, m + 1, 1, 0);
            const RenderVertex c11 = corner(l + 1, m + 1, 1, 1);
            const RenderVertex c10 = corner(l + 1, m, 0, 1);
            // Two triangles share the diagonal from c00 to c11 and leave no gap in the tile.
            v.insert(v.end(), {c00, c01, c11, c00, c11, c10});
        }
    }
    renderer.draw_triangles(textures.water, v.data(), static_cast<std::int32_t>(v.size()), BlendMode::opaque,
                            DepthMode::test_write);
}

// Draws two cards crossing at right angles and turning about a shared vertical axis. The half
// width shrinks with the cosine while the side edges move to depths 0.5 - 0.2 * n and 0.5 + 0.2 *
// n. Since the cards pass through each other, no drawing order would be right; the depth test
// decides for each pixel.
void draw_cards(Renderer& renderer, const GfxTestTextures& textures, double t, double w, double h, double s) {
    const double cx = 0.32 * w;
    const double cy = 0.5 * h;
    const double d = 120 * s;
    for (int k = 0; k < 2; ++k) {
        const double e = k * pi / 2 + 0.8 * t;
        const double c = std::cos(e);
        const double n = std::sin(e);
        const std::uint32_t colour = k == 0 ? 0xffa0d0ffu : 0xffffd0a0u;
        // The nearer edge is moved down and the farther one up by the same amount, which tilts the
        // card as if seen from above while its side edges stay 1.8 * d high. When the cosine is
        // negative, left and right swap and the picture appears mirrored.
        const RenderVertex c1 = vertex(cx - c * d, cy - 0.9 * d + 0.25 * d * n, 0.5 - 0.2 * n, 0, 0, colour);
        const RenderVertex c2 = vertex(cx + c * d, cy - 0.9 * d - 0.25 * d * n, 0.5 + 0.2 * n, 1, 0, colour);
        const RenderVertex c3 = vertex(cx + c * d, cy + 0.9 * d - 0.25 * d * n, 0.5 + 0.2 * n, 1, 1, colour);
        const RenderVertex c4 = vertex(cx - c * d, cy + 0.9 * d + 0.25 * d * n, 0.5 - 0.2 * n, 0, 1, colour);
        const RenderVertex v[6] = {c1, c2, c3, c1, c3, c4};
        renderer.draw_triangles(k == 0 ? textures.item_or_first(1) : textures.door, v, 6, BlendMode::opaque,
                                DepthMode::test_write);
    }
}

// Draws seven turning blades, then a translucent square between them in depth. Blades start about
// 0.90 radians apart and are 0.55 wide, so they do not overlap.
void draw_star(Renderer& renderer, const GfxTestTextures& textures, double t, double w, double h, double s) {
    const double cx = 0.68 * w;
    const double cy = 0.5 * h;
    const double r = 110 * s;
    std::vector<RenderVertex> v;
    for (int c = 0; c < 7; ++c) {
        const double a = c * 2 * pi / 7 - 1.3 * t;
        // Odd blades lie at 0.3, in front of the square at 0.5, and even ones at 0.7 behind it.
        // The square should tint the even blades and be hidden by the odd ones.
        const double z = c % 2 == 1 ? 0.3 : 0.7;
        v.push_back(vertex(cx, cy, z, 0.5f, 0.5f, 0xffffffffu));
        v.push_back(vertex(cx + r * std::cos(a), cy + r * std::sin(a), z, 0, 1, 0xffff4040u));
        v.push_back(vertex(cx + r * std::cos(a + 0.55), cy + r * std::sin(a + 0.55), z, 1, 1, 0xff40ff40u));
    }
    renderer.draw_triangles(textures.item_or_first(5), v.data(), static_cast<std::int32_t>(v.size()), BlendMode::opaque,
                            DepthMode::test_write);

    const double x0 = cx - 0.8 * r;
    const double x1 = cx + 0.8 * r;
    const double y0 = cy - 0.8 * r;
    const double y1 = cy + 0.8 * r;
    const std::uint32_t colour = 0xa0203060u;
    const RenderVertex square[6] = {vertex(x0, y0, 0.5, 0, 0, colour), vertex(x1, y0, 0.5, 0, 0, colour),
                                    vertex(x1, y1, 0.5, 0, 0, colour), vertex(x0, y0, 0.5, 0, 0, colour),
                                    vertex(x1, y1, 0.5, 0, 0, colour), vertex(x0, y1, 0.5, 0, 0, colour)};
    // The square comes after the blades because it blends with what is already there and needs
    // their depths for its test. It is drawn without a texture, so its coordinates can all be 0,
    // and it leaves the depth buffer unchanged.
    renderer.draw_triangles(0, square, 6, BlendMode::alpha, DepthMode::test_only);
}

// Draws the full texture stretched to dest. The source size is asked from the renderer, and a
// texture whose size it can't give is skipped.
void draw_whole(Renderer& renderer, TextureId id, const FloatRect& dest, std::uint32_t argb, BlendMode blend) {
    IntRect source;
    if (!renderer.texture_size(id, &source.w, &source.h)) return;
    renderer.draw_sprite(id, &source, &dest, argb, blend);
}

// Moves five coloured dots round an ellipse, then lays up to three half-transparent pictures in a
// staircase. The dots are additive, so overlaps grow brighter; the pictures are 140 * s wide but
// only 77 * s apart, so their blending overlaps too.
void draw_glow(Renderer& renderer, const GfxTestTextures& textures, double t, double w, double h, double s) {
    constexpr std::array<std::uint32_t, 5> colours{0xffff8020u, 0xff20a0ffu, 0xffffff40u, 0xffff40ffu, 0xff40ff80u};
    const IntRect dot{0, 0, 64, 64};
    const auto size = static_cast<float>(180 * s);
    for (int i = 0; i < 5; ++i) {
        const double e = i * 2 * pi / 5 + 0.7 * t;
        // Subtracting 90 * s, half the dot's size, puts its centre rather than its corner on the
        // ellipse.
        const FloatRect dest{static_cast<float>(0.3 * w * std::cos(e) + 0.5 * w - 90 * s),
                             static_cast<float>(0.18 * h * std::sin(e) + 0.55 * h - 90 * s), size, size};
        renderer.draw_sprite(textures.dot, &dot, &dest, colours[static_cast<std::size_t>(i)], BlendMode::additive);
    }
    const auto side = static_cast<float>(140 * s);
    for (std::size_t k = 0; k < 3; ++k) {
        // Takes list entries 0, 3 and 6; a shorter list ends the row early.
        const std::size_t item = k * 3;
        if (item >= textures.list.size()) break;
        const FloatRect dest{static_cast<float>(0.12 * w + 77 * s * static_cast<double>(k)),
                             static_cast<float>(0.22 * h + 42 * s * static_cast<double>(k)), side, side};
        draw_whole(renderer, textures.list[item], dest, 0x80ffffffu, BlendMode::alpha);
    }
}

// Rounds both edges and takes the size from their difference, so rectangles sharing an edge still
// meet. With x 10.4 and w 5.4 the edges become 10 and 16, giving width 6, where rounding the width
// alone would give 5.
IntRect to_int(const FloatRect& r) {
    const auto x = saturate_round<std::int32_t>(r.x);
    const auto y = saturate_round<std::int32_t>(r.y);
    return {x, y, saturate_round<std::int32_t>(r.x + r.w) - x, saturate_round<std::int32_t>(r.y + r.h) - y};
}

// Draws the overlay: a bottom panel with up to eight pictures, a scrolling strip, a water box and
// the status text. Positions are given on a 1024 by 768 layout and anchored to window edges by
// VirtualScreen; sizes added by hand must be multiplied by its scale k.
void draw_status(Renderer& renderer, const GfxTestTextures& textures, double t, int fps) {
    const VirtualScreen screen(renderer.width(), renderer.height(), 1024, 768, false, 0.0f);
    const float k = screen.scale;
    const std::size_t count = textures.list.size();

    const FloatRect panel = screen.to_window({112, 672, 800, 96}, anchor_bottom_centre);
    renderer.fill_rect(panel, 0xc0181410u, BlendMode::alpha);
    renderer.fill_rect({panel.x, panel.y, panel.w, 2 * k}, 0xffc8a050u, BlendMode::alpha);

    for (std::size_t i = 0; i < std::min<std::size_t>(8, count); ++i) {
        const FloatRect cell =
            screen.to_window({124.0f + 98.0f * static_cast<float>(i), 680, 86, 72}, anchor_bottom_centre);
        renderer.fill_rect(cell, 0xff302820u, BlendMode::alpha);
        IntRect source;
        if (!renderer.texture_size(textures.list[i], &source.w, &source.h)) continue;
        // The picture is fitted to the cell in whole pixels, and the offsets from fit_rect are
        // relative to the cell, hence the added cell position.
        const IntRect cell_px = to_int(cell);
        const IntRect fit = fit_rect(source.w, source.h, cell_px.w, cell_px.h, false);
        const FloatRect dest{static_cast<float>(cell_px.x + fit.x), static_cast<float>(cell_px.y + fit.y),
                             static_cast<float>(fit.w), static_cast<float>(fit.h)};
        renderer.draw_sprite(textures.list[i], &source, &dest, 0xffffffffu, BlendMode::alpha);
    }

    const FloatRect strip = screen.to_window({16, 16, 360, 64}, anchor_top_left);
    renderer.fill_rect(strip, 0xc0101820u, BlendMode::alpha);
    const IntRect clip = to_int(strip);
    // Pictures sliding past the strip's ends are cut off here. The clip has to be removed after
    // the loop, or the water box and the text would be cut to the strip as well.
    renderer.set_clip_rect(&clip);
    const double period = 70.0 * k * static_cast<double>(count);
    // The strip moves 60 layout units a second and repeats after one full list; 12 textures give
    // 840 units, or 14 seconds. The check keeps fmod from dividing by zero when the list is empty.
    const double scroll = period > 0 ? std::fmod(60.0 * t * k, period) : 0.0;
    // The list is drawn twice in a row, so the second copy takes the first one's starting place
    // just as the scroll wraps to 0.
    for (std::size_t j = 0; j < 2 * count; ++j) {
        const FloatRect dest{static_cast<float>(strip.x + 70.0 * k * static_cast<double>(j) - scroll), strip.y + 4 * k,
                             60 * k, 56 * k};
        draw_whole(renderer, textures.list[j % count], dest, 0xffffffffu, BlendMode::alpha);
    }
    renderer.set_clip_rect(nullptr);

    const FloatRect box = screen.to_window({864, 16, 144, 144}, anchor_top_right);
    renderer.fill_rect(box, 0xc0102010u, BlendMode::alpha);
    draw_whole(renderer, textures.water, {box.x + 8 * k, box.y + 8 * k, 128 * k, 128 * k}, 0xff80ff80u,
               BlendMode::alpha);

    const ScreenMode& mode = renderer.screen_mode();
    const std::string text = gfx_status_text(renderer.name(), renderer.width(), renderer.height(), fps, mode.vsync);
    const FloatRect origin = screen.to_window({16, 92, 0, 0}, anchor_top_left);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* rows = gfx_glyph(text[i]);
        if (!rows) continue;
        // Characters advance by 16 units: three columns of 4 and a gap of 4. The position follows
        // from the index, so a character without a glyph still takes its space.
        const float left = origin.x + 16 * k * static_cast<float>(i);
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if ((rows[row] & (4 >> column)) == 0) continue;
                renderer.fill_rect({left + 4 * k * static_cast<float>(column),
                                    origin.y + 4 * k * static_cast<float>(row), 4 * k, 4 * k},
                                   0xffffffffu, BlendMode::alpha);
            }
        }
    }
}

}  // namespace

// Returns the five rows of a glyph, or null when the font lacks the character. Case matters: 'x'
// exists but 'X' does not. The pointer refers to the constant font table and stays valid for the
// whole run.
const std::uint8_t* gfx_glyph(char c) {
    for (const BitmapGlyph& glyph : font) {
        if (glyph.c == c) return glyph.rows.data();
    }
    return nullptr;
}

// Builds text such as "D3D9 1280x720 60 FPS VSYNC". A null name, or one other than "GDI", is shown
// as D3D9. New words here need their letters in the font.
std::string gfx_status_text(const char* renderer_name, std::int32_t width, std::int32_t height, int fps, bool vsync) {
    const std::string name = renderer_name && std::string(renderer_name) == "GDI" ? "GDI" : "D3D9";
    return name + " " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(fps) + " FPS" +
           (vsync ? " VSYNC" : "");
}

// Makes a white 64 by 64 disc whose opacity falls with the square of the distance left to the rim,
// from about 244 at the middle pixels to 0 outside the circle. The colour stays white even where
// alpha is 0, so the draw colour alone sets the tint.
Image gfx_soft_dot() {
    Image dot;
    dot.width = 64;
    dot.height = 64;
    dot.pixels.resize(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The half pixel samples at pixel centres, which keeps the disc symmetric: columns 0
            // and 63 give -0.984 and 0.984.
            const double u = (x + 0.5) / 64 * 2 - 1;
            const double v = (y + 0.5) / 64 * 2 - 1;
            const double d = std::sqrt(u * u + v * v);
            const auto alpha = d < 1 ? saturate_cast<std::uint32_t>((1 - d) * (1 - d) * 255 + 0.5) : 0u;
            dot.pixels[static_cast<std::size_t>(y * 64 + x)] = alpha << 24 | 0x00FFFFFFu;
        }
    }
    return dot;
}

// Fills the texture set from the fixed names, or, with a first index, from every seventh entry
// starting there. Entries that fail to load are left out of the list.
GfxTestTextures load_gfx_textures(Renderer& renderer, const TextureArchive& archive,
                                  std::optional<std::int32_t> first) {
    GfxTestTextures textures;
    auto add = [&](TextureId id) {
        if (id != 0) textures.list.push_back(id);
    };
    if (first) {
        const auto count = static_cast<std::int64_t>(archive.infos.size());
        // The limit counts loaded textures, so unusable entries are passed over until 12 are found
        // or the archive ends. A negative start loads nothing and ends in the exception below.
        for (std::int64_t index = *first; index >= 0 && index < count && textures.list.size() < max_test_textures;
             index += 7) {
            add(upload(renderer, archive, index, textures.list.size()));
        }
    } else {
        for (const char* name : fixed_texture_names) add(upload_named(renderer, archive, name, textures.list.size()));
        textures.water = upload_named(renderer, archive, water_texture_name, textures.list.size());
        textures.door = upload_named(renderer, archive, door_texture_name, textures.list.size());
    }
    // The fallbacks below read list[0], so an empty list has to stop here. Water and door are not
    // part of the list and don't count towards it.
    if (textures.list.empty()) throw std::runtime_error("keine Textur aus texture.pak geladen");
    // With a first index, water and door have not been looked up and are always taken from the
    // list: its third and fourth entries, or the first when it is too short.
    if (textures.water == 0) textures.water = textures.list[textures.list.size() >= 3 ? 2 : 0];
    if (textures.door == 0) textures.door = textures.list[textures.list.size() >= 4 ? 3 : 0];
    textures.dot = renderer.create_texture(gfx_soft_dot(), texture_format_argb32);
    return textures;
}

// Order matters: the depth-tested scenes come first, then the blended glow and finally the status
// overlay on top. Lengths are scaled by s, which is 1 at a height of 720, so the scenes follow the
// window's height.
void draw_gfx_scenes(Renderer& renderer, const GfxTestTextures& textures, double t, int fps) {
    const double w = renderer.width();
    const double h = renderer.height();
    const double s = h / 720;
    draw_grid(renderer, textures, t, w, h, s);
    draw_cards(renderer, textures, t, w, h, s);
    draw_star(renderer, textures, t, w, h, s);
    draw_glow(renderer, textures, t, w, h, s);
    draw_status(renderer, textures, t, fps);
}

// Call once per frame: F2 and F3 act when the key goes down, found by comparing with the state
// kept from the previous call. Without those flags, a held key would resize the window or flip
// VSync on each frame.
void GfxControls::handle_keys(Window& window, DisplayOptions& options, Renderer& renderer) {
    options.toggle_fullscreen(window, renderer);
    const bool f2 = window.key_down(keys::f2);
    if (f2 && !f2_was_down_) {
        // Steps before reading, so a press moves on from the current entry, and wraps to the first
        // size after the last.
        size_index_ = (size_index_ + 1) % gfx_window_sizes.size();
        const GfxWindowSize& size = gfx_window_sizes[size_index_];
        options.resize_window(renderer, size.width, size.height);
    }
    f2_was_down_ = f2;
    const bool f3 = window.key_down(keys::f3);
    if (f3 && !f3_was_down_) {
        ScreenMode mode = renderer.screen_mode();
        mode.vsync = !mode.vsync;
        renderer.set_screen_mode(mode);
    }
    f3_was_down_ = f3;
}

// Counts a drawn frame and renews the rate once at least a second has passed. Dividing by the real
// elapsed time corrects for overshoot: 90 frames in 1.5 seconds give 60. Until the first second is
// over, fps_ keeps its initial value.
void GfxControls::count_frame(double now, const Renderer& renderer) {
    ++frames_;
    const double elapsed = now - window_start_;
    if (elapsed < 1.0) return;
    fps_ = saturate_cast<int>(frames_ / elapsed + 0.5);
    const ScreenMode& mode = renderer.screen_mode();
    log_line("gfx: %d Bilder/s, %s %s %dx%d, VSync %s", fps_, renderer.name(), display_mode_name(mode.kind),
             renderer.width(), renderer.height(), mode.vsync ? "an" : "aus");
    frames_ = 0;
    window_start_ = now;
}

int run_gfx_preview(LaunchArgs& args, GameFiles& files) { return run_gfx_preview(args, files, {}); }

// Runs the view with the given wall clock. The renderer is built on the window, so it is created
// after it and must be released before it; the declaration order ensures this when an exception
// leaves the function too.
int run_gfx_preview(LaunchArgs& args, GameFiles& files, const PreviewClock::WallClock& wall_clock) {
    auto window = std::make_unique<Window>("Orvane Prime (re-orvaneprime): Renderer", args.width, args.height, true);
    DisplayOptions options(args);
    auto renderer = create_renderer(options, *window);

    GfxTestTextures textures;
    {
        // The archive lives only in this block; once the textures are uploaded, drawing works with
        // their ids.
        const TextureArchive archive(files.require("PAK/texture.pak"));
        const char* first = switch_value("-first");
        // atoi turns text that is not a number into 0, so such a value starts at the first entry.
        textures =
            load_gfx_textures(*renderer, archive, first ? std::optional<std::int32_t>(std::atoi(first)) : std::nullopt);
    }

    GfxControls controls;
    // The scenes move with the view's own time, which -shot-at counts, and the shot's frame shows
    // them at -shot-at itself; the frame rate and -quit count the wall clock.
    PreviewClock clock(wall_clock);
    while (window->pump()) {
        clock.next_frame();
        clock.land_on_shot(args);
        if (clock.quit_due(args)) break;
        controls.handle_keys(*window, options, *renderer);
        // When no frame can be started, the loop waits briefly instead of spinning and tries
        // again. Such a pass takes no shot and isn't counted, but window messages, keys and the
        // quit time are still handled.
        if (!renderer->begin_frame(clear_colour)) {
            platform::sleep_ms(20);
            continue;
        }
        draw_gfx_scenes(*renderer, textures, clock.view_time(), controls.fps());

        // Decided before the frame ends, because the capture has to be requested from end_frame
        // itself.
        const bool shot_due = clock.shot_due(args);
        Image capture;
        renderer->end_frame(shot_due ? &capture : nullptr);
        if (shot_due) {
            if (capture.empty()) {
                log_line(LogLevel::error, "gfx: Bild ließ sich nicht auslesen");
            } else {
                write_bmp32(args.shot_path, capture);
                log_line("Bild gespeichert: %s (%dx%d, %s)", shown_name(args.shot_path).c_str(), capture.width,
                         capture.height, renderer->name());
            }
            // The shot counts as taken even if reading the picture failed, so it isn't tried
            // again. Without a quit time the view then ends; otherwise it runs on until that time.
            clock.take_shot();
            if (args.quit_after <= 0.0) break;
        }
        controls.count_frame(clock.wall(), *renderer);
    }
    renderer.reset();
    window.reset();
    return 0;
}

}  // namespace orvane
