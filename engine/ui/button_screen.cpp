/*
 * Draws the menu's button screens and the parts other screens reuse, and turns input on them into
 * actions. button_screen advances the pool, draws the backdrop, settles hover and focus, draws the
 * labels and last acts on the choice. The labels go through ButtonGlow, which cuts moving pictures
 * to the shape of the glyphs on the CPU and uploads the result in each frame. confirm_prompt shows
 * the question held in the prompt fields, queues the matching command and resets the question for
 * the next use. Most positions lie on a virtual 1024 by 768 screen that VirtualScreen maps to the
 * window.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/saturate_cast.hpp"
#include "render/glyph_font.hpp"
#include "render/virtual_screen.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

// The button screens (main, extras, mpmenu) and the pieces the other screens share: the framed
// backdrop, the glowing labels, the confirmation prompt and the hero screen's backdrop, panel
// and header.

namespace orvane {
namespace {

// Used for both axes, which makes 36 shifted copies of the glyphs. The numbers are virtual units
// and are scaled before use; the largest, 5, is also the reach that draw_label allows for the
// bloom.
constexpr std::array<int, 6> bloom_offsets{-5, -3, -1, 1, 3, 5};
// A quit prompt of more lines than this steps over those above the screen a stretch at a time.
constexpr std::size_t prompt_lines_stepped = 4096;

// Repeats the picture without end in both directions. The remainder of a negative number is
// negative or zero in C++, so it is lifted by one width: x = -1 at width 512 reads column 511. The
// image must not be empty, or the remainder would divide by zero.
std::uint32_t wrapped_texel(const Image& image, std::int64_t x, std::int64_t y) {
    x %= image.width;
    y %= image.height;
    if (x < 0) x += image.width;
    if (y < 0) y += image.height;
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

// Draws at the image's own size, one texel to a window pixel, because the masks are already made
// at window scale.
void draw_whole(Renderer& renderer, TextureId id, const Image& image, float x, float y, std::uint32_t argb,
                BlendMode blend) {
    const IntRect source{0, 0, image.width, image.height};
    const FloatRect dest{x, y, static_cast<float>(image.width), static_cast<float>(image.height)};
    renderer.draw_sprite(id, &source, &dest, argb, blend);
}

}  // namespace

// Returns an image of the coverage's size that takes its alpha from the coverage and its colour
// from the picture. The picture repeats every 512 virtual units and is laid out from the screen's
// origin, not from the mask, so x0 and y0 must be the mask's window position. du and dv shift the
// picture by fractions of itself, 1 being a whole repeat.
Image textured_mask(const Image& coverage, std::int32_t x0, std::int32_t y0, const VirtualScreen& screen,
                    const Image& picture, double du, double dv) {
    Image out;
    out.width = coverage.width;
    out.height = coverage.height;
    out.pixels.assign(coverage.pixels.size(), 0u);
    // An empty picture gives a fully transparent mask and keeps wrapped_texel from dividing by
    // zero.
    if (picture.empty()) return out;
    const double scale = screen.scale;
    for (std::int32_t i = 0; i < coverage.height; ++i) {
        for (std::int32_t j = 0; j < coverage.width; ++j) {
            const std::size_t at =
                static_cast<std::size_t>(i) * static_cast<std::size_t>(coverage.width) + static_cast<std::size_t>(j);
            const std::uint32_t c = coverage.pixels[at];
            // Pixels with alpha 0 stay 0, which spares the four texel reads wherever no glyph
            // lies.
            if (c <= 0x00FFFFFFu) continue;
            // The halves sample at pixel centres. At scale 1 without offsets, window column 100 of
            // a picture 256 wide gives 100.5 / 512 * 256 - 0.5 = 49.75, so texel 49 counts a
            // quarter and texel 50 three quarters.
            const double u = ((x0 + j + 0.5 - screen.offset_x) / scale / 512.0 + du) * picture.width - 0.5;
            const double v = ((y0 + i + 0.5 - screen.offset_y) / scale / 512.0 + dv) * picture.height - 0.5;
            const double fu = std::floor(u);
            const double fv = std::floor(v);
            const double au = u - fu;
            const double av = v - fv;
            const auto tu = saturate_cast<std::int64_t>(fu);
            const auto tv = saturate_cast<std::int64_t>(fv);
            const std::uint32_t t00 = wrapped_texel(picture, tu, tv);
            const std::uint32_t t10 = wrapped_texel(picture, tu + 1, tv);
            const std::uint32_t t01 = wrapped_texel(picture, tu, tv + 1);
            const std::uint32_t t11 = wrapped_texel(picture, tu + 1, tv + 1);
            std::uint32_t rgb = 0;
            // Blends blue, green and red in turn. The four weights add up to 1, so the result
            // stays within 0..255 before it is rounded.
            for (int shift = 0; shift <= 16; shift += 8) {
                const double a = (1 - au) * (1 - av) * (t00 >> shift & 0xFF) + au * (1 - av) * (t10 >> shift & 0xFF) +
                                 (1 - au) * av * (t01 >> shift & 0xFF) + au * av * (t11 >> shift & 0xFF);
                const auto channel = std::min<std::uint32_t>(255u, saturate_cast<std::uint32_t>(a + 0.5));
                rgb |= channel << shift;
            }
            out.pixels[at] = (c & 0xFF000000u) | rgb;
        }
    }
    return out;
}

// Brings the image into the slot's texture and returns its id. The texture is reused while the
// size stays the same and the update succeeds; otherwise it is released before a new one is made,
// so the slot never holds two. An id of 0 means there is no texture, and the next call tries to
// make one again.
TextureId refresh_texture(Renderer& renderer, TextureSlot& slot, const Image& image) {
    if (slot.id != 0 && (slot.width != image.width || slot.height != image.height)) {
        renderer.release_texture(slot.id);
        slot.id = 0;
    }
    if (slot.id != 0 && !renderer.update_texture(slot.id, image)) {
        renderer.release_texture(slot.id);
        slot.id = 0;
    }
    if (slot.id == 0) slot.id = renderer.create_texture(image, texture_format_argb32);
    slot.width = image.width;
    slot.height = image.height;
    return slot.id;
}

// a and b are the texture coordinates at the top left corner, c and d those at the bottom right.
// When vertical is set the texture is turned: u runs from a at the top to c at the bottom and v
// from b at the left to d at the right. One fade picture thus serves all four sides of the frame.
void draw_edge_quad(Renderer* renderer, TextureId texture, const FloatRect& r, float a, float b, float c, float d,
                    std::uint32_t argb, bool vertical) {
    if (!renderer) return;
    // Corner coordinates: top left, top right, bottom right, bottom left.
    float u[4];
    float v[4];
    if (!vertical) {
        u[0] = a, u[1] = c, u[2] = c, u[3] = a;
        v[0] = b, v[1] = b, v[2] = d, v[3] = d;
    } else {
        u[0] = a, u[1] = a, u[2] = c, u[3] = c;
        v[0] = b, v[1] = d, v[2] = d, v[3] = b;
    }
    const RenderVertex tl{r.x, r.y, 0.0f, u[0], v[0], argb};
    const RenderVertex tr{r.x + r.w, r.y, 0.0f, u[1], v[1], argb};
    const RenderVertex br{r.x + r.w, r.y + r.h, 0.0f, u[2], v[2], argb};
    const RenderVertex bl{r.x, r.y + r.h, 0.0f, u[3], v[3], argb};
    // Two triangles that share the diagonal from top left to bottom right.
    const RenderVertex quad[6] = {tl, tr, br, tl, br, bl};
    renderer->draw_triangles(texture, quad, 6, BlendMode::alpha, DepthMode::off);
}

void ButtonGlow::set_images(Image base, Image glow_a, Image glow_b) {
    images[0] = std::move(base);
    images[1] = std::move(glow_a);
    images[2] = std::move(glow_b);
}

// All three pictures are needed; with one missing, draw_label returns false and button_screen
// draws plain captions instead.
bool ButtonGlow::in_use() const { return !images[0].empty() && !images[1].empty() && !images[2].empty(); }

// Draws from back to front: a dark shadow, the base picture in the shape of the glyphs, an
// additive glow over it and, while highlight is above 0, a bloom around them. False means that
// nothing was drawn and the caller needs another way; true is also the answer when no glyph is in
// view. The id picks the cached textures, so labels shown together need different ids, or they
// would overwrite each other's textures within the frame.
bool ButtonGlow::draw_label(GuiPainter& painter, std::int32_t id, const SharedText& label, const TextStyle& style,
                            float x, float y, double clock, float highlight, float fade) {
    Renderer* renderer = painter.renderer;
    if (!renderer || !in_use()) return false;
    // The fade becomes an alpha rounded to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The
    // clamp keeps it within the 8 bits that the tint below has for it.
    const auto alpha = saturate_cast<std::uint32_t>(std::clamp(fade, 0.0f, 1.0f) * 255.0f + 0.5f);

    TextStyle shadow = style;
    shadow.second_colour = 0;
    shadow.outline = 0;
    shadow.colour = 0xA0000000u;
    painter.draw_text(label, shadow, x + 4.0f, y + 2.0f, 1, fade, anchor_centre);

    const VirtualScreen& screen = painter.screen;
    const FloatRect at = screen.to_window({x, y, 0.0f, 0.0f}, anchor_centre);
    const float px = at.x;
    const float py = std::floor(at.y + 0.5f);
    TextStyle plain = style;
    // The masks take just the alpha of the placed glyphs, as the colour comes from the pictures,
    // so the second colour and the outline are left out.
    plain.second_colour = 0;
    plain.outline = 0;
    // Only what falls inside the frame is placed and masked, and for the bloom what lies within its
    // reach of the frame: a label wider than the screen costs what the screen shows of it, and
    // glows at the screen's edges as the whole label would.
    const IntRect frame{0, 0, renderer->width(), renderer->height()};
    // A full highlight gives weight 16, and each of the 36 bloom copies adds its colour times
    // weight / 255.
    const auto weight = saturate_cast<std::uint32_t>(highlight * 16.0f);
    // The largest bloom offset in window pixels, rounded in the same way as the offsets
    // themselves: at scale 1.5 it is 8, and the offsets run from -7 to 8.
    const auto radius = saturate_cast<std::int32_t>(std::floor(screen.scale * 5.0f + 0.5f));
    const IntRect reach = weight > 0 ? IntRect{-radius, -radius, frame.w + 2 * radius, frame.h + 2 * radius} : frame;
    std::int32_t wx = 0;
    std::int32_t wy = 0;
    // wx and wy receive the window position of the placed image, which can lie left of or above
    // the frame.
    const Image placed = painter.layout.place_glyphs(label, plain, screen.scale, px, py, 1, wx, wy, &reach);
    if (placed.empty()) return true;
    // The layers are drawn from the part inside the frame.
    const std::int32_t mx = std::max(wx, frame.x);
    // mx, my, cw and ch describe the part of the placed image inside the frame. With wx = -30 and
    // a width of 200, mx is 0 and cw is 170. cw or ch is 0 or less when the glyphs lie wholly in
    // the border kept for the bloom.
    const std::int32_t my = std::max(wy, frame.y);
    const std::int32_t cw = std::min(wx + placed.width, frame.x + frame.w) - mx;
    const std::int32_t ch = std::min(wy + placed.height, frame.y + frame.h) - my;
    Image inside;
    if (cw > 0 && ch > 0 && (cw != placed.width || ch != placed.height)) {
        inside.width = cw;
        inside.height = ch;
        inside.pixels.resize(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch));
        // Copies row by row, passing over the my - wy rows and mx - wx columns that lie outside
        // the frame.
        for (std::int32_t i = 0; i < ch; ++i) {
            const auto from = placed.pixels.begin() +
                              static_cast<std::ptrdiff_t>(static_cast<std::size_t>(my - wy + i) * placed.width +
                                                          static_cast<std::size_t>(mx - wx));
            std::copy(from, from + cw, inside.pixels.begin() + static_cast<std::ptrdiff_t>(i) * cw);
        }
    }
    // The uncut image also stands here when no part is inside the frame; the test of cw and ch
    // below then keeps the two layers from being drawn.
    const Image& coverage = inside.empty() ? placed : inside;
    Entry& entry = cache[id];

    // The sines shift the pictures by up to one whole repeat each way. Base and glow have rates of
    // their own, so they slide across each other; the first sine comes round after about 262 units
    // of the clock.
    const double s1 = std::sin(0.024 * clock);
    const double s2 = std::sin(0.032 * clock);
    const double s3 = std::sin(0.033 * clock);
    const double s4 = std::sin(0.058 * clock);
    const auto fx = static_cast<float>(mx);
    const auto fy = static_cast<float>(my);
    // White leaves the layer's colours alone, and the alpha brings in the fade.
    const std::uint32_t tint = alpha << 24 | 0x00FFFFFFu;

    if (cw > 0 && ch > 0) {
        const Image layer1 = textured_mask(coverage, mx, my, screen, images[0], s1, s2);
        const TextureId t1 = refresh_texture(*renderer, entry.layers[0], layer1);
        if (t1 != 0) draw_whole(*renderer, t1, layer1, fx, fy, tint, BlendMode::alpha);
        const Image layer2 = textured_mask(coverage, mx, my, screen, images[1], s3, s4);
        const TextureId t2 = refresh_texture(*renderer, entry.layers[1], layer2);
        if (t2 != 0) draw_whole(*renderer, t2, layer2, fx, fy, tint, BlendMode::additive);
    }

    if (weight > 0) {
        // The bloom reaches radius pixels around the glyphs placed, as far as the frame goes.
        const std::int32_t bx = std::max(wx - radius, frame.x);
        const std::int32_t by = std::max(wy - radius, frame.y);
        const std::int32_t w = std::min(wx + placed.width + radius, frame.x + frame.w) - bx;
        const std::int32_t h = std::min(wy + placed.height + radius, frame.y + frame.h) - by;
        if (w <= 0 || h <= 0) return true;
        // Three sums for each pixel, red, green and blue, wider than 8 bits because the copies
        // overlap and are cut to 255 only at the end.
        std::vector<std::uint32_t> sums(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0u);
        for (const int dy : bloom_offsets) {
            for (const int dx : bloom_offsets) {
                const auto ox = saturate_cast<std::int32_t>(std::floor(static_cast<float>(dx) * screen.scale + 0.5f));
                const auto oy = saturate_cast<std::int32_t>(std::floor(static_cast<float>(dy) * screen.scale + 0.5f));
                // Made from the uncut glyphs, so that those just outside the frame still glow into
                // it. The shifted position goes into the mask as well: the shape moves with the
                // offset while the glow picture stays in place on the screen.
                const Image sample = textured_mask(placed, wx + ox, wy + oy, screen, images[2], s3, s4);
                for (std::int32_t i = 0; i < sample.height; ++i) {
                    for (std::int32_t j = 0; j < sample.width; ++j) {
                        const std::uint32_t p =
                            sample.pixels[static_cast<std::size_t>(i) * static_cast<std::size_t>(sample.width) +
                                          static_cast<std::size_t>(j)];
                        // The fade is multiplied in here, together with the glyph's own alpha.
                        const std::uint32_t a = (p >> 24) * alpha / 255u;
                        if (a == 0) continue;
                        const std::int32_t tx = wx + ox + j - bx;
                        const std::int32_t ty = wy + oy + i - by;
                        // The box is cut to the frame, so a shifted copy can fall outside it on
                        // any side.
                        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                        std::uint32_t* acc = &sums[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) +
                                                    static_cast<std::size_t>(tx)) *
                                                   3];
                        // Whole-number division drops the remainder at each step. At weight 16 and
                        // full alpha a channel of 255 adds 16, so 36 copies make 576, cut to 255
                        // below, while a channel under 16 adds nothing.
                        acc[0] += (p >> 16 & 0xFF) * weight / 255u * a / 255u;
                        acc[1] += (p >> 8 & 0xFF) * weight / 255u * a / 255u;
                        acc[2] += (p & 0xFF) * weight / 255u * a / 255u;
                    }
                }
            }
        }
        Image bloom;
        bloom.width = w;
        bloom.height = h;
        bloom.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (std::size_t k = 0; k < bloom.pixels.size(); ++k) {
            bloom.pixels[k] = 0xFF000000u | std::min<std::uint32_t>(sums[k * 3], 255u) << 16 |
                              std::min<std::uint32_t>(sums[k * 3 + 1], 255u) << 8 |
                              std::min<std::uint32_t>(sums[k * 3 + 2], 255u);
        }
        // The bloom has an opaque alpha and is drawn with a plain white tint, since the fade is
        // already in the sums; its black pixels add nothing in additive blending.
        const TextureId t3 = refresh_texture(*renderer, entry.layers[2], bloom);
        if (t3 != 0) {
            draw_whole(*renderer, t3, bloom, static_cast<float>(bx), static_cast<float>(by), 0xFFFFFFFFu,
                       BlendMode::additive);
        }
    }
    return true;
}

// Fills the window around and beneath the virtual screen: a darkened backdrop over the whole
// window, soft strips along the edges and a black area where the screen's pictures go. It has to
// come first in a screen's drawing, because its opaque parts would hide what was there.
void FrontEndMenu::draw_frame_backdrop(GuiPainter& painter, std::int32_t number) {
    Renderer* renderer = painter.renderer;
    if (!renderer || !menu_textures) return;
    const MenuPicture& picture = menu_textures->background(number);
    const VirtualScreen& screen = painter.screen;
    if (picture.backdrop != 0) {
        const IntRect source{0, 0, 32, 24};
        const FloatRect cover = cover_rect(screen.window_width, screen.window_height);
        renderer->draw_sprite(picture.backdrop, &source, &cover, 0xFF6A6A6Au, BlendMode::opaque);
    }
    const FloatRect r = screen.to_window({0, 0, 1024, 768}, anchor_centre);
    // The strips are 64 virtual units wide, so at scale 1.5 they take 96 pixels.
    const float band = 64.0f * screen.scale;
    const TextureId fade = menu_textures->edge_fade;
    // Strips are drawn only on sides where the window reaches beyond the virtual screen. Their
    // coordinates are chosen so that u is 0 along the edge of the screen and 1 at the far side, on
    // the left and right as well as above and below.
    if (r.x > 0.5f) {
        draw_edge_quad(renderer, fade, {r.x - band, r.y, band, r.h}, 1, 0, 0, 1, 0xD0FFFFFFu, false);
        draw_edge_quad(renderer, fade, {r.x + r.w, r.y, band, r.h}, 0, 0, 1, 1, 0xD0FFFFFFu, false);
    }
    if (r.y > 0.5f) {
        draw_edge_quad(renderer, fade, {r.x, r.y - band, r.w, band}, 1, 0, 0, 1, 0xD0FFFFFFu, true);
        draw_edge_quad(renderer, fade, {r.x, r.y + r.h, r.w, band}, 0, 0, 1, 1, 0xD0FFFFFFu, true);
    }
    // The pictures that follow are blended by their alpha, and black is what shows where they and
    // the pool leave gaps.
    renderer->fill_rect(r, 0xFF000000u, BlendMode::opaque);
}

// Draws from back to front: the frame, the sky, the pool and last the menu picture, through whose
// transparent parts the pool and sky can be seen. With addon_look other textures are used and the
// sky is left out.
void FrontEndMenu::menu_backdrop(GuiPainter& painter) {
    if (!painter.renderer || !menu_textures) return;
    const std::int32_t number = addon_look ? 1 : 0;
    draw_frame_backdrop(painter, number);
    if (!addon_look) {
        const IntRect sky{0, 0, 1024, 256};
        painter.draw_texture(menu_textures->texture("UI_MAIN_SKY.TGA"), &sky, {0, 0, 1024, 256}, 0xFFFFFFFFu,
                             anchor_centre, BlendMode::opaque);
    }
    main_pool.draw(painter, menu_textures->texture(addon_look ? "UI_DV_MAIN_CENTER.TGA" : "UI_MAIN_CENTER.TGA"),
                   menu_textures->texture(addon_look ? "UI_DV_MAIN_REF.TGA" : "UI_MAIN_REF.TGA"));
    const IntRect whole{0, 0, 1024, 768};
    painter.draw_texture(menu_textures->background(number).texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu,
                         anchor_centre, BlendMode::alpha);
}

void FrontEndMenu::button_screen(GuiPainter& painter, MenuScreen which) {
    // The pool moves even when nothing can be drawn, since its drops also give sounds.
    const std::int32_t drops = main_pool.update(painter.input.dt);
    for (std::int32_t i = 0; i < drops; ++i) {
        const std::uint32_t r = next_pool_random();
        // Bit 16 of the random number picks one of two sounds. The column becomes a number about
        // the centre: 0 gives -1, 32 gives 0 and 64 gives 1. Drops of the same update share the
        // last column.
        queue_sound((r & 0x10000u) != 0 ? 7016 : 7015, static_cast<float>(main_pool.last_column - 32) * 0.03125f, "");
    }
    menu_backdrop(painter);

    const std::vector<MenuButton>& rows = buttons(which);
    const auto n = static_cast<std::int32_t>(rows.size());
    if (painter.input.down) move_focus(1);
    if (painter.input.up) move_focus(-1);
    if (painter.input.down || painter.input.up) keyboard_focus = true;
    // Labels fade in over the first 0.3 of the menu clock after the screen was entered: 0.15 gives
    // a fade of 0.5.
    const auto fade = static_cast<float>(std::min(1.0, (menu_clock - screen_entered) / 0.3));

    std::int32_t hovered = -1;
    std::int32_t clicked = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const MenuButton& row = rows[static_cast<std::size_t>(i)];
        const std::int32_t state = gui_widget_state(painter, 100 + i, menu_button_rect(row), row.enabled);
        const std::int32_t low = state & 0xFF;
        // The low byte tells whether the pointer is on the button, and the click is a flag of its
        // own. The pointer also takes the focus, after the arrow keys have moved it, so it wins
        // over them in the same frame.
        if (low == 1 || low == 2) {
            hovered = i;
            focus = i;
        }
        if ((state & gui_clicked) != 0) clicked = i;
    }

    // The flag is set before the pictures are fetched, so a missing one is not asked for again in
    // every frame. Nothing is tried until both the textures and a renderer exist.
    if (!glow_loaded && menu_textures && painter.renderer) {
        glow_loaded = true;
        glow.set_images(menu_textures->image("fx_multiTexBase06.tga"), menu_textures->image("fx_multiTexGlow01.tga"),
                        menu_textures->image("fx_multiTexGlow02.tga"));
    }
    // Values already there are kept, so a highlight can go on fading from the last frame; new
    // buttons start at 0.
    highlights.resize(static_cast<std::size_t>(n), 0.0f);

    for (std::int32_t i = 0; i < n; ++i) {
        const MenuButton& row = rows[static_cast<std::size_t>(i)];
        bool lit = false;
        if (hovered >= 0) {
            lit = hovered == i;
            // A pointer on a button switches the keyboard's highlight off. It stays off when the
            // pointer leaves, until an arrow key is used again.
            if (lit) keyboard_focus = false;
        } else {
            lit = keyboard_focus && focus == i;
        }
        float& highlight = highlights[static_cast<std::size_t>(i)];
        // Light comes on at once and goes out at 2 a second, half a second in all: with dt 0.1 a
        // highlight of 1 drops to 0.8. A disabled button never lights up but still fades.
        highlight = lit && row.enabled ? 1.0f : std::max(0.0f, highlight - 2.0f * static_cast<float>(painter.input.dt));
        const SharedText& label = held_text(row.key);
        if (glow.in_use()) {
            const TextStyle style = text_style_title();
            const float lh = painter.line_height(style);
            // The label is placed by its middle: a row at 300 with a line height of 40 gives 320,
            // less 2.
            const float y = std::floor(lh * 0.5f + row.y + 0.5f) - 2.0f;
            // Leaves 16 ids to a screen; a seventeenth button would share the cached textures of
            // the next screen's first.
            glow.draw_label(painter, static_cast<std::int32_t>(which) * 16 + i, label, style, 512.0f, y, menu_clock,
                            highlight, fade);
        } else if (painter.renderer) {
            CaptionState state;
            state.fade = fade;
            state.hovered = focus == i;
            state.enabled = row.enabled;
            gui_caption(painter, *label, 512.0f, row.y, state, menu_textures ? menu_textures->soft_panel : 0);
        }
    }

    TextStyle small = text_style_small();
    small.colour = 0xC0E0D8C0u;
    painter.draw_text("re-orvaneprime", small, 1012.0f, 760.0f, 2, 1.0f, anchor_centre);

    std::int32_t chosen = clicked;
    // Enter takes the focused button and wins over a click in the same frame. The focus is checked
    // against the row count before it is used as an index.
    if (painter.input.enter && focus >= 0 && focus < n && rows[static_cast<std::size_t>(focus)].enabled) chosen = focus;
    if (chosen >= 0) {
        on_button(which, chosen);
    } else if (painter.input.escape) {
        // Reached only when no button was chosen. Escape leads back from extras and mpmenu, and on
        // the main screen it opens the quit prompt. That prompt relies on prompt_kind being 0 and
        // prompt_text being empty, as confirm_prompt leaves them.
        if (which == MenuScreen::extras || which == MenuScreen::mpmenu) {
            show_screen(MenuScreen::main);
        } else if (which == MenuScreen::main) {
            const std::uint32_t r = next_pool_random();
            // Three bits give 0..7, moved to 1..8: a random number of 0x50000 gives variant 6.
            prompt_variant = static_cast<std::int32_t>((r >> 16) & 7u) + 1;
            prompt_open = true;
            prompt_fresh = true;
        }
    }
}

// Draws the question with its two buttons and acts on the answer. prompt_kind decides which
// command a yes queues, prompt_value and pending_save_name travel with it, and a no or Escape
// closes the prompt without a command.
void FrontEndMenu::confirm_prompt(GuiPainter& painter) {
    // Dims far more than the 1024 by 768 screen, from -2000 on both axes, so that the borders of a
    // wide or tall window darken too.
    painter.fill_rect({-2000, -2000, 5024, 4768}, 0xAF000000u, anchor_centre, BlendMode::alpha);
    painter.fill_rect({288, 288, 448, 192}, 0xAF000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {320, 320, 384, 128});

    std::string key = prompt_text;
    // Without a text of its own the prompt asks to quit, in the wording picked when it was opened:
    // variant 3 gives UI_BUSY_REALLY_QUIT3.
    if (key.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "UI_BUSY_REALLY_QUIT%d", prompt_variant);
        key = buffer;
    }
    const SharedText& message = held_text(key);
    if (Renderer* renderer = painter.renderer) {
        const float s = painter.screen.scale;
        const TextStyle style = text_style_normal();
        const std::size_t count = prompt_lines.count(painter.layout, message, style, s, 360.0f * s);
        // The lines stand about the middle of them all: a text still being counted is drawn once
        // it is.
        if (prompt_lines.counted()) {
            const float step = 25.0f * s;
            const FloatRect centre = painter.screen.to_window({512, 384, 0, 0}, anchor_centre);
            // Centres the block of lines about the middle, 11 units higher. At scale 1 with two
            // lines and a centre of 384 the first stands at 384 - 25 - 11 + 12.5 = 360.5 and the
            // second at 385.5, drawn at 361 and 386.
            float y = centre.y - static_cast<float>(count) * step * 0.5f - 11.0f * s + step * 0.5f;
            // Lines above and below the frame are passed over, not wrapped, joined and drawn. Far above
            // it, whole stretches of lines are stepped over at once.
            const float margin = 2.0f * step;
            std::size_t first = 0;
            if (y < -margin && count > prompt_lines_stepped) {
                // Stops one line short and leaves the last steps to the loop below, so that
                // rounding cannot pass over a visible line. With 10000 lines at scale 1 and a
                // centre of 384, y starts at -124614.5; 4981 lines are skipped at once, which
                // brings y to -89.5, and the loop takes 2 more.
                const double above = std::floor((static_cast<double>(-margin) - y) / step) - 1.0;
                if (above > 0.0) {
                    first = std::min(saturate_cast<std::size_t>(above), count);
                    y += static_cast<float>(first) * step;
                }
            }
            while (first < count && y < -margin) {
                ++first;
                y += step;
            }
            // The lines that fit into the window and both margins, with 2 to spare for those cut
            // at the edges: 768 pixels at scale 1 give 868 / 25, about 34.7, before the 2 are
            // added.
            const std::size_t shown =
                saturate_cast<std::size_t>((static_cast<double>(renderer->height()) + 2.0 * margin) / step) + 2;
            const std::vector<TextLine>& lines = prompt_lines.lines(painter.layout, style, s, first, shown);
            // The same text, scale and first line give the same lines: those joined before are
            // drawn again, so that a long line is joined and laid out once while it shows.
            PromptJoinedLines& held = prompt_joined;
            if (held.text != message || held.first != first || held.scale != s || held.lines.size() != lines.size()) {
                // The new entries are null, and the loop below joins a line when it is first
                // drawn.
                held = PromptJoinedLines{message, first, s, std::vector<SharedText>(lines.size())};
            }
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // The lines that follow lie lower still, so they are neither joined nor drawn.
                if (y > static_cast<float>(renderer->height()) + margin) break;
                SharedText& joined = held.lines[i];
                if (!joined) {
                    std::size_t size = 0;
                    for (const TextWord& word : lines[i].words) size += word.text.size() + 1;
                    std::string made;
                    made.reserve(size);
                    for (const TextWord& word : lines[i].words) {
                        if (!made.empty()) made += ' ';
                        made += word.text;
                    }
                    joined = std::make_shared<const std::string>(std::move(made));
                }
                painter.layout.draw_line(renderer, joined, style, s, centre.x, std::floor(y + 0.5f), 1, 1.0f);
                y += step;
            }
        }
    }
    const std::int32_t yes = gui_button(painter, 500, {384, 424, 76, 37}, text("1024"), true, -4.0f);
    const std::int32_t no = gui_button(painter, 501, {564, 424, 76, 37}, text("1025"), true, -4.0f);

    // Yes is tested first, so Enter wins when Escape is pressed in the same frame.
    if ((yes & gui_clicked) != 0 || painter.input.enter) {
        prompt_open = false;
        MenuCommand command;
        command.number = prompt_value;
        command.text = pending_save_name;
        bool known = true;
        switch (prompt_kind) {
            case 0:
                command.kind = MenuCommandKind::Quit;
                break;
            case 1:
                command.kind = MenuCommandKind::ToMainMenu;
                break;
            case 2:
                command.kind = MenuCommandKind::SaveSlot;
                break;
            case 3:
                command.kind = MenuCommandKind::LoadSlot;
                break;
            case 4:
                command.kind = MenuCommandKind::DeleteSlot;
                break;
            default:
                // A kind without a command still closes the prompt but queues nothing.
                known = false;
                break;
        }
        if (known) push_command(command);
        if (prompt_kind == 2) show_screen(MenuScreen::main);
        // The request for the slot list is queued behind the deletion.
        if (prompt_kind == 4) {
            MenuCommand list;
            list.kind = MenuCommandKind::ListSlots;
            push_command(list);
        }
        // Cleared only now, because the command and the tests above still read these fields. Kind
        // 0 and an empty text are the quit prompt's state, which the main screen's Escape counts
        // on.
        prompt_text.clear();
        prompt_kind = 0;
    } else if ((no & gui_clicked) != 0 || painter.input.escape) {
        prompt_open = false;
        prompt_text.clear();
        prompt_kind = 0;
    }
}

// Advances the hero pool as well as queuing its sounds, so it is meant to run once a frame; a
// second call would move the pool by dt again. Sound and column are worked out as in
// button_screen, with another pair of sounds.
void FrontEndMenu::emit_pool_sounds(GuiPainter& painter) {
    const std::int32_t drops = hero_pool.update(painter.input.dt);
    for (std::int32_t i = 0; i < drops; ++i) {
        const std::uint32_t r = next_pool_random();
        queue_sound((r & 0x10000u) != 0 ? 7018 : 7017, static_cast<float>(hero_pool.last_column - 32) * 0.03125f, "");
    }
}

// Layers the hero screen as menu_backdrop does the main one: frame, pool, then the picture blended
// on top. A lineup_choice of 1 takes picture 3 and other values take picture 2. Without base_world
// the pool gets texture id 0 for both its pictures.
void FrontEndMenu::hero_backdrop(GuiPainter& painter) {
    if (!painter.renderer || !menu_textures) return;
    const std::int32_t number = lineup_choice == 1 ? 3 : 2;
    draw_frame_backdrop(painter, number);
    hero_pool.draw(painter, base_world ? menu_textures->texture("UI_CHAR_CENTER.TGA") : 0,
                   base_world ? menu_textures->texture("UI_CHAR_REF.TGA") : 0);
    const MenuPicture& picture = menu_textures->background(number);
    // The source is the picture's full size, which is stretched to the 1024 by 768 screen.
    const IntRect whole{0, 0, picture.width, picture.height};
    painter.draw_texture(picture.texture, &whole, {0, 0, 1024, 768}, 0xFFFFFFFFu, anchor_centre, BlendMode::alpha);
}

// The dark ground reaches 20 units beyond the frame on each side, and the bar runs across its full
// width of 424.
void FrontEndMenu::hero_panel(GuiPainter& painter) {
    painter.fill_rect({300, 563, 424, 168}, 0x9F000000u, anchor_centre, BlendMode::alpha);
    gui_frame(painter, {320, 583, 384, 128});
    gui_bar(painter, 300, 683, 424);
}

// Writes the hero's name and, when a template of the same class exists, a line with its six
// attributes. A row outside the list draws nothing.
void FrontEndMenu::hero_header(GuiPainter& painter, std::int32_t row) {
    const std::vector<HeroChoice>& rows = hero_choices();
    if (row < 0 || row >= static_cast<std::int32_t>(rows.size())) return;
    const std::uint32_t hero_class = rows[static_cast<std::size_t>(row)].hero_class;
    if (menu_textures) {
        const IntRect source{0, 0, 64, 32};
        painter.draw_texture(menu_textures->soft_panel, &source, {172, 6, 680, 84}, 0xC0000000u, anchor_centre,
                             BlendMode::alpha);
    }
    TextStyle title = text_style_title();
    title.size = static_cast<float>(font_pixel_size(6));
    // The class number itself is the key of the name's text.
    painter.draw_text(held_text(std::to_string(hero_class)), title, 512, 42, 1, 1.0f, anchor_centre);
    if (!menu_data.hero_templates) return;
    for (const HeroFileData& hero_template : *menu_data.hero_templates) {
        if (hero_template.values.hero_class != static_cast<std::int32_t>(hero_class)) continue;
        // The attributes' names and values, joined once while they stay the same.
        std::vector<SharedText> parts;
        // Texts 1090 to 1095 name the attributes. Each value follows its name after one blank, and
        // three blanks part it from the next name, with none after the sixth.
        for (std::size_t i = 0; i < 6; ++i) {
            parts.push_back(shared_text(std::to_string(1090 + i)));
            parts.push_back(std::make_shared<const std::string>(
                " " + std::to_string(hero_template.values.attributes[i]) + (i < 5 ? "   " : "")));
        }
        TextStyle normal = text_style_normal();
        normal.colour = 0xFFE8E0C8u;
        painter.draw_text(shown_texts.at("hero attributes").join(parts), normal, 512, 70, 1, 1.0f, anchor_centre);
        // The first template of the class is the one shown; later ones are not looked at.
        return;
    }
}

}  // namespace orvane
