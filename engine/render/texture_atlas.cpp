/*
 * Supplies renderer textures by global texture index, decoding from the archives on a miss. A
 * request passes from get through find and locate to insert, which copies the picture into a cell
 * of a shared page or gives it a texture of its own. Both paths record the result in entries and
 * stamp it with use_stamp, and eviction passes over whatever carries the current stamp. The stamp
 * must therefore advance between frames, or nothing grows old enough to evict. An index in failed
 * is refused until release_all clears the set.
 */
#include "render/texture_atlas.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "data/log.hpp"

namespace orvane {

namespace {

constexpr std::uint8_t archive_format_argb4444 = 4;
constexpr std::int32_t largest_page = 2048;

// A picture the renderer can take as it stands: a positive size that its pixels fill exactly.
bool has_usable_pixels(const Image& image) {
    // The signs are tested first because a negative size cast to unsigned would become huge, and
    // the product is taken in 64 bits so that large sizes cannot overflow it.
    return image.width > 0 && image.height > 0 && !image.pixels.empty() &&
           image.pixels.size() == static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
}

}  // namespace

TextureAtlas::TextureAtlas(Renderer& renderer_, TextureArchive* world_archive, std::int32_t slot_limit_,
                           std::uint32_t byte_budget_)
    : renderer(renderer_), slot_limit(slot_limit_), byte_budget(byte_budget_) {
    if (world_archive != nullptr) archives.push_back(world_archive);
    std::int32_t size = std::min(renderer.max_texture_size(), largest_page);
    // Rounds down to whole cells: a limit of 1000 gives 768, three cells per edge. Below one cell
    // the size becomes 0, which turns pages off and sends every picture to a texture of its own.
    size -= size % cell_size;
    page_size = size < cell_size ? 0 : size;
    cells_per_edge = page_size / cell_size;
}

TextureAtlas::~TextureAtlas() { release_all(); }

void TextureAtlas::add_archive(TextureArchive* archive) {
    if (archive != nullptr) archives.push_back(archive);
}

std::int32_t TextureAtlas::add_page(bool format16) {
    if (page_size == 0) return -1;
    const std::int64_t page_cells = std::int64_t{cells_per_edge} * cells_per_edge;
    // With pages of 2048 a page adds 64 cells, so the default limit of 1024 allows 16 pages.
    if (!cells.empty() && static_cast<std::int64_t>(cells.size()) + page_cells > slot_limit) return -1;

    Image blank;
    blank.width = page_size;
    blank.height = page_size;
    blank.pixels.assign(static_cast<std::size_t>(page_size) * static_cast<std::size_t>(page_size), 0u);
    const TextureId texture =
        renderer.create_texture(blank, format16 ? texture_format_argb4444 : texture_format_argb32);
    // Nothing is recorded before this point, so a refused texture leaves pages and cells in step.
    if (texture == 0) return -1;

    const auto page = static_cast<std::int32_t>(pages.size());
    pages.push_back(AtlasPage{texture, static_cast<std::uint8_t>(format16 ? 1 : 0)});
    ++stats.pages_created;
    // Cells are only appended, so the cell indexes held by entries stay good. The vector may move,
    // though, so a reference into cells must be taken after this call.
    const auto first = static_cast<std::int32_t>(cells.size());
    for (std::int32_t row = 0; row < cells_per_edge; ++row) {
        for (std::int32_t column = 0; column < cells_per_edge; ++column) {
            cells.push_back(AtlasCell{page, column * cell_size, row * cell_size, 0, 0, 0});
        }
    }
    return first;
}

void TextureAtlas::reserve_pages(std::int32_t pages16, std::int32_t pages32) {
    for (std::int32_t i = 0; i < pages16; ++i) add_page(true);
    for (std::int32_t i = 0; i < pages32; ++i) add_page(false);
}

bool TextureAtlas::locate(std::uint32_t index, TextureArchive** archive, std::uint32_t* local) const {
    for (TextureArchive* a : archives) {
        const auto count = static_cast<std::uint32_t>(a->infos.size());
        if (index < count) {
            if (archive != nullptr) *archive = a;
            if (local != nullptr) *local = index;
            return true;
        }
        // Makes the index relative to the next archive: with archives of 300 and 200 textures,
        // index 350 becomes local index 50 of the second.
        index -= count;
    }
    return false;
}

const AtlasEntry* TextureAtlas::find(std::uint32_t index) {
    auto found = entries.find(index);
    if (found == entries.end()) return nullptr;
    AtlasEntry& e = found->second;
    e.last_use = use_stamp;
    // The stamp is kept twice because take_cell judges age by the cell and evict_own_for by the
    // entry.
    if (e.cell >= 0) cells[static_cast<std::size_t>(e.cell)].last_use = use_stamp;
    return &e;
}

const AtlasEntry* TextureAtlas::get(std::uint32_t index, bool want_cell) {
    if (const AtlasEntry* e = find(index)) return e;
    // Checked before decoding, so a broken picture is decoded and logged once and not at every
    // request.
    if (failed.count(index) != 0) return nullptr;
    TextureArchive* archive = nullptr;
    std::uint32_t local = 0;
    if (!locate(index, &archive, &local)) return nullptr;
    ++stats.sync_decodes;
    try {
        const Image image = archive->image(local);
        return insert(index, image, want_cell);
    } catch (const std::exception& error) {
        log_line(LogLevel::error, "Textur %u: %s", index, error.what());
        failed.insert(index);
        return nullptr;
    }
}

bool TextureAtlas::is_format16(std::uint32_t index) const {
    TextureArchive* archive = nullptr;
    std::uint32_t local = 0;
    // An index beyond every archive answers false, so a picture inserted under it is stored as
    // 32-bit.
    return locate(index, &archive, &local) && archive->infos[local].format == archive_format_argb4444;
}

const AtlasEntry* TextureAtlas::insert(std::uint32_t index, const Image& image, bool want_cell) {
    if (const AtlasEntry* e = find(index)) return e;
    // A failed index never gets an entry, whoever decoded its picture.
    if (failed.count(index) != 0) return nullptr;
    if (!has_usable_pixels(image)) {
        failed.insert(index);
        return nullptr;
    }
    const bool format16 = is_format16(index);
    // A picture of any other size, or any picture when there are no pages, quietly gets its own
    // texture even if a cell was asked for.
    const bool cell_path = want_cell && page_size != 0 && image.width == cell_size && image.height == cell_size;
    AtlasEntry* e = cell_path ? insert_in_cell(index, image, format16) : insert_own(index, image, format16);
    if (e == nullptr) return nullptr;
    ++stats.inserts;
    stats.entry_count = entries.size();
    stats.own_bytes = own_bytes;
    return e;
}

// Tries the cheapest source first: a free cell, then a new page, then the least recently used
// cell. Only cells of the same format qualify, since a page has one pixel format. The cell
// returned is still unoccupied; insert_in_cell claims it.
std::int32_t TextureAtlas::take_cell(bool format16) {
    const std::uint8_t format = format16 ? 1 : 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (cells[c].occupied == 0 && pages[static_cast<std::size_t>(cells[c].page)].format16 == format) {
            return static_cast<std::int32_t>(c);
        }
    }
    const std::int32_t added = add_page(format16);
    if (added >= 0) return added;

    std::int32_t victim = -1;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const AtlasCell& cell = cells[c];
        if (cell.occupied == 0 || pages[static_cast<std::size_t>(cell.page)].format16 != format) continue;
        // Reusing a cell stamped in this frame would change the picture beneath an entry already
        // handed out.
        if (cell.last_use >= use_stamp) continue;
        if (victim < 0 || cell.last_use < cells[static_cast<std::size_t>(victim)].last_use) {
            victim = static_cast<std::int32_t>(c);
        }
    }
    if (victim < 0) return -1;
    AtlasCell& cell = cells[static_cast<std::size_t>(victim)];
    // The old entry must go with its cell, or find would keep answering the old index with
    // coordinates that now show another picture.
    entries.erase(cell.texture_index);
    cell.occupied = 0;
    cell.texture_index = 0;
    ++stats.evictions;
    return victim;
}

AtlasEntry* TextureAtlas::insert_in_cell(std::uint32_t index, const Image& image, bool format16) {
    const std::int32_t c = take_cell(format16);
    // Not recorded in failed: the cells may merely all be in use, and a later frame can try again.
    if (c < 0) return nullptr;
    AtlasCell& cell = cells[static_cast<std::size_t>(c)];
    const AtlasPage& page = pages[static_cast<std::size_t>(cell.page)];
    if (!renderer.update_texture_rect(page.texture, cell.x, cell.y, image)) {
        ++stats.failures;
        return nullptr;
    }
    AtlasEntry e;
    e.texture = page.texture;
    const auto edge = static_cast<float>(page_size);
    // On a page of 2048, a cell at x 256 has offset 0.125 and scale 0.125, so u from 0 to 1 covers
    // 0.125 to 0.25 of the page.
    e.u_offset = static_cast<float>(cell.x) / edge;
    e.v_offset = static_cast<float>(cell.y) / edge;
    e.u_scale = static_cast<float>(cell_size) / edge;
    e.v_scale = e.u_scale;
    e.width = image.width;
    e.height = image.height;
    e.cell = c;
    e.bytes = 0;
    e.last_use = use_stamp;
    AtlasEntry& stored = entries.insert_or_assign(index, e).first->second;
    // Claimed only after the upload and the entry have succeeded, so a failure before this leaves
    // the cell free for the next take_cell.
    cell.occupied = 1;
    cell.texture_index = index;
    cell.last_use = use_stamp;
    return &stored;
}

// Drops the oldest own textures until the new one fits. With 63 MiB held and a budget of 64, a 4
// MiB picture needs at least 3 MiB released. Cells are skipped, as page memory does not count
// towards own_bytes.
void TextureAtlas::evict_own_for(std::uint64_t bytes) {
    while (own_bytes + bytes > byte_budget) {
        auto victim = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const AtlasEntry& e = it->second;
            if (e.cell != -1 || e.last_use >= use_stamp) continue;
            // Ascending keys: on a tie the lowest texture index stays the victim.
            if (victim == entries.end() || e.last_use < victim->second.last_use) victim = it;
        }
        if (victim == entries.end()) return;  // all used in this frame: go over the budget
        renderer.release_texture(victim->second.texture);
        own_bytes -= victim->second.bytes;
        entries.erase(victim);
        ++stats.evictions;
    }
}

AtlasEntry* TextureAtlas::insert_own(std::uint32_t index, const Image& image, bool format16) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) * (format16 ? 2u : 4u);
    evict_own_for(bytes);
    const TextureId texture =
        renderer.create_texture(image, format16 ? texture_format_argb4444 : texture_format_argb32);
    if (texture == 0) {
        ++stats.failures;
        // Unlike a lack of cells, a refusal here is final: get and insert turn the index away from
        // now on.
        failed.insert(index);
        return nullptr;
    }
    AtlasEntry e;
    e.texture = texture;
    e.width = image.width;
    e.height = image.height;
    e.cell = -1;
    e.bytes = bytes;
    e.last_use = use_stamp;
    try {
        AtlasEntry& stored = entries.insert_or_assign(index, e).first->second;
        own_bytes += bytes;
        return &stored;
    } catch (...) {
        // Without an entry nothing would own the texture, so it is released before the exception
        // goes on; own_bytes has not been raised yet.
        renderer.release_texture(texture);
        throw;
    }
}

TextureId TextureAtlas::upload_keyed(std::uint32_t key, const Image& image) {
    // A new key starts with id 0 and goes straight to creation. An existing texture is updated in
    // place if the renderer accepts that, otherwise replaced, so the id can change and callers
    // should use the one returned.
    TextureId& slot = keyed[key];
    if (slot != 0 && renderer.update_texture(slot, image)) return slot;
    if (slot != 0) renderer.release_texture(slot);
    slot = renderer.create_texture(image, texture_format_argb32);
    return slot;
}

void TextureAtlas::release_all() {
    for (const AtlasPage& page : pages) renderer.release_texture(page.texture);
    for (const auto& [index, e] : entries) {
        // Entries in cells carry their page's id, which the loop above has already released.
        if (e.cell == -1) renderer.release_texture(e.texture);
    }
    for (const auto& [key, texture] : keyed) {
        if (texture != 0) renderer.release_texture(texture);
    }
    keyed.clear();
    failed.clear();
    entries.clear();
    cells.clear();
    pages.clear();
    // The archives are forgotten too, so add_archive must run again before get can decode
    // anything.
    archives.clear();
    own_bytes = 0;
}

}  // namespace orvane
