/*
 * Reads three PAK archives for the world drawing: item draw entries, mixed sprites with their
 * frames, and ground tiles in groups. Each constructor loads its whole file, calls
 * read_tagged_header() with the expected tag for the entry count, and follows directory offsets to
 * packed records. The tables are filled once there; entry() and tile() look them up afterwards and
 * differ for a bad index, as entry() returns an empty entry while tile() throws.
 */
#include "data/world_tables.hpp"

#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/pak_archive.hpp"

namespace orvane {

namespace {

constexpr std::size_t item_record_size = 128;
constexpr std::size_t tile_record_size = 64;

// Characters up to the first NUL, all of them when there is none.
std::string fixed_string(ByteView v, std::size_t offset, std::size_t length) {
    ByteView field = v.sub(offset, length);
    std::size_t n = 0;
    while (n < field.size && field.data[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data), n);
}

// Where a field of a directory entry lies in the file, in 64 bits so that a large index cannot
// wrap: byte 4 of entry 2 is at header_size + 2 x entry_size + 4.
std::uint64_t directory_field(std::uint32_t index, std::uint32_t byte) {
    return PakArchive::header_size + std::uint64_t{PakArchive::entry_size} * index + byte;
}

}  // namespace

ItemDrawTable::ItemDrawTable(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    ByteView file(bytes);
    std::uint32_t count = read_tagged_header(file, path, "ITM", 5);
    entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Other entries keep their place as empty ones, so that the table index equals the
        // directory index.
        if (file.read<std::uint32_t>(directory_field(i, 0)) != 2) continue;
        ByteView r = file.sub(file.read<std::uint32_t>(directory_field(i, 4)), item_record_size);
        ItemDrawEntry& e = entries[i];
        e.present = 1;
        e.flags_word = r.read<std::uint32_t>(0);
        // kind is the first byte of the four that flags_word takes in.
        e.kind = r.read<std::uint8_t>(0);
        e.mini_atlas = r.read<std::uint32_t>(4);
        e.sprite = r.read<std::uint32_t>(16);
        e.name = fixed_string(r, 55, 32);
        e.shadow_cell = r.read<std::uint16_t>(91);
        e.shadow_x = r.read<std::int16_t>(93);
        e.shadow_y = r.read<std::int16_t>(95);
        e.shadow_shape = r.read<std::uint8_t>(99);
        e.shadow_size = r.read<std::uint16_t>(100);
        ++present_count;
    }
}

// The reference points into this object, so it must not outlive the table.
const ItemDrawEntry& ItemDrawTable::entry(std::uint32_t index) const {
    return index < entries.size() ? entries[index] : empty_entry;
}

MixArchive::MixArchive(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    ByteView file(bytes);
    std::uint32_t count = read_tagged_header(file, path, "MIX", 0);
    sprites.resize(count);
    // Entry 0 is no sprite.
    for (std::uint32_t i = 1; i < count; ++i) {
        std::uint32_t offset = file.read<std::uint32_t>(directory_field(i, 4));
        std::uint32_t size = file.read<std::uint32_t>(directory_field(i, 8));
        ByteReader in(file.sub(offset, size));
        std::uint32_t n = in.read<std::uint32_t>();
        MixSprite& sprite = sprites[i];
        for (std::int16_t& b : sprite.bounds) b = in.read<std::int16_t>();
        in.skip(4);
        // 16 bytes of head and 64 per frame: a sprite with 3 frames must have an entry of 208
        // bytes. The product is 64-bit, so that a huge n cannot wrap to a matching size.
        if (size != 16 + 64 * static_cast<std::uint64_t>(n)) {
            throw std::runtime_error("mixed.pak: Sprite " + std::to_string(i) + " passt nicht zur Eintragsgröße");
        }
        // The sprite's frames start where the shared list ends now, so this must be noted before
        // the loop appends to it.
        sprite.first_frame = static_cast<std::uint32_t>(frames.size());
        sprite.frame_count = n;
        // No reserve per sprite: reserving exactly what each sprite adds would copy every frame
        // read before it, sprite after sprite; the list's own doubling keeps the file linear.
        for (std::uint32_t k = 0; k < n; ++k) {
            MixFrame f;
            in.skip(32);
            f.texture = in.read<std::uint32_t>();
            // On disk right and bottom come before left and top.
            f.right = in.read<std::int16_t>();
            f.bottom = in.read<std::int16_t>();
            f.left = in.read<std::int16_t>();
            f.top = in.read<std::int16_t>();
            in.skip(4);
            f.tex_u0 = in.read<float>();
            f.tex_v0 = in.read<float>();
            f.tex_u1 = in.read<float>();
            f.tex_v1 = in.read<float>();
            frames.push_back(f);
        }
    }
}

IsoArchive::IsoArchive(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    ByteView file(bytes);
    std::uint32_t count = read_tagged_header(file, path, "ISO", 3);
    tiles.resize(count);
    std::string group_name;
    for (std::uint32_t i = 0; i < count; ++i) {
        ByteView r = file.sub(file.read<std::uint32_t>(directory_field(i, 4)), tile_record_size);
        std::uint32_t place = i % group_size;
        IsoTile& t = tiles[i];
        t.texture = r.read<std::uint32_t>(32);
        t.variant = static_cast<std::uint8_t>(place);
        if (r.read<std::uint32_t>(36) != place) ++odd_variant_count;
        if (r.read<std::uint32_t>(40) != 0 || r.read<std::uint32_t>(44) != 65536) ++odd_param_count;
        std::string name = fixed_string(r, 0, 32);
        if (place == 0) {
            // Copied before the next line moves name away.
            group_name = name;
            group_names.push_back(std::move(name));
        } else if (name != group_name || t.texture != tiles[i - 1].texture) {
            // place is not 0 here, so tiles[i - 1] exists.
            ++odd_group_count;
        }
    }
}

const IsoTile& IsoArchive::tile(std::uint32_t id) const {
    if (id >= tiles.size()) throw std::out_of_range("Kachel " + std::to_string(id) + " fehlt in tiles.pak");
    return tiles[id];
}

}  // namespace orvane
