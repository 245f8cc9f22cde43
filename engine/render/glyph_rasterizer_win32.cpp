/*
 * Renders single UTF-16 code units through GDI into 32-bit pixel buffers. Each rasterizer owns one
 * memory device context in which its font stays selected from construction to destruction, so
 * glyph lookup, measuring and drawing all work on that context and its stored metrics. A size from
 * measure() is what draw() expects; draw() adds a one-pixel border around it and swaps a temporary
 * bitmap into the context for the length of the call.
 */
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/shown_name.hpp"
#include "render/glyph_font.hpp"
#include "render/glyph_rasterizer.hpp"

namespace orvane {

// FR_PRIVATE limits the font to this process. The result is the number of fonts added, so 0 means
// failure.
int register_font_file(const std::string& path) { return AddFontResourceExA(path.c_str(), FR_PRIVATE, nullptr); }

// The flags have to equal those used for adding, or GDI doesn't find the entry to remove.
void unregister_font_file(const std::string& path) { RemoveFontResourceExA(path.c_str(), FR_PRIVATE, nullptr); }

struct GlyphRasterizer::Impl {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    std::int32_t pixel_size = 0;
    bool face_found = false;
    TEXTMETRICA metrics{};

    // A GDI object can't be deleted properly while it is selected, so the earlier font goes back
    // in before the context and then the font are freed. The null tests matter when a constructor
    // throws halfway: impl_ is already built then and is still destroyed.
    ~Impl() {
        if (dc != nullptr) {
            if (previous != nullptr) SelectObject(dc, previous);
            DeleteDC(dc);
        }
        if (font != nullptr) DeleteObject(font);
    }
};

GlyphRasterizer::GlyphRasterizer(std::uint8_t face_index, std::int32_t pixel_size) : impl_(std::make_unique<Impl>()) {
    const char* name = font_face_name(face_index);
    impl_->pixel_size = pixel_size;
    HDC screen = GetDC(nullptr);
    impl_->dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (impl_->dc == nullptr) throw std::runtime_error("Schrift: CreateCompatibleDC fehlgeschlagen");
    // The negative height asks for the character height without internal leading, so 16 is passed
    // as -16. The other constructor passes a positive cell height instead.
    impl_->font = CreateFontA(-pixel_size, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                              CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, name);
    if (impl_->font == nullptr)
        throw std::runtime_error(std::string("Schrift: CreateFont fehlgeschlagen: ") + shown_name(name));
    impl_->previous = SelectObject(impl_->dc, impl_->font);
    char chosen[LF_FACESIZE] = {};
    // GDI substitutes another face for an unknown name instead of failing, so success of
    // CreateFontA proves nothing; the face really selected is compared, ignoring case.
    if (GetTextFaceA(impl_->dc, LF_FACESIZE, chosen) > 0) impl_->face_found = lstrcmpiA(chosen, name) == 0;
    GetTextMetricsA(impl_->dc, &impl_->metrics);
}

GlyphRasterizer::GlyphRasterizer(const std::string& system_face, std::int32_t cell_height, std::int32_t weight)
    : impl_(std::make_unique<Impl>()) {
    HDC screen = GetDC(nullptr);
    impl_->dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (impl_->dc == nullptr) throw std::runtime_error("Schrift: CreateCompatibleDC fehlgeschlagen");
    // A positive height asks for the cell height; every other field of the font is 0.
    impl_->font = CreateFontA(cell_height, 0, 0, 0, weight, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, system_face.c_str());
    if (impl_->font == nullptr)
        throw std::runtime_error("Schrift: CreateFont fehlgeschlagen: " + shown_name(system_face));
    impl_->previous = SelectObject(impl_->dc, impl_->font);
    GetTextMetricsA(impl_->dc, &impl_->metrics);
    // Converts the cell height back to a character height, which measure() needs: a cell of 20
    // with internal leading of 4 gives 16.
    impl_->pixel_size = impl_->metrics.tmHeight - impl_->metrics.tmInternalLeading;
    char chosen[LF_FACESIZE] = {};
    if (GetTextFaceA(impl_->dc, LF_FACESIZE, chosen) > 0)
        impl_->face_found = lstrcmpiA(chosen, system_face.c_str()) == 0;
}

GlyphRasterizer::~GlyphRasterizer() = default;

bool GlyphRasterizer::face_found() const { return impl_->face_found; }
std::int32_t GlyphRasterizer::ascent() const { return impl_->metrics.tmAscent; }
std::int32_t GlyphRasterizer::descent() const { return impl_->metrics.tmDescent; }
std::int32_t GlyphRasterizer::height() const { return impl_->metrics.tmHeight; }

bool GlyphRasterizer::has_glyph(std::uint16_t ch) {
    const wchar_t text = static_cast<wchar_t>(ch);
    // With GGI_MARK_NONEXISTING_GLYPHS a missing glyph comes back as 0xFFFF rather than as the
    // font's default glyph.
    WORD index = 0xFFFF;
    return GetGlyphIndicesW(impl_->dc, &text, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR && index != 0xFFFF;
}

void GlyphRasterizer::measure(std::uint16_t ch, std::int32_t& w, std::int32_t& h) {
    const wchar_t text = static_cast<wchar_t>(ch);
    const LONG extent = 8 * impl_->pixel_size + 1;
    // Starts at 1,1 like the rectangle in draw(). DT_CALCRECT draws nothing and only adjusts the
    // rectangle to the text.
    RECT r{1, 1, extent, extent};
    DrawTextW(impl_->dc, &text, 1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    w = r.right - r.left;
    h = r.bottom - r.top;
}

std::vector<std::uint32_t> GlyphRasterizer::draw(std::uint16_t ch, std::int32_t w, std::int32_t h) {
    // One extra pixel on each side: a 10 x 16 glyph gives a 12 x 18 buffer of 216 pixels.
    const std::int32_t pw = w + 2;
    const std::int32_t ph = h + 2;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = pw;
    info.bmiHeader.biHeight = -ph;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(impl_->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // On failure the caller still gets a buffer of the expected size, all zero.
    if (dib == nullptr || bits == nullptr) {
        if (dib != nullptr) DeleteObject(dib);
        return out;
    }
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + out.size(), 0u);
    HGDIOBJ old_bitmap = SelectObject(impl_->dc, dib);
    // White on opaque black lets the colour channels run from 0 outside the glyph to 255 inside
    // it.
    SetTextColor(impl_->dc, RGB(255, 255, 255));
    SetBkColor(impl_->dc, RGB(0, 0, 0));
    SetBkMode(impl_->dc, OPAQUE);
    const wchar_t text = static_cast<wchar_t>(ch);
    RECT r{1, 1, w + 1, h + 1};
    DrawTextW(impl_->dc, &text, 1, &r, DT_SINGLELINE | DT_NOPREFIX);
    // GDI may batch its drawing; the flush completes it before the bitmap memory is read directly.
    GdiFlush();
    // The top byte of a BI_RGB pixel carries no colour, so it is cleared to give defined values.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = pixels[i] & 0x00FFFFFFu;
    // The bitmap must leave the context before it can be deleted.
    SelectObject(impl_->dc, old_bitmap);
    DeleteObject(dib);
    return out;
}

}  // namespace orvane
