#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/image.hpp"
#include "data/keyed_hash.hpp"
#include "render/renderer.hpp"

namespace orvane {

class GlyphRasterizer;

// The game's font files, registered for this process only.
class FontFiles {
public:
    FontFiles() = default;
    ~FontFiles();
    FontFiles(const FontFiles&) = delete;
    FontFiles& operator=(const FontFiles&) = delete;

    // true when the file was taken; a rejected file leaves its face to the system's substitute.
    bool add(const std::string& path);
    void remove_all();

    std::vector<std::string> paths;
};

// "font/CAROLING.TTF" for face 1, "font/ANTQS__.TTF" for every other face.
const char* font_file(std::uint8_t face);
// "Carolingia" for face 1, "AntiquaSSK" otherwise.
const char* font_face_name(std::uint8_t face);
// The pixel size of one of the game's seven text sizes (13 points at 96 dpi for others).
std::int32_t font_pixel_size(std::int32_t index);

// Reads one UTF-8 sequence at pos and moves pos past it. A missing or wrong continuation
// byte, or a stray byte, gives U+FFFD and moves by one byte; pos at or past the end gives
// U+FFFD and moves to the end.
std::uint32_t utf8_next(std::string_view text, std::size_t& pos);

// 0..15 coverage of one rasterised pixel 0x..RRGGBB (white text on black), from the top four
// bits of each channel.
std::uint8_t glyph_coverage(std::uint32_t rgb);

struct Glyph {
    std::uint32_t code_point = 0;
    std::int32_t page = -1;  // -1: no picture (blank, control, empty, or no room on a page)
    std::int32_t x = 0;      // rectangle on the page
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t offset_x = 0;  // picture's top-left relative to (pen, baseline)
    std::int32_t offset_y = 0;
    std::int32_t advance = 0;
};

// White pixels with the coverage in alpha, packed shelf by shelf.
struct GlyphPage {
    static constexpr std::int32_t size = 1024;

    Image picture;
    std::int32_t shelf_x = 0;
    std::int32_t shelf_y = 0;
    std::int32_t shelf_height = 0;
    TextureId texture = 0;
    bool dirty = false;
};

// One face at one pixel size: characters rasterised once each onto 1024 x 1024 pages, which
// are uploaded to the renderer when asked for after they changed.
class GlyphFont {
public:
    static constexpr std::int32_t min_pixel_size = 4;
    // Larger requests are cut to this; a glyph cell larger than a page is refused anyway.
    static constexpr std::int32_t max_pixel_size = 4096;
    static constexpr std::uint32_t replacement_character = 0xFFFD;

    // Throws "Schrift: CreateCompatibleDC fehlgeschlagen" or "Schrift: CreateFont fehlgeschlagen: <face>".
    GlyphFont(std::uint8_t face, std::int32_t pixel_size);
    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    // Every code point the font has no glyph for (all above U+FFFF among them) shares the entry
    // of the replacement character, so that no text can grow the pages without limit.
    const Glyph& glyph(std::uint32_t code_point);
    // 0 for a page out of range or a texture that could not be made (tried again next time).
    TextureId page_texture(Renderer& renderer, std::int32_t page);

    std::uint8_t face = 0;
    std::int32_t pixel_size = min_pixel_size;
    bool face_found = false;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t height = 0;
    std::int32_t cap_height = 0;
    std::vector<GlyphPage> pages;
    // The most pages the font makes; a glyph that finds no room then has no picture.
    std::size_t page_limit = 8;

private:
    Glyph rasterise(std::uint32_t code_point);
    // Places a picture on the last page (or one new page); false when it finds no room.
    bool pack(const Image& picture, std::int32_t& page, std::int32_t& x, std::int32_t& y);

    const Glyph& replacement();
    const Glyph& remember(std::uint32_t code_point, const Glyph& glyph);

    std::unique_ptr<GlyphRasterizer> rasterizer_;
    // Code points come from texts of the game and its mods.
    std::unordered_map<std::uint32_t, Glyph, KeyedIntHash> glyphs_;
    // The entries of the first 128 code points, found without a lookup: a text is measured
    // character by character every frame it is drawn. The map's entries never move.
    std::array<const Glyph*, 128> ascii_{};
    std::optional<Glyph> replacement_;
    bool page_limit_logged_ = false;
};

// One GlyphFont per (face, pixel size), made on first use.
class FontSet {
public:
    // Creation may throw; then nothing is stored.
    GlyphFont& get(std::uint8_t face, std::int32_t pixel_size);
    // Releases the page textures (with a renderer) and destroys every font.
    void release_all(Renderer* renderer);

    std::map<std::pair<std::uint8_t, std::int32_t>, std::unique_ptr<GlyphFont>> fonts;
};

}  // namespace orvane
