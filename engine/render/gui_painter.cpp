/*
 * Draws the menu widgets and decides in the same call how each one reacts to the mouse, so the
 * file keeps no widget objects between frames. Positions are virtual-screen units; GuiPainter
 * turns them into window pixels just before it draws or tests the pointer. begin_frame has to run
 * before the widgets of a frame, because it resets the shared fields through which they compete
 * for a press: claimed, active and list_open. Pictures come from a fixed piece table, whose
 * textures load_textures must have put in the map that draw_piece searches.
 */
#include "render/gui_painter.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "data/texture_archive.hpp"

namespace orvane {

// Each row holds an id, a texture name and two corners as x0, y0, x1, y1, both inclusive. A corner
// pair in reverse order asks for a mirrored picture: 277 has the same corners as 276 with y0 and
// y1 swapped, so it is drawn upside down.
const std::array<GuiPiece, 44> gui_pieces = {{
    {286, "GUI_MAIN_12.TGA", 1, 225, 28, 254},        {287, "GUI_MAIN_12.TGA", 1, 120, 28, 152},
    {288, "GUI_MAIN_12.TGA", 1, 155, 28, 184},        {289, "GUI_MAIN_12.TGA", 1, 187, 28, 223},
    {332, "GUI_MAIN_13.TGA", 97, 118, 66, 143},       {1511, "UI_SL_QUICKSAVE1.TGA", 0, 0, 255, 127},
    {1512, "UI_SL_QUICKSAVE1.TGA", 0, 128, 255, 255}, {1513, "UI_SL_QUICKSAVE2.TGA", 0, 0, 156, 127},
    {262, "GUI_MAIN_12.TGA", 121, 1, 150, 37},        {263, "GUI_MAIN_12.TGA", 1, 1, 37, 37},
    {264, "GUI_MAIN_12.TGA", 40, 1, 77, 37},          {265, "GUI_MAIN_12.TGA", 80, 1, 119, 37},
    {272, "GUI_MAIN_12.TGA", 1, 77, 35, 112},         {276, "GUI_MAIN_12.TGA", 147, 57, 188, 98},
    {277, "GUI_MAIN_12.TGA", 147, 98, 188, 57},       {278, "GUI_MAIN_12.TGA", 188, 57, 147, 98},
    {279, "GUI_MAIN_12.TGA", 188, 98, 147, 57},       {280, "GUI_MAIN_12.TGA", 1, 39, 45, 75},
    {281, "GUI_MAIN_12.TGA", 47, 39, 84, 75},         {282, "GUI_MAIN_12.TGA", 88, 39, 133, 75},
    {294, "GUI_MAIN_12.TGA", 173, 1, 204, 17},        {296, "GUI_MAIN_12.TGA", 152, 19, 183, 35},
    {297, "GUI_MAIN_12.TGA", 185, 19, 216, 35},       {310, "GUI_MAIN_12.TGA", 148, 223, 188, 254},
    {311, "GUI_MAIN_12.TGA", 190, 178, 221, 221},     {312, "GUI_MAIN_12.TGA", 173, 223, 148, 254},
    {313, "GUI_MAIN_12.TGA", 190, 209, 221, 178},     {314, "GUI_MAIN_12.TGA", 223, 178, 254, 221},
    {315, "GUI_MAIN_12.TGA", 254, 178, 223, 221},     {316, "GUI_MAIN_12.TGA", 223, 221, 254, 178},
    {317, "GUI_MAIN_12.TGA", 254, 221, 223, 178},     {318, "GUI_MAIN_12.TGA", 148, 178, 188, 221},
    {319, "GUI_MAIN_12.TGA", 188, 178, 148, 221},     {320, "GUI_MAIN_12.TGA", 148, 221, 188, 178},
    {321, "GUI_MAIN_12.TGA", 188, 221, 148, 178},     {323, "GUI_MAIN_12.TGA", 220, 58, 254, 93},
    {324, "GUI_MAIN_12.TGA", 66, 218, 105, 254},      {325, "GUI_MAIN_12.TGA", 66, 180, 105, 216},
    {331, "GUI_MAIN_13.TGA", 1, 118, 31, 143},        {333, "GUI_MAIN_13.TGA", 33, 118, 63, 143},
    {334, "GUI_MAIN_13.TGA", 66, 118, 97, 143},       {342, "GUI_MAIN_13.TGA", 165, 63, 196, 94},
    {343, "GUI_MAIN_13.TGA", 66, 63, 97, 94},         {344, "GUI_MAIN_13.TGA", 198, 63, 229, 94},
}};

// A linear search that returns the first row with the id, or nullptr for an unknown one;
// draw_piece then draws nothing. The pointer refers to the static table and stays valid.
const GuiPiece* find_gui_piece(std::uint32_t id) {
    for (const GuiPiece& p : gui_pieces) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

namespace {

constexpr std::uint8_t centre = 4;
constexpr std::uint32_t white = 0xFFFFFFFFu;

// Common base for the text styles. size_index is an index for font_pixel_size, not a size in
// pixels. The second colour and the outline colour keep the defaults of TextStyle unless the
// caller sets them, as the title style does.
TextStyle make_style(std::uint8_t face, std::int32_t size_index, std::uint32_t colour) {
    TextStyle s;
    s.face = face;
    s.size = static_cast<float>(font_pixel_size(size_index));
    s.colour = colour;
    s.outline_width = 1.5f;
    s.spacing = 1.0f;
    s.raw = false;
    return s;
}

// A press over rect that no widget has taken yet, while no drop-down list is open.
bool can_claim(const GuiPainter& p, const FloatRect& rect) {
    return p.input.left_pressed && !p.list_open && !p.claimed && p.is_hovered(rect, centre);
}

}  // namespace

TextStyle text_style_normal() { return make_style(0, 1, white); }
TextStyle text_style_large() { return make_style(0, 3, white); }
TextStyle text_style_small() { return make_style(0, 7, white); }
TextStyle text_style_title() {
    TextStyle s = make_style(1, 4, 0xFFF5C047u);
    s.second_colour = 0xFF8A621Eu;
    s.outline = 0xE0140C04u;
    s.outline_width = 1.2f;
    return s;
}

// list_open is a snapshot of open_list, so it holds for the whole frame. A list that closes
// halfway through the frame still blocks the widgets that follow, and one that opens does not
// block them until the next frame. Because 0 means "none" in both open_list and active, widget ids
// must not be 0.
void GuiPainter::begin_frame(Renderer* frame_renderer, const VirtualScreen& frame_screen, const GuiInput& frame_input) {
    renderer = frame_renderer;
    screen = frame_screen;
    input = frame_input;
    list_open = open_list != 0;
    claimed = false;
    layout.begin_frame();
    // The active widget survives the frame of the release, since gui_widget_state compares against
    // it to report the click. Clearing it on "not held" alone would lose every click whose release
    // arrives with the button already up.
    if (!input.left_held && !input.left_released) active = 0;
}

void GuiPainter::fill_rect(const FloatRect& rect, std::uint32_t argb, std::uint8_t anchor, BlendMode blend) {
    if (renderer == nullptr) return;
    renderer->fill_rect(screen.to_window(rect, anchor), argb, blend);
}

void GuiPainter::draw_texture(TextureId id, const IntRect* source, const FloatRect& rect, std::uint32_t argb,
                              std::uint8_t anchor, BlendMode blend) {
    // Texture id 0 stands for "no texture", the same value load_textures stores for a failure.
    if (renderer == nullptr || id == 0) return;
    const FloatRect dest = screen.to_window(rect, anchor);
    renderer->draw_sprite(id, source, &dest, argb, blend);
}

// The mouse is in window pixels, so the rectangle is converted and not the pointer. A negative
// mouse coordinate counts as no pointer at all. The right and bottom edges are excluded, so two
// rectangles that share an edge are never hovered together.
bool GuiPainter::is_hovered(const FloatRect& rect, std::uint8_t anchor) const {
    if (input.mouse_x < 0.0f || input.mouse_y < 0.0f) return false;
    const FloatRect r = screen.to_window(rect, anchor);
    return input.mouse_x >= r.x && input.mouse_x < r.x + r.w && input.mouse_y >= r.y && input.mouse_y < r.y + r.h;
}

// Looks up the row, then its texture, and draws nothing if either is missing or the texture failed
// to load. A width or height of zero or less is replaced by the natural size of the piece, which
// is why many callers pass 0, 0.
void GuiPainter::draw_piece(std::uint32_t piece, float x, float y, float w, float h, std::uint32_t argb,
                            BlendMode blend) {
    if (renderer == nullptr || texture_map == nullptr) return;
    const GuiPiece* row = find_gui_piece(piece);
    if (row == nullptr) return;
    const auto found = texture_map->find(row->texture);
    if (found == texture_map->end() || found->second == 0) return;
    if (w <= 0.0f) w = row->natural_width();
    if (h <= 0.0f) h = row->natural_height();
    const FloatRect r = screen.to_window(FloatRect{x, y, w, h}, centre);
    // The divisor is fixed at 256, so the table's corners are 256ths of the texture whatever its
    // real size. Since corners are inclusive, the end gets + 1: x from 1 to 28 gives 1/256 to
    // 29/256, which is 28 texels. For a reversed pair the coordinate runs backwards, and mx or my
    // starts it at the far side of the first texel, so x0 = 173 starts at 174/256.
    const float mx = row->x1 < row->x0 ? 1.0f : 0.0f;
    const float my = row->y1 < row->y0 ? 1.0f : 0.0f;
    const float ua = (row->x0 + mx) / 256.0f;
    const float ub = (row->x1 + 1.0f + mx) / 256.0f;
    const float va = (row->y0 + my) / 256.0f;
    const float vb = (row->y1 + 1.0f + my) / 256.0f;
    const float l = r.x;
    const float t = r.y;
    const float rt = r.x + r.w;
    const float b = r.y + r.h;
    // Two triangles that share the diagonal from top left to bottom right. Texture coordinates are
    // tied to the corners, so mirroring needs no change in vertex order.
    const RenderVertex v[6] = {
        {l, t, 0, ua, va, argb}, {rt, t, 0, ub, va, argb}, {rt, b, 0, ub, vb, argb},
        {l, t, 0, ua, va, argb}, {rt, b, 0, ub, vb, argb}, {l, b, 0, ua, vb, argb},
    };
    renderer->draw_triangles(found->second, v, 6, blend, DepthMode::off);
}

// Only the position is converted here; the layout gets screen.scale and sizes the glyphs itself.
// The baseline is rounded to a whole window pixel (10.4 becomes 10, 10.5 becomes 11), while x
// keeps its fraction.
void GuiPainter::draw_text(const std::string& text, const TextStyle& style, float x, float y, std::uint8_t align,
                           float fade, std::uint8_t anchor) {
    if (renderer == nullptr) return;
    const FloatRect at = screen.to_window(FloatRect{x, y, 0, 0}, anchor);
    layout.draw_line(renderer, text, style, screen.scale, at.x, std::floor(at.y + 0.5f), align, fade);
}

// Measures at window scale, so the result matches what draw_text draws, then divides back to
// virtual units: 90 pixels at scale 2 are 45 units. The scale must not be 0.
float GuiPainter::text_width(const std::string& text, const TextStyle& style) const {
    return layout.line_width(text, style, screen.scale) / screen.scale;
}

// Takes the same steps as the std::string overload. A change to the rounding or scaling has to be
// made in both, or the two kinds of label will no longer line up.
void GuiPainter::draw_text(const SharedText& text, const TextStyle& style, float x, float y, std::uint8_t align,
                           float fade, std::uint8_t anchor) {
    if (renderer == nullptr) return;
    const FloatRect at = screen.to_window(FloatRect{x, y, 0, 0}, anchor);
    layout.draw_line(renderer, text, style, screen.scale, at.x, std::floor(at.y + 0.5f), align, fade);
}

float GuiPainter::text_width(const SharedText& text, const TextStyle& style) const {
    return layout.line_width(text, style, screen.scale) / screen.scale;
}

// Height of the capitals only, in virtual units, without descenders or line gap. gui_caption uses
// half of it to centre a line vertically.
float GuiPainter::line_height(const TextStyle& style) const {
    return static_cast<float>(layout.font(style, screen.scale).cap_height) / screen.scale;
}

float GuiPainter::mouse_virtual_x() const { return screen.to_virtual(input.mouse_x, input.mouse_y).x; }

// Many rows share a texture, so the map also serves as the record of what was tried: the first row
// with a name loads it and later rows reuse the id. A failure is stored as 0 and not tried again
// by later calls, which still return false because of it. Ids already in the map are kept
// whichever renderer is passed.
bool GuiPainter::load_textures(GuiTextureMap& map, TextureArchive& archive, Renderer& renderer) {
    bool all = true;
    for (const GuiPiece& row : gui_pieces) {
        const auto known = map.find(row.texture);
        if (known != map.end()) {
            // A texture that failed earlier still counts as missing.
            all = all && known->second != 0;
            continue;
        }
        TextureId id = 0;
        const std::int32_t index = archive.find(row.texture);
        if (index >= 0) {
            // A picture that does not decode is logged once and kept as missing.
            try {
                id = renderer.create_texture(archive.image(static_cast<std::uint32_t>(index)), texture_format_argb32);
            } catch (const std::exception& e) {
                log_line(LogLevel::error, "Menü: Textur %s: %s", row.texture, e.what());
            }
        }
        all = all && id != 0;
        map[row.texture] = id;
    }
    return all;
}

// Builds a white picture whose alpha fades towards the borders. edge is the share of each half
// size that fades: with a width of 8 and edge 0.5 the band is 2 pixels, so the outermost column
// has distance 0.5, ratio 0.25 and a smoothed factor of 0.156, about alpha 40 where the row factor
// is 1. A width or height of zero or less gives an empty image.
Image make_soft_edge_mask(std::int32_t w, std::int32_t h, float edge) {
    Image out;
    if (w <= 0 || h <= 0) return out;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
    // A non-positive edge has no soft band: every pixel is opaque.
    const auto factor = [&](float distance, float size) {
        const float band = size * 0.5f * edge;
        // Written as a negated comparison so that a NaN edge also takes this branch and never
        // reaches the division.
        if (!(band > 0.0f)) return 1.0f;
        return std::clamp(distance / band, 0.0f, 1.0f);
    };
    for (std::int32_t i = 0; i < h; ++i) {
        // Distances run from the pixel's centre to the nearer border, hence the 0.5, which keeps
        // the mask symmetric. The row factor is the same for the whole row and is computed once.
        const float b = factor(std::min(i + 0.5f, h - i - 0.5f), static_cast<float>(h));
        for (std::int32_t j = 0; j < w; ++j) {
            const float a = factor(std::min(j + 0.5f, w - j - 0.5f), static_cast<float>(w));
            const auto alpha = saturate_round<std::uint32_t>(255.0f * smooth(a) * smooth(b));
            // Alpha is limited to 255 before the shift, as a larger value would lose its upper
            // bits. The index is computed in size_t so that large sizes do not overflow 32-bit
            // arithmetic.
            out.pixels[static_cast<std::size_t>(i) * static_cast<std::size_t>(w) + static_cast<std::size_t>(j)] =
                (std::min<std::uint32_t>(alpha, 255) << 24) | 0x00FFFFFFu;
        }
    }
    return out;
}

// Returns 3 for disabled, 0 for idle, 1 for hovered and 2 for held down under the pointer, with
// gui_clicked added on the release. A click needs the press and the release over the same widget:
// the press makes it active, and the release counts only if it is still active and hovered. The
// click comes combined with the other values, so callers should test its bit and not compare the
// whole number.
std::int32_t gui_widget_state(GuiPainter& p, std::int32_t id, const FloatRect& rect, bool enabled) {
    if (!enabled) return 3;
    const bool hov = p.is_hovered(rect, centre);
    // The first widget called under the pointer takes the press, so call order decides between
    // overlapping widgets. An open list blocks the press but not the hover result.
    if (hov && p.input.left_pressed && !p.list_open && !p.claimed) {
        p.active = id;
        p.claimed = true;
    }
    if (id != p.active) return hov ? 1 : 0;
    const std::int32_t click = hov && p.input.left_released ? gui_clicked : 0;
    if (!p.input.left_held) return click | (hov ? 1 : 0);
    // Dragging off while the button is held gives 0, yet the widget stays active, so dragging back
    // gives 2 again and a release there still clicks.
    return hov ? (click | 2) : click;
}

namespace {

// Shared body for both label types; the type of label picks the draw_text overload. The state is
// taken first so that the colour shows this frame's input. The end caps are drawn outside rect, 45
// units to the left and 46 to the right, and do not react to the pointer.
template <class Label>
std::int32_t button_of(GuiPainter& p, std::int32_t id, const FloatRect& rect, const Label& label, bool enabled,
                       float y_offset) {
    const std::int32_t state = gui_widget_state(p, id, rect, enabled);
    p.draw_piece(280, rect.x - 45, rect.y, 45, rect.h, white, BlendMode::alpha);
    p.draw_piece(281, rect.x, rect.y, rect.w, rect.h, white, BlendMode::alpha);
    p.draw_piece(282, rect.x + rect.w, rect.y, 46, rect.h, white, BlendMode::alpha);
    TextStyle style = text_style_normal();
    // Disabled is tested first because its state, 3, is also nonzero and would otherwise get the
    // highlight.
    style.colour = !enabled ? 0xFF7F7F7Fu : state != 0 ? 0xFFFFFF80u : white;
    p.draw_text(label, style, rect.x + rect.w / 2, rect.y + y_offset + std::floor(rect.h / 2) + 8, 1, 1.0f, centre);
    return state;
}

}  // namespace

std::int32_t gui_button(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::string& label, bool enabled,
                        float y_offset) {
    return button_of(p, id, rect, label, enabled, y_offset);
}

std::int32_t gui_button(GuiPainter& p, std::int32_t id, const FloatRect& rect, const SharedText& label, bool enabled,
                        float y_offset) {
    return button_of(p, id, rect, label, enabled, y_offset);
}

namespace {

template <class Item>
std::int32_t drop_down_of(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<Item>& items,
                          std::int32_t selected) {
    // Here the hit area is widened by 36 units on each side, so the end pieces react as well.
    const std::int32_t state = gui_widget_state(p, id, FloatRect{rect.x - 36, rect.y, rect.w + 72, rect.h}, true);
    // Opens the list on the press, not on the release. The widget must have become active, which
    // an already open list prevents.
    if (p.active == id && p.input.left_pressed && p.open_list == 0) p.open_list = id;
    p.draw_piece(281, rect.x, rect.y, rect.w, rect.h, white, BlendMode::alpha);
    p.draw_piece(324, rect.x - 38, rect.y, 40, rect.h, white, BlendMode::alpha);
    p.draw_piece(325, rect.x + rect.w - 2, rect.y, 40, rect.h, white, BlendMode::alpha);
    // A selection outside the items, such as -1, leaves the box without text.
    if (selected >= 0 && static_cast<std::size_t>(selected) < items.size()) {
        TextStyle style = text_style_normal();
        style.colour = state == 1 ? 0xFFFFFF80u : white;
        p.draw_text(items[static_cast<std::size_t>(selected)], style, rect.x + rect.w / 2,
                    std::floor(rect.h / 2) + rect.y + 3, 1, 1.0f, centre);
    }
    return state;
}

// Draws the open list and handles the press that closes it; for a list that is not open it does
// nothing. It should be called after the widgets it covers, since later drawing lies on top. Any
// press closes the list, inside or outside, but only one on a row other than the current selection
// changes selected and returns true.
template <class Item>
bool drop_down_list_of(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<Item>& items,
                       std::int32_t& selected) {
    if (p.open_list != id) return false;
    const float n = static_cast<float>(items.size());
    const FloatRect panel{rect.x - 8, rect.y + 28, rect.w + 16, 22 * n + 8};
    p.fill_rect(panel, 0xAF1F1F1Fu, centre, BlendMode::alpha);
    std::int32_t hovered = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Rows are 22 units high, and each one is hit from 17 above its baseline to 5 below. Row 0
        // therefore covers rect.y + 29 to rect.y + 51, and row 1 starts exactly where it ends.
        const float baseline = rect.y + 46 + 22 * static_cast<float>(i);
        const bool hov = p.is_hovered(FloatRect{panel.x, baseline - 17, panel.w, 22}, centre);
        if (hov) hovered = static_cast<std::int32_t>(i);
        TextStyle style = text_style_normal();
        style.colour = hov ? 0xFFFFFF00u : white;
        p.draw_text(items[i], style, rect.x + rect.w / 2, baseline, 1, 1.0f, centre);
    }
    // The press that opened the list is still set when the list is drawn in the same frame. The
    // drop-down is then active and the press claimed, so this test keeps the list from closing at
    // once.
    if (!p.input.left_pressed || (p.active == id && p.claimed)) return false;
    bool changed = false;
    if (hovered >= 0 && hovered != selected) {
        selected = hovered;
        changed = true;
    }
    // The press is used up here and active is set to -1, an id meant to match no widget. Without
    // this, a widget called later in the frame could react to the same press.
    p.open_list = 0;
    p.claimed = true;
    p.active = -1;
    return changed;
}

}  // namespace

std::int32_t gui_drop_down(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<std::string>& items,
                           std::int32_t selected) {
    return drop_down_of(p, id, rect, items, selected);
}

std::int32_t gui_drop_down(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<SharedText>& items,
                           std::int32_t selected) {
    return drop_down_of(p, id, rect, items, selected);
}

bool gui_drop_down_list(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<std::string>& items,
                        std::int32_t& selected) {
    return drop_down_list_of(p, id, rect, items, selected);
}

bool gui_drop_down_list(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<SharedText>& items,
                        std::int32_t& selected) {
    return drop_down_list_of(p, id, rect, items, selected);
}

void gui_text_field(GuiPainter& p, const FloatRect& rect, const std::string& text, bool caret, bool focused) {
    p.draw_piece(focused ? 331 : 332, rect.x - 31, rect.y, 31, rect.h, white, BlendMode::alpha);
    p.draw_piece(333, rect.x, rect.y, rect.w, rect.h, white, BlendMode::alpha);
    p.draw_piece(334, rect.x + rect.w, rect.y, 31, rect.h, white, BlendMode::alpha);
    if (p.renderer == nullptr) return;
    TextStyle style = text_style_normal();
    style.raw = true;
    // Whole characters leave the front until the rest fits: the field shows the text's end. The
    // characters are measured from the end only until the next one would not fit, so a long text
    // costs what the field shows of it.
    // What the field can show is far shorter than this many bytes: each character is wider than
    // half a virtual pixel and takes at most four bytes. Only this tail is walked for characters.
    const std::size_t tail = (saturate_cast<std::size_t>(std::max(rect.w, 0.0f)) + 64) * 16;
    // With a width of 200 the tail is (200 + 64) * 16 = 4224 bytes. The cut may fall inside a
    // UTF-8 character, so the loop below moves past continuation bytes to the next character
    // start.
    std::size_t from = text.size() > tail ? text.size() - tail : 0;
    while (from > 0 && from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0u) == 0x80u) ++from;
    // Holds the start offset of each character and then the end of the text, so character k spans
    // starts[k] to starts[k + 1]. Empty text leaves just the end entry, and the fitting loop does
    // not run.
    std::vector<std::size_t> starts;
    for (std::size_t pos = from; pos < text.size();) {
        starts.push_back(pos);
        utf8_next(text, pos);
    }
    starts.push_back(text.size());
    std::size_t first = starts.size() - 1;
    double rest_width = 0.0;
    // Adds the width of one character at a time from the end. With a width of 50 the limit is 48,
    // so of six characters 10 units wide the last four stay, as a fifth would need 50.
    while (first > 0) {
        const double wider =
            rest_width + p.text_width(text.substr(starts[first - 1], starts[first] - starts[first - 1]), style);
        if (wider > rect.w - 2) break;
        rest_width = wider;
        --first;
    }
    // The caret is added after the fitting, so turning it on and off does not change which
    // characters are shown.
    std::string rest = text.substr(starts[first]);
    if (caret) rest += "_";
    p.draw_text(rest, style, rect.x + 5, rect.y + 16, 0, 1.0f, centre);
}

// Pieces of 32 pixels along one side of a frame; more than a 8192-pixel screen shows.
constexpr std::int64_t max_frame_pieces = 256;

// rect is the inside of the frame; the border lies around it, 44 units above and 41 to the left.
// The pieces are drawn at their natural size, so the sides are made of repeated pieces and not
// stretched.
void gui_frame(GuiPainter& p, const FloatRect& rect) {
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.w;
    const float h = rect.h;
    const float cx = x + w / 2;
    const auto piece = [&](std::uint32_t id, float px, float py) {
        p.draw_piece(id, px, py, 0, 0, white, BlendMode::alpha);
    };
    piece(314, cx - 32, y - 44);
    piece(315, cx, y - 44);
    piece(316, cx - 32, y + h);
    piece(317, cx, y + h);
    piece(318, x - 41, y - 44);
    piece(319, x + w, y - 44);
    piece(320, x - 41, y + h);
    piece(321, x + w, y + h);
    // A frame wider or taller than any screen (or NaN) draws no more pieces than a screen holds.
    const auto columns = std::min<std::int64_t>(saturate_cast<std::int64_t>(std::trunc(w / 32)), max_frame_pieces);
    // Only whole pieces are drawn: a width of 200 gives 6 columns covering 192 units. A multiple
    // of 32 meets the right corner exactly.
    for (std::int64_t k = 0; k < columns; ++k) {
        piece(311, x + 32 * static_cast<float>(k), y - 44);
        piece(313, x + 32 * static_cast<float>(k), y + h + 12);
    }
    const auto rows =
        std::min<std::int64_t>(saturate_cast<std::int64_t>(std::trunc((h + 44) / 32)), max_frame_pieces) - 1;
    // With a height of 84, (84 + 44) / 32 is 4, less one gives 3 rows. They cover 96 units and end
    // 12 below the inside, over the bottom corners. For a small height the count is 0 or negative
    // and the loop is skipped.
    for (std::int64_t j = 0; j < rows; ++j) {
        piece(310, x - 41, y + 32 * static_cast<float>(j));
        piece(312, x + w + 15, y + 32 * static_cast<float>(j));
    }
}

// Draws 49 faint copies, shifted by up to 6 units each way. Each has alpha 3, so where all overlap
// they add up to 147 of 255, and towards the rim fewer copies overlap and the glow fades out.
void gui_glow(GuiPainter& p, std::uint32_t piece, float x, float y) {
    for (int dy = -6; dy <= 6; dy += 2) {
        for (int dx = -6; dx <= 6; dx += 2) {
            p.draw_piece(piece, x + static_cast<float>(dx), y + static_cast<float>(dy), 0, 0, 0x03FFFFFFu,
                         BlendMode::additive);
        }
    }
}

// x is the horizontal middle of the text and y its vertical middle. The backdrop goes first so
// that it lies behind the text, and reaches 28 units past it on each side: a text 100 wide at x =
// 400 gets one from 322 to 478. Disabled captions ignore hovering and are drawn at 70 percent of
// their fade.
void gui_caption(GuiPainter& p, const std::string& text, float x, float y, const CaptionState& state,
                 TextureId backdrop) {
    TextStyle style = text_style_title();
    if (state.hovered && state.enabled) {
        style.colour = 0xFFFFFFFFu;
        style.second_colour = 0xFFFFF7C5u;
        if (backdrop != 0 && p.renderer != nullptr) {
            const float width = p.text_width(text, style);
            const IntRect source{0, 0, 64, 32};
            p.draw_texture(backdrop, &source, FloatRect{x - width / 2 - 28, y - 22, width + 56, 44}, 0x70FFF4D8u,
                           centre, BlendMode::alpha);
        }
    }
    if (!state.enabled) {
        style.colour = 0xFF8C8070u;
        style.second_colour = 0xFF4C4438u;
    }
    if (p.renderer == nullptr) return;
    const float fade = state.enabled ? state.fade : state.fade * 0.7f;
    // Half the capital height moves the baseline down from the middle. With a height of 20 and y =
    // 100 this gives floor(110.5) - 2 = 108.
    p.draw_text(text, style, x, std::floor(p.line_height(style) / 2 + y + 0.5f) - 2, 1, fade, centre);
}

namespace {

// A width of 200 gives floor(136 / 32) + 1 = 5 body pieces, which end at 192, while the right cap
// starts at 168. The cap is drawn last to cover that overlap, so the bar ends exactly at x +
// width. Below a width of 64 there is no room for both caps and nothing is drawn; the negated test
// catches NaN too.
void tiled_bar(GuiPainter& p, float x, float y, float width, std::uint32_t left, std::uint32_t body,
               std::uint32_t right) {
    const float n = std::floor((width - 64) / 32) + 1;
    if (!(n >= 1)) return;
    p.draw_piece(left, x, y, 0, 0, white, BlendMode::alpha);
    const std::int64_t pieces = std::min<std::int64_t>(saturate_cast<std::int64_t>(n), max_frame_pieces);
    for (std::int64_t i = 0; i < pieces; ++i) {
        p.draw_piece(body, x + 32 + 32 * static_cast<float>(i), y, 0, 0, white, BlendMode::alpha);
    }
    p.draw_piece(right, x + width - 32, y, 0, 0, white, BlendMode::alpha);
}

}  // namespace

void gui_bar(GuiPainter& p, float x, float y, float width) { tiled_bar(p, x, y, width, 296, 294, 297); }

// The text is drawn even when the width is too small for the bar itself.
void gui_title_bar(GuiPainter& p, float x, float y, float width, const std::string& text) {
    tiled_bar(p, x, y, width, 342, 343, 344);
    p.draw_text(text, text_style_small(), x + width / 2, y + 12, 1, 1.0f, centre);
}

// Reacts to the press, not to the release as a button does. The result has 0x100 for hovered and 1
// for changed. Pressing the value already selected uses up the press but does not report a change.
std::uint16_t gui_radio_button(GuiPainter& p, std::int32_t id, float x, float y, std::int32_t value,
                               std::int32_t& selection) {
    const FloatRect box{x, y, 35, 36};
    const bool hov = p.is_hovered(box, centre);
    bool changed = false;
    if (can_claim(p, box)) {
        p.claimed = true;
        p.active = id;
        changed = selection != value;
        selection = value;
    }
    const std::uint32_t piece = selection == value ? 323 : 272;
    p.draw_piece(piece, x, y, 0, 0, white, BlendMode::alpha);
    if (hov) gui_glow(p, piece, x, y);
    return static_cast<std::uint16_t>((hov ? 0x100 : 0) | (changed ? 1 : 0));
}

// The result bits are the other way round from gui_radio_button: 1 for hovered and 0x100 for
// changed. A press always toggles value, so each claimed press is a change.
std::uint16_t gui_check_box(GuiPainter& p, std::int32_t id, float x, float y, bool& value) {
    const FloatRect box{x, y, 35, 36};
    const bool hov = p.is_hovered(box, centre);
    bool changed = false;
    if (can_claim(p, box)) {
        p.claimed = true;
        p.active = id;
        value = !value;
        changed = true;
    }
    const std::uint32_t piece = value ? 323 : 272;
    p.draw_piece(piece, x, y, 0, 0, white, BlendMode::alpha);
    if (hov) gui_glow(p, piece, x, y);
    return static_cast<std::uint16_t>((hov ? 1 : 0) | (changed ? 0x100 : 0));
}

// The arrows move the value by one step, a press on the track sets it directly, and both repeat
// each frame while the button is held. steps above 0 gives fixed positions, so 4 allows 0, 0.25,
// 0.5, 0.75 and 1; otherwise the value is continuous and an arrow moves it by 0.01. Returns
// whether value differs from what was passed in, which limiting or snapping alone can cause.
bool gui_slider(GuiPainter& p, std::int32_t id, const FloatRect& rect, std::int32_t steps, float& value) {
    const float entry = value;
    const float step = steps > 0 ? 1.0f / static_cast<float>(steps) : 0.01f;
    bool acts = false;
    if (can_claim(p, rect)) {
        p.claimed = true;
        p.active = id;
        acts = true;
    } else if (p.active == id && p.input.left_held && p.input.mouse_x >= 0.0f && p.input.mouse_y >= 0.0f) {
        acts = true;
    }
    if (acts) {
        // The knob's travel: the width without the left arrow (37), the right arrow (40) and the
        // knob (30). With a width of 307 the track is 200, and a pointer at rect.x + 152 gives
        // (152 - 52) / 200 = 0.5.
        const float track = rect.w - 107;
        if (p.is_hovered(FloatRect{rect.x, rect.y, 37, 37}, centre)) {
            value -= step;
        } else if (p.is_hovered(FloatRect{rect.x + rect.w - 40, rect.y, 40, 37}, centre)) {
            value += step;
        } else if (track > 0.0f) {
            // A slider too narrow for a track keeps its value instead of dividing by zero.
            value = (p.mouse_virtual_x() - (rect.x + 52)) / track;
        }
    }
    // A NaN value fails the comparison and becomes 0. Snapping comes after the limits: with 4
    // steps, 0.6 becomes floor(2.9) / 4 = 0.5. It also removes the rounding error that repeated
    // arrow steps would build up.
    value = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    if (steps > 0) value = std::floor(static_cast<float>(steps) * value + 0.5f) / static_cast<float>(steps);
    p.draw_piece(264, rect.x + 37, rect.y, rect.w - 77, 37, white, BlendMode::alpha);
    p.draw_piece(263, rect.x, rect.y, 0, 0, white, BlendMode::alpha);
    p.draw_piece(265, rect.x + rect.w - 40, rect.y, 0, 0, white, BlendMode::alpha);
    // Reverses the pointer formula, with 15 as half the knob's width. At 0 the knob touches the
    // left arrow, at 1 the right one.
    const float knob = std::trunc(value * (rect.w - 107) - 15);
    p.draw_piece(262, rect.x + 52 + knob, rect.y, 0, 0, white, BlendMode::alpha);
    return value != entry;
}

}  // namespace orvane
