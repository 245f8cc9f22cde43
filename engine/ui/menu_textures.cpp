/*
 * Finds pictures by name, decodes them and hands them out as renderer textures. A name goes
 * through the archive's index to decode(), which turns an exception into a log line and an empty
 * image, and then to the renderer. Lookups by name, background number or loading picture remember
 * failures too, so a bad entry is tried and logged once. The hero renders work differently: they
 * need bind() first, and all scenes share one canvas and one texture, which every render
 * overwrites.
 */
#include "ui/menu_textures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/pe_resources.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"
#include "data/texture_archive.hpp"
#include "ui/hero_lineup.hpp"

namespace orvane {
namespace {

constexpr std::int32_t picture_width = 1024;
constexpr std::int32_t picture_height = 768;

// b is passed even to formats with a single %d, where snprintf ignores it. Output beyond 63
// characters would be cut, so the format strings must stay short.
std::string formatted(const char* format, std::int32_t a, std::int32_t b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// Order counts: the same heroes in another order are different rows. x is compared exactly, so the
// smallest shift makes render_choices() build a new scene.
bool same_rows(const std::vector<HeroChoice>& a, const std::vector<HeroChoice>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].hero_class != b[i].hero_class) return false;
        if (a[i].motion_slot != b[i].motion_slot) return false;
        if (a[i].x != b[i].x) return false;
        if (a[i].equipment != b[i].equipment) return false;
    }
    return true;
}

}  // namespace

std::string background_tile_name(std::int32_t number, std::int32_t i) {
    switch (number) {
        case 0:
            return formatted("GUI_OPTION%d.TGA", i);
        case 1:
            return formatted("GUI_DV_OPTION%d.TGA", i);
        case 2:
            return formatted("GUI_CHAR_%02d.TGA", i);
        case 3:
            return formatted("GUI_DV_CHAR_%02d.TGA", i);
        case 4:
            // This set is named by row and column counted from 0, so tile 6 ends in 11. The other
            // sets use the running number from 1.
            return formatted("GUI_OPTION_BACKGROUND%d%d.TGA", (i - 1) / 4, (i - 1) % 4);
        case 6:
            return formatted("DV_OPTION_%02d.TGA", i);
        // Number 5 has no case of its own and lands here, as does any unknown number.
        default:
            return formatted("DV_OPTION_1_%02d.TGA", i);
    }
}

Image reduce_image(const Image& source, std::int32_t w, std::int32_t h) {
    Image out;
    out.width = w;
    out.height = h;
    out.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
    // An empty source leaves the pixels at 0, which is transparent, unlike the opaque result
    // below.
    if (source.empty()) return out;
    const std::int64_t sw = source.width;
    const std::int64_t sh = source.height;
    constexpr double background[3] = {16.0, 24.0, 32.0};
    for (std::int32_t by = 0; by < h; ++by) {
        for (std::int32_t bx = 0; bx < w; ++bx) {
            // Each output pixel averages a box of the source, and neighbouring boxes meet without
            // gap or overlap. From 1024 x 768 to 32 x 24 a box is 32 x 32, and reading every
            // second pixel both ways leaves 256 samples. The 64-bit widths keep the products from
            // overflowing.
            const std::int64_t x0 = bx * sw / w;
            const std::int64_t x1 = (bx + 1) * sw / w;
            const std::int64_t y0 = by * sh / h;
            const std::int64_t y1 = (by + 1) * sh / h;
            double sums[3] = {0, 0, 0};
            std::int64_t count = 0;
            for (std::int64_t y = y0; y < y1; y += 2) {
                for (std::int64_t x = x0; x < x1; x += 2) {
                    const std::uint32_t p = source.pixels[static_cast<std::size_t>(y * sw + x)];
                    const double a = static_cast<double>(p >> 24) / 255.0;
                    const double c[3] = {static_cast<double>(p >> 16 & 0xFF), static_cast<double>(p >> 8 & 0xFF),
                                         static_cast<double>(p & 0xFF)};
                    // Transparent parts are blended over the fixed background colour, so the
                    // result can be written with full alpha.
                    for (int k = 0; k < 3; ++k) sums[k] += c[k] * a + (1.0 - a) * background[k];
                    ++count;
                }
            }
            // A source smaller than the target can give empty boxes. The divisor 1 avoids dividing
            // by zero, and such pixels turn out opaque black.
            const double divisor = count == 0 ? 1.0 : static_cast<double>(count);
            std::uint32_t channel[3];
            for (int k = 0; k < 3; ++k) channel[k] = saturate_cast<std::uint32_t>(sums[k] / divisor);
            out.pixels[static_cast<std::size_t>(by) * static_cast<std::size_t>(w) + static_cast<std::size_t>(bx)] =
                0xFF000000u | channel[0] << 16 | channel[1] << 8 | channel[2];
        }
    }
    return out;
}

FloatRect cover_rect(std::int32_t w, std::int32_t h) {
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    // The larger scale fills both directions and lets the other one overhang. For 1920 x 1080 it
    // is 1.875, which gives 1920 x 1440 at y = -180, so 180 pixels are cut at top and bottom.
    const float s = std::max(fh / 768.0f, fw / 1024.0f);
    return {(fw - 1024.0f * s) / 2.0f, (fh - 768.0f * s) / 2.0f, 1024.0f * s, 768.0f * s};
}

Image make_edge_fade() {
    Image fade;
    fade.width = 64;
    fade.height = 4;
    fade.pixels.resize(64 * 4);
    for (std::int32_t j = 0; j < 64; ++j) {
        // Samples at pixel centres and squares the value, so the fade drops quickly at first: near
        // the middle t is about 0.51 and alpha only about 66.
        const float t = 1.0f - (static_cast<float>(j) + 0.5f) / 64.0f;
        const auto alpha = saturate_cast<std::uint32_t>(t * t * 255.0f + 0.5f);
        for (std::int32_t row = 0; row < 4; ++row) fade.pixels[static_cast<std::size_t>(row * 64 + j)] = alpha << 24;
    }
    return fade;
}

MenuTextures::MenuTextures(const GameFiles* game_files, Renderer* renderer_in, TextureArchive* texture_archive)
    : files(game_files), renderer(renderer_in), archive(texture_archive) {
    if (archive && renderer) {
        // The atlases go through the guarded decode first, so that a broken one is logged and
        // counts as missing instead of ending the menu.
        for (const GuiPiece& piece : gui_pieces) {
            // Several pieces can name the same atlas, which is decoded once.
            if (atlas.count(piece.texture) != 0) continue;
            TextureId id = 0;
            const std::int32_t index = archive->find(piece.texture);
            Image picture;
            if (index >= 0 && decode(index, piece.texture, picture)) {
                id = renderer->create_texture(picture, texture_format_argb32);
            }
            // A failed atlas is entered as 0 as well, so the next piece that uses it does not
            // decode and log it again.
            atlas[piece.texture] = id;
        }
        if (!GuiPainter::load_textures(atlas, *archive, *renderer))
            log_line("Menü: Interface-Atlanten fehlen teilweise");
    }
    // These two are computed, not read, so they exist even without an archive.
    if (renderer) {
        soft_panel = renderer->create_texture(make_soft_edge_mask(64, 32, 0.9f), texture_format_argb32);
        edge_fade = renderer->create_texture(make_edge_fade(), texture_format_argb32);
    }
}

std::unique_ptr<MenuTextures> MenuTextures::load(const GameFiles* game_files, Renderer* renderer_in,
                                                 TextureArchive* texture_archive) {
    return std::make_unique<MenuTextures>(game_files, renderer_in, texture_archive);
}

MenuTextures::~MenuTextures() = default;

// Stores borrowed pointers. Each scene is built at its first render from the pointers held then,
// and binding again does not rebuild it, so call this before the first render.
void MenuTextures::bind(const ModelArchive* model_archive, ArchiveSet* textures, const ItemTable* types) {
    models = model_archive;
    model_textures = textures;
    item_types = types;
}

// Needs a non-null archive and an index of 0 or more; every caller checks both first. On failure
// out is reset to an empty image, which image() relies on when it ignores the result.
bool MenuTextures::decode(std::int32_t index, const std::string& name, Image& out) {
    try {
        out = archive->image(static_cast<std::uint32_t>(index));
        return true;
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Menü: Textur %s: %s", shown_name(name).c_str(), e.what());
        out = Image{};
        return false;
    }
}

TextureId MenuTextures::texture(const std::string& name) {
    // Upper-casing makes differently cased spellings share one cache entry.
    const std::string key = to_upper(name);
    const auto cached = named.find(key);
    if (cached != named.end()) return cached->second;
    TextureId id = 0;
    const std::int32_t index = archive ? archive->find(name) : -1;
    if (index < 0) {
        log_line("Menü: Textur %s fehlt", shown_name(name).c_str());
    } else {
        Image picture;
        if (decode(index, name, picture)) {
            id = renderer ? renderer->create_texture(picture, texture_format_argb32) : 0;
            if (id == 0) log_line("Menü: Textur %s fehlt", shown_name(name).c_str());
        }
    }
    // An id of 0 is stored too, so a missing texture is neither searched for nor logged again
    // while this object lives.
    named[key] = id;
    return id;
}

Image MenuTextures::image(const std::string& name) {
    const std::int32_t index = archive ? archive->find(name) : -1;
    if (index < 0) {
        log_line("Menü: Textur %s fehlt", shown_name(name).c_str());
        return {};
    }
    Image picture;
    decode(index, name, picture);
    return picture;
}

// Creates new textures on every call and keeps no record of them, so a caller that needs the
// picture again has to store the result. Without a renderer both ids stay 0, but the size is still
// filled in.
MenuPicture MenuTextures::make_picture(const Image& picture) {
    MenuPicture p;
    if (renderer) {
        p.texture = renderer->create_texture(picture, texture_format_argb32);
        p.backdrop = renderer->create_texture(reduce_image(picture, 32, 24), texture_format_argb32);
    }
    p.width = picture.width;
    p.height = picture.height;
    return p;
}

const MenuPicture& MenuTextures::background(std::int32_t number) {
    const auto cached = backgrounds.find(number);
    if (cached != backgrounds.end()) return cached->second;
    Image picture;
    picture.width = picture_width;
    picture.height = picture_height;
    picture.pixels.assign(static_cast<std::size_t>(picture_width) * picture_height, 0u);
    std::int32_t missing = 0;
    // Twelve tiles form a grid four wide and three high, 256 pixels apart: tile 7 starts at (512,
    // 256). A missing tile leaves its area transparent and the rest is still used.
    for (std::int32_t i = 1; i <= 12; ++i) {
        const std::string name = background_tile_name(number, i);
        const std::int32_t index = archive ? archive->find(name) : -1;
        Image tile;
        if (index < 0 || !decode(index, name, tile)) {
            ++missing;
            continue;
        }
        // Stretches the alpha of this one tile so that 195 becomes fully opaque: 100 becomes 130,
        // and anything above 195 is capped at 255.
        if (number == 1 && i == 12) {
            for (std::uint32_t& p : tile.pixels) {
                const std::uint32_t a = std::min<std::uint32_t>(255u, (p >> 24) * 255u / 195u);
                p = a << 24 | (p & 0x00FFFFFFu);
            }
        }
        const std::int32_t x0 = ((i - 1) % 4) * 256;
        const std::int32_t y0 = ((i - 1) / 4) * 256;
        // The bounds cut off a tile that is larger than the space left in the picture.
        for (std::int32_t y = 0; y < tile.height && y0 + y < picture_height; ++y) {
            for (std::int32_t x = 0; x < tile.width && x0 + x < picture_width; ++x) {
                picture.pixels[static_cast<std::size_t>(y0 + y) * picture_width + static_cast<std::size_t>(x0 + x)] =
                    tile.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(tile.width) +
                                static_cast<std::size_t>(x)];
            }
        }
    }
    if (missing > 0) log_line("Menü: Hintergrund %d: %d von 12 Kacheln fehlen", number, missing);
    // The reference stays valid while further backgrounds load, because std::map does not move its
    // elements.
    return backgrounds[number] = make_picture(picture);
}

const MenuPicture& MenuTextures::loading_picture(bool addon, std::int32_t kind) {
    // Kind 2 uses key 4 with or without the addon. Otherwise the addon adds 2 to the lowest bit of
    // kind, so addon with kind 1 gives key 3.
    const std::int32_t key = kind == 2 ? 4 : (addon ? 2 : 0) + (kind & 1);
    const auto cached = loading_pictures.find(key);
    if (cached != loading_pictures.end()) return cached->second;
    std::string path;
    if (kind == 2) {
        path = "PAK/loadgame.bmp";
    } else if (addon) {
        path = formatted("PAK/LoadingDV%02d.bmp", kind & 1);
    } else {
        path = formatted("PAK/loading%d.bmp", kind & 1);
    }
    MenuPicture picture;
    try {
        // Thrown inside the try so that absent game files take the same logging path as a broken
        // bitmap.
        if (!files) throw std::runtime_error("Spieldatei fehlt: " + shown_name(path));
        picture = make_picture(load_bmp_file(files->require(path)));
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Menü: %s", e.what());
        picture = MenuPicture{};
    }
    // A failure is cached as an all-zero picture, so the file is not read again.
    return loading_pictures[key] = picture;
}

const Image& MenuTextures::loading_bar(std::uint8_t index) {
    if (!loading_bar_tried) {
        // Set before the attempt, so a failure is not repeated on every call. A bitmap decoded
        // before an exception is kept, and the other one stays empty.
        loading_bar_tried = true;
        try {
            const std::string path = files ? files->find("Orvane.exe") : std::string();
            if (path.empty()) throw std::runtime_error("Orvane.exe fehlt");
            const std::vector<std::uint8_t> program = read_file(path);
            for (std::uint32_t i = 0; i < 2; ++i) {
                const std::vector<std::uint8_t> bytes = bitmap_resource_file(program.data(), program.size(), 112 + i);
                if (!bytes.empty()) loading_bars[i] = decode_bmp(bytes.data(), bytes.size());
            }
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Menü: Ladebalken: %s", e.what());
        }
    }
    return loading_bars[index > 1 ? 1 : index];
}

void MenuTextures::render_lineup(std::uint8_t lineup, double seconds, const std::vector<bool>& highlights,
                                 std::int32_t height, TextureId& texture_out, std::int32_t& width_out,
                                 std::int32_t& height_out) {
    // On the early return below, width_out and height_out are left untouched, so callers must
    // check texture_out before using them.
    texture_out = 0;
    if (!models || !model_textures || !item_types) return;
    // Any lineup other than 1 means the six heroes.
    const std::size_t which = lineup == 1 ? 1 : 0;
    if (!scenes[which]) {
        scenes[which] = std::make_unique<HeroLineup>(models, model_textures, item_types,
                                                     which == 1 ? eight_hero_lineup() : six_hero_lineup());
    }
    render_scene(*scenes[which], seconds, highlights, height, texture_out, width_out, height_out);
}

void MenuTextures::render_choices(const std::vector<HeroChoice>& rows, double seconds,
                                  const std::vector<bool>& highlights, std::int32_t height, TextureId& texture_out,
                                  std::int32_t& width_out, std::int32_t& height_out) {
    texture_out = 0;
    if (!models || !model_textures || !item_types) return;
    // The scene is kept while the rows stay the same, so ordinary frames only change its pose. Any
    // difference builds it anew.
    if (!scenes[2] || !same_rows(scenes[2]->rows, rows)) {
        scenes[2] = std::make_unique<HeroLineup>(models, model_textures, item_types, rows);
    }
    render_scene(*scenes[2], seconds, highlights, height, texture_out, width_out, height_out);
}

void MenuTextures::render_scene(HeroLineup& scene, double seconds, const std::vector<bool>& highlights,
                                std::int32_t height, TextureId& texture_out, std::int32_t& width_out,
                                std::int32_t& height_out) {
    // The scenes share the canvas and its texture, so a returned id shows whichever scene was
    // rendered last. A new size releases the texture, and ids handed out earlier must then no
    // longer be used.
    const std::int32_t h = std::max(height, 64);
    const auto w = saturate_round<std::int32_t>(lineup_aspect() * static_cast<float>(h));
    if (w != canvas_width || h != canvas_height) {
        canvas.resize(w, h);
        if (scene_texture != 0 && renderer) renderer->release_texture(scene_texture);
        scene_texture = 0;
        canvas_width = w;
        canvas_height = h;
    }
    canvas.clear(0);
    scene.pose_at(seconds);
    scene.draw(canvas, highlights);
    Image picture;
    picture.width = w;
    picture.height = h;
    picture.pixels = canvas.colour;
    if (renderer) {
        // Creation is tried again on the next call if it gave 0. At an unchanged size the existing
        // texture only gets new pixels, so its id stays the same from frame to frame.
        if (scene_texture == 0) {
            scene_texture = renderer->create_texture(picture, texture_format_argb32);
        } else {
            renderer->update_texture(scene_texture, picture);
        }
    }
    texture_out = scene_texture;
    width_out = w;
    height_out = h;
}

}  // namespace orvane
