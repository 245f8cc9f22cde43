#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What the world drawing needs of one item type of PAK/Items.pak.
struct ItemDrawEntry {
    std::uint8_t present = 0;  // 1 when the directory entry holds a record
    std::uint32_t flags_word = 0;
    std::uint8_t kind = 0;
    std::uint32_t mini_atlas = 0;  // texture of a flat overlay object
    std::uint32_t sprite = 0;      // sprite index in mixed.pak
    std::uint16_t shadow_cell = 0;
    std::int16_t shadow_x = 0;
    std::int16_t shadow_y = 0;
    std::uint8_t shadow_shape = 0;  // non-zero: the shadow is sheared
    std::uint16_t shadow_size = 0;  // 0: no shadow
    std::string name;
};

class ItemDrawTable {
public:
    explicit ItemDrawTable(const std::string& path);

    // The entry, or an all-zero entry for an index outside the table.
    const ItemDrawEntry& entry(std::uint32_t index) const;

    std::vector<ItemDrawEntry> entries;
    std::uint32_t present_count = 0;
    ItemDrawEntry empty_entry;
};

struct MixSprite {
    std::array<std::int16_t, 4> bounds{};
    std::uint32_t first_frame = 0;  // index into MixArchive::frames
    std::uint32_t frame_count = 0;
};

// A frame's rectangle relative to the object's screen point, and its texture coordinates.
struct MixFrame {
    std::uint32_t texture = 0;
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;
    float tex_u0 = 0;
    float tex_v0 = 0;
    float tex_u1 = 0;
    float tex_v1 = 0;
};

// The sprites of PAK/mixed.pak.
class MixArchive {
public:
    explicit MixArchive(const std::string& path);

    std::vector<MixSprite> sprites;  // one per directory entry; sprite 0 stays empty
    std::vector<MixFrame> frames;    // all sprites' frames in file order
};

struct IsoTile {
    std::uint32_t texture = 0;
    std::uint8_t variant = 0;  // place within its group of 18
};

// The ground tiles of PAK/tiles.pak, in groups of 18.
class IsoArchive {
public:
    static constexpr std::uint32_t group_size = 18;

    explicit IsoArchive(const std::string& path);

    // Throws std::out_of_range for an id at or past the end of tiles.
    const IsoTile& tile(std::uint32_t id) const;

    std::vector<IsoTile> tiles;
    std::vector<std::string> group_names;  // the name of each group's first tile
    // Irregular entries, for statistics only.
    std::uint32_t odd_variant_count = 0;  // stored index in group differs from its place
    std::uint32_t odd_group_count = 0;    // name differs from the group's, or texture from the tile before
    std::uint32_t odd_param_count = 0;    // the two trailing values are not 0 and 65536
};

}  // namespace orvane
