#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/image.hpp"
#include "render/glyph_font.hpp"
#include "render/renderer.hpp"

namespace orvane {

struct TextStyle {
    std::uint8_t face = 0;  // 0 AntiquaSSK, 1 Carolingia
    float size = 17.0f;     // pixels at scale 1
    std::uint32_t colour = 0xFFFFFFFFu;
    std::uint32_t second_colour = 0;  // 0: none; else colour at the cap line to this at the baseline
    std::uint32_t outline = 0;        // 0: no outline
    float outline_width = 1.5f;
    float spacing = 1.0f;  // extra advance after every character, pixels at scale 1
    bool raw = false;      // no markup: '<' is an ordinary character
};
static_assert(sizeof(TextStyle) == 32);

struct TextWord {
    std::string text;
    std::uint32_t colour = 0;  // 0: the style's colour
    float width = 0.0f;
};

struct TextLine {
    std::vector<TextWord> words;
    float width = 0.0f;
    bool wrapped = false;  // ended by wrapping, not by a line feed or the end of the text
};

// Where a wrapped line starts: the byte of its first word (or of what follows a line feed) and the
// colour a tag before it left for that word.
struct WrapPoint {
    std::size_t pos = 0;
    std::uint32_t colour = 0;
};

// A text its owner shares with the layout: a long one is known again by what it is, not by
// comparing it, so that a frame that shows it again costs nothing of its length.
using SharedText = std::shared_ptr<const std::string>;

// Measures, wraps and draws UTF-8 text in frame pixels. A tag <color=AARRGGBB> colours the next
// word only; any other tag, and the end of each word, return to the style's colour. A '<'
// without a closing '>' ends the text.
class TextLayout {
public:
    explicit TextLayout(FontSet* font_set = nullptr) : fonts(font_set) {}

    // The style's face at its size times scale (4 to 4096 pixels). Throws without a font set.
    GlyphFont& font(const TextStyle& style, float scale) const;
    float line_width(const std::string& text, const TextStyle& style, float scale) const;
    float line_width(const SharedText& text, const TextStyle& style, float scale) const;
    // y is the baseline; align 0 left, 1 centred, 2 right about x.
    void draw_line(Renderer* renderer, const std::string& text, const TextStyle& style, float scale, float x, float y,
                   std::uint8_t align, float fade) const;
    void draw_line(Renderer* renderer, const SharedText& text, const TextStyle& style, float scale, float x, float y,
                   std::uint8_t align, float fade) const;
    std::vector<TextLine> wrap(const std::string& text, const TextStyle& style, float scale, float max_width) const;
    // The count lines that wrap() makes from the start of one of its lines on.
    std::vector<TextLine> wrap_from(std::string_view text, const TextStyle& style, float scale, float max_width,
                                    WrapPoint from, std::size_t count) const;
    // Counts the lines wrap() makes without keeping them, and appends to points where the first
    // and every `every`th line after it start.
    std::size_t index_lines(std::string_view text, const TextStyle& style, float scale, float max_width,
                            std::size_t every, std::vector<WrapPoint>& points) const;
    // The same a stretch at a time: goes on from where at stands until the line that ends past
    // bytes more of the text; whether the text's end is reached.
    struct LineIndexing {
        WrapPoint from;
        std::size_t lines = 0;
        bool whole = false;
    };
    bool index_lines(std::string_view text, const TextStyle& style, float scale, float max_width, std::size_t every,
                     std::vector<WrapPoint>& points, LineIndexing& at, std::size_t bytes) const;
    // Left-aligned at x, first baseline at y, each next line_step lower. With justify, wrapped
    // lines are stretched to width.
    void draw_lines(Renderer* renderer, const std::vector<TextLine>& lines, const TextStyle& style, float scale,
                    float x, float y, float line_step, float width, bool justify, float fade) const;
    // One line as a white picture with the coverage in alpha; left and top receive its position.
    // No glyph: an empty picture, left and top unchanged. With a clip (frame pixels) only the
    // glyphs reaching into it are placed and the picture is cut to it.
    Image place_glyphs(const std::string& text, const TextStyle& style, float scale, float x, float y,
                       std::uint8_t align, std::int32_t& left, std::int32_t& top, const IntRect* clip = nullptr) const;
    Image place_glyphs(const SharedText& text, const TextStyle& style, float scale, float x, float y,
                       std::uint8_t align, std::int32_t& left, std::int32_t& top, const IntRect* clip = nullptr) const;

    // The bytes the kept layouts hold: their records, the capacity of their vectors and the
    // texts they had to copy.
    std::size_t held_bytes() const;

    // Starts a frame. From the first call on, a frame measures and marks at most
    // walk_budget_bytes of long texts it has not walked before; a long text not yet walked as far
    // as the frame shows it is drawn from a later frame on. Without frames every text is walked
    // when it is drawn.
    void begin_frame() const;
    // Whether a long text drawn since the frame began waits for later frames.
    bool waiting() const { return waiting_; }
    // Whether frames have begun.
    bool framed() const { return framed_; }
    std::size_t walk_budget_bytes = std::size_t{2} << 20;

    FontSet* fonts = nullptr;
    // Texts longer than this are measured once and kept with marks to start drawing from; a
    // shorter one is walked whole each frame. Both place every glyph alike.
    std::size_t long_text_bytes = 1024;

    struct LaidOut;
    struct Mark;

private:
    // A long text's layout, made on its first use and kept among the most recently drawn; null
    // for a short text, or for a long one given as a copy too large to keep.
    LaidOut* laid_out(const std::string& text, const SharedText* shared, GlyphFont& font, float spacing,
                      bool raw) const;
    // Measures the text's width, within what the frame may still walk when budgeted; whether it
    // is measured whole.
    bool measure(LaidOut& l, GlyphFont& font, bool budgeted) const;
    // The marks to start from for a line whose pen starts at x: word by word as a line's fill is
    // drawn, or glyph by glyph as its outline and a glyph picture are. They are made until the pen
    // passes right (within what the frame may still walk when budgeted); ready tells whether they
    // reach that far.
    std::span<const Mark> marks(LaidOut& l, bool words, float x, GlyphFont& font, float right, bool budgeted,
                                bool& ready) const;
    // The bytes of long texts this frame may still walk.
    std::size_t allowance() const;
    void keep_within_bound(const LaidOut* keep) const;
    float line_width_of(const std::string& text, const SharedText* shared, const TextStyle& style, float scale) const;
    void draw_line_of(Renderer* renderer, const std::string& text, const SharedText* shared, const TextStyle& style,
                      float scale, float x, float y, std::uint8_t align, float fade) const;
    Image place_glyphs_of(const std::string& text, const SharedText* shared, const TextStyle& style, float scale,
                          float x, float y, std::uint8_t align, std::int32_t& left, std::int32_t& top,
                          const IntRect* clip) const;
    mutable std::shared_ptr<std::vector<std::unique_ptr<LaidOut>>> laid_out_;
    mutable std::uint64_t laid_out_uses_ = 0;
    mutable bool framed_ = false;
    mutable std::size_t walked_ = 0;
    mutable bool waiting_ = false;
};

// A text drawn every frame as wrapped lines: indexed once, and again only when the text, its font,
// spacing, markup or width change. It keeps where every 32nd line starts, not the lines, so that
// a text of any length holds a few bytes a line; the lines shown are wrapped from the nearest
// start before them.
class WrappedText {
public:
    // How many lines the text wraps to, as far as it is counted: within frames a call counts at
    // most as many bytes as a frame may walk of long texts, and the next call goes on.
    std::size_t count(const TextLayout& layout, const std::string& text, const TextStyle& style, float scale,
                      float max_width);
    // A shared text is known again by its object; another object is compared.
    std::size_t count(const TextLayout& layout, const SharedText& text, const TextStyle& style, float scale,
                      float max_width);
    // Whether the whole text is counted.
    bool counted() const { return at_.whole; }
    // Lines first to first + n (fewer at the end) of the text last counted, as wrap() makes them.
    const std::vector<TextLine>& lines(const TextLayout& layout, const TextStyle& style, float scale, std::size_t first,
                                       std::size_t n);
    // The bytes the index holds.
    std::size_t held_bytes() const;

    static constexpr std::size_t lines_between_points = 32;

private:
    std::size_t index(const TextLayout& layout, const std::string& text, const TextStyle& style, float scale,
                      float max_width);
    void go_on(const TextLayout& layout, const std::string& text, const TextStyle& style, float scale, float max_width);
    TextLayout::LineIndexing at_;
    std::string text_;
    SharedText shared_;
    const GlyphFont* font_ = nullptr;
    float spacing_ = 0.0f;
    float max_width_ = 0.0f;
    bool raw_ = false;
    bool indexed_ = false;
    std::size_t count_ = 0;
    std::vector<WrapPoint> points_;
    std::size_t first_ = 0;
    std::vector<TextLine> lines_;
};

std::string strip_markup(const std::string& text);
// text[pos] is '<'. Moves pos past the tag (to the end when it does not close) and answers its
// colour, or 0 for every tag that is not a colour tag.
std::uint32_t parse_tag(const std::string& text, std::size_t& pos);
std::uint32_t parse_tag(std::string_view text, std::size_t& pos);
float measure_run(GlyphFont& font, std::string_view text, float spacing);
void draw_glyph_run(Renderer* renderer, GlyphFont& font, std::string_view text, const TextStyle& style,
                    std::uint32_t colour, std::uint32_t second_colour, float x, float y, float spacing, float dx,
                    float dy);
std::uint32_t lerp_colour(std::uint32_t a, std::uint32_t b, float t);
std::uint32_t fade_colour(std::uint32_t argb, float fade);

}  // namespace orvane
