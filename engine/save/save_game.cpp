/*
 * Turns a running game session into one save payload and puts such a payload back into a session
 * started with the same choices. Writing takes the header, walks the core sections in the order of
 * save_core_tags, appends the extension sections and the checksum, and then reads the finished
 * bytes back before handing them out. Loading verifies, parses and checks everything into
 * LoadedSave and LoadedGameParts first, and apply_save_payload alone changes the session. The
 * format has no field names, so each write function and its read counterpart must list the same
 * fields in the same order and width. Refusals are thrown through save_fail; load_save_payload
 * turns them into false and an error text.
 */
#include "save/save_game.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/saturate_cast.hpp"
#include "save/save_error.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {
namespace {

// Highest cell index on either axis, inclusive. A sector is 64 cells wide, so 6399 >> 6 = 99 and
// the cells span sectors 0 to 99.
constexpr std::int32_t max_cell = 6399;
// Highest level, inclusive: 0 to 15 are accepted.
constexpr std::int32_t max_level = 15;

// List and text lengths are stored as 32-bit words. A longer one is refused here, because a
// truncated count would make the reader take the rest of the list for the next field.
std::uint32_t count_of(std::size_t n) {
    if (n > 0xFFFFFFFFu) save_fail("Liste zu lang für den Spielstand");
    return static_cast<std::uint32_t>(n);
}

// Facings and targets are no places, but a value that is not finite poisons every step that
// turns or walks with it.
void check_finite(double a, double b) {
    // isfinite is false for both infinities and for NaN, which a plain range comparison could let
    // through.
    if (!std::isfinite(a) || !std::isfinite(b)) save_fail("Position außerhalb der Welt");
}

// Read unsigned, so one comparison covers both ends: a stored -1 arrives as 4294967295 and is
// refused like 16.
std::int32_t read_level(SaveReader& r) {
    std::uint32_t level = r.read_u32();
    if (level > static_cast<std::uint32_t>(max_level)) save_fail("Position außerhalb der Welt");
    return static_cast<std::int32_t>(level);
}

// --- Item records ---

void write_attributes(SaveRecordWriter& w, const ItemAttributeBlock& a) {
    // The bytes written here must add up to ItemAttributeBlock::disk_size, since item_record_size
    // counts each block with that number and read_attributes takes exactly that many.
    w.u32(a.id);
    w.u32(a.flags);
    w.u32(a.price);
    for (std::uint8_t v : a.sockets) w.u8(v);
    w.u8(a.required_level);
    for (std::uint8_t v : a.required) w.u8(v);
    w.u8(a.level);
    w.u8(a.skill);
    w.u8(a.skill_level);
    for (std::uint16_t v : a.damage_min) w.u16(v);
    for (std::uint16_t v : a.damage_max) w.u16(v);
    // Signed values go out as their 16-bit pattern: -1 is stored as 0xFFFF, and the cast in
    // read_attributes turns it back into -1.
    w.u16(static_cast<std::uint16_t>(a.attack));
    w.u16(static_cast<std::uint16_t>(a.defense));
    w.u16(static_cast<std::uint16_t>(a.value_30));
    for (std::int16_t v : a.resist) w.u16(static_cast<std::uint16_t>(v));
    for (std::uint16_t v : a.bonus_condition) w.u16(v);
    for (std::uint32_t v : a.bonus_effect) w.u32(v);
    for (std::int16_t v : a.bonus_value) w.u16(static_cast<std::uint16_t>(v));
    for (std::uint8_t v : a.unnamed) w.u8(v);
    w.u8(a.smith_level);
}

// The block is refused as a whole when it does not fit: no value of it is checked on its own.
ItemAttributeBlock read_attributes(SaveReader& r) {
    // The whole block is taken from r in one step and the fields are then read from b, in the
    // order of write_attributes. A field added to one side needs the other side and disk_size
    // changed with it.
    SaveRecordReader b(r.take(ItemAttributeBlock::disk_size));
    ItemAttributeBlock a;
    a.id = b.u32();
    a.flags = b.u32();
    a.price = b.u32();
    for (std::uint8_t& v : a.sockets) v = b.u8();
    a.required_level = b.u8();
    for (std::uint8_t& v : a.required) v = b.u8();
    a.level = b.u8();
    a.skill = b.u8();
    a.skill_level = b.u8();
    for (std::uint16_t& v : a.damage_min) v = b.u16();
    for (std::uint16_t& v : a.damage_max) v = b.u16();
    a.attack = static_cast<std::int16_t>(b.u16());
    a.defense = static_cast<std::int16_t>(b.u16());
    a.value_30 = static_cast<std::int16_t>(b.u16());
    for (std::int16_t& v : a.resist) v = static_cast<std::int16_t>(b.u16());
    for (std::uint16_t& v : a.bonus_condition) v = b.u16();
    for (std::uint32_t& v : a.bonus_effect) v = b.u32();
    for (std::int16_t& v : a.bonus_value) v = static_cast<std::int16_t>(b.u16());
    for (std::uint8_t& v : a.unnamed) v = b.u8();
    a.smith_level = b.u8();
    return a;
}

// An item record's bytes: four words, the size, the values, the inserted blocks and the name text.
std::size_t item_record_size(const game::InventoryItem& item) {
    // In order: four words, two size bytes, the item's own block, the count of inserted blocks,
    // those blocks, the name text. Without its blocks a record is 16 + 2 + 4 + 4 = 26 bytes, so an
    // item with two inserted blocks takes 26 + 3 * disk_size.
    return 4 * 4 + 2 + ItemAttributeBlock::disk_size + 4 +
           ItemAttributeBlock::disk_size * static_cast<std::size_t>(count_of(item.inserted.size())) + 4;
}

// Writes into a record the caller has opened, so that a position or slot can stand in front of the
// item within the same record. The caller must have counted item_record_size(item) bytes for it.
void write_item_record(SaveRecordWriter& w, const game::InventoryItem& item) {
    w.u32(item.id);
    w.u32(item.type_id);
    w.u32(item.kind);
    w.u32(item.weapon_kind);
    // The low byte of size is the width and the high byte the height: 2 wide and 3 high is 0x0302
    // and is stored as the bytes 2, 3.
    w.u8(static_cast<std::uint8_t>(item.size & 0xFF));
    w.u8(static_cast<std::uint8_t>(item.size >> 8));
    write_attributes(w, item.attributes);
    // A plain cast is enough: item_record_size has already passed this length through count_of
    // when the record was sized.
    w.u32(static_cast<std::uint32_t>(item.inserted.size()));
    for (const ItemAttributeBlock& a : item.inserted) write_attributes(w, a);
    w.u32(item.name_text);
}

// --- "CHAR" ---

void read_char(SaveReader& r, const game::Hero& hero, game::HeroSnapshot& out) {
    out.stats = hero.stats;  // members the section does not carry keep the started hero's values
    game::HeroStats& s = out.stats;
    s.hero_class = r.read_u32();
    std::uint32_t level = r.read_u32();
    // The level is still unsigned here, so a negative one shows up as a huge number and fails the
    // upper bound.
    if (level < 1 || level > 216) save_fail("Stufe des Helden außerhalb des Bereichs");
    s.level = static_cast<std::int32_t>(level);
    s.experience = r.read_u32();
    s.effective_level = r.read_i32();
    for (std::int32_t& v : s.base) v = r.read_i32();
    for (std::int32_t& v : s.points) v = r.read_i32();
    for (std::int32_t& v : s.bonus) v = r.read_i32();
    // The argument is the bytes one entry takes at least, here two words for id and level. The
    // same holds for the other lists, so it has to follow any change to an entry's layout.
    std::uint32_t pairs = r.check_list_length(8);
    s.skills.clear();
    s.skills.reserve(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        std::uint32_t id = r.read_u32();
        std::uint32_t skill_level = r.read_u32();
        // Skill ids run from 0 to 255 and skill levels from 0 to 1000. Both are checked before the
        // casts, so the signed values stored are not negative.
        if (id >= 256 || skill_level > 1000) save_fail("Ungültige Fertigkeit des Helden");
        s.skills.push_back(game::SkillLevel{static_cast<std::int32_t>(id), static_cast<std::int32_t>(skill_level)});
    }
    // One entry is 4 + 2 + 1 + 1 + 2 + 4 + 4 + 4 = 22 bytes.
    std::uint32_t entries = r.check_list_length(22);
    out.abilities.clear();
    out.abilities.reserve(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        OriginalHeroEntry e;
        e.word_0 = r.read_u32();
        e.word_4 = r.read_u16();
        e.byte_6 = r.read_u8();
        e.byte_7 = r.read_u8();
        e.word_8 = r.read_u16();
        e.word_10 = r.read_u32();
        e.word_14 = r.read_u32();
        e.word_18 = r.read_u32();
        out.abilities.push_back(e);
    }
    out.attribute_points = r.read_i32();
    out.skill_points = r.read_i32();
    // Life is stored unsigned. Capping it at 2147483647 keeps a larger stored value from turning
    // negative in the signed member, which would read as a dead hero.
    out.life = static_cast<std::int32_t>(std::min<std::uint32_t>(r.read_u32(), 0x7FFFFFFFu));

    // The inventory is assembled aside and reaches out only after restore has accepted it as a
    // whole.
    game::InventorySnapshot inv;
    inv.gold = r.read_u32();
    // Kept back until after restore, so the saved counter is what stands in the end, whatever
    // restoring does to it.
    std::uint32_t changes = r.read_u32();
    // Runs over backpack, equipment and cursor item. If the highest loaded id is 41, new items
    // start at 42, or at first_item_id if that is higher. An id of 0xFFFFFFFF is not raised, as
    // adding one would wrap to 0.
    std::uint32_t highest_id = 0;
    // A backpack entry puts two words, x and y, before the item and an equipped entry only the
    // slot, hence 164 here and 160 below.
    std::uint32_t backpack = r.check_list_length(164);
    inv.backpack.reserve(backpack);
    for (std::uint32_t i = 0; i < backpack; ++i) {
        game::BackpackEntry e;
        e.x = r.read_i32();
        e.y = r.read_i32();
        e.item = read_save_item(r);
        highest_id = std::max(highest_id, e.item.id);
        inv.backpack.push_back(std::move(e));
    }
    std::uint32_t equipped = r.check_list_length(160);
    inv.equipped.reserve(equipped);
    for (std::uint32_t i = 0; i < equipped; ++i) {
        game::EquippedEntry e;
        e.slot = r.read_i32();
        e.item = read_save_item(r);
        highest_id = std::max(highest_id, e.item.id);
        inv.equipped.push_back(std::move(e));
    }
    // The flag is always present; the item record follows only when it is true.
    inv.has_cursor_item = r.read_bool();
    if (inv.has_cursor_item) {
        inv.cursor_item = read_save_item(r);
        highest_id = std::max(highest_id, inv.cursor_item.id);
    }
    // The running id is not saved: new items get ids above every loaded one.
    inv.next_id = std::max(game::Inventory::first_item_id, highest_id == 0xFFFFFFFFu ? highest_id : highest_id + 1);
    // Built for the class just read from the section. Whether that class is the session's own is
    // compared later, in load_save_payload.
    game::Inventory rebuilt(static_cast<std::int32_t>(s.hero_class));
    // Restoring doubles as the check of the items against each other; each record on its own was
    // checked by read_save_item.
    if (!rebuilt.restore(std::move(inv)))
        save_fail("Das Inventar des Helden passt nicht (Platz belegt oder Kennung doppelt)");
    rebuilt.changes = changes;
    out.inventory = std::move(rebuilt);
}

// --- "POPU" ---

std::size_t string_record_size(const std::string& text) { return 4 + static_cast<std::size_t>(count_of(text.size())); }

// Counterpart of read_creature. The record's size is worked out before the first field is written.
void write_creature(std::vector<std::uint8_t>& b, const game::CreatureRecord& c) {
    // 150 is the sum of the fixed fields including the three list counts; strings bring their own
    // 4-byte length. A creature with a 4-letter name, no dialog function, no equipment, two path
    // points and no path levels takes 150 + 8 + 4 + 32 = 194 bytes. A new field must be added to
    // this sum too.
    const std::size_t size = 150 + string_record_size(c.name) + string_record_size(c.dialog_function) +
                             4 * static_cast<std::size_t>(count_of(c.equipment.size())) +
                             16 * static_cast<std::size_t>(count_of(c.path.size())) +
                             4 * static_cast<std::size_t>(count_of(c.path_levels.size()));
    SaveRecordWriter w(b, size);
    w.u32(c.id);
    w.string(c.name);
    w.u32(static_cast<std::uint32_t>(c.type));
    // The list lengths went through count_of in the size above, so the casts of the counts in this
    // record lose nothing.
    w.u32(static_cast<std::uint32_t>(c.equipment.size()));
    for (std::int32_t v : c.equipment) w.i32(v);
    w.u8(c.origin);
    w.i32(c.origin_sector_x);
    w.i32(c.origin_sector_y);
    w.boolean(c.hostile);
    w.u32(c.behaviour);
    w.boolean(c.behaviour_set);
    w.i32(c.group);
    w.boolean(c.has_dialog);
    w.string(c.dialog_function);
    w.boolean(c.dead);
    w.f64(c.x);
    w.f64(c.y);
    w.i32(c.level);
    w.f64(c.home_x);
    w.f64(c.home_y);
    w.i32(c.home_level);
    w.f64(c.facing_x);
    w.f64(c.facing_y);
    w.u8(c.walk_mode);
    w.u32(static_cast<std::uint32_t>(c.path.size()));
    for (const game::WorldPoint& p : c.path) {
        w.f64(p.x);
        w.f64(p.y);
    }
    w.u32(static_cast<std::uint32_t>(c.path_levels.size()));
    for (std::int32_t v : c.path_levels) w.i32(v);
    // Stored as 64 bits although the member is set from 32 bits on reading; the width belongs to
    // the format and must stay the same on both sides.
    w.u64(c.path_index);
    w.f64(c.anim_time);
    w.f64(c.idle_offset);
    w.f64(c.saved_time);
    w.boolean(c.near_hero);
    w.boolean(c.scripted_walk);
    w.f64(c.target_x);
    w.f64(c.target_y);
    w.boolean(c.following);
    w.boolean(c.stay_put);
}

// Every member the section carries is read over c, reusing its buffers.
void read_creature(SaveReader& r, game::CreatureRecord& c) {
    // Lists are cleared before they are filled and all other members are assigned, because c may
    // still hold the previous creature when read_population passes its scratch record.
    c.id = r.read_u32();
    r.read_string_into(c.name);
    c.type = r.read_i32();
    std::uint32_t equipment = r.check_list_length(4);
    c.equipment.clear();
    c.equipment.reserve(equipment);
    for (std::uint32_t i = 0; i < equipment; ++i) c.equipment.push_back(r.read_i32());
    // The argument of read_enum is the highest accepted value, so 0 to 4 are valid here.
    c.origin = r.read_enum(4, "Herkunft einer Kreatur");
    c.origin_sector_x = r.read_i32();
    c.origin_sector_y = r.read_i32();
    c.hostile = r.read_bool();
    c.behaviour = r.read_u32();
    c.behaviour_set = r.read_bool();
    c.group = r.read_i32();
    c.has_dialog = r.read_bool();
    // Read into a local string first, because assigning the member is what builds its key; filling
    // a buffer in place, as for the name, would leave the key behind.
    std::string dialog;
    r.read_string_into(dialog);
    c.dialog_function = std::move(dialog);  // makes the dialog name's key
    c.dead = r.read_bool();
    c.x = r.read_f64();
    c.y = r.read_f64();
    // Positions are checked right after they are read, so nothing further on works with a place
    // outside the world.
    check_save_position(c.x, c.y);
    c.level = read_level(r);
    c.home_x = r.read_f64();
    c.home_y = r.read_f64();
    check_save_position(c.home_x, c.home_y);
    c.home_level = read_level(r);
    c.facing_x = r.read_f64();
    c.facing_y = r.read_f64();
    // A facing is a direction and can be negative or tiny, so only its being finite is asked, not
    // a place in the world.
    check_finite(c.facing_x, c.facing_y);
    c.walk_mode = r.read_enum(2, "Gangart einer Kreatur");
    std::uint32_t points = r.check_list_length(16);
    c.path.clear();
    c.path.reserve(points);
    for (std::uint32_t i = 0; i < points; ++i) {
        game::WorldPoint p;
        p.x = r.read_f64();
        p.y = r.read_f64();
        check_save_position(p.x, p.y);
        c.path.push_back(p);
    }
    std::uint32_t levels = r.check_list_length(4);
    c.path_levels.clear();
    c.path_levels.reserve(levels);
    for (std::uint32_t i = 0; i < levels; ++i) c.path_levels.push_back(r.read_i32());
    std::uint64_t index = r.read_u64();
    // An index equal to the length is valid and means the path has been walked to its end: with 3
    // points, 0 to 3 are accepted. The path's length came from a 32-bit count, so the narrowing
    // below cannot cut the index.
    if (index > c.path.size()) save_fail("Wegposition einer Kreatur außerhalb des Wegs");
    c.path_index = static_cast<std::uint32_t>(index);
    c.anim_time = r.read_f64();
    c.idle_offset = r.read_f64();
    c.saved_time = r.read_f64();
    c.near_hero = r.read_bool();
    c.scripted_walk = r.read_bool();
    c.target_x = r.read_f64();
    c.target_y = r.read_f64();
    // The target is held to being finite only, unlike the creature's own position and home.
    check_finite(c.target_x, c.target_y);
    c.following = r.read_bool();
    c.stay_put = r.read_bool();
}

// Counterpart of read_object. The two must change together, and so must the fixed size below.
void write_object(std::vector<std::uint8_t>& b, const game::WorldObject& o) {
    // 81 bytes of fixed fields plus three strings of at least 4 bytes each, so the smallest object
    // record is 93 bytes.
    const std::size_t size =
        81 + string_record_size(o.name) + string_record_size(o.trigger) + string_record_size(o.contents);
    SaveRecordWriter w(b, size);
    w.u32(o.id);
    w.string(o.name);
    w.u32(o.type);
    w.u8(o.origin);
    w.i32(o.origin_sector_x);
    w.i32(o.origin_sector_y);
    w.i32(o.cell_x);
    w.i32(o.cell_y);
    w.i32(o.level);
    w.f64(o.x);
    w.f64(o.y);
    w.boolean(o.exact);
    w.f64(o.exact_x);
    w.f64(o.exact_y);
    w.f64(o.facing);
    w.string(o.trigger);
    w.string(o.contents);
    w.boolean(o.removed);
    w.u16(o.motion);
    w.f64(o.motion_start);
}

// Every member the section carries is read over o, reusing its buffers.
void read_object(SaveReader& r, game::WorldObject& o) {
    // As with creatures, o may hold an earlier object, so no field may be skipped on reading, not
    // even when a flag such as exact is false.
    o.id = r.read_u32();
    r.read_string_into(o.name);
    o.type = r.read_u32();
    o.origin = r.read_enum(4, "Herkunft eines Objekts");
    o.origin_sector_x = r.read_i32();
    o.origin_sector_y = r.read_i32();
    o.cell_x = r.read_i32();
    o.cell_y = r.read_i32();
    // Cells are read signed, so both ends need a test; 0 to 6399 are accepted on each axis.
    if (o.cell_x < 0 || o.cell_x > max_cell || o.cell_y < 0 || o.cell_y > max_cell) {
        save_fail("Position außerhalb der Welt");
    }
    o.level = read_level(r);
    o.x = r.read_f64();
    o.y = r.read_f64();
    check_save_position(o.x, o.y);
    o.exact = r.read_bool();
    o.exact_x = r.read_f64();
    o.exact_y = r.read_f64();
    check_save_position(o.exact_x, o.exact_y);
    o.facing = r.read_f64();
    // check_finite takes two values; the constant 0.0 only fills the second place.
    check_finite(o.facing, 0.0);
    // The trigger goes through a local string for the same reason as a creature's dialog function:
    // the assignment derives the key.
    std::string trigger;
    r.read_string_into(trigger);
    o.trigger = std::move(trigger);  // makes the trigger's key
    r.read_string_into(o.contents);
    o.removed = r.read_bool();
    o.motion = r.read_u16();
    o.motion_start = r.read_f64();
}

// keep false: every record is read and checked as for a load, each over the one before, and only
// the ids are kept for the checks across records.
void read_population(SaveReader& r, game::PopulationState& out, bool keep) {
    // Each id must lie below next_id, so limiting next_id to 0x7FFFFFFF also keeps all creature
    // and object ids within a signed 32-bit number, the type the fight states use for theirs.
    std::uint32_t next_id = r.read_u32();
    if (next_id > 0x7FFFFFFFu) save_fail("Nächste Kennung außerhalb des Bereichs");
    out.next_id = next_id;
    out.creatures.clear();
    out.objects.clear();
    // A lower bound, not the exact size: the smallest creature record is 150 + 4 + 4 = 158 bytes.
    // The 90 for objects stands below their 93 in the same way.
    std::uint32_t creatures = r.check_list_length(100);
    std::vector<std::uint32_t> creature_ids;
    creature_ids.reserve(creatures);
    game::CreatureRecord scratch_creature;
    if (keep) out.creatures.reserve(creatures);
    for (std::uint32_t i = 0; i < creatures; ++i) {
        // Either a new record at the end of the list or the one scratch record. The reference is
        // used only within this pass, before the list grows again.
        game::CreatureRecord& c = keep ? out.creatures.emplace_back() : scratch_creature;
        read_creature(r, c);
        creature_ids.push_back(c.id);
    }
    std::uint32_t objects = r.check_list_length(90);
    std::vector<std::uint32_t> object_ids;
    object_ids.reserve(objects);
    game::WorldObject scratch_object;
    if (keep) out.objects.reserve(objects);
    for (std::uint32_t i = 0; i < objects; ++i) {
        game::WorldObject& o = keep ? out.objects.emplace_back() : scratch_object;
        read_object(r, o);
        object_ids.push_back(o.id);
    }
    // Strictly ascending also means no duplicates: 3, 7, 7 fails at the third id.
    // apply_save_payload relies on this order for its binary search. Lists of none or one id pass
    // without a comparison.
    for (std::size_t i = 1; i < creature_ids.size(); ++i) {
        if (creature_ids[i] <= creature_ids[i - 1]) save_fail("Kreaturenkennungen nicht aufsteigend");
    }
    for (std::size_t i = 1; i < object_ids.size(); ++i) {
        if (object_ids[i] <= object_ids[i - 1]) save_fail("Objektkennungen nicht aufsteigend");
    }
    // An id at or above next_id would be given out a second time to a record created later.
    for (std::uint32_t id : creature_ids) {
        if (id >= next_id) save_fail("Kreaturenkennung über der nächsten Kennung");
    }
    for (std::uint32_t id : object_ids) {
        if (id >= next_id) save_fail("Objektkennung über der nächsten Kennung");
    }
}

// --- "COMB" ---

// The combat profile without its skill list, which a fight state never fills.
void write_profile(std::vector<std::uint8_t>& b, const game::CombatProfile& p) {
    // Counterpart of read_profile. The arrays are written without counts, so their lengths are
    // part of the format.
    append_i32(b, p.level);
    append_bool(b, p.hero_like);
    append_i32(b, p.row_id);
    append_i32(b, p.creature_class);
    for (std::int32_t v : p.attributes) append_i32(b, v);
    // Four arrays in this fixed order, each written completely before the next. read_profile names
    // them in the same order; swapping two would exchange their values without any check noticing.
    for (const auto* group : {&p.min_damage, &p.max_damage, &p.damage_factor, &p.resistance}) {
        for (float v : *group) append_f32(b, v);
    }
    append_f32(b, p.attack);
    append_f32(b, p.defence);
    append_f32(b, p.attack_bonus);
    append_f32(b, p.defence_bonus);
    append_i32(b, p.speed);
    append_i32(b, p.speed2);
    append_i32(b, p.max_life);
    for (const auto& row : p.damping) {
        for (std::uint8_t v : row) append_u8(b, v);
    }
    append_bool(b, p.elite);
    append_bool(b, p.champion);
}

// The skill list is not in the record and stays as a new profile has it. The numbers are taken as
// they come; nothing here checks their range.
game::CombatProfile read_profile(SaveReader& r) {
    game::CombatProfile p;
    p.level = r.read_i32();
    p.hero_like = r.read_bool();
    p.row_id = r.read_i32();
    p.creature_class = r.read_i32();
    for (std::int32_t& v : p.attributes) v = r.read_i32();
    for (auto* group : {&p.min_damage, &p.max_damage, &p.damage_factor, &p.resistance}) {
        for (float& v : *group) v = r.read_f32();
    }
    p.attack = r.read_f32();
    p.defence = r.read_f32();
    p.attack_bonus = r.read_f32();
    p.defence_bonus = r.read_f32();
    p.speed = r.read_i32();
    p.speed2 = r.read_i32();
    p.max_life = r.read_i32();
    for (auto& row : p.damping) {
        for (std::uint8_t& v : row) v = r.read_u8();
    }
    p.elite = r.read_bool();
    p.champion = r.read_bool();
    return p;
}

// One record of the sorted list in the combat section, with the profile embedded after id and
// level. read_fight_state reads the same order.
void write_fight_state(std::vector<std::uint8_t>& b, const game::FightState& f) {
    append_i32(b, f.id);
    append_i32(b, f.level);
    write_profile(b, f.profile);
    append_i32(b, f.life);
    append_u8(b, f.kind);
    append_f64(b, f.timer);
    append_f64(b, f.attack_duration);
    append_f64(b, f.attack_rate);
    append_f64(b, f.hit_moment);
    append_bool(b, f.hit_done);
    append_bool(b, f.chained);
    append_f64(b, f.react);
    append_i32(b, f.death_motion);
    append_f64(b, f.death_duration);
    append_bool(b, f.fled);
    append_bool(b, f.fightable);
    append_bool(b, f.hostile);
    append_f64(b, f.chase_x);
    append_f64(b, f.chase_y);
    append_f64(b, f.alert_until);
    append_i32(b, f.regen);
    append_i32(b, f.voice_sound);
    append_i32(b, f.reach);
}

game::FightState read_fight_state(SaveReader& r) {
    game::FightState f;
    f.id = r.read_i32();
    f.level = r.read_i32();
    f.profile = read_profile(r);
    f.life = r.read_i32();
    // Phases 0 to 5 are accepted; anything higher is refused.
    f.kind = r.read_enum(5, "Phase einer Kreatur im Kampf");
    f.timer = r.read_f64();
    f.attack_duration = r.read_f64();
    f.attack_rate = r.read_f64();
    f.hit_moment = r.read_f64();
    f.hit_done = r.read_bool();
    f.chained = r.read_bool();
    f.react = r.read_f64();
    f.death_motion = r.read_i32();
    f.death_duration = r.read_f64();
    f.fled = r.read_bool();
    f.fightable = r.read_bool();
    f.hostile = r.read_bool();
    f.chase_x = r.read_f64();
    f.chase_y = r.read_f64();
    f.alert_until = r.read_f64();
    f.regen = r.read_i32();
    f.voice_sound = r.read_i32();
    f.reach = r.read_i32();
    return f;
}

void read_combat(SaveReader& r, game::CreatureAiSnapshot& ai) {
    game::HeroFight& h = ai.hero;
    // Starts from a fresh state, so members the section does not carry hold their defaults instead
    // of remains of an earlier fight.
    h = game::HeroFight{};
    h.weapon = r.read_i32();
    h.motion_set = r.read_i32();
    h.weapon_sound = r.read_i32();
    h.hurt_sound = r.read_i32();
    h.state = r.read_enum(4, "Phase des Helden im Kampf");
    h.timer = r.read_f64();
    h.target = r.read_i32();
    h.held = r.read_bool();
    h.attacks_left = r.read_i32();
    h.attack_duration = r.read_f64();
    h.attack_rate = r.read_f64();
    h.hit_moment = r.read_f64();
    h.second_hit_moment = r.read_f64();
    // A count of blows within one attack: at most two are ever struck.
    h.hits_done = static_cast<std::uint8_t>(std::min<std::uint32_t>(r.read_u32(), 0xFF));
    h.attack_variant = 0;  // not saved; the next attack chooses again
    h.repath_timer = r.read_f64();
    h.react = r.read_f64();
    h.death_motion = r.read_i32();
    h.death_duration = r.read_f64();
    h.combat_until = r.read_f64();
    h.regen = r.read_i32();
    // A fixed array without a stored count, one flag for each element.
    for (bool& v : h.spared) v = r.read_bool();
    h.footstep_phase = r.read_f64();
    h.deaths = r.read_i32();
    std::uint32_t count = r.check_list_length(150);
    ai.states.clear();
    ai.states.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        game::FightState f = read_fight_state(r);
        // Ids are compared unsigned, exactly as write_combat_section sorts them. An id of -2
        // counts as 4294967294 and so belongs after 5; a signed comparison here would refuse such
        // a save. Equal ids are refused as well.
        if (!ai.states.empty() && static_cast<std::uint32_t>(f.id) <= static_cast<std::uint32_t>(ai.states.back().id)) {
            save_fail("Kampfzustände nicht nach Kennung geordnet");
        }
        ai.states.push_back(std::move(f));
    }
    // The number of statistics is not stored. Changing the array's length shifts the seed and the
    // clocks behind it.
    for (std::uint64_t& v : ai.statistics) v = r.read_u64();
    ai.seed = r.read_u32();
    ai.clock = r.read_f64();
    ai.tick_01 = r.read_f64();
    ai.tick_03 = r.read_f64();
    // The hero goes back to the start cell when it dies, so the cell must lie in the world.
    const std::uint32_t cell_x = r.read_u32();
    // All three words are read before any is tested. They were written signed, so a negative
    // coordinate arrives as a huge number and fails the upper bound alone.
    const std::uint32_t cell_y = r.read_u32();
    const std::uint32_t level = r.read_u32();
    if (cell_x > static_cast<std::uint32_t>(max_cell) || cell_y > static_cast<std::uint32_t>(max_cell) ||
        level > static_cast<std::uint32_t>(max_level)) {
        save_fail("Position außerhalb der Welt");
    }
    ai.start_cell = game::CellPos{static_cast<std::int32_t>(cell_x), static_cast<std::int32_t>(cell_y),
                                  static_cast<std::int32_t>(level)};
}

// --- "SCRP" ---

void read_quests(SaveReader& r, script::QuestRuntimeState& q) {
    // These lists are appended to and not cleared, so q must come in empty, as it does from newly
    // made LoadedGameParts. Each variable takes at least 8 bytes: the name's length and the value.
    std::uint32_t variables = r.check_list_length(8);
    q.variables.reserve(variables);
    for (std::uint32_t i = 0; i < variables; ++i) {
        // The name is read in a statement of its own. Two reads as arguments of one call could run
        // in either order and take the value's bytes for the name.
        std::string name = r.read_string();
        q.variables.emplace_back(std::move(name), r.read_i32());
    }
    // One word of flags for each region. Whether the number fits the session's scripts is checked
    // in load_save_payload, not here.
    std::uint32_t regions = r.check_list_length(4);
    q.quest_flags.reserve(regions);
    for (std::uint32_t i = 0; i < regions; ++i) q.quest_flags.push_back(r.read_u32());
    q.done = r.read_bytes();
    std::uint32_t positions = r.check_list_length(28);
    q.positions.reserve(positions);
    for (std::uint32_t i = 0; i < positions; ++i) {
        script::DefinedPosition p;
        p.name = r.read_string();
        // The whole value array is stored whatever count says, so the record's layout does not
        // depend on count.
        for (std::int32_t& v : p.values) v = r.read_i32();
        p.count = r.read_i32();
        // count is later an amount of entries in values, so it must be 0 to 4.
        if (p.count < 0 || p.count > 4) save_fail("Ungültige Zahl der Werte einer DefPos");
        p.alt_name = r.read_string();
        q.positions.push_back(std::move(p));
    }
    // Each block is a length followed by raw bytes, so even an empty block takes 4 bytes.
    std::uint32_t blocks = r.check_list_length(4);
    q.dialog_entries.reserve(blocks);
    for (std::uint32_t i = 0; i < blocks; ++i) q.dialog_entries.push_back(r.read_bytes());
}

// --- "HOST" ---

void read_host(SaveReader& r, game::HostState& h) {
    // Clears the maps and lists too, which matters because the loops below add to whatever is
    // there.
    h = game::HostState{};
    h.seed = r.read_u32();
    // 0 to 4; write_host_section clamps the phase to the same range.
    h.phase = r.read_enum(4, "Herkunft im Skript-Host");
    h.sector_x = r.read_i32();
    h.sector_y = r.read_i32();
    h.start_set = r.read_bool();
    h.start_x = r.read_i32();
    h.start_y = r.read_i32();
    h.start_level = r.read_i32();
    // Totals are signed but stored as their 64-bit pattern, so a negative total survives the round
    // trip.
    h.gold_total = static_cast<std::int64_t>(r.read_u64());
    h.experience_total = static_cast<std::int64_t>(r.read_u64());
    // The host keeps both totals within this range, so that their differences always fit.
    for (const std::int64_t total : {h.gold_total, h.experience_total}) {
        if (total < -game::script_total_limit || total > game::script_total_limit) {
            save_fail("Gold oder Erfahrung des Skript-Hosts außerhalb des Bereichs");
        }
    }
    // A quest without lines still takes 8 bytes, its id and its line count.
    std::uint32_t quests = r.check_list_length(8);
    for (std::uint32_t i = 0; i < quests; ++i) {
        const std::int32_t id = r.read_i32();
        std::uint32_t lines = r.check_list_length(8);
        // The lines of a repeated quest id are added to the first one's, the list growing by its
        // own doubling: a reserve of exactly what one more record adds would copy it every time.
        auto& texts = h.quest_texts[id];
        if (texts.empty()) texts.reserve(lines);
        for (std::uint32_t j = 0; j < lines; ++j) {
            // Read before the call below for the same reason as a variable's name: argument order
            // is not fixed.
            const std::int32_t kind = r.read_i32();
            texts.emplace_back(kind, r.read_string());
        }
    }
    // Id and state make 4 + 1 = 5 bytes.
    std::uint32_t states = r.check_list_length(5);
    for (std::uint32_t i = 0; i < states; ++i) {
        const std::int32_t id = r.read_i32();
        h.quest_states[id] = r.read_enum(3, "Questzustand");  // a repeated id takes the later state
    }
    // Four words and one flag make 17 bytes.
    std::uint32_t spawns = r.check_list_length(17);
    for (std::uint32_t i = 0; i < spawns; ++i) {
        const std::int32_t key = r.read_i32();
        game::SpawnValues v;
        v.density = r.read_i32();
        v.level_low = r.read_i32();
        v.level_high = r.read_i32();
        v.set = r.read_bool();
        h.spawn_values[key] = v;  // a repeated key takes the later values
    }
    std::uint32_t groups = r.check_list_length(36);
    h.spawn_groups.reserve(groups);
    for (std::uint32_t i = 0; i < groups; ++i) {
        game::SpawnGroup g;
        // A group holds two lists of its own. The low and high arrays between them have no count,
        // so they are always read in full.
        std::uint32_t types = r.check_list_length(4);
        g.types.reserve(types);
        for (std::uint32_t j = 0; j < types; ++j) g.types.push_back(r.read_i32());
        for (std::int32_t& v : g.low) v = r.read_i32();
        for (std::int32_t& v : g.high) v = r.read_i32();
        g.label = r.read_string();
        std::uint32_t names = r.check_list_length(4);
        g.items.reserve(names);
        for (std::uint32_t j = 0; j < names; ++j) g.items.push_back(r.read_string());
        h.spawn_groups.push_back(std::move(g));
    }
}

// The walker as the sections carry it, taken once for the whole payload.
struct SavedWalker {
    // A copy of the walker's values; a default one when the session has no walker.
    WalkerSnapshot w;
    // Borrowed, not owned: it points into the session's walker or at a static empty map, so the
    // session must not change its floor masks while this is in use.
    const std::map<std::uint32_t, std::uint16_t>* floors = nullptr;
};

SavedWalker saved_walker(const game::GameSession& session) {
    // Static, so that the pointer handed out for a session without a walker stays valid after the
    // return.
    static const std::map<std::uint32_t, std::uint16_t> no_floors;
    SavedWalker saved;
    saved.floors = &no_floors;
    const game::HeroMotion* walker = session.hero_motion.get();
    // Without a walker the sections are still written, from default values, so the payload keeps
    // its full set of core sections.
    if (walker == nullptr) return saved;
    WalkerSnapshot& w = saved.w;
    // Member order of the walker, as the sections carry it.
    w.x = walker->x;
    w.y = walker->y;
    w.level = walker->level;
    // Snapshot and walker use different names for the same value from here on. apply_save_payload
    // holds the reverse mapping, and a pair changed here must be changed there too.
    w.flag = walker->stair_latch;
    w.factor1 = walker->facing_x;
    w.factor2 = walker->facing_y;
    w.gait = walker->walk_mode;
    w.path.reserve(walker->path.size());
    for (const game::WorldPoint& p : walker->path) w.path.push_back(SavePoint{p.x, p.y});
    w.pathIndex = walker->path_index;
    w.animationPhase = walker->anim_phase;
    w.clock2 = walker->distance_walked;
    w.building = walker->building;
    // Only the address is taken, which spares copying the map for every save.
    saved.floors = &walker->floor_masks;
    w.pointBeforeTarget = SavePoint{walker->walker_x, walker->walker_y};
    w.target = SavePoint{walker->target_x, walker->target_y};
    w.targetLevel = walker->target_level;
    w.referencePoint = SavePoint{walker->plan_origin_x, walker->plan_origin_y};
    w.planClock = walker->since_plan;
    w.tickClock = walker->tick;
    w.fixedTarget = walker->multi_point_plan;
    w.keepFollowing = walker->partial_path;
    w.straightWalk = walker->straight_walk;
    w.idleDelay = walker->idle_time;
    w.lastGait = walker->last_walk_mode;
    return saved;
}

// Appends the body of one core section to b.
void write_core_body(std::vector<std::uint8_t>& b, std::uint32_t tag, const game::GameSession& session,
                     const SavedWalker& walker) {
    // Picks the writer by tag. A tag without a branch adds no bytes and would leave its section
    // empty, so a new core tag needs a branch here.
    const WalkerSnapshot& w = walker.w;
    if (tag == save_tag("TIME")) {
        write_time_section(b, session.game_seconds);
    } else if (tag == save_tag("HERO")) {
        // HERO and WALK both draw on the one snapshot, so they cannot disagree about where the
        // hero stands.
        write_hero_section(b, w, *walker.floors);
    } else if (tag == save_tag("WALK")) {
        std::vector<CreatureWalkEntry> walks;
        // Every creature gets an entry, wandering or not, in the order of the population. The
        // braces below fill the entry by position, so the order of its members counts.
        walks.reserve(session.population.creatures.size());
        for (const game::CreatureRecord& c : session.population.creatures) {
            walks.push_back(CreatureWalkEntry{c.id, c.target_level, c.since_plan, c.plan_origin_x, c.plan_origin_y,
                                              c.multi_point_plan});
        }
        write_walk_section(b, w, walks);
    } else if (tag == save_tag("CHAR")) {
        // write_char_section takes a reference, so the null case has to end here.
        if (session.hero == nullptr) save_fail("Die Sitzung ist noch nicht geladen");
        write_char_section(b, *session.hero);
    } else if (tag == save_tag("POPU")) {
        write_population_section(b, session.population);
    } else if (tag == save_tag("COMB")) {
        // Goes through collect_creature_ai, which supplies a starting state when no creature AI is
        // running.
        write_combat_section(b, collect_creature_ai(session));
    } else if (tag == save_tag("SCRP")) {
        // Without a quest runtime an empty state is written. On loading it fits a session that has
        // no runtime either, since both counts are then 0.
        write_quest_section(b,
                            session.quest_runtime ? session.quest_runtime->save_state() : script::QuestRuntimeState{});
    } else if (tag == save_tag("HOST")) {
        write_host_section(b, collect_host_state(session));
    } else if (tag == save_tag("MUSI")) {
        // Without a script host the default request is written; the section itself is still there.
        SavedMusicRequest music;
        if (session.script_host != nullptr) {
            music.name = session.script_host->current_music.name;
            music.value = session.script_host->current_music.cue_number;
        }
        write_music_section(b, music);
    } else if (tag == save_tag("BRAN")) {
        // Without a mover the generator is where a new one starts: at the session's start value.
        game::NpcMoverState mover{session.options.seed, 0.0, 0.0};
        if (session.npc_mover != nullptr) mover = session.npc_mover->state();
        write_npc_mover_section(b, NpcMoverRandomState{mover.seed, mover.tick_01, mover.tick_03});
    } else if (tag == save_tag("SECT")) {
        // Defaults stand when no sector scripts run.
        SavedSectorScripts s;
        if (session.sector_scripts != nullptr) {
            game::SectorScriptState state = session.sector_scripts->snapshot();
            s.heroSectorX = state.hero_sector_x;
            s.heroSectorY = state.hero_sector_y;
            // Keys are signed in the session and unsigned in the section. The bit pattern is kept,
            // so -1 goes out as 4294967295 and sector_keys turns it back into -1.
            auto keys = [](const std::vector<std::int32_t>& in) {
                std::vector<std::uint32_t> out;
                for (std::int32_t k : in) out.push_back(static_cast<std::uint32_t>(k));
                return out;
            };
            s.inRange = keys(state.in_range);
            s.queued = keys(state.queue);
            s.initialised = keys(state.initialised);
        }
        write_sector_section(b, s);
    }
}

// Room enough for the bodies that grow with the game, so that a payload is not moved while it is
// written: the hero's items and the population's records.
std::size_t char_section_estimate(const game::Hero& hero) {
    // 22 and 8 bytes are the exact sizes of an ability and a skill record; 1024 leaves room for
    // the rest of the section. An estimate that is too low costs a reallocation, not correctness.
    std::size_t size = 1024 + 22 * hero.abilities.size() + 8 * hero.stats.skills.size();
    // 8 bytes for x and y, the longer of the two prefixes, are counted for each item, wherever it
    // is held.
    for (const auto& entry : hero.inventory.items) size += 8 + item_record_size(entry.second);
    return size;
}

std::size_t population_section_estimate(const game::Population& population) {
    // Three words: the next id and the two counts.
    std::size_t size = 12;
    for (const game::CreatureRecord& c : population.creatures) {
        // 200 lies above the 158 bytes a creature takes without its texts and lists, and the 100
        // below lies above an object's 93.
        size += 200 + c.name.size() + c.dialog_function.size() + 4 * c.equipment.size() + 16 * c.path.size() +
                4 * c.path_levels.size();
    }
    for (const game::WorldObject& o : population.objects) {
        size += 100 + o.name.size() + o.trigger.size() + o.contents.size();
    }
    return size;
}

// Reverse of the key conversion in write_core_body.
std::vector<std::int32_t> sector_keys(const std::vector<std::uint32_t>& in) {
    std::vector<std::int32_t> out;
    out.reserve(in.size());
    for (std::uint32_t k : in) out.push_back(static_cast<std::int32_t>(k));
    return out;
}

}  // namespace

// For an item that stands alone, as the cursor item does. Backpack and equipped items open a
// larger record themselves and call write_item_record directly.
void write_save_item(std::vector<std::uint8_t>& b, const game::InventoryItem& item) {
    SaveRecordWriter w(b, item_record_size(item));
    write_item_record(w, item);
}

// Reads what write_item_record wrote. The size is the only field with a range check; ids are left
// to the inventory's restore, which sees all items together.
game::InventoryItem read_save_item(SaveReader& r) {
    game::InventoryItem item;
    item.id = r.read_u32();
    item.type_id = r.read_u32();
    item.kind = r.read_u32();
    item.weapon_kind = r.read_u32();
    std::uint8_t width = r.read_u8();
    std::uint8_t height = r.read_u8();
    // 1 to 8 cells each way. A zero side would be an item that covers no cell of the backpack.
    if (width < 1 || width > 8 || height < 1 || height > 8) save_fail("Ungültige Größe eines Gegenstands");
    // The shift binds tighter than the or: width 2 and height 3 give 2 | 768 = 770, which is
    // 0x0302.
    item.size = static_cast<std::uint16_t>(width | height << 8);
    item.attributes = read_attributes(r);
    std::uint32_t modifiers = r.check_list_length(ItemAttributeBlock::disk_size);
    item.inserted.reserve(modifiers);
    for (std::uint32_t i = 0; i < modifiers; ++i) item.inserted.push_back(read_attributes(r));
    item.name_text = r.read_u32();
    return item;
}

void write_char_section(std::vector<std::uint8_t>& b, const game::Hero& hero) {
    // Capacity is counted from the present size, because b already holds the header and earlier
    // sections.
    b.reserve(b.size() + char_section_estimate(hero));
    const game::HeroStats& s = hero.stats;
    append_u32(b, s.hero_class);
    append_i32(b, s.level);
    append_u32(b, s.experience);
    append_i32(b, s.effective_level);
    for (std::int32_t v : s.base) append_i32(b, v);
    for (std::int32_t v : s.points) append_i32(b, v);
    for (std::int32_t v : s.bonus) append_i32(b, v);
    // Order of the section up to the items: class, level and values, skills, abilities, free
    // points, life. read_char expects just this.
    append_u32(b, count_of(s.skills.size()));
    for (const game::SkillLevel& k : s.skills) {
        // Written signed but read unsigned, so a negative id or level would be refused when the
        // save is read back.
        append_i32(b, k.id);
        append_i32(b, k.level);
    }
    append_u32(b, count_of(hero.abilities.size()));
    for (const OriginalHeroEntry& e : hero.abilities) {
        append_u32(b, e.word_0);
        append_u16(b, e.word_4);
        append_u8(b, e.byte_6);
        append_u8(b, e.byte_7);
        append_u16(b, e.word_8);
        append_u32(b, e.word_10);
        append_u32(b, e.word_14);
        append_u32(b, e.word_18);
    }
    append_i32(b, hero.attribute_points);
    append_i32(b, hero.skill_points);
    // A hero below zero life is saved with 0; the reader has no sign to restore.
    append_u32(b, static_cast<std::uint32_t>(std::max(hero.life, 0)));
    // The held items straight from the inventory, in the order of its snapshot; the counts are
    // filled in once known.
    const game::Inventory& inv = hero.inventory;
    append_u32(b, inv.gold);
    append_u32(b, inv.changes);
    // An offset and not a pointer, because b can move to new memory while the items are appended.
    // The word written next is only a placeholder.
    const std::size_t backpack_at = b.size();
    append_u32(b, 0);
    std::size_t backpack = 0;
    std::size_t equipped_at = 0;
    std::size_t equipped = 0;
    bool equipped_begun = false;
    // Writes the placeholder of the equipped count once, at the moment the backpack list ends.
    // That moment shows itself only by the first callback of another kind, so each later step
    // calls this. visit_held has to report backpack items first, then equipped ones, then the
    // cursor item.
    const auto begin_equipped = [&] {
        if (equipped_begun) return;
        equipped_begun = true;
        equipped_at = b.size();
        append_u32(b, 0);
    };
    bool has_cursor_item = false;
    inv.visit_held(
        [&](const game::InventoryItem& item, std::int32_t x, std::int32_t y) {
            // Position and item form one record, so its size covers both.
            SaveRecordWriter w(b, 8 + item_record_size(item));
            w.i32(x);
            w.i32(y);
            write_item_record(w, item);
            ++backpack;
        },
        [&](const game::InventoryItem& item, std::int32_t slot) {
            begin_equipped();
            SaveRecordWriter w(b, 4 + item_record_size(item));
            w.i32(slot);
            write_item_record(w, item);
            ++equipped;
        },
        [&](const game::InventoryItem& item) {
            // Needed here too: with a cursor item but nothing equipped, the count would otherwise
            // be missing in front of the flag.
            begin_equipped();
            append_bool(b, true);
            write_save_item(b, item);
            has_cursor_item = true;
        });
    // Covers a hero with neither equipment nor cursor item, where no callback has started the
    // list.
    begin_equipped();
    // The flag is written exactly once, as true in the callback or as false here.
    if (!has_cursor_item) append_bool(b, false);
    // Overwrites the four placeholder bytes, lowest byte first: a count of 300 becomes 2C 01 00
    // 00.
    const auto patch = [&](std::size_t at, std::size_t count) {
        const std::uint32_t n = count_of(count);
        for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(n >> (8 * i));
    };
    // Patching changes bytes in place and does not move anything, so both offsets are still right.
    patch(backpack_at, backpack);
    patch(equipped_at, equipped);
}

void write_population_section(std::vector<std::uint8_t>& b, const game::Population& population) {
    // Room for the usual records at once: a growing body would be copied again and again.
    b.reserve(b.size() + 256 * population.creatures.size() + 160 * population.objects.size());
    append_u32(b, population.next_id);
    append_u32(b, count_of(population.creatures.size()));
    // Creatures go out in the order they are held. read_population demands strictly ascending ids,
    // so the population has to keep them sorted; the same goes for objects.
    for (const game::CreatureRecord& c : population.creatures) write_creature(b, c);
    append_u32(b, count_of(population.objects.size()));
    for (const game::WorldObject& o : population.objects) write_object(b, o);
}

void write_combat_section(std::vector<std::uint8_t>& b, const game::CreatureAiSnapshot& ai) {
    const game::HeroFight& h = ai.hero;
    append_i32(b, h.weapon);
    append_i32(b, h.motion_set);
    append_i32(b, h.weapon_sound);
    append_i32(b, h.hurt_sound);
    append_u8(b, h.state);
    append_f64(b, h.timer);
    append_i32(b, h.target);
    append_bool(b, h.held);
    append_i32(b, h.attacks_left);
    append_f64(b, h.attack_duration);
    append_f64(b, h.attack_rate);
    append_f64(b, h.hit_moment);
    append_f64(b, h.second_hit_moment);
    // Widened to a 32-bit word, which read_combat narrows back with a cap at 255.
    append_u32(b, h.hits_done);
    append_f64(b, h.repath_timer);
    append_f64(b, h.react);
    append_i32(b, h.death_motion);
    append_f64(b, h.death_duration);
    append_f64(b, h.combat_until);
    append_i32(b, h.regen);
    for (bool v : h.spared) append_bool(b, v);
    append_f64(b, h.footstep_phase);
    append_i32(b, h.deaths);
    // Pointers are sorted instead of the states, which leaves the const snapshot as it is and
    // avoids moving whole fight records about.
    std::vector<const game::FightState*> sorted;
    sorted.reserve(ai.states.size());
    for (const game::FightState& f : ai.states) sorted.push_back(&f);
    // Unsigned, to agree with the order check in read_combat.
    std::sort(sorted.begin(), sorted.end(), [](const game::FightState* a, const game::FightState* c) {
        return static_cast<std::uint32_t>(a->id) < static_cast<std::uint32_t>(c->id);
    });
    append_u32(b, count_of(sorted.size()));
    for (const game::FightState* f : sorted) write_fight_state(b, *f);
    for (std::uint64_t v : ai.statistics) append_u64(b, v);
    append_u32(b, ai.seed);
    append_f64(b, ai.clock);
    append_f64(b, ai.tick_01);
    append_f64(b, ai.tick_03);
    // The start cell is written signed and checked by the reader against the world's bounds, so a
    // cell outside the world makes the save fail when it is read back.
    append_i32(b, ai.start_cell.x);
    append_i32(b, ai.start_cell.y);
    append_i32(b, ai.start_cell.level);
}

void write_quest_section(std::vector<std::uint8_t>& b, const script::QuestRuntimeState& q) {
    // Counterpart of read_quests: five lists, each behind its own count.
    append_u32(b, count_of(q.variables.size()));
    for (const auto& [name, value] : q.variables) {
        append_string(b, name);
        append_i32(b, value);
    }
    append_u32(b, count_of(q.quest_flags.size()));
    for (std::uint32_t v : q.quest_flags) append_u32(b, v);
    // A length and then the raw bytes, the form read_bytes takes back. The dialog blocks below are
    // written alike.
    append_u32(b, count_of(q.done.size()));
    append_bytes(b, q.done.data(), q.done.size());
    append_u32(b, count_of(q.positions.size()));
    for (const script::DefinedPosition& p : q.positions) {
        append_string(b, p.name);
        for (std::int32_t v : p.values) append_i32(b, v);
        append_i32(b, p.count);
        append_string(b, p.alt_name);
    }
    append_u32(b, count_of(q.dialog_entries.size()));
    for (const std::vector<std::uint8_t>& block : q.dialog_entries) {
        append_u32(b, count_of(block.size()));
        append_bytes(b, block.data(), block.size());
    }
}

void write_host_section(std::vector<std::uint8_t>& b, const game::HostState& h) {
    // Counterpart of read_host. The host's current music is not in here; it travels in the MUSI
    // section.
    append_u32(b, h.seed);
    // Clamped to what the reader accepts: -1 becomes 0 and 7 becomes 4, so an odd phase does not
    // cost the player the save.
    append_u8(b, static_cast<std::uint8_t>(std::clamp(h.phase, 0, 4)));
    append_i32(b, h.sector_x);
    append_i32(b, h.sector_y);
    append_bool(b, h.start_set);
    append_i32(b, h.start_x);
    append_i32(b, h.start_y);
    append_i32(b, h.start_level);
    append_u64(b, static_cast<std::uint64_t>(h.gold_total));
    append_u64(b, static_cast<std::uint64_t>(h.experience_total));
    append_u32(b, count_of(h.quest_texts.size()));
    for (const auto& [id, lines] : h.quest_texts) {
        append_i32(b, id);
        append_u32(b, count_of(lines.size()));
        for (const auto& [kind, key] : lines) {
            append_i32(b, kind);
            append_string(b, key);
        }
    }
    // Only states a reader accepts are written, so every save reads back.
    const auto valid_state = [](const auto& e) { return e.second >= 0 && e.second <= 3; };
    // Counts with the same test the loop uses to skip. States 1, 5 and 3 give a count of 2 and two
    // entries; a count of 3 would make the reader take the next list for an entry.
    append_u32(
        b,
        count_of(static_cast<std::size_t>(std::count_if(h.quest_states.begin(), h.quest_states.end(), valid_state))));
    for (const auto& e : h.quest_states) {
        if (!valid_state(e)) continue;
        append_i32(b, e.first);
        append_u8(b, static_cast<std::uint8_t>(e.second));
    }
    append_u32(b, count_of(h.spawn_values.size()));
    // Key and four values in the order of the reader's 17-byte record.
    for (const auto& [key, v] : h.spawn_values) {
        append_i32(b, key);
        append_i32(b, v.density);
        append_i32(b, v.level_low);
        append_i32(b, v.level_high);
        append_bool(b, v.set);
    }
    append_u32(b, count_of(h.spawn_groups.size()));
    for (const game::SpawnGroup& g : h.spawn_groups) {
        // Types, bounds, label and item names; low and high are written whole and without a count.
        append_u32(b, count_of(g.types.size()));
        for (std::int32_t v : g.types) append_i32(b, v);
        for (std::int32_t v : g.low) append_i32(b, v);
        for (std::int32_t v : g.high) append_i32(b, v);
        append_string(b, g.label);
        append_u32(b, count_of(g.items.size()));
        for (const std::string& n : g.items) append_string(b, n);
    }
}

void GameSectionReader::read_section(std::uint32_t tag, SaveReader& r) {
    // Called for one section at a time. Only the five sections with game types are handled; for
    // any other tag nothing is read from r.
    if (tag == save_tag("CHAR")) {
        // hero_ is the started hero, whose stats fill in what the section leaves out.
        read_char(r, hero_, out_.hero);
    } else if (tag == save_tag("POPU")) {
        // keep_ matters for the population alone; the other parts are always stored.
        read_population(r, out_.population, keep_);
    } else if (tag == save_tag("COMB")) {
        read_combat(r, out_.creatureAi);
    } else if (tag == save_tag("SCRP")) {
        read_quests(r, out_.quests);
    } else if (tag == save_tag("HOST")) {
        read_host(r, out_.host);
    }
}

game::CreatureAiSnapshot collect_creature_ai(const game::GameSession& session) {
    // With the AI not running, the state is the one a new game begins with: the session's seed and
    // start cell, no fights.
    if (session.creature_ai != nullptr) return session.creature_ai->snapshot();
    game::CreatureAiSnapshot ai;
    ai.seed = session.options.seed;
    ai.start_cell = game::CellPos{session.start_cell_x, session.start_cell_y, session.start_level};
    return ai;
}

game::HostState collect_host_state(const game::GameSession& session) {
    // A session without a script host yields a default state, so the HOST section can still be
    // written.
    return session.script_host != nullptr ? session.script_host->snapshot() : game::HostState{};
}

std::vector<std::uint8_t> write_save_payload(const game::GameSession& session,
                                             const std::vector<SaveSection>& extensions) {
    // Phase 6 is the loaded session. Both conditions are needed before the hero is dereferenced
    // below.
    if (session.phase != 6 || session.hero == nullptr) save_fail("Die Sitzung ist noch nicht geladen");
    const GameStart& start = session.options.start;
    SaveHeader header =
        make_save_header(start.hero_class, start.world_class, start.addon_world, start.difficulty, session.options.seed,
                         session.hero->stats.level, session.game_seconds, start.hero_name);
    // The sections are written straight into the payload, each between its tag and length.
    std::vector<std::uint8_t> payload;
    // 4096 covers the sections not counted one by one; 40 bytes for each creature are set aside
    // for its WALK entry.
    std::size_t estimate = 4096 + header.heroName.size() + char_section_estimate(*session.hero) +
                           population_section_estimate(session.population) + 40 * session.population.creatures.size();
    // Each section has 8 bytes of its own in front, the tag and the length.
    for (const SaveSection& s : extensions) estimate += 8 + s.body.size();
    payload.reserve(estimate);
    append_save_header(payload, header);
    // Taken once before the loop and used for both sections that carry the walker.
    const SavedWalker walker = saved_walker(session);
    for (std::uint32_t tag : save_core_tags) {
        // The length is unknown until the body is written, so the start is remembered and
        // end_save_section completes the section from it.
        const std::size_t begun = begin_save_section(payload, tag);
        write_core_body(payload, tag, session, walker);
        end_save_section(payload, begun);
    }
    // Checked before any extension is appended; a refusal ends the save and no payload is
    // returned.
    check_save_extensions(extensions);
    for (const SaveSection& s : extensions) append_save_section(payload, s.tag, s.body);
    // Has to come last, after every section is in place, since a byte changed afterwards would no
    // longer match it.
    append_save_checksum(payload);
    // Read back as a load reads it, without keeping what only a load needs; the checksum was
    // computed over these bytes just now.
    LoadedSave save;
    // The parts serve only this trial read and are dropped at the end.
    LoadedGameParts parts;
    // With false, creatures and objects pass through one scratch record each, which saves holding
    // the whole population a second time.
    GameSectionReader reader(*session.hero, parts, false);
    // Anything a reader refuses throws here, so the caller gets an exception instead of bytes that
    // could not be loaded. Extension sections are not collected, hence the null.
    read_verified_save_payload(payload.data(), payload.size(), save, nullptr, &reader);
    return payload;
}

bool load_save_payload(game::GameSession& session, const std::uint8_t* bytes, std::size_t size, std::string* error,
                       std::vector<SaveSection>* extensions, const LoadedPartsCheck& check) {
    // Everything up to apply_save_payload works on local objects, so a payload refused on the way
    // leaves the session as it was.
    try {
        if (session.phase != 6 || session.hero == nullptr) save_fail("Die Sitzung ist noch nicht geladen");
        // An empty text means the payload is in order; otherwise it is the reason and becomes the
        // error message.
        std::string reason = verify_save_payload(bytes, size);
        if (!reason.empty()) save_fail(reason);
        SaveHeader header;
        // The header is read and compared before the sections, so a save from another class,
        // world, difficulty or seed is refused without parsing its body.
        read_save_header(bytes, size, header);
        const GameStart& start = session.options.start;
        check_save_choice(header, start.hero_class, start.world_class, start.addon_world, start.difficulty,
                          session.options.seed);
        LoadedSave save;
        LoadedGameParts parts;
        GameSectionReader reader(*session.hero, parts);
        // Filled locally and handed out only on success, so a failed load leaves the caller's list
        // alone.
        std::vector<SaveSection> unknown;
        read_save_payload(bytes, size, save, &unknown, &reader);
        // Both sizes come from the session's own script tree; without a runtime they are 0 and the
        // saved lists must be empty. A list of another length would put flags on the wrong regions
        // or functions.
        std::size_t regions = session.quest_runtime ? session.quest_runtime->quest_flags().size() : 0;
        std::size_t functions = session.quest_runtime ? session.quest_runtime->done().size() : 0;
        if (parts.quests.quest_flags.size() != regions || parts.quests.done.size() != functions) {
            save_fail("Der Skriptzustand passt nicht zum Skriptbaum der Sitzung (andere Spieldaten?)");
        }
        // The class is stored twice, in the header and in CHAR. The header's was compared above;
        // this holds the second one to the same value.
        if (parts.hero.stats.hero_class != start.hero_class) save_fail("Heldenklasse im Charakter passt nicht");
        // The caller's last word before the session changes. Its result is not looked at, so it
        // refuses by throwing.
        if (check) check(parts);
        apply_save_payload(session, save, parts);
        // parts has been emptied by the call above, but unknown is separate and still whole.
        if (extensions != nullptr) *extensions = std::move(unknown);
        return true;
    } catch (const std::exception& e) {
        // The text is written only on failure; after a success *error keeps what it held.
        if (error != nullptr) *error = e.what();
        return false;
    }
}

void apply_save_payload(game::GameSession& session, LoadedSave& save, LoadedGameParts& parts) {
    // Needs a session with a hero, and uses up parts: hero, population, quests and host state are
    // moved out of it. Walker, script host and the other optional members are skipped when absent.
    session.game_seconds = save.playTime;

    // Creatures take their wander members from "WALK"; without an entry they are not wandering.
    for (game::CreatureRecord& c : parts.population.creatures) {
        // Set for all creatures first, so one without an entry ends up standing still. This has to
        // happen before the population is moved into the session.
        c.target_level = -1;
        c.stair_latch = false;
    }
    for (const CreatureWalkEntry& e : save.creatureWalks) {
        // Binary search over ids that read_population has proved to be ascending.
        auto it = std::lower_bound(parts.population.creatures.begin(), parts.population.creatures.end(), e.creatureId,
                                   [](const game::CreatureRecord& c, std::uint32_t id) { return c.id < id; });
        // An entry for a creature that is not there is ignored. With ids 3, 7 and 9, an entry for
        // 8 finds 9 and is skipped.
        if (it == parts.population.creatures.end() || it->id != e.creatureId) continue;
        // The entry's members stand for the values put in by position in write_core_body: value1
        // is the time since the plan, value2 and value3 the plan's origin.
        it->target_level = e.wanderState;
        it->since_plan = e.value1;
        it->plan_origin_x = e.value2;
        it->plan_origin_y = e.value3;
        it->multi_point_plan = e.flag;
    }

    // Reverse of saved_walker, assigned into the existing walker so that pointers to it stay good.
    if (game::HeroMotion* m = session.hero_motion.get(); m != nullptr) {
        const WalkerSnapshot& w = save.walker;
        m->x = w.x;
        m->y = w.y;
        m->level = w.level;
        m->stair_latch = w.flag;
        m->facing_x = w.factor1;
        m->facing_y = w.factor2;
        m->walk_mode = w.gait;
        // Emptied first, as the walker may still have a path from the newly started game.
        m->path.clear();
        for (const SavePoint& p : w.path) m->path.push_back(game::WorldPoint{p.x, p.y});
        m->path_index = static_cast<std::uint32_t>(w.pathIndex);
        m->anim_phase = w.animationPhase;
        m->distance_walked = w.clock2;
        m->building = w.building;
        m->floor_masks = save.floorMap;
        m->walker_x = w.pointBeforeTarget.x;
        m->walker_y = w.pointBeforeTarget.y;
        m->target_x = w.target.x;
        m->target_y = w.target.y;
        m->target_level = w.targetLevel;
        m->plan_origin_x = w.referencePoint.x;
        m->plan_origin_y = w.referencePoint.y;
        m->since_plan = w.planClock;
        m->tick = w.tickClock;
        m->multi_point_plan = w.fixedTarget;
        m->partial_path = w.keepFollowing;
        m->straight_walk = w.straightWalk;
        m->idle_time = w.idleDelay;
        m->last_walk_mode = w.lastGait;
        // Animation follows the saved gait at once. Together with the zeroed previous mode and
        // blend times below, no blend from the started game's pose is shown.
        m->anim_mode = w.gait;
        // What the walker derived from its last plan and steps belongs to the old game.
        m->last_result = game::LastPlan{};
        // Cells entered before loading would otherwise be handled as if the hero had stepped into
        // them in the loaded game.
        m->entered_cells.clear();
        m->prev_anim_mode = 0;
        m->prev_anim_phase = 0.0;
        m->blend_left = 0.0;
        m->blend_time = 0.0;
    }

    session.hero->restore(std::move(parts.hero));
    // The wander members set above go along with this move; parts.population must not be used
    // afterwards.
    session.population.restore(std::move(parts.population));
    if (session.quest_runtime != nullptr) session.quest_runtime->restore_state(std::move(parts.quests));
    if (game::GameScriptHost* host = session.script_host.get(); host != nullptr) {
        // Without "MUSI" the music the new session's scripts asked for stays.
        if (save.musicPresent) {
            parts.host.current_music = MusicRequest{save.music.name, save.music.value, false, -1};
        } else {
            // Copied before restore, which replaces the host's state; afterwards the present
            // request would be gone.
            parts.host.current_music = host->current_music;
        }
        host->restore(std::move(parts.host));
        // The restored request is queued again, so the music director plays what the saved game
        // played once the game runs.
        const MusicRequest& music = host->current_music;
        // An empty name together with cue 0 means no music was asked for, and nothing is queued.
        if (!music.name.empty() || music.cue_number != 0) host->music_requests.push_back(music);
    }
    if (session.npc_mover != nullptr) {
        // The mover's clocks are named phase1Clock and phase3Clock in the save and tick_01 and
        // tick_03 in the game; they are passed by position in that order.
        session.npc_mover->set_state(
            game::NpcMoverState{save.npcMover.seed, save.npcMover.phase1Clock, save.npcMover.phase3Clock});
    }
    if (session.sector_scripts != nullptr) {
        game::SectorScriptState s;
        s.hero_sector_x = save.sectorScripts.heroSectorX;
        s.hero_sector_y = save.sectorScripts.heroSectorY;
        // The keys go back to their signed form; the three lists keep the order they were saved
        // in.
        s.in_range = sector_keys(save.sectorScripts.inRange);
        s.queue = sector_keys(save.sectorScripts.queued);
        s.initialised = sector_keys(save.sectorScripts.initialised);
        session.sector_scripts->restore(s);
    }
    if (session.creature_ai != nullptr) session.creature_ai->restore(parts.creatureAi);

    // The surroundings of the hero are read now, so the first frame shows them.
    auto cell_x = saturate_cast<std::int32_t>(std::floor(save.walker.x / game::cell_world_size));
    // Rounding down and not toward zero, so a position just below 0 falls into cell -1 and not
    // into cell 0.
    auto cell_y = saturate_cast<std::int32_t>(std::floor(save.walker.y / game::cell_world_size));
    // 64 cells make a sector, so the shift divides by 64: cell 130 lies in sector 2. It also
    // rounds down for a negative cell, giving sector -1 for cell -1.
    std::int32_t sector_x = cell_x >> 6;
    std::int32_t sector_y = cell_y >> 6;
    // The hero's sector and its eight neighbours. The call is made for its effect on the store;
    // the result is not used.
    for (std::int32_t y = sector_y - 1; y <= sector_y + 1; ++y) {
        for (std::int32_t x = sector_x - 1; x <= sector_x + 1; ++x) {
            // Neighbours beyond the lower edges are left out: with the hero in sector (0, 5) six
            // of the nine remain.
            if (x >= 0 && y >= 0) session.sector_store.sector(x, y);
        }
    }
}

}  // namespace orvane
