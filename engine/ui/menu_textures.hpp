#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "render/gui_painter.hpp"
#include "render/renderer.hpp"
#include "render/soft_canvas.hpp"
#include "ui/hero_lineup.hpp"

namespace orvane {

class ArchiveSet;
class GameFiles;
class ItemTable;
class ModelArchive;
class TextureArchive;

// A picture made into textures: the whole picture and a 32 x 24 opaque reduction for the window
// margins. All zero: the picture could not be had.
struct MenuPicture {
    TextureId texture = 0;
    TextureId backdrop = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The front end's pictures, loaded on first use and kept until the object dies: the interface
// atlases, the composed backgrounds, the loading pictures and bar, named textures, and the live
// renders of the hero lineups. Nothing here throws to its caller for a missing or broken file:
// failures are logged once and give 0 ids or empty pictures.
class MenuTextures {
public:
    // Loads the atlas and the two generated textures at once. The sources are borrowed and must
    // outlive the object.
    MenuTextures(const GameFiles* files, Renderer* renderer, TextureArchive* archive);
    static std::unique_ptr<MenuTextures> load(const GameFiles* files, Renderer* renderer, TextureArchive* archive);
    ~MenuTextures();
    MenuTextures(const MenuTextures&) = delete;
    MenuTextures& operator=(const MenuTextures&) = delete;

    // Until bound, every scene render yields no texture.
    void bind(const ModelArchive* models, ArchiveSet* model_textures, const ItemTable* item_types);

    TextureId texture(const std::string& name);
    // Decoded, not cached; empty when missing or broken.
    Image image(const std::string& name);
    const MenuPicture& background(std::int32_t number);
    // Kind 0 or 1: one of two loading pictures; kind 2: the picture of loading a saved game.
    const MenuPicture& loading_picture(bool addon, std::int32_t kind);
    // The bitmaps 112 (index 0, the empty bar) and 113 (index 1, the filled bar) of the game's program.
    const Image& loading_bar(std::uint8_t index);
    void render_lineup(std::uint8_t lineup, double seconds, const std::vector<bool>& highlights, std::int32_t height,
                       TextureId& texture_out, std::int32_t& width_out, std::int32_t& height_out);
    void render_choices(const std::vector<HeroChoice>& rows, double seconds, const std::vector<bool>& highlights,
                        std::int32_t height, TextureId& texture_out, std::int32_t& width_out, std::int32_t& height_out);

    MenuPicture make_picture(const Image& image);

    const GameFiles* files = nullptr;
    Renderer* renderer = nullptr;
    TextureArchive* archive = nullptr;
    GuiTextureMap atlas;
    std::map<std::int32_t, MenuPicture> backgrounds;
    std::map<std::int32_t, MenuPicture> loading_pictures;
    Image loading_bars[2];
    bool loading_bar_tried = false;
    std::map<std::string, TextureId> named;  // keyed by the upper-cased name
    TextureId soft_panel = 0;
    TextureId edge_fade = 0;
    const ModelArchive* models = nullptr;
    ArchiveSet* model_textures = nullptr;
    const ItemTable* item_types = nullptr;
    std::unique_ptr<HeroLineup> scenes[3];  // six-hero lineup, eight-hero lineup, choices
    SoftCanvas canvas;
    TextureId scene_texture = 0;
    std::int32_t canvas_width = 0;
    std::int32_t canvas_height = 0;

private:
    void render_scene(HeroLineup& scene, double seconds, const std::vector<bool>& highlights, std::int32_t height,
                      TextureId& texture_out, std::int32_t& width_out, std::int32_t& height_out);
    // A decode that throws is logged with the name and counts as missing.
    bool decode(std::int32_t index, const std::string& name, Image& out);
};

// The tile name of background number at tile i (1..12).
std::string background_tile_name(std::int32_t number, std::int32_t i);
// An opaque w x h reduction of the picture over a dark blue-grey.
Image reduce_image(const Image& source, std::int32_t w, std::int32_t h);
// Where a 1024 x 768 picture goes to cover an area of w x h pixels.
FloatRect cover_rect(std::int32_t w, std::int32_t h);
// The 64 x 4 black fade: alpha 251 at the left falling to 0 at the right.
Image make_edge_fade();

}  // namespace orvane
