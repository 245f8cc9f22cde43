/*
 * Turns text into glyph pictures packed on shared texture pages. A font is made through
 * FontSet::get, which picks it by face and clamped size, and the font's rasterizer is built at
 * that moment, so the font files must be registered beforehand. A glyph request goes through the
 * caches first; a miss is drawn, resampled to white pixels with alpha, and packed onto the last
 * page, which becomes dirty. Page textures are brought up to date only in page_texture, so ask for
 * the glyphs of a text before the textures of their pages.
 */
#include "render/glyph_font.hpp"

#include <algorithm>
#include <cmath>

#include "data/log.hpp"
#include "render/glyph_rasterizer.hpp"

namespace orvane {

FontFiles::~FontFiles() { remove_all(); }

bool FontFiles::add(const std::string& path) {
    if (register_font_file(path) < 1) return false;
    // The path is kept only after a successful registration, so remove_all undoes exactly what was
    // taken. A path added twice is listed twice and unregistered twice.
    paths.push_back(path);
    return true;
}

void FontFiles::remove_all() {
    for (const std::string& path : paths) unregister_font_file(path);
    paths.clear();
}

const char* font_file(std::uint8_t face) { return face == 1 ? "font/CAROLING.TTF" : "font/ANTQS__.TTF"; }

const char* font_face_name(std::uint8_t face) { return face == 1 ? "Carolingia" : "AntiquaSSK"; }

std::int32_t font_pixel_size(std::int32_t index) {
    // MulDiv(points, 96, 72) of 13, 12, 16, 20, 16, 18 and 8 points.
    static constexpr std::int32_t pixels[] = {17, 16, 21, 27, 21, 24, 11};
    // The index counts from 1: index 4 reads the 20 point entry, 20 * 96 / 72 = 26.7, stored as
    // 27.
    if (index < 1 || index > 7) return 17;
    return pixels[index - 1];
}

std::uint32_t utf8_next(std::string_view text, std::size_t& pos) {
    constexpr std::uint32_t replacement = 0xFFFD;
    if (pos >= text.size()) {
        pos = text.size();
        return replacement;
    }
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++pos;
        return replacement;
    }
    // pos is below the size here, so the subtraction cannot wrap. With the bytes E2 82 at the end,
    // extra is 2 and 2 bytes remain, so the lead byte gives U+FFFD and the next call gives another
    // for the stray 82.
    if (text.size() - pos <= extra) {
        ++pos;
        return replacement;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const std::uint8_t c = byte(pos + k);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return replacement;
        }
        // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += extra + 1;
    return cp;
}

std::uint8_t glyph_coverage(std::uint32_t rgb) {
    const std::uint32_t r = (rgb >> 20) & 0xF;
    const std::uint32_t g = (rgb >> 12) & 0xF;
    const std::uint32_t b = (rgb >> 4) & 0xF;
    const std::uint32_t sum = r + g + b;
    if (sum == 45) return 15;
    if (sum == 0) return 0;
    // The division below would cut a sum of 2 to 0; this keeps such faint pixels visible. 0x001010
    // has the nibbles 0, 1, 1 and gives 1, while 0x808080 gives 24 / 3 = 8.
    if (sum == 2) return 1;
    return static_cast<std::uint8_t>(sum / 3);
}

// The metrics are copied before the first glyph is made, because rasterise stores the ascent in
// the glyph's offset. An exception from the rasterizer leaves no font behind.
GlyphFont::GlyphFont(std::uint8_t face_index, std::int32_t size)
    : face(face_index), pixel_size(std::clamp(size, min_pixel_size, max_pixel_size)) {
    rasterizer_ = std::make_unique<GlyphRasterizer>(face, pixel_size);
    face_found = rasterizer_->face_found();
    ascent = rasterizer_->ascent();
    descent = rasterizer_->descent();
    height = rasterizer_->height();

    const Glyph h = glyph('H');
    cap_height = ascent;
    if (h.page >= 0) {
        const Image& picture = pages[static_cast<std::size_t>(h.page)].picture;
        std::int32_t row = h.h;
        for (std::int32_t i = 0; i < h.h && row == h.h; ++i) {
            for (std::int32_t j = 0; j < h.w; ++j) {
                const std::uint32_t px = picture.pixels[static_cast<std::size_t>(h.y + i) * GlyphPage::size +
                                                        static_cast<std::size_t>(h.x + j)];
                // The first row of the H with a pixel of alpha above 64 counts as its top; fainter
                // rows are taken for smoothing. The picture starts one ascent above the baseline,
                // so with ascent 15 and row 4 the capital height is 11.
                if ((px >> 24) > 64) {
                    row = i;
                    break;
                }
            }
        }
        cap_height = ascent - row;
    }
}

// Defined here because the header only declares GlyphRasterizer, and unique_ptr needs the complete
// type to destroy it.
GlyphFont::~GlyphFont() = default;

const Glyph& GlyphFont::glyph(std::uint32_t code_point) {
    if (code_point < ascii_.size() && ascii_[code_point] != nullptr) return *ascii_[code_point];
    // The rasterizer takes one UTF-16 unit, so code points above 0xFFFF cannot be asked of it.
    // They are not stored either, which keeps the map bounded.
    if (code_point > 0xFFFF || code_point == replacement_character) return replacement();
    const auto found = glyphs_.find(code_point);
    if (found != glyphs_.end()) return remember(code_point, found->second);
    // Blanks and controls keep their own entries without a picture.
    const bool blank = code_point <= 32 || code_point == 160;
    if (!blank && !rasterizer_->has_glyph(static_cast<std::uint16_t>(code_point))) {
        // Stores a copy of the replacement's entry, so both point at the same page rectangle and
        // the next request skips the has_glyph test. The copy's code_point is U+FFFD, not the
        // requested one.
        return remember(code_point, glyphs_.emplace(code_point, replacement()).first->second);
    }
    return remember(code_point, glyphs_.emplace(code_point, rasterise(code_point)).first->second);
}

// Keeps the address of the entry, so the reference passed in must live as long as the font; a
// local Glyph would leave a dangling pointer.
const Glyph& GlyphFont::remember(std::uint32_t code_point, const Glyph& glyph) {
    if (code_point < ascii_.size()) ascii_[code_point] = &glyph;
    return glyph;
}

const Glyph& GlyphFont::replacement() {
    if (!replacement_) replacement_ = rasterise(replacement_character);
    return *replacement_;
}

// The returned glyph has an advance in every case. Each early return leaves page at -1, so a
// blank, an empty drawing or a full font still moves the pen without a picture.
Glyph GlyphFont::rasterise(std::uint32_t code_point) {
    Glyph g;
    g.code_point = code_point;
    const auto ch = static_cast<std::uint16_t>(code_point < 0x10000 ? code_point : 0xFFFD);
    std::int32_t w = 0;
    std::int32_t h = 0;
    rasterizer_->measure(ch, w, h);
    // Extents of 0, 1 and 2 all become 2, so no character has a zero advance and the picture is
    // never empty.
    if (w < 3) w = 2;
    if (h < 3) h = 2;
    g.advance = w;
    if (code_point <= 32 || code_point == 160) return g;

    const std::vector<std::uint32_t> drawn = rasterizer_->draw(ch, w, h);
    const std::int32_t cw = w + 2;
    const std::int32_t chh = h + 2;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(cw) * static_cast<std::size_t>(chh));
    bool any = false;
    for (std::size_t i = 0; i < coverage.size() && i < drawn.size(); ++i) {
        coverage[i] = glyph_coverage(drawn[i]);
        any = any || coverage[i] != 0;
    }
    if (!any) return g;

    // The coverage map is one pixel larger each way than the picture: resample it bilinearly.
    Image picture;
    picture.width = w + 1;
    picture.height = h + 1;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    // Clamping repeats the border cells for samples past the edge; the division brings coverage
    // 0..15 to 0..1.
    const auto cell = [&](std::int64_t x, std::int64_t y) {
        x = std::clamp<std::int64_t>(x, 0, cw - 1);
        y = std::clamp<std::int64_t>(y, 0, chh - 1);
        return coverage[static_cast<std::size_t>(y * cw + x)] / 15.0;
    };
    for (std::int32_t i = 0; i < picture.height; ++i) {
        // Spreads the h + 1 output rows over the h + 2 coverage rows. For h = 10, row 0 samples at
        // 0.5, halfway between the empty border and the first drawn row, and row 10 at about
        // 10.05. Columns work the same way.
        const double sy = i * (h + 0.5) / (h + 1) + 0.5;
        const double y0 = std::floor(sy);
        const double fy = sy - y0;
        for (std::int32_t j = 0; j < picture.width; ++j) {
            const double sx = j * (w + 0.5) / (w + 1) + 0.5;
            const double x0 = std::floor(sx);
            const double fx = sx - x0;
            const auto xi = static_cast<std::int64_t>(x0);
            const auto yi = static_cast<std::int64_t>(y0);
            const double top = cell(xi, yi) * (1 - fx) + cell(xi + 1, yi) * fx;
            const double bottom = cell(xi, yi + 1) * (1 - fx) + cell(xi + 1, yi + 1) * fx;
            const double value = top * (1 - fy) + bottom * fy;
            const auto alpha = std::min<std::uint32_t>(255, static_cast<std::uint32_t>(value * 255 + 0.5));
            // The colour stays white even at alpha 0, so filtering between texels changes the
            // opacity without darkening the edges.
            picture.pixels[static_cast<std::size_t>(i) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(j)] = (alpha << 24) | 0x00FFFFFFu;
        }
    }

    std::int32_t page = -1;
    std::int32_t px = 0;
    std::int32_t py = 0;
    if (!pack(picture, page, px, py)) return g;
    // Taken only after pack, which may append a page and move the vector's elements.
    GlyphPage& target = pages[static_cast<std::size_t>(page)];
    for (std::int32_t i = 0; i < picture.height; ++i) {
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(i) * picture.width, picture.width,
                    target.picture.pixels.begin() + static_cast<std::ptrdiff_t>(py + i) * GlyphPage::size + px);
    }
    target.dirty = true;
    g.page = page;
    g.x = px;
    g.y = py;
    g.w = picture.width;
    g.h = picture.height;
    g.offset_x = 0;
    g.offset_y = -ascent;
    return g;
}

bool GlyphFont::pack(const Image& picture, std::int32_t& page, std::int32_t& x, std::int32_t& y) {
    // Each picture sits at +1, +1 in a cell 2 pixels larger, so that filtering never bleeds
    // between neighbours.
    const std::int32_t cell_w = picture.width + 2;
    const std::int32_t cell_h = picture.height + 2;
    // Refused before a page is opened, since not even an empty page could hold the cell.
    if (cell_w > GlyphPage::size || cell_h > GlyphPage::size) return false;
    const auto new_page = [this] {
        GlyphPage p;
        p.picture.width = GlyphPage::size;
        p.picture.height = GlyphPage::size;
        p.picture.pixels.assign(static_cast<std::size_t>(GlyphPage::size) * GlyphPage::size, 0x00FFFFFFu);
        pages.push_back(std::move(p));
    };
    const auto may_add_page = [this] {
        if (pages.size() < page_limit) return true;
        if (!page_limit_logged_) {
            log_line("Schrift %s %d px: %zu Glyphenseiten voll, weitere Zeichen ohne Bild", font_face_name(face),
                     pixel_size, page_limit);
            page_limit_logged_ = true;
        }
        return false;
    };
    if (pages.empty()) {
        if (!may_add_page()) return false;
        new_page();
    }
    // The first pass tries the last page, the second a fresh one, where any cell that passed the
    // size test fits. Earlier pages are not searched again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Fetched anew in each pass, because new_page can reallocate the vector.
        GlyphPage& p = pages.back();
        // A full row closes the shelf and the next starts below its tallest cell: a 12 pixel cell
        // at shelf_x 1016 would end at 1028, past 1024, so it moves down.
        if (p.shelf_x + cell_w > GlyphPage::size) {
            p.shelf_y += p.shelf_height;
            p.shelf_x = 0;
            p.shelf_height = 0;
        }
        if (p.shelf_y + cell_h <= GlyphPage::size) {
            page = static_cast<std::int32_t>(pages.size()) - 1;
            x = p.shelf_x + 1;
            y = p.shelf_y + 1;
            p.shelf_x += cell_w;
            p.shelf_height = std::max(p.shelf_height, cell_h);
            return true;
        }
        if (attempt == 0) {
            if (!may_add_page()) return false;
            new_page();
        }
    }
    return false;
}

TextureId GlyphFont::page_texture(Renderer& renderer, std::int32_t page) {
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) return 0;
    GlyphPage& p = pages[static_cast<std::size_t>(page)];
    if (p.texture != 0) {
        // A failed upload stays dirty, so that the next request tries again.
        if (p.dirty && renderer.update_texture(p.texture, p.picture)) p.dirty = false;
        return p.texture;
    }
    // Creation hands over the whole picture, so no separate update is needed and the page counts
    // as clean.
    p.texture = renderer.create_texture(p.picture, texture_format_argb32);
    if (p.texture != 0) p.dirty = false;
    return p.texture;
}

GlyphFont& FontSet::get(std::uint8_t face, std::int32_t pixel_size) {
    // Clamped before the lookup, with the limits the constructor uses, so sizes 2 and 4 share one
    // font instead of making two equal ones.
    const std::int32_t size = std::clamp(pixel_size, GlyphFont::min_pixel_size, GlyphFont::max_pixel_size);
    const auto key = std::make_pair(face, size);
    const auto found = fonts.find(key);
    if (found != fonts.end()) return *found->second;
    auto font = std::make_unique<GlyphFont>(face, size);
    return *fonts.emplace(key, std::move(font)).first->second;
}

// The textures must go before the fonts, because destroying a GlyphFont does not release them.
// References from get and glyph are invalid afterwards.
void FontSet::release_all(Renderer* renderer) {
    if (renderer != nullptr) {
        for (auto& entry : fonts) {
            for (GlyphPage& page : entry.second->pages) {
                renderer->release_texture(page.texture);
                page.texture = 0;
                page.dirty = true;
            }
        }
    }
    fonts.clear();
}

}  // namespace orvane
