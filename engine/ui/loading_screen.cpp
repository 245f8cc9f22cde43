/*
 * Builds the loading bar as an image in memory and paints the loading screen from back to front:
 * dimmed backdrop, side fades, picture, then bar. Progress becomes a split column; left of it the
 * bar comes from the filled bitmap, right of it from the empty one, with the label drawn over
 * both. The finished bar is kept as a texture and composed again only when there is none yet or
 * the split column or label has changed. Once progress is full, Escape or a released left button
 * leads to the main menu.
 */
#include <algorithm>
#include <cmath>
#include <exception>

#include "data/saturate_cast.hpp"
#include "render/glyph_font.hpp"
#include "render/glyph_rasterizer.hpp"
#include "render/virtual_screen.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

// The loading screen: a full-screen picture with the loading bar, which is cut from two bitmaps
// of the game's program at the progress point and carries the status text.

namespace orvane {
namespace {

// Also the row stride of the composed image. loading_screen repeats 813 and 35 in its rectangles,
// so they must change together.
constexpr std::int32_t bar_width = 813;
constexpr std::int32_t bar_height = 35;
// The label's face: the system's classic serif at a cell height of 20 pixels, normal weight.
constexpr const char* label_face = "Times New Roman";
constexpr std::int32_t label_height = 20;
constexpr std::int32_t label_weight = 400;

float clamp_percent(float percent) {
    if (percent <= 0.0001f) return 0.0f;
    if (percent >= 100.0001f) return 100.0f;
    return percent;
}

// Writes one line centred into the bar: a black shadow 2 pixels down and right, then the text.
void write_label(Image& image, const std::string& label) {
    GlyphRasterizer font(label_face, label_height, label_weight);
    struct Placed {
        std::uint16_t unit;
        std::int32_t w, h;
    };
    std::vector<Placed> glyphs;
    std::int32_t total = 0;
    std::int32_t tallest = 0;
    // utf8_next moves pos on. Glyphs are addressed by 16-bit units, so a code above 0xFFFF becomes
    // a question mark. Sizes are measured first because centring needs the total width.
    for (std::size_t pos = 0; pos < label.size();) {
        std::uint32_t code = utf8_next(label, pos);
        if (code > 0xFFFF) code = '?';
        Placed g{static_cast<std::uint16_t>(code), 0, 0};
        font.measure(g.unit, g.w, g.h);
        total += g.w;
        tallest = std::max(tallest, g.h);
        glyphs.push_back(g);
    }
    // A total of 100 gives left = 357. A label wider than the bar makes left negative, and the
    // pixel test below cuts both ends.
    const std::int32_t left = (bar_width + 1 - total) / 2;
    const std::int32_t top = (bar_height - tallest) / 2;
    auto pass = [&](std::int32_t dx, std::int32_t dy, std::uint32_t rgb) {
        std::int32_t x = left + dx;
        for (const Placed& g : glyphs) {
            if (g.w > 0 && g.h > 0) {
                const std::vector<std::uint32_t> cells = font.draw(g.unit, g.w, g.h);
                for (std::int32_t row = 0; row < g.h + 2; ++row) {
                    for (std::int32_t column = 0; column < g.w + 2; ++column) {
                        const std::uint32_t coverage =
                            glyph_coverage(cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.w + 2) +
                                                 static_cast<std::size_t>(column)]);
                        if (coverage == 0) continue;
                        // The cell grid has a border of one pixel on every side, hence w + 2 by h
                        // + 2 cells and the - 1 here.
                        const std::int32_t px = x + column - 1;
                        const std::int32_t py = top + dy + row - 1;
                        if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
                        // The stride is bar_width, so the image passed in must be exactly that
                        // wide.
                        std::uint32_t& dst =
                            image.pixels[static_cast<std::size_t>(py) * bar_width + static_cast<std::size_t>(px)];
                        std::uint32_t out = 0xFF000000u;
                        for (int shift = 0; shift <= 16; shift += 8) {
                            const std::uint32_t d = dst >> shift & 0xFF;
                            const std::uint32_t s = rgb >> shift & 0xFF;
                            // Coverage has to stay within 0..15, as more would wrap the unsigned
                            // 15 - coverage. Channel 248 at coverage 5 over 0 gives 1240 / 15 =
                            // 82.
                            out |= ((s * coverage + d * (15 - coverage)) / 15) << shift;
                        }
                        dst = out;
                    }
                }
            }
            x += g.w;
        }
    };
    pass(2, 2, 0x000000u);
    pass(0, 0, 0xF8E8A5u);
}

}  // namespace

// Must give the same column as compose_loading_bar, since loading_screen compares this value to
// decide whether the bar is out of date. 30 percent gives 23 + 230 = 253; the ends are 23 and 790.
std::int32_t loading_bar_split(float percent) {
    if (percent <= 0.0001f) return 23;
    if (percent >= 100.0001f) return 790;
    return 23 + saturate_cast<std::int32_t>(percent * 7.670000076293945f);
}

Image compose_loading_bar(const Image& filled, const Image& empty, float percent, const std::string& label) {
    const float p = clamp_percent(percent);
    const std::int32_t split = 23 + saturate_cast<std::int32_t>(p * 7.670000076293945f);
    Image image;
    image.width = bar_width;
    image.height = bar_height;
    image.pixels.assign(static_cast<std::size_t>(bar_width) * bar_height, 0xFF000000u);
    for (std::int32_t i = 0; i < bar_height; ++i) {
        for (std::int32_t j = 0; j < bar_width; ++j) {
            const Image& source = j < split ? filled : empty;
            // Where a bitmap is smaller than the bar, the opaque black fill from above remains.
            if (j >= source.width || i >= source.height) continue;
            image.pixels[static_cast<std::size_t>(i) * bar_width + static_cast<std::size_t>(j)] =
                source.pixels[static_cast<std::size_t>(i) * static_cast<std::size_t>(source.width) +
                              static_cast<std::size_t>(j)] |
                0xFF000000u;
        }
    }
    if (!label.empty()) {
        try {
            write_label(image, label);
        } catch (const std::exception&) {
            // Without a font the bar goes without its text.
        }
    }
    return image;
}

void FrontEndMenu::loading_screen(GuiPainter& painter) {
    Renderer* renderer = painter.renderer;
    const VirtualScreen& screen = painter.screen;
    if (renderer && menu_textures) {
        const MenuPicture& picture = menu_textures->loading_picture(false, loading_picture_kind);
        if (picture.backdrop != 0) {
            const IntRect source{0, 0, 32, 24};
            const FloatRect cover = cover_rect(screen.window_width, screen.window_height);
            renderer->draw_sprite(picture.backdrop, &source, &cover, 0xFF5A5A5Au, BlendMode::opaque);
        }
        const FloatRect r = screen.to_window({0, 0, 1024, 768}, anchor_centre);
        const float f = screen.scale * 64.0f;
        // Only when the picture leaves room at the sides. The strips are 64 units wide, 96 pixels
        // at scale 1.5, and the left one gets its coordinates swapped, so the two mirror each
        // other across the picture.
        if (r.x > 0.5f) {
            draw_edge_quad(renderer, menu_textures->edge_fade, {r.x - f, r.y, f, r.h}, 1, 0, 0, 1, 0xD0FFFFFFu, false);
            draw_edge_quad(renderer, menu_textures->edge_fade, {r.x + r.w, r.y, f, r.h}, 0, 0, 1, 1, 0xD0FFFFFFu,
                           false);
        }
        if (picture.texture != 0) {
            const IntRect whole{0, 0, picture.width, picture.height};
            painter.draw_texture(picture.texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu, anchor_centre,
                                 BlendMode::opaque);
        }
    }
    const float shown = loading_progress < 0.0f ? 0.0f : std::min(loading_progress, 1.0f);
    if (renderer && menu_textures) {
        const float percent = shown * 100.0f;
        const std::int32_t split = loading_bar_split(percent);
        // Progress within one column does not rebuild the bar. While the texture id is 0 the test
        // stays true, so creation is tried again next frame.
        if (loading_bar_texture == 0 || split != loading_bar_columns || loading_label != loading_bar_text) {
            const Image bar = compose_loading_bar(menu_textures->loading_bar(1), menu_textures->loading_bar(0), percent,
                                                  loading_label);
            // The texture is updated in place; a new one is made only when there is none or the
            // update fails.
            if (loading_bar_texture == 0 || !renderer->update_texture(loading_bar_texture, bar)) {
                loading_bar_texture = renderer->create_texture(bar, texture_format_argb32);
            }
            loading_bar_columns = split;
            loading_bar_text = loading_label;
        }
        if (loading_bar_texture != 0) {
            const IntRect source{0, 0, 813, 35};
            painter.draw_texture(loading_bar_texture, &source, {105, 700, 813, 35}, 0xFFFFFFFFu, anchor_centre,
                                 BlendMode::opaque);
        }
    }
    // Outside the drawing blocks, so input is handled even without a renderer or textures.
    if (shown >= 1.0f && (painter.input.escape || painter.input.left_released)) show_screen(MenuScreen::main);
}

}  // namespace orvane
