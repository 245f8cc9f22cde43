#include "sample_game/sample_textures.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sample_game/sample_hud.hpp"
#include "sample_game/sample_menu.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/texture_writer.hpp"
#include "sample_game/world_table_writer.hpp"

namespace orvane::sample {

namespace {

// Texture numbers (entry indices) of the sample archive.
enum SampleTexture : std::uint32_t {
    gui_button = 0,
    gui_panel = 1,
    grass = 2,
    stone_wall = 3,
    tree_oak = 4,
    floor_slab = 5,
};

// A deterministic picture: a checker of two colours with a one-pixel frame.
std::vector<std::uint32_t> pattern(int width, int height, std::uint32_t a, std::uint32_t b) {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            px.push_back(frame ? 0xFF000000u : (((x / 2) + (y / 2)) % 2 == 0 ? a : b));
        }
    }
    return px;
}

// A ground or floor tile's texture: a sheet that the world view cuts into the tile's 18 diamond
// variants by a 256-texel layout, so every part of it lies inside some diamond. A checker of two
// colours over the whole sheet, without the frame of pattern(), which the diamonds along the
// sheet's edges would show as black.
std::vector<std::uint32_t> tile_sheet(int side, std::uint32_t a, std::uint32_t b) {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) px.push_back(((x / 2) + (y / 2)) % 2 == 0 ? a : b);
    }
    return px;
}

// The talking marker: a light speech bubble with a dark rim and three dots, its tail to the lower
// left, on a transparent square of the 32 x 32 texels the marker shows.
std::vector<std::uint32_t> speech_bubble() {
    constexpr int side = 32;
    std::vector<std::uint32_t> px;
    px.reserve(side * side);
    const auto inside = [](double x, double y, double shrink) {
        const double dx = (x - 16.0) / (13.5 - shrink), dy = (y - 13.0) / (10.5 - shrink);
        return dx * dx + dy * dy <= 1.0;
    };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // The tail: a wedge from the bubble's lower left down to (6, 30).
            const double left = 6.0 + (30.0 - cy) * 0.2, right = 14.0 - (cy - 20.0) * 0.8;
            const bool tail = cy >= 20.0 && cy <= 30.0 && cx >= left && cx <= right;
            const bool tail_core = cy <= 28.0 && cx >= left + 1.2 && cx <= right - 1.2;
            const bool body = inside(cx, cy, 0.0);
            const bool core = inside(cx, cy, 1.6);
            const bool dot = (cy - 13.0) * (cy - 13.0) + std::min({(cx - 10.0) * (cx - 10.0), (cx - 16.0) * (cx - 16.0),
                                                                   (cx - 22.0) * (cx - 22.0)}) <=
                             3.0;
            std::uint32_t p = 0x00000000u;
            if (body || tail) p = 0xFF302010u;
            if (core || (tail && tail_core)) p = dot ? 0xFF403020u : 0xFFFFF8E8u;
            px.push_back(p);
        }
    }
    return px;
}

// A tree: transparent around an opaque trunk and crown.
std::vector<std::uint32_t> tree(int width, int height) {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool crown = y < height / 2 && x > 0 && x < width - 1;
            bool trunk = y >= height / 2 && (x == width / 2 || x == width / 2 - 1);
            px.push_back(crown ? 0xFF228822u : trunk ? 0xFF664422u : 0x00000000u);
        }
    }
    return px;
}

std::vector<unsigned char> texture_pak() {
    std::vector<std::vector<unsigned char>> entries{
        texture_entry_argb4444("gui_button", 4, 4, pattern(4, 4, 0xFF8888CC, 0xFF4444AA)),
        texture_entry_argb32("gui_panel", 4, 4, pattern(4, 4, 0xC0303030, 0xC0505050)),
        texture_entry_argb4444("grass_00", 32, 32, tile_sheet(32, 0xFF33AA33, 0xFF228822)),
        texture_entry_argb32("stone_wall", 8, 8, pattern(8, 8, 0xFF999999, 0xFF777777)),
        texture_entry_argb32("tree_oak", 8, 16, tree(8, 16)),
        texture_entry_argb4444("floor_slab", 32, 32, tile_sheet(32, 0xFFAA8866, 0xFF886644)),
        // Pictures that the graphics test view draws by name.
        texture_entry_argb32("NPC_DIALOG_01.TGA", 32, 32, speech_bubble()),
        texture_entry_argb32("B_WATER00.TGA", 16, 16, pattern(16, 16, 0xFF2050A0, 0xFF103070)),
        texture_entry_argb32("DOOR00.TGA", 16, 16, pattern(16, 16, 0xFF806040, 0xFF604020)),
    };
    // The menus' textures follow the world's, whose numbers the world tables name.
    for (std::vector<unsigned char>& entry : menu_texture_entries()) entries.push_back(std::move(entry));
    for (std::vector<unsigned char>& entry : hud_texture_entries()) entries.push_back(std::move(entry));
    return texture_archive_file(entries);
}

std::vector<unsigned char> items_pak() {
    ItemRecordSpec oak;
    oak.kind = 1;
    oak.texture = tree_oak;
    oak.sprite = 1;
    oak.category = 1;
    oak.name = "Eiche";
    oak.shadow_cell = 1;
    oak.shadow_x = -4;
    oak.shadow_y = 2;
    oak.shadow_shape = 1;
    oak.shadow_size = 24;
    ItemRecordSpec wall;
    wall.kind = 1;
    wall.texture = stone_wall;
    wall.sprite = 2;
    wall.category = 1;
    wall.name = "Mauer";
    ItemRecordSpec slab;
    slab.kind = 2;
    slab.mini_atlas = floor_slab;  // a flat overlay object
    slab.sprite = 3;
    slab.category = 2;
    slab.name = "Steinplatte";
    std::vector<ItemSlotRecord> slots;
    // Slots 1 to 9 are the hero classes' creature types; the model name before the dot is
    // also the word of the class's script folder (TYPE_NPC_...). Class 7 plays as class 6.
    const char* const classes[] = {"Luminar.mdl",  "Varrek.mdl",   "Sylwen.mdl",  "Torvald.mdl", "Maelis.mdl",
                                   "Noctelle.mdl", "Noctelle.mdl", "Brannoc.mdl", "Ilvara.mdl"};
    for (std::uint32_t c = 1; c <= 9; ++c) {
        ItemRecordSpec hero;
        hero.kind = 3;
        hero.name = classes[c - 1];
        slots.push_back({c, item_record_bytes(hero)});
    }
    slots.push_back({sample_oak_type, item_record_bytes(oak)});
    slots.push_back({sample_wall_type, item_record_bytes(wall)});
    slots.push_back({sample_slab_type, item_record_bytes(slab)});
    // The creatures and objects that the sector scripts place.
    const char* const creatures[] = {"Wolf.grn", "Skelett.grn", "Haendler.grn", "Truhe.grn"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        ItemRecordSpec c;
        c.kind = 3;
        c.category = i == 3 ? 4 : 0;  // the chest is a container
        c.name = creatures[i];
        slots.push_back({sample_wolf_type + i, item_record_bytes(c)});
    }
    ItemRecordSpec lever;
    lever.kind = 3;
    lever.category = 10;  // a trigger object
    lever.name = "Truhe.mdl";
    slots.push_back({sample_lever_type, item_record_bytes(lever)});
    return items_pak_file(32768, slots);
}

std::vector<unsigned char> mixed_pak() {
    MixSpriteSpec oak;
    oak.bounds = {-4, -16, 4, 0};
    oak.frames.push_back({tree_oak, -4, -16, 4, 0, 0.0f, 0.0f, 1.0f, 1.0f});
    MixSpriteSpec wall;
    wall.bounds = {-8, -8, 8, 0};
    wall.frames.push_back({stone_wall, -8, -8, 0, 0, 0.0f, 0.0f, 0.5f, 1.0f});
    wall.frames.push_back({stone_wall, 0, -8, 8, 0, 0.5f, 0.0f, 1.0f, 1.0f});
    MixSpriteSpec slab;
    slab.bounds = {-4, -4, 4, 4};
    slab.frames.push_back({floor_slab, -4, -4, 4, 4, 0.0f, 0.0f, 1.0f, 1.0f});
    return mixed_pak_file({{}, mix_sprite_bytes(oak), mix_sprite_bytes(wall), mix_sprite_bytes(slab)});
}

std::vector<unsigned char> tiles_pak() {
    std::vector<std::vector<unsigned char>> tiles;
    for (std::uint32_t i = 0; i < 18; ++i) tiles.push_back(tile_record_bytes("grass", grass, i));
    for (std::uint32_t i = 0; i < 18; ++i) tiles.push_back(tile_record_bytes("floor", floor_slab, i));
    return tiles_pak_file(tiles);
}

}  // namespace

void write_sample_textures(const std::filesystem::path& game) {
    put_file(game / "PAK" / "texture.pak", texture_pak());
    put_file(game / "PAK" / "Items.pak", items_pak());
    put_file(game / "PAK" / "mixed.pak", mixed_pak());
    put_file(game / "PAK" / "tiles.pak", tiles_pak());
}

}  // namespace orvane::sample
