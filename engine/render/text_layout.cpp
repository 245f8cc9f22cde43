#include "render/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

namespace orvane {
namespace {

constexpr std::uint32_t blank = 32;

float blank_width(const GlyphFont& font) { return static_cast<float>(font.height / 4); }

// floor(v + 0.5) as a pixel position; out-of-range values are held far off screen.
std::int32_t round_pixel(double v) {
    constexpr double limit = 1 << 30;
    if (!(v > -limit)) return -(1 << 30);
    if (!(v < limit)) return 1 << 30;
    return static_cast<std::int32_t>(std::floor(v + 0.5));
}

// How far a glyph's picture may reach beyond its pen position and baseline: its cell is at most
// about twice the font's height, so a glyph further off the frame than this draws nothing there.
float reach(const GlyphFont& font) { return 2.0f * static_cast<float>(font.height) + 8.0f; }

// The frame's pixels, widened by the reach of a glyph and of an outline's offset.
struct FrameSpan {
    float left, top, right, bottom;
};

FrameSpan frame_span(const Renderer& renderer, const GlyphFont& font, float extra) {
    const float r = reach(font) + extra;
    return {-r, -r, static_cast<float>(renderer.width()) + r, static_cast<float>(renderer.height()) + r};
}

float align_x(float x, float width, std::uint8_t align) {
    if (align == 1) x -= width / 2;
    if (align == 2) x -= width;
    return std::floor(x + 0.5f);
}

std::uint32_t hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return 16;
}

// Reads AARRGGBB up to the first non-hex character, with an optional 0x; no digits give 0.
// More than 32 bits saturate, on every platform alike.
std::uint32_t parse_hex_colour(const std::string& s) {
    std::size_t i = 0;
    if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_value(s[2]) < 16) i = 2;
    std::uint64_t value = 0;
    for (; i < s.size() && hex_value(s[i]) < 16; ++i) {
        value = (value << 4) | hex_value(s[i]);
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t parse_tag(std::string_view text, std::size_t& pos) {
    const std::size_t close = text.find('>', pos);
    if (close == std::string_view::npos) {
        pos = text.size();
        return 0;
    }
    const std::string_view tag = text.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    const std::size_t equals = tag.find('=');
    if (tag.substr(0, 5) != "color" || equals == std::string_view::npos) return 0;
    return parse_hex_colour(std::string(tag.substr(equals + 1)));
}

std::uint32_t parse_tag(const std::string& text, std::size_t& pos) { return parse_tag(std::string_view(text), pos); }

std::string strip_markup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '<') {
            parse_tag(text, pos);
        } else {
            out.push_back(text[pos++]);
        }
    }
    return out;
}

float measure_run(GlyphFont& font, std::string_view text, float spacing) {
    float width = 0.0f;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::uint32_t cp = utf8_next(text, pos);
        width += cp == blank ? blank_width(font) : static_cast<float>(font.glyph(cp).advance);
        width += spacing;
    }
    return width;
}

std::uint32_t fade_colour(std::uint32_t argb, float fade) {
    if (fade >= 1.0f) return argb;
    const float f = fade > 0.0f ? fade : 0.0f;
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>(argb >> 24) * f + 0.5f);
    return (std::min<std::uint32_t>(255, alpha) << 24) | (argb & 0x00FFFFFFu);
}

std::uint32_t lerp_colour(std::uint32_t a, std::uint32_t b, float t) {
    t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        const auto c = static_cast<std::uint32_t>(ca + (cb - ca) * t + 0.5f);
        out |= std::min<std::uint32_t>(c, 255) << shift;
    }
    return out;
}

namespace {

// One glyph of a run with its pen at pen on the baseline y, moved by (dx, dy); nothing when it
// misses the frame.
void draw_glyph(Renderer& renderer, GlyphFont& font, const Glyph& g, std::uint32_t colour, std::uint32_t second_colour,
                float pen, float y, float dx, float dy) {
    const auto frame_w = static_cast<float>(renderer.width());
    const auto frame_h = static_cast<float>(renderer.height());
    const auto gx = static_cast<float>(round_pixel(static_cast<double>(g.offset_x) + pen + dx));
    const auto gy = static_cast<float>(round_pixel(static_cast<double>(g.offset_y) + y + dy));
    const auto w = static_cast<float>(g.w);
    const auto h = static_cast<float>(g.h);
    const bool shown = gx < frame_w && gy < frame_h && gx + w > 0.0f && gy + h > 0.0f;
    const TextureId texture = shown && g.page >= 0 ? font.page_texture(renderer, g.page) : 0;
    if (texture == 0) return;
    if (second_colour == 0) {
        const IntRect source{g.x, g.y, g.w, g.h};
        const FloatRect dest{gx, gy, w, h};
        renderer.draw_sprite(texture, &source, &dest, colour, BlendMode::alpha);
        return;
    }
    // The gradient runs from the cap line to the baseline, whatever the offset.
    const float cap = static_cast<float>(font.cap_height);
    const float top = gy - dy;
    const float span = std::max(cap, 1.0f);
    const std::uint32_t top_colour = lerp_colour(colour, second_colour, (top - (y - cap)) / span);
    const std::uint32_t bottom_colour = lerp_colour(colour, second_colour, (top + h - (y - cap)) / span);
    const float page = static_cast<float>(GlyphPage::size);
    const float ua = static_cast<float>(g.x) / page;
    const float ub = static_cast<float>(g.x + g.w) / page;
    const float va = static_cast<float>(g.y) / page;
    const float vb = static_cast<float>(g.y + g.h) / page;
    const RenderVertex v[6] = {
        {gx, gy, 0, ua, va, top_colour},
        {gx + w, gy, 0, ub, va, top_colour},
        {gx + w, gy + h, 0, ub, vb, bottom_colour},
        {gx, gy, 0, ua, va, top_colour},
        {gx + w, gy + h, 0, ub, vb, bottom_colour},
        {gx, gy + h, 0, ua, vb, bottom_colour},
    };
    renderer.draw_triangles(texture, v, 6, BlendMode::alpha, DepthMode::off);
}

}  // namespace

void draw_glyph_run(Renderer* renderer, GlyphFont& font, std::string_view text, const TextStyle& /*style*/,
                    std::uint32_t colour, std::uint32_t second_colour, float x, float y, float spacing, float dx,
                    float dy) {
    if (renderer == nullptr) return;
    // Glyphs off the frame are not drawn, and the run stops at its right edge: a text far longer
    // than the frame costs what the frame shows of it.
    const FrameSpan frame = frame_span(*renderer, font, 0.0f);
    if (y + dy < frame.top || y + dy > frame.bottom) return;
    float pen = x;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (spacing >= 0.0f && pen + dx > frame.right) return;
        const std::uint32_t cp = utf8_next(text, pos);
        if (cp == blank) {
            pen += blank_width(font) + spacing;
            continue;
        }
        const Glyph g = font.glyph(cp);
        draw_glyph(*renderer, font, g, colour, second_colour, pen, y, dx, dy);
        pen += static_cast<float>(g.advance) + spacing;
    }
}

// Where a walk along a long text may start again: the byte, the pen there and, for a line's fill
// drawn word by word, the colour in force and, inside a word, where the word ends and the pen
// after it. Marks are made for one start of the line, so that every pen is the very float the
// walk from the line's start reaches and each glyph lands on the pixel it would.
struct TextLayout::Mark {
    std::uint32_t pos = 0;
    float pen = 0.0f;
    float after = 0.0f;
    std::uint32_t colour = 0;
    std::uint32_t word_end = 0;  // 0: between words
};

// A long text measured once, with the marks of the starts it was drawn from lately. A text shared
// with the layout is known by its identity and not held; another is copied to be known again.
struct TextLayout::LaidOut {
    // The marks of one start of the line, made as far as a frame has needed them. A walk that has
    // not reached the text's end goes on from pos with the pen there; inside a word it goes on
    // with the word's measure so far, and the marks made inside that word get the word's end and
    // the pen after it once the word is read.
    struct Walk {
        bool words = false;
        float x = 0.0f;
        std::vector<Mark> marks;
        std::uint64_t used = 0;
        bool done = false;
        std::size_t pos = 0;
        float pen = 0.0f;
        std::size_t last = 0;
        std::uint32_t colour = 0;
        bool in_word = false;
        std::size_t word_end = 0;
        float word_width = 0.0f;
        float glyph_pen = 0.0f;
        std::size_t word_marks = 0;

        // The marks that are whole: those of a word still being read lack its end.
        std::span<const Mark> whole_marks() const {
            return std::span<const Mark>(marks.data(), in_word ? word_marks : marks.size());
        }
    };
    const std::string* source = nullptr;
    std::weak_ptr<const std::string> shared;
    SharedText copy;
    std::uint8_t face = 0;
    std::int32_t pixel_size = 0;
    float spacing = 0.0f;
    bool raw = false;
    float width = 0.0f;        // the text's measure without markup, as a short text's, once measured
    std::size_t measured = 0;  // the bytes measured so far
    bool measured_whole = false;
    std::vector<Walk> walks;
    std::uint64_t used = 0;

    std::size_t held() const {
        std::size_t bytes = sizeof(LaidOut) + walks.capacity() * sizeof(Walk);
        for (const Walk& w : walks) bytes += w.marks.capacity() * sizeof(Mark);
        if (copy) bytes += sizeof(std::string) + copy->capacity();
        return bytes;
    }
};

namespace {

// What the kept layouts hold together at most, counted as they hold it, and how many they are.
constexpr std::size_t laid_out_bytes = std::size_t{16} << 20;
constexpr std::size_t laid_out_count = 128;
// A text given as a copy is kept only up to this size; a longer one is walked each frame.
constexpr std::size_t copied_text_bytes = std::size_t{4} << 20;
// The starts of one text kept at once: a line drawn at a few places (a shadow, an outline).
constexpr std::size_t walks_kept = 4;

// The bytes between marks: at least half a kilobyte, about as many as a line on the frame shows,
// and at most about 16,000 marks (330 KB) a walk, so that the walks of ten texts of 30 MB stay
// well within the bound.
std::size_t mark_step(std::size_t size) { return std::max<std::size_t>(512, size / 16384); }

constexpr int outline_offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// The next code point of the text without its markup, read as utf8_next reads it from
// strip_markup's result; pos is at a character, not at a tag.
std::uint32_t plain_next(const std::string& text, std::size_t& pos, bool raw) {
    if (raw || static_cast<unsigned char>(text[pos]) < 0x80) return utf8_next(text, pos);
    char bytes[4];
    std::size_t at[4];
    std::size_t n = 0;
    std::size_t p = pos;
    while (n < 4 && p < text.size()) {
        if (text[p] == '<') {
            parse_tag(text, p);
            continue;
        }
        at[n] = p;
        bytes[n++] = text[p++];
    }
    std::size_t used = 0;
    const std::uint32_t cp = utf8_next(std::string_view(bytes, n), used);
    pos = used < n ? at[used] : p;
    return cp;
}

// The advances of the ASCII characters a walk meets, each looked up once: a long text's walks
// read a byte and add its advance, as they would through the font.
class AsciiAdvances {
public:
    explicit AsciiAdvances(GlyphFont& font) : font_(font) {}
    // What the font gives the character as its advance (a blank's width for ' ').
    float operator()(unsigned char c) {
        if (!known_[c]) {
            advance_[c] = c == blank ? blank_width(font_) : static_cast<float>(font_.glyph(c).advance);
            known_[c] = true;
        }
        return advance_[c];
    }

private:
    GlyphFont& font_;
    float advance_[128] = {};
    bool known_[128] = {};
};

// measure_run of one word, adding as measure_run adds.
float measure_word(AsciiAdvances& ascii, GlyphFont& font, std::string_view word, float spacing) {
    float width = 0.0f;
    std::size_t pos = 0;
    while (pos < word.size()) {
        const auto c = static_cast<unsigned char>(word[pos]);
        if (c < 0x80) {
            width += ascii(c);
            ++pos;
        } else {
            const std::uint32_t cp = utf8_next(word, pos);
            width += cp == blank ? blank_width(font) : static_cast<float>(font.glyph(cp).advance);
        }
        width += spacing;
    }
    return width;
}

// measure_run of the text without its markup, without making that text: goes on adding to width
// from pos until pos reaches stop.
void plain_width(const std::string& text, bool raw, GlyphFont& font, float spacing, std::size_t& pos, float& width,
                 std::size_t stop) {
    AsciiAdvances ascii(font);
    stop = std::min(stop, text.size());
    while (pos < stop) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80 && (raw || c != '<')) {
            width += ascii(c);
            width += spacing;
            ++pos;
            continue;
        }
        if (!raw && text[pos] == '<') {
            parse_tag(text, pos);
            continue;
        }
        const std::uint32_t cp = plain_next(text, pos, raw);
        width += cp == blank ? blank_width(font) : static_cast<float>(font.glyph(cp).advance);
        width += spacing;
    }
}

// Walks the glyphs of the text without markup from the last mark whose pen lies left of left,
// as a run from the line's start would reach them, calling each(glyph, pen) until stop(pen) holds
// at a glyph; returns where the walk stopped.
template <class Stop, class Each>
TextLayout::Mark walk_marked(const std::string& text, bool raw, std::span<const TextLayout::Mark> marks,
                             GlyphFont& font, float spacing, float left, Stop stop, Each each) {
    const auto after =
        std::partition_point(marks.begin(), marks.end(), [&](const TextLayout::Mark& m) { return m.pen < left; });
    const TextLayout::Mark& from = after == marks.begin() ? marks.front() : *(after - 1);
    std::size_t pos = from.pos;
    float pen = from.pen;
    while (pos < text.size()) {
        if (!raw && text[pos] == '<') {
            parse_tag(text, pos);
            continue;
        }
        if (stop(pen)) break;
        const std::uint32_t cp = plain_next(text, pos, raw);
        if (cp == blank) {
            pen += blank_width(font) + spacing;
            continue;
        }
        const Glyph g = font.glyph(cp);
        each(g, pen);
        pen += static_cast<float>(g.advance) + spacing;
    }
    return TextLayout::Mark{static_cast<std::uint32_t>(pos), pen, 0.0f, 0, 0};
}

// Calls each(glyph, pen) for the glyphs from the last mark left of left until the pen passes right.
template <class Each>
void walk_run(const std::string& text, bool raw, std::span<const TextLayout::Mark> marks, GlyphFont& font,
              float spacing, float left, float right, Each each) {
    walk_marked(text, raw, marks, font, spacing, left, [right](float pen) { return pen > right; }, each);
}

// Where the walk of walk_run first has its pen at or right of left: the glyphs before it lie left
// of left. Passes that start further right may all start there.
TextLayout::Mark advance_to(const std::string& text, bool raw, std::span<const TextLayout::Mark> marks, GlyphFont& font,
                            float spacing, float left) {
    return walk_marked(text, raw, marks, font, spacing, left, [left](float pen) { return pen >= left; },
                       [](const Glyph&, float) {});
}

}  // namespace

TextLayout::LaidOut* TextLayout::laid_out(const std::string& text, const SharedText* shared, GlyphFont& font,
                                          float spacing, bool raw) const {
    if (text.size() <= long_text_bytes || (text.size() >> 16 >> 16) != 0 || spacing < 0.0f) return nullptr;
    if (shared == nullptr && text.size() > copied_text_bytes) return nullptr;
    if (!laid_out_) laid_out_ = std::make_shared<std::vector<std::unique_ptr<LaidOut>>>();
    std::vector<std::unique_ptr<LaidOut>>& kept = *laid_out_;
    ++laid_out_uses_;
    // A shared text that is gone is not seen again; its layout goes with it.
    std::erase_if(kept, [](const std::unique_ptr<LaidOut>& l) { return !l->copy && l->shared.expired(); });
    for (const std::unique_ptr<LaidOut>& l : kept) {
        if (l->face != font.face || l->pixel_size != font.pixel_size || l->spacing != spacing || l->raw != raw) {
            continue;
        }
        // A shared text is the one seen before while that one lives: its address cannot be
        // taken by another text until it is gone.
        const bool same = shared != nullptr ? l->source == shared->get() && !l->shared.expired()
                                            : l->copy && l->copy->size() == text.size() && *l->copy == text;
        if (same) {
            l->used = laid_out_uses_;
            return l.get();
        }
    }
    auto l = std::make_unique<LaidOut>();
    if (shared != nullptr) {
        l->source = shared->get();
        l->shared = *shared;
    } else {
        l->copy = std::make_shared<const std::string>(text);
    }
    l->face = font.face;
    l->pixel_size = font.pixel_size;
    l->spacing = spacing;
    l->raw = raw;
    l->used = laid_out_uses_;
    kept.push_back(std::move(l));
    LaidOut* made = kept.back().get();
    keep_within_bound(made);
    return made;
}

std::size_t TextLayout::allowance() const {
    if (!framed_) return std::numeric_limits<std::size_t>::max();
    return walked_ < walk_budget_bytes ? walk_budget_bytes - walked_ : 0;
}

void TextLayout::begin_frame() const {
    framed_ = true;
    walked_ = 0;
    waiting_ = false;
}

bool TextLayout::measure(LaidOut& l, GlyphFont& font, bool budgeted) const {
    if (l.measured_whole) return true;
    const std::string& text = l.copy ? *l.copy : *l.source;
    const std::size_t from = l.measured;
    const std::size_t stop = budgeted ? from + std::min(allowance(), text.size() - from) : text.size();
    plain_width(text, l.raw, font, l.spacing, l.measured, l.width, stop);
    walked_ += l.measured - from;
    l.measured_whole = l.measured >= text.size();
    if (!l.measured_whole) waiting_ = true;
    return l.measured_whole;
}

std::span<const TextLayout::Mark> TextLayout::marks(LaidOut& l, bool words, float x, GlyphFont& font, float right,
                                                    bool budgeted, bool& ready) const {
    ++laid_out_uses_;
    l.used = laid_out_uses_;
    LaidOut::Walk* found = nullptr;
    for (LaidOut::Walk& w : l.walks) {
        if (w.words == words && w.x == x) found = &w;
    }
    if (found == nullptr) {
        if (l.walks.size() >= walks_kept) {
            l.walks.erase(std::min_element(l.walks.begin(), l.walks.end(),
                                           [](const auto& a, const auto& b) { return a.used < b.used; }));
        }
        LaidOut::Walk walk;
        walk.words = words;
        walk.x = x;
        walk.pen = x;
        walk.marks.push_back(Mark{0, x, 0.0f, 0, 0});
        l.walks.push_back(std::move(walk));
        found = &l.walks.back();
    }
    LaidOut::Walk& w = *found;
    w.used = laid_out_uses_;
    const std::size_t held_before = w.marks.capacity();
    const std::string& text = l.copy ? *l.copy : *l.source;
    const std::size_t from = w.pos;
    const std::size_t stop = budgeted ? from + std::min(allowance(), text.size() - from) : text.size();
    const std::size_t step = mark_step(text.size());
    const float spacing = l.spacing;
    const float blank_step = blank_width(font) + spacing;
    AsciiAdvances ascii(font);
    std::vector<Mark>& m = w.marks;
    const bool raw = l.raw;
    if (!words) {
        // As draw_glyph_run and a glyph picture walk the text without markup.
        while (w.pos < text.size() && w.pos < stop && !(w.pen > right)) {
            const auto c = static_cast<unsigned char>(text[w.pos]);
            if (!raw && c == '<') {
                parse_tag(text, w.pos);
                continue;
            }
            if (w.pos - w.last >= step) {
                m.push_back(Mark{static_cast<std::uint32_t>(w.pos), w.pen, 0.0f, 0, 0});
                w.last = w.pos;
            }
            if (c < 0x80) {
                w.pen += c == blank ? blank_step : ascii(c) + spacing;
                ++w.pos;
                continue;
            }
            const std::uint32_t cp = plain_next(text, w.pos, raw);
            w.pen += cp == blank ? blank_step : static_cast<float>(font.glyph(cp).advance) + spacing;
        }
        w.done = w.pos >= text.size();
    } else {
        // As draw_line's fill walks it: word by word, a word measured whole and its glyphs placed
        // from its start; a word's own marks say where it ends and the pen after it.
        while (w.pos < text.size() && w.pos < stop) {
            if (!w.in_word) {
                if (w.pen > right) break;
                const char c = text[w.pos];
                if (c == '<' && !raw) {
                    w.colour = parse_tag(text, w.pos);
                } else if (c == ' ') {
                    w.pen += blank_step;
                    ++w.pos;
                } else {
                    std::size_t end = w.pos;
                    while (end < text.size() && text[end] != ' ' && !(text[end] == '<' && !raw)) ++end;
                    w.in_word = true;
                    w.word_end = end;
                    w.word_width = 0.0f;
                    w.glyph_pen = w.pen;
                    w.word_marks = m.size();
                    continue;
                }
            } else {
                const std::size_t begin = w.pos;
                const std::string_view rest(text.data() + begin, w.word_end - begin);
                std::size_t p = 0;
                const std::size_t until = std::min(stop, w.word_end) - begin;
                while (p < rest.size() && p < until) {
                    if (begin + p - w.last >= step) {
                        m.push_back(Mark{static_cast<std::uint32_t>(begin + p), w.glyph_pen, 0.0f, w.colour, 0});
                        w.last = begin + p;
                    }
                    const auto c = static_cast<unsigned char>(rest[p]);
                    if (c < 0x80) {
                        const float a = ascii(c);
                        w.word_width += a;
                        w.word_width += spacing;
                        w.glyph_pen += a + spacing;
                        ++p;
                        continue;
                    }
                    // A character is read within its word, as measure_run reads the word.
                    const std::uint32_t cp = utf8_next(rest, p);
                    const float a = cp == blank ? blank_width(font) : static_cast<float>(font.glyph(cp).advance);
                    w.word_width += a;
                    w.word_width += spacing;
                    w.glyph_pen += cp == blank ? blank_step : a + spacing;
                }
                w.pos = begin + p;
                if (w.pos < w.word_end) break;
                const float after = w.pen + w.word_width;
                for (std::size_t k = w.word_marks; k < m.size(); ++k) {
                    m[k].after = after;
                    m[k].word_end = static_cast<std::uint32_t>(w.word_end);
                }
                w.pen = after;
                w.colour = 0;
                w.in_word = false;
            }
            if (w.pos - w.last >= step && w.pos < text.size()) {
                m.push_back(Mark{static_cast<std::uint32_t>(w.pos), w.pen, 0.0f, w.colour, 0});
                w.last = w.pos;
            }
        }
        w.done = w.pos >= text.size() && !w.in_word;
    }
    walked_ += w.pos - from;
    if (w.done) m.shrink_to_fit();
    ready = w.done || (!w.in_word && w.pen > right);
    if (!ready) waiting_ = true;
    if (m.capacity() != held_before) keep_within_bound(&l);
    return w.whole_marks();
}

void TextLayout::keep_within_bound(const LaidOut* keep) const {
    std::vector<std::unique_ptr<LaidOut>>& kept = *laid_out_;
    std::size_t bytes = 0;
    for (const std::unique_ptr<LaidOut>& k : kept) bytes += k->held();
    // The oldest go first; the one in use stays, and alone it stays far within the bound.
    while (kept.size() > 1 && (kept.size() > laid_out_count || bytes > laid_out_bytes)) {
        auto oldest = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->get() != keep && (oldest == kept.end() || (*it)->used < (*oldest)->used)) oldest = it;
        }
        bytes -= (*oldest)->held();
        kept.erase(oldest);
    }
}

std::size_t TextLayout::held_bytes() const {
    if (!laid_out_) return 0;
    std::size_t bytes = laid_out_->capacity() * sizeof(std::unique_ptr<LaidOut>);
    for (const std::unique_ptr<LaidOut>& k : *laid_out_) bytes += k->held();
    return bytes;
}

GlyphFont& TextLayout::font(const TextStyle& style, float scale) const {
    if (fonts == nullptr) throw std::runtime_error("Schrift: keine Schriften geladen");
    const float size = style.size * scale;
    std::int32_t px = GlyphFont::min_pixel_size;
    if (size >= static_cast<float>(GlyphFont::max_pixel_size)) {
        px = GlyphFont::max_pixel_size;
    } else if (size > static_cast<float>(GlyphFont::min_pixel_size)) {
        px = static_cast<std::int32_t>(std::lroundf(size));
    }
    return fonts->get(style.face, px);
}

float TextLayout::line_width(const std::string& text, const TextStyle& style, float scale) const {
    return line_width_of(text, nullptr, style, scale);
}

float TextLayout::line_width(const SharedText& text, const TextStyle& style, float scale) const {
    if (!text) return 0.0f;
    return line_width_of(*text, &text, style, scale);
}

float TextLayout::line_width_of(const std::string& text, const SharedText* shared, const TextStyle& style,
                                float scale) const {
    GlyphFont& f = font(style, scale);
    const float spacing = style.spacing * scale;
    // A caller that asks for the width gets it whole, whatever this frame has walked already.
    if (LaidOut* l = laid_out(text, shared, f, spacing, style.raw)) {
        measure(*l, f, false);
        return l->width;
    }
    return measure_run(f, style.raw ? text : strip_markup(text), spacing);
}

void TextLayout::draw_line(Renderer* renderer, const std::string& text, const TextStyle& style, float scale, float x,
                           float y, std::uint8_t align, float fade) const {
    draw_line_of(renderer, text, nullptr, style, scale, x, y, align, fade);
}

void TextLayout::draw_line(Renderer* renderer, const SharedText& text, const TextStyle& style, float scale, float x,
                           float y, std::uint8_t align, float fade) const {
    if (!text) return;
    draw_line_of(renderer, *text, &text, style, scale, x, y, align, fade);
}

void TextLayout::draw_line_of(Renderer* renderer, const std::string& text, const SharedText* shared,
                              const TextStyle& style, float scale, float x, float y, std::uint8_t align,
                              float fade) const {
    if (renderer == nullptr || text.empty()) return;
    GlyphFont& f = font(style, scale);
    const float spacing = style.spacing * scale;
    const float ow = style.outline != 0 ? std::max(style.outline_width * scale, 1.0f) : 0.0f;
    const FrameSpan frame = frame_span(*renderer, f, ow);
    if (y < frame.top || y > frame.bottom) return;

    if (LaidOut* l = laid_out(text, shared, f, spacing, style.raw)) {
        // A long text this frame cannot measure and mark as far as the frame shows it within what
        // it may walk is drawn from a later frame on, whole.
        if (!measure(*l, f, true)) return;
        x = align_x(x, l->width, align);
        const FrameSpan glyphs = frame_span(*renderer, f, 0.0f);
        bool ready = true;
        marks(*l, true, x, f, frame.right, true, ready);
        if (ready && style.outline != 0) marks(*l, false, x, f, glyphs.right + ow, true, ready);
        if (!ready) return;
        if (style.outline != 0) {
            // Each pass walks the text without markup from the line's start, as a run does.
            const std::uint32_t oc = fade_colour(style.outline, fade);
            // The passes start together from the first glyph any of them may show.
            const Mark from = advance_to(text, style.raw, marks(*l, false, x, f, glyphs.right + ow, true, ready), f,
                                         spacing, glyphs.left - ow);
            const std::span<const Mark> run(&from, 1);
            for (const auto& o : outline_offsets) {
                const float dx = static_cast<float>(o[0]) * ow;
                const float dy = static_cast<float>(o[1]) * ow;
                if (y + dy < glyphs.top || y + dy > glyphs.bottom) continue;
                walk_run(text, style.raw, run, f, spacing, glyphs.left - dx, glyphs.right - dx,
                         [&](const Glyph& g, float pen) { draw_glyph(*renderer, f, g, oc, 0, pen, y, dx, dy); });
            }
        }
        // The fill, word by word from the last mark left of the frame, as the walk from the
        // line's start below draws it.
        const std::span<const Mark> m = marks(*l, true, x, f, frame.right, true, ready);
        const auto after_start =
            std::partition_point(m.begin(), m.end(), [&](const Mark& k) { return k.pen < frame.left; });
        const std::size_t start = after_start == m.begin() ? 0 : static_cast<std::size_t>(after_start - m.begin()) - 1;
        const auto draw_word = [&](std::size_t from, std::size_t end, float pen, std::uint32_t colour) {
            const std::uint32_t c = fade_colour(colour != 0 ? colour : style.colour, fade);
            const std::uint32_t second =
                colour == 0 && style.second_colour != 0 ? fade_colour(style.second_colour, fade) : 0;
            draw_glyph_run(renderer, f, std::string_view(text.data() + from, end - from), style, c, second, pen, y,
                           spacing, 0, 0);
        };
        const float blank_step = blank_width(f) + spacing;
        std::size_t pos = m[start].pos;
        float pen = m[start].pen;
        std::uint32_t colour = m[start].colour;
        std::size_t next = start + 1;
        if (m[start].word_end != 0) {
            draw_word(pos, m[start].word_end, pen, colour);
            pen = m[start].after;
            pos = m[start].word_end;
            colour = 0;
        }
        bool past_frame = pen > frame.right;
        while (pos < text.size() && !past_frame) {
            const char c = text[pos];
            if (c == '<' && !style.raw) {
                colour = parse_tag(text, pos);
            } else if (c == ' ') {
                pen += blank_step;
                ++pos;
            } else {
                const std::size_t begin = pos;
                while (next < m.size() && m[next].pos <= begin) ++next;
                const std::size_t limit = next < m.size() ? m[next].pos : text.size();
                while (pos < limit && text[pos] != ' ' && !(text[pos] == '<' && !style.raw)) ++pos;
                // A word reaching a mark inside it takes its end and measure from the mark.
                std::size_t end = pos;
                float after = 0.0f;
                if (pos == limit && next < m.size() && m[next].word_end != 0) {
                    end = m[next].word_end;
                    after = m[next].after;
                } else {
                    after = pen + measure_run(f, std::string_view(text.data() + begin, end - begin), spacing);
                }
                if (after >= frame.left) {
                    std::size_t from = begin;
                    float glyph_pen = pen;
                    for (std::size_t k = next; k < m.size() && m[k].pos < end && m[k].pen < frame.left; ++k) {
                        from = m[k].pos;
                        glyph_pen = m[k].pen;
                    }
                    draw_word(from, end, glyph_pen, colour);
                }
                pen = after;
                pos = end;
                colour = 0;
                past_frame = pen > frame.right;
            }
        }
        return;
    }

    const std::string plain = style.raw ? text : strip_markup(text);
    x = align_x(x, measure_run(f, plain, spacing), align);

    if (style.outline != 0) {
        const std::uint32_t oc = fade_colour(style.outline, fade);
        for (const auto& o : outline_offsets) {
            draw_glyph_run(renderer, f, plain, style, oc, 0, x, y, spacing, static_cast<float>(o[0]) * ow,
                           static_cast<float>(o[1]) * ow);
        }
    }

    float pen = x;
    std::string word;
    std::uint32_t colour = 0;
    bool past_frame = false;
    const auto draw_word = [&] {
        if (word.empty()) return;
        const std::uint32_t c = fade_colour(colour != 0 ? colour : style.colour, fade);
        const std::uint32_t second =
            colour == 0 && style.second_colour != 0 ? fade_colour(style.second_colour, fade) : 0;
        const float width = measure_run(f, word, spacing);
        if (pen + width >= frame.left) draw_glyph_run(renderer, f, word, style, c, second, pen, y, spacing, 0, 0);
        pen += width;
        colour = 0;
        word.clear();
        past_frame = spacing >= 0.0f && pen > frame.right;
    };
    std::size_t pos = 0;
    while (pos < text.size() && !past_frame) {
        const char c = text[pos];
        if (c == '<' && !style.raw) {
            draw_word();
            colour = parse_tag(text, pos);
        } else if (c == ' ') {
            draw_word();
            pen += blank_width(f) + spacing;
            ++pos;
        } else {
            word.push_back(c);
            ++pos;
        }
    }
    draw_word();
}

namespace {

// Walks the wrapped lines of a text from the start of one of them, as wrap() breaks them, and
// hands each line to the sink with the point it started at; the words are read in place. The sink
// answers whether the walk goes on.
template <class Sink>
void walk_lines(std::string_view text, GlyphFont& font, float spacing, bool raw, float max_width, WrapPoint from,
                Sink& sink) {
    AsciiAdvances ascii(font);
    const float blank_step = blank_width(font) + spacing;
    WrapPoint start = from;
    std::size_t words = 0;
    float width = 0.0f;
    std::uint32_t colour = from.colour;
    bool going = true;
    // A line ends; the next starts at next.
    const auto end_line = [&](bool wrapped, WrapPoint next) {
        going = sink.line(start, wrapped, width, words, next);
        start = next;
        words = 0;
        width = 0.0f;
    };
    const auto flush = [&](std::size_t begin, std::size_t end) {
        if (begin == end) return;
        const std::string_view word = text.substr(begin, end - begin);
        const float word_width = measure_word(ascii, font, word, spacing);
        const std::uint32_t word_colour = colour;
        colour = 0;
        if (words != 0) {
            const float candidate = width + blank_step + word_width;
            if (candidate >= max_width) {
                end_line(true, WrapPoint{begin, word_colour});
                if (!going) return;
                width = word_width;
            } else {
                width = candidate;
            }
        } else {
            width = word_width;
        }
        ++words;
        sink.word(word, word_colour, word_width);
    };
    std::size_t pos = from.pos;
    std::size_t begin = pos;
    while (pos < text.size() && going) {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r') {
            flush(begin, pos);
            begin = ++pos;
        } else if (c == '\n') {
            flush(begin, pos);
            if (!going) return;
            ++pos;
            end_line(false, WrapPoint{pos, colour});
            begin = pos;
        } else if (c == '<' && !raw) {
            flush(begin, pos);
            colour = parse_tag(text, pos);
            begin = pos;
        } else {
            ++pos;
        }
    }
    if (!going) return;
    flush(begin, pos);
    if (going && words != 0) end_line(false, WrapPoint{text.size(), 0});
}

}  // namespace

std::vector<TextLine> TextLayout::wrap(const std::string& text, const TextStyle& style, float scale,
                                       float max_width) const {
    return wrap_from(text, style, scale, max_width, WrapPoint{}, std::numeric_limits<std::size_t>::max());
}

std::vector<TextLine> TextLayout::wrap_from(std::string_view text, const TextStyle& style, float scale, float max_width,
                                            WrapPoint from, std::size_t count) const {
    struct Sink {
        std::vector<TextLine> lines;
        TextLine now;
        std::size_t count;
        void word(std::string_view w, std::uint32_t colour, float width) {
            now.words.push_back(TextWord{std::string(w), colour, width});
        }
        bool line(WrapPoint, bool wrapped, float width, std::size_t, WrapPoint) {
            now.wrapped = wrapped;
            now.width = width;
            lines.push_back(std::move(now));
            now = TextLine{};
            return lines.size() < count;
        }
    } sink{{}, {}, count};
    if (count == 0) return {};
    walk_lines(text, font(style, scale), style.spacing * scale, style.raw, max_width, from, sink);
    return std::move(sink.lines);
}

std::size_t TextLayout::index_lines(std::string_view text, const TextStyle& style, float scale, float max_width,
                                    std::size_t every, std::vector<WrapPoint>& points) const {
    LineIndexing at;
    index_lines(text, style, scale, max_width, every, points, at, std::numeric_limits<std::size_t>::max());
    return at.lines;
}

bool TextLayout::index_lines(std::string_view text, const TextStyle& style, float scale, float max_width,
                             std::size_t every, std::vector<WrapPoint>& points, LineIndexing& at,
                             std::size_t bytes) const {
    if (at.whole) return true;
    struct Sink {
        std::vector<WrapPoint>& points;
        std::size_t every;
        LineIndexing& at;
        std::size_t stop;
        bool stopped = false;
        void word(std::string_view, std::uint32_t, float) {}
        bool line(WrapPoint start, bool, float, std::size_t, WrapPoint next) {
            if (at.lines % every == 0) points.push_back(start);
            ++at.lines;
            at.from = next;
            stopped = next.pos >= stop;
            return !stopped;
        }
    } sink{points, std::max<std::size_t>(every, 1), at,
           bytes < text.size() - std::min(at.from.pos, text.size()) ? at.from.pos + bytes : text.size()};
    walk_lines(text, font(style, scale), style.spacing * scale, style.raw, max_width, at.from, sink);
    at.whole = !sink.stopped || at.from.pos >= text.size();
    return at.whole;
}

std::size_t WrappedText::index(const TextLayout& layout, const std::string& text, const TextStyle& style, float scale,
                               float max_width) {
    points_.clear();
    at_ = TextLayout::LineIndexing{};
    count_ = 0;
    go_on(layout, text, style, scale, max_width);
    font_ = &layout.font(style, scale);
    spacing_ = style.spacing * scale;
    max_width_ = max_width;
    raw_ = style.raw;
    indexed_ = true;
    lines_.clear();
    first_ = 0;
    return count_;
}

void WrappedText::go_on(const TextLayout& layout, const std::string& text, const TextStyle& style, float scale,
                        float max_width) {
    // Within frames, a frame counts at most as many bytes of the text as it may walk of long texts.
    const std::size_t bytes = layout.framed() ? layout.walk_budget_bytes : std::numeric_limits<std::size_t>::max();
    layout.index_lines(text, style, scale, max_width, lines_between_points, points_, at_, bytes);
    count_ = at_.lines;
    if (at_.whole) points_.shrink_to_fit();
    lines_.clear();
    first_ = 0;
}

std::size_t WrappedText::count(const TextLayout& layout, const std::string& text, const TextStyle& style, float scale,
                               float max_width) {
    const GlyphFont* f = &layout.font(style, scale);
    const float spacing = style.spacing * scale;
    if (!indexed_ || shared_ || f != font_ || spacing != spacing_ || max_width != max_width_ || style.raw != raw_ ||
        text != text_) {
        text_ = text;
        shared_.reset();
        index(layout, text_, style, scale, max_width);
    } else if (!at_.whole) {
        go_on(layout, text_, style, scale, max_width);
    }
    return count_;
}

std::size_t WrappedText::count(const TextLayout& layout, const SharedText& text, const TextStyle& style, float scale,
                               float max_width) {
    static const SharedText none = std::make_shared<const std::string>();
    const SharedText& t = text ? text : none;
    const GlyphFont* f = &layout.font(style, scale);
    const float spacing = style.spacing * scale;
    const bool same_text = shared_ && (t == shared_ || *t == *shared_);
    if (!indexed_ || f != font_ || spacing != spacing_ || max_width != max_width_ || style.raw != raw_ || !same_text) {
        text_.clear();
        shared_ = t;
        index(layout, *shared_, style, scale, max_width);
    } else if (!at_.whole) {
        go_on(layout, *shared_, style, scale, max_width);
    }
    return count_;
}

const std::vector<TextLine>& WrappedText::lines(const TextLayout& layout, const TextStyle& style, float scale,
                                                std::size_t first, std::size_t n) {
    first = std::min(first, count_);
    n = std::min(n, count_ - first);
    if (first == first_ && lines_.size() == n) return lines_;
    const std::string& text = shared_ ? *shared_ : text_;
    const std::size_t point = first / lines_between_points;
    lines_.clear();
    if (n != 0 && point < points_.size()) {
        const std::size_t skip = first - point * lines_between_points;
        std::vector<TextLine> made = layout.wrap_from(text, style, scale, max_width_, points_[point], skip + n);
        if (made.size() > skip) {
            lines_.assign(std::make_move_iterator(made.begin() + static_cast<std::ptrdiff_t>(skip)),
                          std::make_move_iterator(made.end()));
        }
    }
    first_ = first;
    return lines_;
}

std::size_t WrappedText::held_bytes() const {
    std::size_t bytes = points_.capacity() * sizeof(WrapPoint) + lines_.capacity() * sizeof(TextLine);
    for (const TextLine& l : lines_) {
        bytes += l.words.capacity() * sizeof(TextWord);
        for (const TextWord& w : l.words) bytes += w.text.capacity() > 15 ? w.text.capacity() : 0;
    }
    return bytes + text_.capacity();
}

void TextLayout::draw_lines(Renderer* renderer, const std::vector<TextLine>& lines, const TextStyle& style, float scale,
                            float x, float y, float line_step, float width, bool justify, float fade) const {
    if (renderer == nullptr) return;
    GlyphFont& f = font(style, scale);
    const float spacing = style.spacing * scale;
    const float blank_step = blank_width(f) + spacing;
    // Only the lines and words the frame shows are drawn; the baselines still step line by line
    // as they always did, so that every shown line stands where it stood.
    const FrameSpan frame = frame_span(*renderer, f, 0.0f);
    for (const TextLine& line : lines) {
        if (line_step >= 0.0f && y > frame.bottom) break;
        if (y < frame.top || y > frame.bottom) {
            y += line_step;
            continue;
        }
        float gap = blank_step;
        if (justify && line.wrapped && line.words.size() >= 2) {
            float sum = 0.0f;
            for (const TextWord& w : line.words) sum += w.width;
            gap = (width - sum) / static_cast<float>(line.words.size() - 1);
        }
        float pen = x;
        for (const TextWord& w : line.words) {
            if (gap >= 0.0f && spacing >= 0.0f && pen > frame.right) break;
            const std::uint32_t c = fade_colour(w.colour != 0 ? w.colour : style.colour, fade);
            const std::uint32_t second =
                w.colour == 0 && style.second_colour != 0 ? fade_colour(style.second_colour, fade) : 0;
            if (pen + w.width >= frame.left) {
                draw_glyph_run(renderer, f, w.text, style, c, second, std::floor(pen + 0.5f), y, spacing, 0, 0);
            }
            pen += w.width + gap;
        }
        y += line_step;
    }
}

Image TextLayout::place_glyphs(const std::string& text, const TextStyle& style, float scale, float x, float y,
                               std::uint8_t align, std::int32_t& left, std::int32_t& top, const IntRect* clip) const {
    return place_glyphs_of(text, nullptr, style, scale, x, y, align, left, top, clip);
}

Image TextLayout::place_glyphs(const SharedText& text, const TextStyle& style, float scale, float x, float y,
                               std::uint8_t align, std::int32_t& left, std::int32_t& top, const IntRect* clip) const {
    if (!text) return {};
    return place_glyphs_of(*text, &text, style, scale, x, y, align, left, top, clip);
}

Image TextLayout::place_glyphs_of(const std::string& text, const SharedText* shared, const TextStyle& style,
                                  float scale, float x, float y, std::uint8_t align, std::int32_t& left,
                                  std::int32_t& top, const IntRect* clip) const {
    GlyphFont& f = font(style, scale);
    const float spacing = style.spacing * scale;
    // Without a clip every glyph is placed; with one, only those that reach into it, and the
    // picture is cut to it.
    constexpr std::int64_t unbounded = std::int64_t{1} << 40;
    const std::int64_t clip_x0 = clip != nullptr ? clip->x : -unbounded;
    const std::int64_t clip_y0 = clip != nullptr ? clip->y : -unbounded;
    const std::int64_t clip_x1 = clip != nullptr ? std::int64_t{clip->x} + clip->w : unbounded;
    const std::int64_t clip_y1 = clip != nullptr ? std::int64_t{clip->y} + clip->h : unbounded;
    const float left_edge = static_cast<float>(clip_x0) - reach(f);
    const float right_edge = static_cast<float>(clip_x1) + reach(f);

    struct Placed {
        Glyph glyph;
        std::int64_t x, y;
    };
    std::vector<Placed> placed;
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t y0 = x0;
    std::int64_t x1 = std::numeric_limits<std::int64_t>::min();
    std::int64_t y1 = x1;
    const auto place = [&](const Glyph& g, float pen) {
        if (g.page < 0) return;
        const std::int64_t gx = round_pixel(static_cast<double>(g.offset_x) + pen);
        const std::int64_t gy = round_pixel(static_cast<double>(g.offset_y) + y);
        if (gx < clip_x1 && gy < clip_y1 && gx + g.w > clip_x0 && gy + g.h > clip_y0) {
            placed.push_back(Placed{g, gx, gy});
            x0 = std::min(x0, gx);
            y0 = std::min(y0, gy);
            x1 = std::max(x1, gx + g.w);
            y1 = std::max(y1, gy + g.h);
        }
    };
    if (LaidOut* l = laid_out(text, shared, f, spacing, style.raw)) {
        // As a line is drawn: nothing until the frames have measured and marked it far enough.
        if (!measure(*l, f, true)) return {};
        const float start = align_x(x, l->width, align);
        bool ready = true;
        const std::span<const Mark> run = marks(*l, false, start, f, right_edge, true, ready);
        if (!ready) return {};
        walk_run(text, style.raw, run, f, spacing, left_edge, right_edge, place);
    } else {
        // The run without markup from its start until the pen has passed the clip.
        const std::string plain = style.raw ? text : strip_markup(text);
        float pen = align_x(x, measure_run(f, plain, spacing), align);
        std::size_t pos = 0;
        while (pos < plain.size()) {
            if (spacing >= 0.0f && pen > right_edge) break;
            const std::uint32_t cp = utf8_next(plain, pos);
            if (cp == blank) {
                pen += blank_width(f) + spacing;
                continue;
            }
            const Glyph g = f.glyph(cp);
            place(g, pen);
            pen += static_cast<float>(g.advance) + spacing;
        }
    }
    Image out;
    if (placed.empty()) return out;
    x0 = std::max(x0, clip_x0);
    y0 = std::max(y0, clip_y0);
    x1 = std::min(x1, clip_x1);
    y1 = std::min(y1, clip_y1);
    out.width = static_cast<std::int32_t>(x1 - x0);
    out.height = static_cast<std::int32_t>(y1 - y0);
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0x00FFFFFFu);
    for (const Placed& p : placed) {
        const Image& page = f.pages[static_cast<std::size_t>(p.glyph.page)].picture;
        const std::int64_t i0 = std::max<std::int64_t>(0, y0 - p.y);
        const std::int64_t i1 = std::min<std::int64_t>(p.glyph.h, y1 - p.y);
        const std::int64_t j0 = std::max<std::int64_t>(0, x0 - p.x);
        const std::int64_t j1 = std::min<std::int64_t>(p.glyph.w, x1 - p.x);
        for (std::int64_t i = i0; i < i1; ++i) {
            for (std::int64_t j = j0; j < j1; ++j) {
                const std::uint32_t a = page.pixels[static_cast<std::size_t>(p.glyph.y + i) * GlyphPage::size +
                                                    static_cast<std::size_t>(p.glyph.x + j)] >>
                                        24;
                std::uint32_t& dst =
                    out.pixels[static_cast<std::size_t>(p.y - y0 + i) * static_cast<std::size_t>(out.width) +
                               static_cast<std::size_t>(p.x - x0 + j)];
                if (a > (dst >> 24)) dst = (a << 24) | 0x00FFFFFFu;
            }
        }
    }
    left = static_cast<std::int32_t>(x0);
    top = static_cast<std::int32_t>(y0);
    return out;
}

}  // namespace orvane
