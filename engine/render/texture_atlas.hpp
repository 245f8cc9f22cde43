#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "data/image.hpp"
#include "data/texture_archive.hpp"
#include "render/renderer.hpp"

namespace orvane {

// One shared page: a page_size x page_size texture cut into 256 x 256 cells.
struct AtlasPage {
    TextureId texture = 0;
    std::uint8_t format16 = 0;  // 1: A4R4G4B4, 0: 32-bit
};

struct AtlasCell {
    std::int32_t page = 0;
    std::int32_t x = 0;  // pixel origin inside the page
    std::int32_t y = 0;
    std::uint32_t texture_index = 0;
    std::uint8_t occupied = 0;
    std::uint64_t last_use = 0;
};

// Where a texture lies: a source coordinate (u, v) in 0..1 maps to
// (u_offset + u * u_scale, v_offset + v * v_scale) in `texture`.
struct AtlasEntry {
    TextureId texture = 0;
    float u_offset = 0.0f;
    float v_offset = 0.0f;
    float u_scale = 1.0f;
    float v_scale = 1.0f;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t cell = -1;   // index into cells, -1 for an own texture
    std::uint64_t bytes = 0;  // video bytes of an own texture; 0 in a cell
    std::uint64_t last_use = 0;
};

// Diagnostics only.
struct AtlasStats {
    std::uint64_t inserts = 0;
    std::uint64_t sync_decodes = 0;
    std::uint64_t evictions = 0;
    std::uint64_t failures = 0;
    std::uint64_t pages_created = 0;
    std::uint64_t entry_count = 0;  // after the last insert
    std::uint64_t own_bytes = 0;    // after the last insert
};

// Renderer textures for world and model textures by global texture index (running through
// the archives in order). 256 x 256 textures asked for as cells share large pages of their
// own pixel format; every other texture gets a texture of its own within a byte budget. Both
// are evicted least recently used, never when used in the current frame (use_stamp). Returned
// entry pointers stay valid until the entry is evicted or release_all runs. Main thread only.
class TextureAtlas {
public:
    static constexpr std::int32_t cell_size = 256;
    static constexpr std::int32_t default_slot_limit = 1024;
    static constexpr std::uint32_t default_byte_budget = 64u * 1024u * 1024u;

    TextureAtlas(Renderer& renderer, TextureArchive* world_archive, std::int32_t slot_limit = default_slot_limit,
                 std::uint32_t byte_budget = default_byte_budget);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Appends an archive after those present; its textures get the following global indexes.
    void add_archive(TextureArchive* archive);

    // The index of the first new cell, or -1 when there are no pages, the slot limit is
    // reached (the first page is always allowed) or the renderer refuses the texture.
    std::int32_t add_page(bool format16);
    // Refused pages are skipped.
    void reserve_pages(std::int32_t pages16, std::int32_t pages32);

    // The archive and its local index for a global index.
    bool locate(std::uint32_t index, TextureArchive** archive, std::uint32_t* local) const;
    // A lookup that marks the entry used in the current frame.
    const AtlasEntry* find(std::uint32_t index);
    // find, else decode now and insert; null when the texture failed (now or before), lies
    // beyond every archive, or no room can be made in this frame.
    const AtlasEntry* get(std::uint32_t index, bool want_cell);
    // Takes a picture decoded elsewhere.
    const AtlasEntry* insert(std::uint32_t index, const Image& image, bool want_cell);
    bool contains(std::uint32_t index) const { return entries.count(index) != 0; }
    bool has_failed(std::uint32_t index) const { return failed.count(index) != 0; }

    // A 32-bit texture a caller re-uploads under a key of its own; 0 when the renderer refuses.
    TextureId upload_keyed(std::uint32_t key, const Image& image);

    void release_all();

    Renderer& renderer;
    std::vector<TextureArchive*> archives;
    std::int32_t page_size = 0;  // 0: no pages
    std::int32_t cells_per_edge = 0;
    std::int32_t slot_limit = default_slot_limit;
    std::uint32_t byte_budget = default_byte_budget;
    std::uint64_t own_bytes = 0;
    std::vector<AtlasPage> pages;
    std::vector<AtlasCell> cells;
    std::map<std::uint32_t, AtlasEntry> entries;
    std::set<std::uint32_t> failed;
    std::map<std::uint32_t, TextureId> keyed;
    // The world view adds 1 at the start of every world frame.
    std::uint64_t use_stamp = 1;
    AtlasStats stats;

private:
    bool is_format16(std::uint32_t index) const;
    std::int32_t take_cell(bool format16);
    AtlasEntry* insert_in_cell(std::uint32_t index, const Image& image, bool format16);
    AtlasEntry* insert_own(std::uint32_t index, const Image& image, bool format16);
    void evict_own_for(std::uint64_t bytes);
};

}  // namespace orvane
