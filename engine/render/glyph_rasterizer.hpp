#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// The platform's text drawing for one face at one pixel size: Windows draws with GDI, other
// systems with FreeType. It measures and draws single characters as GDI's DrawTextW does.
class GlyphRasterizer {
public:
    // Throws the font's creation errors (see GlyphFont).
    GlyphRasterizer(std::uint8_t face, std::int32_t pixel_size);
    // One of the system's own faces by name, GDI's cell height in pixels and weight: Windows asks
    // GDI for it; other systems take the nearest serif face FreeType finds at known places.
    // Throws when no face can be made.
    GlyphRasterizer(const std::string& system_face, std::int32_t cell_height, std::int32_t weight);
    ~GlyphRasterizer();
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

    bool face_found() const;
    std::int32_t ascent() const;
    std::int32_t descent() const;
    std::int32_t height() const;

    // Whether the font itself has a glyph for the UTF-16 unit.
    bool has_glyph(std::uint16_t ch);
    // The single-line extent of one UTF-16 unit.
    void measure(std::uint16_t ch, std::int32_t& w, std::int32_t& h);
    // Draws the character white on black into (1, 1, w + 1, h + 1) of a (w + 2) x (h + 2)
    // top-down picture of 0x00RRGGBB pixels.
    std::vector<std::uint32_t> draw(std::uint16_t ch, std::int32_t w, std::int32_t h);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Process-private font registration: the number of fonts the file added, 0 when rejected.
int register_font_file(const std::string& path);
void unregister_font_file(const std::string& path);

}  // namespace orvane
