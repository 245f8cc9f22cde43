#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "render/renderer.hpp"
#include "render/text_layout.hpp"
#include "render/virtual_screen.hpp"

namespace orvane {

class TextureArchive;

// GUI texture file name -> texture; 0 for a texture that could not be made.
using GuiTextureMap = std::map<std::string, TextureId>;

// A fixed piece of the interface atlases: opposite texel corners in a 256 x 256 texture; a
// corner pair given right to left (or bottom to top) mirrors the piece on that axis.
struct GuiPiece {
    std::uint32_t id;
    const char* texture;
    float x0, y0, x1, y1;

    float natural_width() const { return x1 >= x0 ? x1 - x0 + 1 : x0 - x1 - 1; }
    float natural_height() const { return y1 >= y0 ? y1 - y0 + 1 : y0 - y1 - 1; }
};

extern const std::array<GuiPiece, 44> gui_pieces;
// The row of a piece id, or null.
const GuiPiece* find_gui_piece(std::uint32_t id);

// What a caller tells gui_caption about its entry.
struct CaptionState {
    float fade = 1.0f;
    bool hovered = false;
    bool enabled = true;
};

TextStyle text_style_normal();
TextStyle text_style_large();
TextStyle text_style_small();
TextStyle text_style_title();

// The painter's copy of one frame's input (the fields of UiInput).
struct GuiInput {
    float mouse_x = -1.0f;  // frame pixels; negative: unknown
    float mouse_y = -1.0f;
    bool left_held = false;
    bool left_pressed = false;
    bool left_released = false;
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool enter = false;
    bool escape = false;
    bool backspace = false;
    bool del = false;
    std::string typed_text;
    double dt = 0.0;
};

// A blanked input: the mouse unknown, every flag off, no text; the time step stays.
inline GuiInput blanked(const GuiInput& input) {
    GuiInput copy;
    copy.dt = input.dt;
    return copy;
}

// Copies a frame's input record that has UiInput's fields.
template <class Input>
GuiInput gui_input_from(const Input& in) {
    GuiInput g;
    g.mouse_x = in.mouse_x;
    g.mouse_y = in.mouse_y;
    g.left_held = in.left_held;
    g.left_pressed = in.left_pressed;
    g.left_released = in.left_released;
    g.up = in.up;
    g.down = in.down;
    g.left = in.left;
    g.right = in.right;
    g.enter = in.enter;
    g.escape = in.escape;
    g.backspace = in.backspace;
    g.del = in.del;
    g.typed_text = in.typed_text;
    g.dt = in.dt;
    return g;
}

// The immediate-mode GUI context of one frame: rectangles, textures, interface pieces and text
// in virtual units, and the press state the widget functions share.
class GuiPainter {
public:
    explicit GuiPainter(FontSet* fonts = nullptr, GuiTextureMap* textures = nullptr)
        : layout(fonts), texture_map(textures) {}

    // renderer may be null: the frame then draws nothing but widgets still answer the mouse.
    void begin_frame(Renderer* renderer, const VirtualScreen& screen, const GuiInput& input);
    template <class Input>
    void begin_frame(Renderer* renderer, const VirtualScreen& screen, const Input& input) {
        begin_frame(renderer, screen, gui_input_from(input));
    }

    void fill_rect(const FloatRect& rect, std::uint32_t argb, std::uint8_t anchor, BlendMode blend);
    void draw_texture(TextureId id, const IntRect* source, const FloatRect& rect, std::uint32_t argb,
                      std::uint8_t anchor, BlendMode blend);
    // Left and top inclusive, right and bottom exclusive; never while the mouse is unknown.
    bool is_hovered(const FloatRect& rect, std::uint8_t anchor) const;
    // w or h <= 0 take the piece's natural size. Centre anchor.
    void draw_piece(std::uint32_t piece, float x, float y, float w, float h, std::uint32_t argb, BlendMode blend);
    // y is the baseline; align 0 left, 1 centre, 2 right about x.
    void draw_text(const std::string& text, const TextStyle& style, float x, float y, std::uint8_t align, float fade,
                   std::uint8_t anchor);
    void draw_text(const SharedText& text, const TextStyle& style, float x, float y, std::uint8_t align, float fade,
                   std::uint8_t anchor);
    float text_width(const std::string& text, const TextStyle& style) const;
    float text_width(const SharedText& text, const TextStyle& style) const;
    // The cap height of the style's font, in virtual units.
    float line_height(const TextStyle& style) const;
    float mouse_virtual_x() const;

    // Makes a texture for every file the pieces name that the map lacks; a failed one stays in
    // the map as 0 and is not tried again. true when every piece texture is in the map and not 0.
    static bool load_textures(GuiTextureMap& map, TextureArchive& archive, Renderer& renderer);

    TextLayout layout;
    GuiTextureMap* texture_map = nullptr;
    Renderer* renderer = nullptr;
    VirtualScreen screen;
    GuiInput input;
    std::int32_t active = 0;     // widget owning the press; -1 after a drop-down list closed
    std::int32_t open_list = 0;  // drop-down whose list is open
    bool list_open = false;      // open_list != 0 at the start of the frame
    bool claimed = false;        // a widget has taken this frame's press
};

// A white picture whose alpha falls off smoothly towards the edges over edge x half the size.
Image make_soft_edge_mask(std::int32_t w, std::int32_t h, float edge);

// Widget states: low byte 0 idle, 1 hovered, 2 held while hovered, 3 disabled; 0x100 clicked.
inline constexpr std::int32_t gui_clicked = 0x100;

std::int32_t gui_widget_state(GuiPainter& p, std::int32_t id, const FloatRect& rect, bool enabled);
std::int32_t gui_button(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::string& label, bool enabled,
                        float y_offset);
// A caption the caller holds from frame to frame, known again by its object however long.
std::int32_t gui_button(GuiPainter& p, std::int32_t id, const FloatRect& rect, const SharedText& label, bool enabled,
                        float y_offset);
std::int32_t gui_drop_down(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<std::string>& items,
                           std::int32_t selected);
// Items the caller holds from frame to frame, each known again by its object however long.
std::int32_t gui_drop_down(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<SharedText>& items,
                           std::int32_t selected);
// Draw after everything else of the frame, so that the list lies on top.
bool gui_drop_down_list(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<std::string>& items,
                        std::int32_t& selected);
bool gui_drop_down_list(GuiPainter& p, std::int32_t id, const FloatRect& rect, const std::vector<SharedText>& items,
                        std::int32_t& selected);
void gui_text_field(GuiPainter& p, const FloatRect& rect, const std::string& text, bool caret, bool focused);
void gui_frame(GuiPainter& p, const FloatRect& rect);
void gui_glow(GuiPainter& p, std::uint32_t piece, float x, float y);
void gui_caption(GuiPainter& p, const std::string& text, float x, float y, const CaptionState& state,
                 TextureId backdrop);
void gui_bar(GuiPainter& p, float x, float y, float width);
void gui_title_bar(GuiPainter& p, float x, float y, float width, const std::string& text);
// (hovered << 8) | changed.
std::uint16_t gui_radio_button(GuiPainter& p, std::int32_t id, float x, float y, std::int32_t value,
                               std::int32_t& selection);
// hovered | (changed << 8).
std::uint16_t gui_check_box(GuiPainter& p, std::int32_t id, float x, float y, bool& value);
bool gui_slider(GuiPainter& p, std::int32_t id, const FloatRect& rect, std::int32_t steps, float& value);

}  // namespace orvane
