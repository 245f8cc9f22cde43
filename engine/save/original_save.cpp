/*
 * Turns a native save into an OriginalSave and then carries that over into a loaded session. The
 * head is read first, because the hero import checks its findings against the head's class; then
 * the object section is indexed by id, and hero, items and world are looked up through that index.
 * A failure in the head or the hero ends the import, whereas a failing world or quest section is
 * reset and leaves a warning. Applying follows a fixed order: hero, quest state, position, sector
 * scripts, quest state once more, creatures, clock.
 */
#include "save/original_save.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "data/saturate_cast.hpp"
#include "data/text_table.hpp"
#include "save/save_error.hpp"
#include "savefile/hero_file.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"
#include "world/hero_motion.hpp"
#include "world/items.hpp"

namespace orvane {
namespace {

constexpr std::uint32_t head_mark = 0xBAADF00D;
constexpr std::uint32_t object_lead = 0xBAADBEEF;
constexpr std::uint32_t object_mark = 0xFEEDF00D;
constexpr std::uint32_t block_mark_1 = 0xC0DEF00D;
constexpr std::uint32_t block_mark_2 = 0xDEADBEEF;
constexpr std::uint32_t container_mark = 0xDEADC0DE;

// Reads the full 32-bit word and keeps its lower half, so 0x000107E8 yields 0x07E8.
std::uint16_t low16(ByteView v, std::size_t at) { return static_cast<std::uint16_t>(v.read<std::uint32_t>(at)); }

// Classes 6 and 7 count as the same class during import. Both sides of a comparison have to go
// through this, otherwise a 7 never matches.
std::int32_t folded_class(std::uint32_t c) { return c == 7 ? 6 : static_cast<std::int32_t>(c); }

// Bytes past the end count as 0, so an object at the very end of the section merely has no facing
// instead of failing the import.
float float_or_zero(ByteView v, std::size_t at) { return at + 4 <= v.size ? v.read<float>(at) : 0.0f; }

// Scales the stored direction to length 1: (3, 4) becomes (0.6, 0.8). A vector that is nearly zero
// or not finite gives (0, 0), which apply_imported_save takes as "keep the present facing".
void facing_of(ByteView objects, std::size_t mark, double& fx, double& fy) {
    double x = float_or_zero(objects, mark + 79);
    double y = float_or_zero(objects, mark + 83);
    double length = std::sqrt(x * x + y * y);
    if (std::isfinite(length) && length > 1e-6) {
        fx = x / length;
        fy = y / length;
    } else {
        fx = 0.0;
        fy = 0.0;
    }
}

// The five code points 0x80..0x9F that Windows-1252 leaves undefined become "?".
constexpr std::uint16_t cp1252_high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The object needs a creature block, and its number at mark + 14 has to fold to hero_class. The
// caller must pass an already folded class, as out.heroClass is.
bool is_hero_object(ByteView objects, std::size_t mark, std::int32_t hero_class) {
    if (find_engine_block(objects.data, objects.size, mark).size == 0) return false;
    return folded_class(objects.read<std::uint32_t>(mark + 14)) == hero_class;
}

// The item the save held at the mouse pointer, made anew and put there; false when the save does
// not hold it or the pointer is taken.
bool put_at_pointer(const GameData& data, const OriginalSave& save, game::Inventory& inventory) {
    const std::uint32_t id = save.cursorItemId;
    // The rebuilt inventory may already hold this id from a slot or the backpack. Making it again
    // would duplicate the item, so this counts as success and nothing moves.
    if (inventory.items.count(id) != 0) return true;
    const auto found = std::find_if(save.hero.items.begin(), save.hero.items.end(),
                                    [&](const OriginalItem& item) { return item.id == id; });
    if (found == save.hero.items.end() || inventory.cursor != 0) return false;
    game::InventoryItem item = game::make_inventory_item(data, found->type, &found->own_values);
    // The new item takes the id from the save, and the map key, the item and the cursor must all
    // carry the same one.
    item.id = id;
    item.name_text = found->item_word;
    item.inserted = found->extra_values;
    inventory.items.emplace(id, std::move(item));
    inventory.cursor = id;
    ++inventory.changes;
    return true;
}

}  // namespace

// Outside 0x80..0x9F a Windows-1252 byte equals its code point, so 0xE4 is appended as U+00E4.
// Inside that range the table decides: 0x80 becomes U+20AC.
std::string windows1252_to_utf8(const std::uint8_t* text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t b = text[i];
        if (b >= 0x80 && b < 0xA0) {
            std::uint16_t c = cp1252_high[b - 0x80];
            if (c == 0) {
                out += '?';
            } else {
                append_utf8(out, c);
            }
        } else {
            append_utf8(out, b);
        }
    }
    return out;
}

void read_original_head(const std::uint8_t* bytes, std::size_t size, const OriginalArchive& archive,
                        OriginalSave& out) {
    const ByteView view(bytes, size);
    // The length is tested first, since the mark occupies bytes 124 to 127.
    if (size < 128 || view.read<std::uint32_t>(124) != head_mark) save_fail("Spielstand: Kopfmarke fehlt");
    std::uint32_t hero_class = view.read<std::uint32_t>(20);
    std::uint32_t campaign = view.read<std::uint32_t>(36);
    // Stored folded: a save of class 7 shows up as 6 from here on, in the head as well as in the
    // hero's values.
    out.heroClass = folded_class(hero_class);
    if (out.heroClass < 1 || out.heroClass > 9 || (campaign != 2 && campaign != 3)) {
        save_fail("Spielstand: unbekannte Heldenklasse oder unbekannter Feldzug");
    }
    out.addonWorld = campaign == 3;
    out.headFlag = view.read<std::uint32_t>(44) != 0;
    std::uint32_t difficulty = view.read<std::uint32_t>(132);
    if (difficulty > 5) save_fail("Spielstand: unbekannte Schwierigkeit");
    out.difficulty = static_cast<std::int32_t>(difficulty);
    for (int i = 0; i < 3; ++i) out.gameTime.words[i] = low16(view, 72 + 4 * static_cast<std::size_t>(i));
    out.gameTime.hour = low16(view, 84);
    out.gameTime.minute = low16(view, 88);
    out.saveDate.year = low16(view, 92);
    out.saveDate.month = low16(view, 96);
    out.saveDate.day = low16(view, 100);
    out.saveDate.hour = low16(view, 108);
    out.saveDate.minute = low16(view, 112);
    out.saveDate.sixth = low16(view, 116);

    std::vector<std::uint8_t> name = original_section_by_type(bytes, size, archive, original_name_section);
    std::size_t length = std::min<std::size_t>(name.size(), 64);
    // The name ends at the first zero byte or after 64 bytes, whichever comes first. A missing
    // section gives an empty name, not an error.
    length = static_cast<std::size_t>(std::find(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), 0) -
                                      name.begin());
    out.name = windows1252_to_utf8(name.data(), length);

    std::vector<std::uint8_t> thumb = original_section_by_type(bytes, size, archive, original_thumbnail_section);
    out.thumbnail = OriginalThumbnail{};
    // 0x6000 is 128 * 96 pixels of two bytes. A shorter section leaves the thumbnail empty.
    if (thumb.size() >= 0x6000) {
        out.thumbnail.width = 128;
        out.thumbnail.height = 96;
        out.thumbnail.pixels.resize(128 * 96);
        for (std::size_t i = 0; i < out.thumbnail.pixels.size(); ++i) {
            std::uint32_t p = ByteView::decode<std::uint16_t>(thumb.data() + 2 * i);
            // Each channel has four bits, and times 17 spreads 0..15 over 0..255. The top four
            // bits are ignored and alpha is set to full: 0x0F80 becomes 0xFFFF8800.
            std::uint32_t r = ((p >> 8) & 0xF) * 17;
            std::uint32_t g = ((p >> 4) & 0xF) * 17;
            std::uint32_t b = (p & 0xF) * 17;
            out.thumbnail.pixels[i] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    std::vector<std::uint8_t> info = original_section_by_type(bytes, size, archive, hero_info_section);
    if (!info.empty()) out.info = read_hero_info(info.data(), info.size());
}

// Reads no objects, so it stays cheap for listing saves. Hero, world and quest state keep their
// defaults, and a bad head fails exactly as in the full import.
OriginalSave peek_original_save(const std::uint8_t* bytes, std::size_t size) {
    const OriginalArchive archive = read_original_save_archive(bytes, size);
    OriginalSave save;
    read_original_head(bytes, size, archive, save);
    return save;
}

// Maps each object id to the position of its object_mark, which is four bytes after the lead.
// Objects follow no alignment, so the search moves byte by byte; a section under 72 bytes gives an
// empty index.
std::map<std::uint32_t, std::size_t> build_object_index(const std::uint8_t* objects, std::size_t size) {
    std::map<std::uint32_t, std::size_t> index;
    if (size < 72) return index;
    std::size_t p = 0;
    while (p + 72 <= size) {
        if (ByteView::decode<std::uint32_t>(objects + p) == object_lead &&
            ByteView::decode<std::uint32_t>(objects + p + 4) == object_mark) {
            // The id sits at p + 14, that is mark + 10. With a repeated id the first object wins,
            // because emplace does not overwrite. A lead at 100 is stored as 104 and the search
            // goes on at 108, past the two marks only, as the object's length is not known here.
            index.emplace(ByteView::decode<std::uint32_t>(objects + p + 14), p + 4);
            p += 8;
        } else {
            ++p;
        }
    }
    return index;
}

// The block starts 16 bytes before the mark, and both inner marks must fit; otherwise the view is
// empty, which callers read as "not a creature". The returned view runs to the end of the section,
// not to the end of the block. Offsets used with it count from the block start, not from the mark.
ByteView find_engine_block(const std::uint8_t* objects, std::size_t size, std::size_t mark) {
    // Testing mark > size first keeps size - mark from wrapping around, and mark < 16 keeps the
    // block start inside the buffer.
    if (mark < 16 || mark > size || size - mark < 1229) return {};
    const std::uint8_t* block = objects + mark - 16;
    if (ByteView::decode<std::uint32_t>(block + 263) != block_mark_1 ||
        ByteView::decode<std::uint32_t>(block + 961) != block_mark_2) {
        return {};
    }
    return ByteView(block, size - (mark - 16));
}

// Needs read_original_head to have filled out, since it uses the class and the hero info from
// there.
void import_hero_and_items(const std::uint8_t* bytes, std::size_t size, const OriginalArchive& archive,
                           const std::vector<std::uint8_t>& objects_bytes,
                           const std::map<std::uint32_t, std::size_t>& index, OriginalSave& out) {
    const ByteView objects(objects_bytes.data(), objects_bytes.size());
    std::vector<std::uint8_t> engine = original_section_by_type(bytes, size, archive, original_engine_section);
    // Fourteen bytes are just enough for the id at offset 10.
    if (engine.size() < 14) save_fail("Spielstand: Abschnitt der Engine fehlt");
    std::uint32_t controlled_id = ByteView::decode<std::uint32_t>(engine.data() + 10);
    auto controlled = index.find(controlled_id);
    if (controlled == index.end()) save_fail("Spielstand: das gesteuerte Objekt fehlt");
    const std::size_t controlled_mark = controlled->second;
    ByteView controlled_block = find_engine_block(objects.data, objects.size, controlled_mark);
    if (controlled_block.size == 0) save_fail("Spielstand: das gesteuerte Objekt ist keine Kreatur");

    std::size_t hero_mark = controlled_mark;
    std::uint32_t hero_id = controlled_id;
    // The controlled object may be a mount. The hero is then looked up by the id stored at 507 of
    // its block; if that does not lead to an object of the hero's class, the first fitting one in
    // ascending id order is taken.
    if (!is_hero_object(objects, controlled_mark, out.heroClass)) {
        bool found = false;
        std::uint32_t rider = controlled_block.read<std::uint32_t>(507);
        if (auto r = index.find(rider); r != index.end() && is_hero_object(objects, r->second, out.heroClass)) {
            hero_mark = r->second;
            hero_id = rider;
            found = true;
        }
        for (auto it = index.begin(); !found && it != index.end(); ++it) {
            if (is_hero_object(objects, it->second, out.heroClass)) {
                hero_mark = it->second;
                hero_id = it->first;
                found = true;
            }
        }
        if (!found) save_fail("Spielstand: der Held fehlt unter den Objekten");
        out.riding = true;
    }
    out.heroObjectId = hero_id;
    // Position and facing come from the controlled object, also when the hero rides. Life and
    // values are read from the hero's own block.
    out.x = objects.read<std::int32_t>(controlled_mark + 24);
    out.y = objects.read<std::int32_t>(controlled_mark + 28);
    out.level = objects.read<std::uint8_t>(controlled_mark + 32);
    if (out.x < 0 || out.x >= original_world_limit || out.y < 0 || out.y >= original_world_limit || out.level > 15) {
        save_fail("Spielstand: Lage des Helden außerhalb der Welt");
    }
    facing_of(objects, controlled_mark, out.facingX, out.facingY);
    ByteView hero_block = find_engine_block(objects.data, objects.size, hero_mark);
    out.maximumLife = hero_block.read<std::uint32_t>(969);
    out.currentLife = hero_block.read<std::uint32_t>(973);

    out.hero = OriginalHero{};
    out.hero.kind = "AMS";
    out.hero.version = 27;
    out.hero.info = out.info;
    out.hero.values = read_hero_values(hero_block.data, hero_block.size);
    // The ranges are checked before anything is built from the values, so damaged data ends here
    // instead of reaching the session.
    if (out.hero.values.level < 1 || out.hero.values.level > 216 || out.hero.values.entries.size() > 128) {
        save_fail("Spielstand: unplausible Werte des Helden");
    }
    if (folded_class(static_cast<std::uint32_t>(out.hero.values.hero_class)) != out.heroClass) {
        save_fail("Spielstand: Klasse der Werte passt nicht zum Kopf");
    }
    out.hero.values.hero_class = out.heroClass;

    std::vector<std::uint8_t> pack = original_section_by_type(bytes, size, archive, original_backpack_section);
    // More than 17 is required because block 17 is read below and numbering starts at 0. A block
    // is a 4-byte mark plus 4444 bytes, after a leading count: block 1 starts at 4452 and block 17
    // at 75620.
    if (pack.size() >= 4 && ByteView::decode<std::uint32_t>(pack.data()) > 17) {
        auto block = [&](std::size_t k) {
            const std::size_t at = 4448 * k + 4;
            if (pack.size() < at + 4 + 4444 || ByteView::decode<std::uint32_t>(pack.data() + at) != container_mark) {
                save_fail("Spielstand: Behälter ohne Marke");
            }
            return read_original_container(pack.data() + at + 4, 4444);
        };
        out.hero.backpack = block(1);
        out.hero.second_container = block(17);
    } else {
        // A missing backpack is only a warning; the hero is still imported with what is equipped.
        out.warnings.push_back("Rucksack fehlt (Abschnitt 0x8D)");
    }
    std::vector<std::uint8_t> cursor = original_section_by_type(bytes, size, archive, original_cursor_section);
    // The first word has to be 1 before the id at offset 8 is used; otherwise cursorItemId is left
    // as it was.
    if (cursor.size() >= 16 && ByteView::decode<std::uint32_t>(cursor.data()) == 1) {
        out.cursorItemId = ByteView::decode<std::uint32_t>(cursor.data() + 8);
    }

    // Collects the ids of everything the hero holds. The same id may turn up in a cell, a weapon
    // set and at the pointer, so the loop below loads each item once. The second container is left
    // out and only reported.
    std::vector<std::uint32_t> ids(out.hero.values.equipped.begin(), out.hero.values.equipped.end());
    for (const OriginalContainerCell& c : out.hero.backpack.cells) ids.push_back(c.item_id);
    for (std::uint32_t id : out.hero.backpack.weapon_sets) ids.push_back(id);
    ids.push_back(out.cursorItemId);
    std::set<std::uint32_t> taken;
    std::size_t missing = 0;
    for (std::uint32_t id : ids) {
        // Zero stands for an empty place. Only ids that were loaded enter taken, so an id that
        // cannot be found counts as missing each time it is mentioned.
        if (id == 0 || taken.count(id) != 0) continue;
        OriginalItem item;
        auto at = index.find(id);
        if (at != index.end() && read_original_item(objects.data, objects.size, at->second, item, nullptr)) {
            out.hero.items.push_back(std::move(item));
            taken.insert(id);
        } else {
            ++missing;
        }
    }
    if (missing > 0) out.warnings.push_back(std::to_string(missing) + " Gegenstände des Helden nicht gefunden");
    if (!out.hero.second_container.cells.empty()) {
        out.warnings.push_back(std::to_string(out.hero.second_container.cells.size()) +
                               " Gegenstände im zweiten Behälter übersprungen");
    }
}

OriginalSave import_original_save(const std::uint8_t* bytes, std::size_t size) {
    const OriginalArchive archive = read_original_save_archive(bytes, size);
    OriginalSave save;
    read_original_head(bytes, size, archive, save);
    std::vector<std::uint8_t> objects = original_section_by_type(bytes, size, archive, original_objects_section);
    const std::map<std::uint32_t, std::size_t> index = build_object_index(objects.data(), objects.size());
    import_hero_and_items(bytes, size, archive, objects, index, save);
    // From here on the hero is complete, so a failure in the world no longer ends the import.
    try {
        std::vector<std::uint8_t> engine = original_section_by_type(bytes, size, archive, original_engine_section);
        if (engine.size() < 14) throw std::out_of_range("ByteView::read außerhalb des Bereichs");
        std::uint32_t controlled = ByteView::decode<std::uint32_t>(engine.data() + 10);
        import_original_world(objects, index, save.heroObjectId, controlled,
                              original_section_by_type(bytes, size, archive, original_trigger_section), save.world);
    } catch (const std::exception& e) {
        // The reset discards whatever was filled in before the exception. The invalid world then
        // also triggers the general warning below, after the one with the reason.
        save.world = OriginalWorld{};
        save.warnings.push_back(std::string("Welt: ") + e.what());
    }
    if (!save.world.valid) save.warnings.push_back("Welt nicht gelesen");
    // Has its own try block, so the quest state is read even if the world failed, and the other
    // way round.
    try {
        const std::vector<std::uint8_t> quest = original_section_by_type(bytes, size, archive, original_quest_section);
        import_original_quest_state(quest.data(), quest.size(), save.quest);
    } catch (const std::exception& e) {
        save.quest = OriginalQuestState{};
        save.warnings.push_back(std::string("Queststand: ") + e.what());
    }
    if (!save.quest.valid) save.warnings.push_back("Queststand nicht gelesen");
    return save;
}

bool apply_imported_save(game::GameSession& session, const OriginalSave& save, std::vector<std::string>& warnings,
                         std::string* error) {
    try {
        if (session.phase != 6 || session.hero == nullptr || session.game_data == nullptr) {
            save_fail("Die Sitzung ist nicht geladen");
        }
        const GameStart& start = session.options.start;
        // Both classes are compared folded, so a session of class 7 accepts a save whose class was
        // folded to 6.
        if (folded_class(start.hero_class) != save.heroClass || start.addon_world != save.addonWorld) {
            save_fail("Der Spielstand gehört zu einer anderen Heldenklasse oder einem anderen Feldzug");
        }
        // The hero is built aside from the saved values. If that throws, the session's own hero
        // has not been touched yet.
        game::Hero temporary(*session.game_data, save.hero, session.hero->name);
        game::HeroSnapshot snapshot;
        snapshot.stats = temporary.stats;
        snapshot.stats.hero_class = start.hero_class;  // class 7 keeps its own number
        snapshot.abilities = temporary.abilities;
        snapshot.attribute_points = temporary.attribute_points;
        snapshot.skill_points = temporary.skill_points;
        snapshot.life = static_cast<std::int32_t>(std::min<std::uint32_t>(save.currentLife, 0x7FFFFFFFu));
        // Has to happen before the items are counted and the inventory is moved into the snapshot.
        if (save.cursorItemId != 0 && !put_at_pointer(*session.game_data, save, temporary.inventory)) {
            warnings.push_back("Gegenstand am Zeiger nicht übernommen");
        }
        // Counts the places the save says are filled: 5 equipped, 20 cells and one at the pointer
        // make 26. If the rebuilt inventory holds 24, two are reported as not taken over.
        std::size_t expected = 0;
        for (std::uint32_t id : save.hero.values.equipped) expected += id != 0 ? 1 : 0;
        expected += save.cursorItemId != 0 ? 1 : 0;
        expected += save.hero.backpack.cells.size();
        std::size_t held = temporary.inventory.items.size();
        if (held < expected) warnings.push_back(std::to_string(expected - held) + " Gegenstände nicht übernommen");
        snapshot.inventory = std::move(temporary.inventory);
        session.hero->restore(std::move(snapshot));
        // The maximum is computed anew by the session's hero, so a difference from the save is
        // reported but not corrected. A negative value is compared as 0.
        if (static_cast<std::uint32_t>(std::max(session.hero->profile.max_life, 0)) != save.maximumLife) {
            warnings.push_back("Höchstes Leben " + std::to_string(session.hero->profile.max_life) + " statt " +
                               std::to_string(save.maximumLife) + " wie im Original");
        }
        // First pass, before the sector scripts run, so that they already see the saved flags and
        // variables.
        check_imported_quest_state(session, save.quest, warnings);
        if (game::HeroMotion* m = session.hero_motion.get(); m != nullptr) {
            game::CellPos cell{saturate_cast<std::int32_t>(std::floor(save.x / game::cell_world_size)),
                               saturate_cast<std::int32_t>(std::floor(save.y / game::cell_world_size)), save.level};
            m->place_at(cell);
            // place_at may end up on another level than requested, so the level is checked
            // afterwards rather than assumed.
            if (m->level != save.level) warnings.push_back("Ebene " + std::to_string(save.level) + " nicht gefunden");
            if (save.facingX != 0.0 || save.facingY != 0.0) {
                m->facing_x = save.facingX;
                m->facing_y = save.facingY;
            }
            // Drops the old path and timers, which belong to the position the hero had before.
            m->clear_path();
            m->since_plan = 0.0;
            m->tick = 0.0;
            m->idle_time = 0.0;
        }
        if (session.options.run_scripts && session.sector_scripts != nullptr && session.hero_motion != nullptr) {
            // The order matters: saved sectors are set up first, then the hero's sector is set,
            // and only then does the world settle.
            init_started_sectors(session, save.world);
            const auto cell_x = saturate_cast<std::int32_t>(std::floor(session.hero_motion->x / game::cell_world_size));
            const auto cell_y = saturate_cast<std::int32_t>(std::floor(session.hero_motion->y / game::cell_world_size));
            // A sector is 64 cells wide, so cell 130 lies in sector 2. The cell is taken from the
            // placed hero, not from the save, to follow any change made by place_at.
            session.sector_scripts->set_hero_sector(cell_x / 64, cell_y / 64);
            session.settle_world();
            std::vector<std::string> again;
            // Settling may run scripts that alter quest state, so the saved state is written
            // again. A mismatch would be reported a second time; the separate list keeps those
            // repeats out of the warnings.
            check_imported_quest_state(session, save.quest, again);
            merge_imported_creatures(session, save.world, save.quest, warnings);
            game::PendingTeleport dropped;
            // What the settled sector scripts queued belongs to the imported past: no teleport, no
            // notice movies, no sounds.
            if (session.script_host != nullptr) {
                session.script_host->take_pending_teleport(dropped);
                session.script_host->take_notices();
                session.script_host->take_sounds();
                session.script_host->take_music_requests();
            }
        }
        if (save.riding) warnings.push_back("Das Pferd fehlt: der Held steht zu Fuß");
        // The offset of 960 minutes makes 08:00 the zero point, and 60 / 24 squeezes a day of 1440
        // minutes into 3600 seconds. For 08:30 the sum is 1470, the remainder 30 and the result 75
        // seconds.
        const int minutes = save.gameTime.minute + 60 * save.gameTime.hour + 960;
        session.day_seconds = static_cast<double>(minutes % 1440) * 60.0 / 24.0;
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
}

}  // namespace orvane
