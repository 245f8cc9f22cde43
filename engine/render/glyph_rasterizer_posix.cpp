// FreeType stands in for GDI's private font registration and glyph drawing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"
#include "render/glyph_font.hpp"
#include "render/glyph_rasterizer.hpp"

namespace orvane {
namespace {

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// What GDI would substitute for a face that no registered file provides.
constexpr const char* substitute_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Where the system's serif faces lie, nearest to the classic Windows serif first; the sans
// substitute is the last resort.
constexpr const char* serif_fonts[] = {
    "/usr/share/fonts/truetype/msttcorefonts/Times_New_Roman.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    substitute_font,
};

// One accepted file. The family name is matched first when a face is looked up, the path serves
// for unregistering and as the second choice.
struct RegisteredFont {
    std::string path;
    FontBytes bytes;  // kept in memory: the file may go away while fonts still use it
    std::string family;
};

// The lock guards the list and the library handle, and also the opening and closing of faces,
// since these change the library that all faces share.
struct FontRegistry {
    std::mutex lock;
    FT_Library library = nullptr;
    std::vector<RegisteredFont> fonts;

    // FT_Done_FreeType also destroys faces that are still open, so no GlyphRasterizer may outlive
    // the registry.
    ~FontRegistry() {
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // Caller holds the lock.
    FT_Library lib() {
        // A failed start leaves the handle null, so the next caller tries again.
        if (library == nullptr && FT_Init_FreeType(&library) != 0) library = nullptr;
        return library;
    }
};

FontRegistry& registry() {
    static FontRegistry r;
    return r;
}

// Turns a read error into null, which lets callers go on to another font instead of handling an
// exception.
FontBytes read_font_bytes(const std::string& path) {
    try {
        return std::make_shared<const std::vector<std::uint8_t>>(read_file(path));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string base_name(const std::string& path) {
    // Accepts both separators, as paths may be written in the Windows manner; without one the
    // whole path is the name.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int register_font_file(const std::string& path) {
    // The file is read before the lock is taken, so slow disk access does not hold up other users
    // of the registry.
    FontBytes bytes = read_font_bytes(path);
    if (!bytes || bytes->empty()) return 0;
    FontRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    FT_Library lib = r.lib();
    if (lib == nullptr) return 0;
    FT_Face face = nullptr;
    // The face is opened just to test that FreeType accepts the data and to read its name and
    // count; each GlyphRasterizer opens its own face later.
    if (FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0) return 0;
    const int count = static_cast<int>(std::max<FT_Long>(face->num_faces, 1));
    // Copied before FT_Done_Face, because the name belongs to the face.
    std::string family = face->family_name != nullptr ? face->family_name : "";
    FT_Done_Face(face);
    r.fonts.push_back(RegisteredFont{path, std::move(bytes), std::move(family)});
    return count;
}

// Removes the first entry with exactly this path, so a file registered twice needs two calls, and
// an unknown path changes nothing. Rasterizers already using the font keep their own share of its
// bytes.
void unregister_font_file(const std::string& path) {
    FontRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto found =
        std::find_if(r.fonts.begin(), r.fonts.end(), [&](const RegisteredFont& f) { return f.path == path; });
    if (found != r.fonts.end()) r.fonts.erase(found);
}

// FreeType reads from the caller's buffer for as long as a memory face is open, so the bytes are
// held beside it. The destructor body runs before the members are destroyed, so the face closes
// while its data still exists.
struct GlyphRasterizer::Impl {
    FontBytes bytes;
    FT_Face face = nullptr;
    bool face_found = false;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t height = 0;

    ~Impl() {
        // The face is null when open_face threw, and then there is nothing to close.
        if (face != nullptr) {
            FontRegistry& r = registry();
            std::lock_guard<std::mutex> guard(r.lock);
            FT_Done_Face(face);
        }
    }
};

namespace {

// Opens the face of impl.bytes at a size: the character height in pixels, or with cell_height
// the height of ascent plus descent, as GDI takes a positive font height. Caller holds the lock.
void open_face(GlyphRasterizer::Impl& impl, FontRegistry& r, const std::string& name, std::int32_t size,
               bool cell_height) {
    FT_Library lib = r.lib();
    if (lib == nullptr || !impl.bytes ||
        FT_New_Memory_Face(lib, impl.bytes->data(), static_cast<FT_Long>(impl.bytes->size()), 0, &impl.face) != 0) {
        impl.face = nullptr;
        throw std::runtime_error("Schrift: CreateFont fehlgeschlagen: " + shown_name(name));
    }
    FT_Face face = impl.face;
    // GDI's text metrics of a TrueType font come from the Windows ascent and descent.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Both values serve as divisors or scales below, so a zero in either selects FreeType's own
    // metrics instead.
    const bool windows_metrics = os2 != nullptr && face->units_per_EM != 0 && os2->usWinAscent + os2->usWinDescent > 0;
    std::int32_t pixel_size = size;
    if (cell_height && windows_metrics) {
        // With 1000 units per em, ascent 900 and descent 300, a cell height of 24 gives 24 * 1000
        // / 1200 = 20 pixels per em; the scaled ascent 18 and descent 6 then add up to 24 again.
        const double em = static_cast<double>(size) * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
        pixel_size = std::max<std::int32_t>(1, saturate_round<std::int32_t>(em));
    }
    // A width of 0 tells FreeType to use the height for both directions.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max<std::int32_t>(pixel_size, 1)));
    if (windows_metrics) {
        const double scale = static_cast<double>(pixel_size) / face->units_per_EM;
        impl.ascent = saturate_round<std::int32_t>(os2->usWinAscent * scale);
        impl.descent = saturate_round<std::int32_t>(os2->usWinDescent * scale);
    } else {
        // FreeType's metrics are in 1/64 pixel and adding 63 rounds up: an ascender of 1000 gives
        // 16. The descender is negative below the baseline, hence the sign change: -250 gives 4.
        impl.ascent = static_cast<std::int32_t>((face->size->metrics.ascender + 63) >> 6);
        impl.descent = static_cast<std::int32_t>((-face->size->metrics.descender + 63) >> 6);
    }
    impl.height = impl.ascent + impl.descent;
}

}  // namespace

GlyphRasterizer::GlyphRasterizer(std::uint8_t face_index, std::int32_t pixel_size) : impl_(std::make_unique<Impl>()) {
    const std::string name = font_face_name(face_index);
    const std::string file = to_lower(base_name(font_file(face_index)));
    FontRegistry& r = registry();
    // Held until the face is open: chosen points into the registry's list, and open_face needs the
    // lock.
    std::lock_guard<std::mutex> guard(r.lock);

    // The named family first; else, as a substitute, the file the face is meant to come
    // from, any registered font, or the system's own.
    const RegisteredFont* chosen = nullptr;
    // Only a match by family name sets face_found; the substitutes below leave it false.
    for (const RegisteredFont& f : r.fonts) {
        if (to_lower(f.family) == to_lower(name)) {
            chosen = &f;
            impl_->face_found = true;
            break;
        }
    }
    for (const RegisteredFont& f : r.fonts) {
        if (chosen == nullptr && to_lower(base_name(f.path)) == file) chosen = &f;
    }
    if (chosen == nullptr && !r.fonts.empty()) chosen = &r.fonts.front();
    // Shares the registered bytes rather than copying them. If even the substitute cannot be read,
    // the null pointer makes open_face throw.
    impl_->bytes = chosen != nullptr ? chosen->bytes : read_font_bytes(substitute_font);

    open_face(*impl_, r, name, pixel_size, false);
}

GlyphRasterizer::GlyphRasterizer(const std::string& system_face, std::int32_t cell_height, std::int32_t weight)
    : impl_(std::make_unique<Impl>()) {
    // FreeType draws the regular style of the face it finds; the weight picks nothing here.
    static_cast<void>(weight);
    // Takes the first readable, non-empty file in order of preference, before the lock is taken.
    for (const char* path : serif_fonts) {
        impl_->bytes = read_font_bytes(path);
        if (impl_->bytes && !impl_->bytes->empty()) break;
    }
    FontRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    open_face(*impl_, r, system_face, cell_height, true);
    // Tells whether the opened face is really the one asked for, not merely that some face was
    // found.
    impl_->face_found =
        impl_->face->family_name != nullptr && to_lower(impl_->face->family_name) == to_lower(system_face);
}

GlyphRasterizer::~GlyphRasterizer() = default;

bool GlyphRasterizer::face_found() const { return impl_->face_found; }
std::int32_t GlyphRasterizer::ascent() const { return impl_->ascent; }
std::int32_t GlyphRasterizer::descent() const { return impl_->descent; }
std::int32_t GlyphRasterizer::height() const { return impl_->height; }

// Index 0 is the font's missing-glyph entry, so it counts as not having the character.
bool GlyphRasterizer::has_glyph(std::uint16_t ch) { return FT_Get_Char_Index(impl_->face, ch) != 0; }

// The height is the same for every character, so all pictures of a font share one baseline offset.
// The advance is rounded to the nearest pixel: 672 / 64 = 10.5 gives 11. A character that fails to
// load has width 0.
void GlyphRasterizer::measure(std::uint16_t ch, std::int32_t& w, std::int32_t& h) {
    w = 0;
    h = impl_->height;
    if (FT_Load_Char(impl_->face, ch, FT_LOAD_DEFAULT) == 0) {
        w = static_cast<std::int32_t>((impl_->face->glyph->advance.x + 32) >> 6);
    }
}

std::vector<std::uint32_t> GlyphRasterizer::draw(std::uint16_t ch, std::int32_t w, std::int32_t h) {
    const std::int32_t pw = w + 2;
    const std::int32_t ph = h + 2;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0);
    if (FT_Load_Char(impl_->face, ch, FT_LOAD_RENDER) != 0) return out;
    // The slot belongs to the face and is overwritten by the next FT_Load_Char. No lock is taken
    // here, so one rasterizer must not be used from two threads at once.
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.buffer == nullptr) return out;
    // Pen at the rectangle's left, baseline one ascent below its top; drawing is clipped to it.
    const std::int64_t left = 1 + slot->bitmap_left;
    // With ascent 15 the baseline is at row 16; a bitmap_top of 12 puts the first bitmap row at 4.
    const std::int64_t top = 1 + impl_->ascent - slot->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
        const std::int64_t y = top + row;
        // Keeps the one pixel border black, which the resampling in GlyphFont blends into the
        // edges. Parts reaching outside the rectangle are cut off.
        if (y < 1 || y >= h + 1) continue;
        // The pitch can be negative, so the row is made signed first; unsigned arithmetic would
        // give a huge offset.
        const unsigned char* line = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
            const std::int64_t x = left + col;
            if (x < 1 || x >= w + 1) continue;
            std::uint32_t g = 0;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Eight pixels share a byte, the leftmost in the top bit: column 10 is byte 1,
                // mask 0x20.
                g = (line[col >> 3] & (0x80 >> (col & 7))) != 0 ? 255 : 0;
            } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                g = line[col];
            }
            // Equal channels make glyph_coverage return the top four bits of the grey value.
            out[static_cast<std::size_t>(y * pw + x)] = (g << 16) | (g << 8) | g;
        }
    }
    return out;
}

}  // namespace orvane
