/*
 * Turns the state of a running Interaction into the bytes of a save section and back. Saving
 * appends the fields straight from the live object; loading first parses the bytes into a separate
 * InteractionState, throwing on values that cannot be right, and only then moves that state into
 * the live object, cutting each table to the bound the running game keeps. Writer and reader share
 * one unlabelled field order, so a change to one needs the same change in the other. Applying
 * looks up world objects and sectors, so the loaded world must be in place first. Dialogs and
 * other momentary state are cleared rather than stored.
 */
#include "interact/interaction_state.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "data/keyed_hash.hpp"
#include "data/log.hpp"
#include "interact/interaction.hpp"
#include "world/sector_index.hpp"
#include "world/sector_scripts.hpp"

namespace orvane::interact {

namespace {

// Shared by two checks in read_interaction_state: the book's order counter and the order of each
// quest entry.
constexpr char order_error[] = "Ungültige Ordnungszahl im Questbuch";
// An owed call as stored: u8 kind, i32 id, i32 owner, string name.
constexpr std::size_t owed_call_size = 1 + 4 + 4 + 4;

// For these two kinds the call's id is a sector, so it is read through the sector check and the
// call is dropped when the world lacks that sector.
bool is_sector_call(script::OwedKind kind) {
    return kind == script::OwedKind::sector || kind == script::OwedKind::sector_init;
}

// The bound each kind waits at in the running game.
std::size_t owed_limit(script::OwedKind kind) {
    // The bound counts for each kind by itself: popups and talks get 64 places each, and kinds
    // that fall to the default, such as area, button and chest, get 256 each.
    switch (kind) {
        case script::OwedKind::sector:
        case script::OwedKind::sector_init:
            return game::sector_wait_limit;
        case script::OwedKind::popup:
        case script::OwedKind::talk:
            return dialog_wait_limit;
        default:
            return owed_wait_limit;
    }
}

// Writes the elements one after another without a count, because the length is part of the type.
// Changing N or T of a stored array therefore changes the save format.
template <typename T, std::size_t N>
void put_array(std::vector<std::uint8_t>& body, const std::array<T, N>& a) {
    for (const T v : a) append_bytes(body, &v, sizeof v);
}

// Counterpart of put_array. The elements must be 1, 2 or 4 bytes wide: another width matches no
// branch, so nothing would be read and the fields after it would be taken from the wrong place.
template <typename T, std::size_t N>
void take_array(SaveReader& r, std::array<T, N>& a) {
    for (T& v : a) {
        if constexpr (sizeof(T) == 1) v = static_cast<T>(r.read_u8());
        if constexpr (sizeof(T) == 2) v = static_cast<T>(r.read_u16());
        if constexpr (sizeof(T) == 4) v = static_cast<T>(r.read_u32());
    }
}

// Stores one quest entry in the order in which the quest loop of read_interaction_state takes it.
// The signed numbers pass through u32 and come back unchanged, so an order of -1 is stored as
// 4294967295 and read as -1 again.
void write_entry(std::vector<std::uint8_t>& b, const QuestEntry& e) {
    append_u32(b, static_cast<std::uint32_t>(e.id));
    append_u32(b, static_cast<std::uint32_t>(e.order));
    append_u8(b, static_cast<std::uint8_t>(e.state));
    append_string(b, e.title);
    append_u32(b, static_cast<std::uint32_t>(e.lines.size()));
    for (const std::string& l : e.lines) append_string(b, l);
    append_bool(b, e.target_is_cell);
    append_u32(b, static_cast<std::uint32_t>(e.target_x));
    append_u32(b, static_cast<std::uint32_t>(e.target_y));
    append_u32(b, static_cast<std::uint32_t>(e.target_level));
    append_string(b, e.target_name);
}

}  // namespace

// The block carries no length or version of its own. It is used for a ground item and for each
// item inserted in it, and the reader counts on ItemAttributeBlock::disk_size when it checks a
// list of blocks, so a new field must also go into read_item_attribute_block and that size.
void write_item_attribute_block(std::vector<std::uint8_t>& b, const ItemAttributeBlock& a) {
    append_u32(b, a.id);
    append_u32(b, a.flags);
    append_u32(b, a.price);
    put_array(b, a.sockets);
    append_u8(b, a.required_level);
    put_array(b, a.required);
    append_u8(b, a.level);
    append_u8(b, a.skill);
    append_u8(b, a.skill_level);
    put_array(b, a.damage_min);
    put_array(b, a.damage_max);
    // The three signed 16-bit values travel as unsigned ones: -5 is stored as 65531, and the cast
    // on reading gives -5 back.
    append_u16(b, static_cast<std::uint16_t>(a.attack));
    append_u16(b, static_cast<std::uint16_t>(a.defense));
    append_u16(b, static_cast<std::uint16_t>(a.value_30));
    put_array(b, a.resist);
    put_array(b, a.bonus_condition);
    put_array(b, a.bonus_effect);
    put_array(b, a.bonus_value);
    put_array(b, a.unnamed);
    append_u8(b, a.smith_level);
}

// Takes the fields in exactly the order write_item_attribute_block puts them; with no marks
// between them, a swapped pair would go unnoticed here.
ItemAttributeBlock read_item_attribute_block(SaveReader& r) {
    ItemAttributeBlock a;
    a.id = r.read_u32();
    a.flags = r.read_u32();
    a.price = r.read_u32();
    take_array(r, a.sockets);
    a.required_level = r.read_u8();
    take_array(r, a.required);
    a.level = r.read_u8();
    a.skill = r.read_u8();
    a.skill_level = r.read_u8();
    take_array(r, a.damage_min);
    take_array(r, a.damage_max);
    a.attack = static_cast<std::int16_t>(r.read_u16());
    a.defense = static_cast<std::int16_t>(r.read_u16());
    a.value_30 = static_cast<std::int16_t>(r.read_u16());
    take_array(r, a.resist);
    take_array(r, a.bonus_condition);
    take_array(r, a.bonus_effect);
    take_array(r, a.bonus_value);
    take_array(r, a.unnamed);
    a.smith_level = r.read_u8();
    return a;
}

// Builds the whole section body. The tosses and inserted items of the ground items stand near the
// end instead of beside their items, because the reader accepts version 1 bodies that stop before
// them. Moving them forward would make such bodies unreadable.
std::vector<std::uint8_t> write_interaction_state(const Interaction& in) {
    std::vector<std::uint8_t> b;
    append_u32(b, static_cast<std::uint32_t>(in.ground_items.size()));
    for (const GroundItem& g : in.ground_items) {
        append_u32(b, g.object_id);
        append_u32(b, g.item.type_id);
        append_u32(b, g.item.kind);
        append_u32(b, static_cast<std::uint32_t>(g.item.amount));
        append_u32(b, static_cast<std::uint32_t>(g.item.level));
        append_bool(b, g.item.rolled);
        write_item_attribute_block(b, g.item.attributes);
    }
    append_u32(b, static_cast<std::uint32_t>(in.emptied_containers.size()));
    for (const std::string& k : in.emptied_containers) append_string(b, k);
    append_u32(b, static_cast<std::uint32_t>(in.icons.size()));
    for (const auto& [name, picture] : in.icons) {
        append_string(b, name);
        append_u32(b, static_cast<std::uint32_t>(picture));
    }
    append_u32(b, static_cast<std::uint32_t>(in.region_dialogs.size()));
    for (const auto& [type, name] : in.region_dialogs) {
        append_u32(b, static_cast<std::uint32_t>(type));
        append_string(b, name);
    }
    append_u32(b, static_cast<std::uint32_t>(in.teleporters.size()));
    for (const std::int32_t t : in.teleporters) append_u32(b, static_cast<std::uint32_t>(t));
    append_u64(b, static_cast<std::uint64_t>(in.gold_seen));
    append_u32(b, static_cast<std::uint32_t>(in.quest_log.next_order));
    append_u32(b, static_cast<std::uint32_t>(in.quest_log.entries.size()));
    for (const QuestEntry& e : in.quest_log.entries) write_entry(b, e);
    const TriggerSet& t = in.triggers;
    append_u32(b, static_cast<std::uint32_t>(t.records.size()));
    for (const Trigger& r : t.records) {
        append_string(b, r.name);
        append_u8(b, r.kind);
        append_u16(b, r.state);
        append_bool(b, r.created);
        append_u32(b, static_cast<std::uint32_t>(r.cells.size()));
        for (const TriggerCell& c : r.cells) {
            append_u32(b, static_cast<std::uint32_t>(c.x));
            append_u32(b, static_cast<std::uint32_t>(c.y));
            append_u32(b, static_cast<std::uint32_t>(c.level));
        }
    }
    // Copied out and sorted by cell key, so that the same state gives the same bytes whatever
    // order the map hands its entries out in.
    std::vector<std::pair<std::uint64_t, std::size_t>> cells(t.by_cell.begin(), t.by_cell.end());
    std::sort(cells.begin(), cells.end());
    append_u32(b, static_cast<std::uint32_t>(cells.size()));
    for (const auto& [key, index] : cells) {
        append_u64(b, key);
        append_u32(b, static_cast<std::uint32_t>(index));
    }
    append_u32(b, static_cast<std::uint32_t>(t.areas.size()));
    for (const auto& [key, list] : t.areas) {
        append_u32(b, key);
        append_u32(b, static_cast<std::uint32_t>(list.size()));
        for (const TriggerArea& a : list) {
            append_string(b, a.name);
            append_u32(b, static_cast<std::uint32_t>(a.x0));
            append_u32(b, static_cast<std::uint32_t>(a.y0));
            append_u32(b, static_cast<std::uint32_t>(a.x1));
            append_u32(b, static_cast<std::uint32_t>(a.y1));
            append_u32(b, static_cast<std::uint32_t>(a.level));
        }
    }
    // The bindings are sorted by the bytes of their names for the same reason as the cells: the
    // output must not depend on the order of the map.
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> ids;
    ids.reserve(t.bindings.size());
    for (const auto& [key, list] : t.bindings) ids.emplace_back(key.bytes(), list);
    std::sort(ids.begin(), ids.end());
    append_u32(b, static_cast<std::uint32_t>(ids.size()));
    for (const auto& [name, list] : ids) {
        append_string(b, name);
        append_u32(b, static_cast<std::uint32_t>(list.size()));
        for (const std::int32_t f : list) append_u32(b, static_cast<std::uint32_t>(f));
    }
    // The objects by id once, rather than a walk through the population for every item.
    std::unordered_map<std::uint32_t, const game::WorldObject*, KeyedIntHash> shown_by;
    // With nothing on the ground the population need not be walked at all.
    if (!in.ground_items.empty()) {
        for (const game::WorldObject& w : in.session.population.objects) shown_by.emplace(w.id, &w);
    }
    for (const GroundItem& g : in.ground_items) {
        // An item whose object is not found still writes three zeros. The reader expects three
        // floats for each ground item and gets no count here, so leaving one out would shift all
        // that follows.
        std::array<float, 3> toss{0.0f, 0.0f, 0.0f};
        const auto it = shown_by.find(g.object_id);
        if (it != shown_by.end()) {
            const game::WorldObject* o = it->second;
            // The object keeps the three floats as raw bytes, two in ground_data and the third in
            // ground_tag. Copying the bytes keeps the exact bit pattern, and
            // apply_interaction_state copies them back to the same places.
            std::memcpy(&toss[0], o->ground_data, 4);
            std::memcpy(&toss[1], o->ground_data + 4, 4);
            std::memcpy(&toss[2], &o->ground_tag, 4);
        }
        for (const float f : toss) append_f32(b, f);
    }
    // Second part of each item, in the same order as the item list at the start of the body, since
    // only the position ties the two together.
    for (const GroundItem& g : in.ground_items) {
        append_u32(b, g.item.name_text);
        append_u32(b, static_cast<std::uint32_t>(g.item.inserted.size()));
        for (const ItemAttributeBlock& a : g.item.inserted) write_item_attribute_block(b, a);
    }
    std::vector<script::OwedCall> owed;
    // Takes every kind in one list, so the order among different kinds survives the save. Without
    // a quest runtime an empty list is written.
    if (in.session.quest_runtime) owed = in.session.quest_runtime->owed_calls().waiting(script::owed_all_kinds);
    // Calls for sectors the world does not have never run in it, and a load drops them.
    if (const game::SectorScripts* sectors = in.session.sector_scripts.get(); sectors != nullptr) {
        std::erase_if(owed,
                      [&](const script::OwedCall& c) { return is_sector_call(c.kind) && !sectors->has_sector(c.id); });
    }
    // A talk a script asked for that waits on the hero's walk is owed until it runs: the loaded
    // game asks for it again, first among the talks, as it was served first.
    if (in.pending.kind == 1 && in.pending.scripted) {
        // Only a talk that a script asked for is put back. A talk, use or pick-up the player
        // started is not stored and ends with the load.
        owed.insert(owed.begin(), script::OwedCall{script::OwedKind::talk, in.pending.id, 0, {}});
    }
    append_u32(b, static_cast<std::uint32_t>(owed.size()));
    for (const script::OwedCall& c : owed) {
        append_u8(b, static_cast<std::uint8_t>(c.kind));
        append_i32(b, c.id);
        append_i32(b, c.owner);
        append_string(b, c.name);
    }
    return b;
}

// Goes by the object's origin and not by its ground_item flag, because apply_interaction_state
// sets that flag only after this test has passed.
bool is_ground_item_object(const game::WorldObject& object) { return object.origin == ground_item_origin; }

// Checks the parsed items against the loaded population before anything is applied; both arguments
// are only read, so a throw leaves them as they were. The objects must be sorted by ascending id,
// or the binary search would miss some that are there.
void check_ground_items(const InteractionState& state, const game::PopulationState& population) {
    for (const SavedGroundItem& g : state.ground_items) {
        const auto it = std::lower_bound(population.objects.begin(), population.objects.end(), g.object_id,
                                         [](const game::WorldObject& o, std::uint32_t id) { return o.id < id; });
        if (it == population.objects.end() || it->id != g.object_id || it->removed) continue;  // dropped on apply
        if (!is_ground_item_object(*it)) {
            throw std::runtime_error("Bodengegenstand verweist auf ein Objekt, das kein Bodengegenstand ist");
        }
    }
}

// Only parses and checks; the running game is not touched and the table limits are not applied
// yet. Impossible values throw, while tables that are merely too long are cut later in
// apply_interaction_state. The version matters only for the tail of the body. Bytes left over are
// the caller's concern.
InteractionState read_interaction_state(SaveReader& r, std::uint32_t version) {
    InteractionState s;
    const std::uint32_t items = r.check_list_length(140);
    s.ground_items.resize(items);
    std::set<std::uint32_t> shown_by;
    for (SavedGroundItem& g : s.ground_items) {
        g.object_id = r.read_u32();
        // An object can show one ground item only, and the running game finds items by object id,
        // so a repeated id makes the whole save invalid.
        if (!shown_by.insert(g.object_id).second) throw std::runtime_error("Bodengegenstand doppelt im Spielstand");
        g.type = r.read_u32();
        g.kind = r.read_u32();
        g.amount = r.read_u32();
        g.value = r.read_u32();
        g.flag = r.read_bool();
        g.attributes = read_item_attribute_block(r);
    }
    for (std::uint32_t n = r.check_list_length(4); n > 0; --n) s.emptied_containers.insert(r.read_string());
    for (std::uint32_t n = r.check_list_length(8); n > 0; --n) {
        // The name needs a statement of its own: the right side of an assignment is evaluated
        // first, so reading both in one line would take the number before the name.
        std::string name = r.read_string();
        s.dialog_pictures[std::move(name)] = r.read_u32();
    }
    for (std::uint32_t n = r.check_list_length(8); n > 0; --n) {
        const std::uint32_t id = r.read_u32();
        s.region_dialogs[id] = r.read_string();
    }
    for (std::uint32_t n = r.check_list_length(4); n > 0; --n) s.teleporters.insert(r.read_u32());
    s.gold_handed_on = static_cast<std::int64_t>(r.read_u64());
    // The value was stored as u64, so a negative total comes back through the cast and is held to
    // the same bound on both sides of zero.
    if (s.gold_handed_on < -game::script_total_limit || s.gold_handed_on > game::script_total_limit) {
        throw std::runtime_error("Weitergegebenes Gold außerhalb des Bereichs");
    }
    const std::uint32_t counter = r.read_u32();
    // The counter is an int32 that never should be negative, so a stored value above 2147483647
    // can only be a negative or damaged one and is refused.
    if (counter > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::runtime_error(order_error);
    }
    s.quest_order = static_cast<std::int32_t>(counter);
    s.quests.resize(r.check_list_length(30));
    for (QuestEntry& e : s.quests) {
        e.id = r.read_i32();
        e.order = r.read_i32();
        // -1 is "not in the book"; the counter ends at the largest int32, so no order reaches it.
        if (e.order < -1 || e.order == std::numeric_limits<std::int32_t>::max()) throw std::runtime_error(order_error);
        const std::uint8_t state = r.read_u8();
        if (state > 2) throw std::runtime_error("Ungültiger Zustand im Questbuch");
        e.state = state;
        e.title = r.read_string();
        e.lines.resize(r.check_list_length(4));
        for (std::string& l : e.lines) l = r.read_string();
        e.target_is_cell = r.read_bool();
        e.target_x = r.read_i32();
        e.target_y = r.read_i32();
        e.target_level = r.read_i32();
        e.target_name = r.read_string();
    }
    s.triggers.resize(r.check_list_length(11));
    for (Trigger& t : s.triggers) {
        t.name = r.read_string();
        t.kind = r.read_u8();
        t.state = r.read_u16();
        t.created = r.read_bool();
        t.cells.resize(r.check_list_length(12));
        for (TriggerCell& c : t.cells) {
            c.x = r.read_i32();
            c.y = r.read_i32();
            c.level = r.read_i32();
        }
    }
    s.trigger_cells.resize(r.check_list_length(12));
    for (SavedTriggerCell& c : s.trigger_cells) {
        c.packed = r.read_u64();
        c.index = r.read_u32();
        // Checked against the full saved list. Applying may keep fewer triggers, so
        // apply_interaction_state tests the index once more.
        if (c.index >= s.triggers.size()) {
            throw std::runtime_error("Auslöserzelle verweist auf einen unbekannten Auslöser");
        }
    }
    for (std::uint32_t n = r.check_list_length(8); n > 0; --n) {
        const std::uint32_t key = r.read_u32();
        std::vector<TriggerArea> list(r.check_list_length(24));
        for (TriggerArea& a : list) {
            a.name = r.read_string();
            a.x0 = r.read_i32();
            a.y0 = r.read_i32();
            a.x1 = r.read_i32();
            a.y1 = r.read_i32();
            a.level = r.read_i32();
        }
        // A sector key that appears twice keeps only its later list.
        s.areas[key] = std::move(list);
    }
    // Kept as a list and not a map, so a repeated name is still here after parsing; it is settled
    // in apply_interaction_state, where the later list wins.
    s.trigger_ids.resize(r.check_list_length(8));
    for (auto& [name, list] : s.trigger_ids) {
        name = r.read_string();
        list.resize(r.check_list_length(4));
        for (std::uint32_t& f : list) f = r.read_u32();
    }
    // A version 1 body may end before field 13 or 14; from version 2 on both are there, and the
    // owed calls after them.
    const bool whole = version >= owed_calls_save_version;
    // Filled with zeros first, one for each item, so apply_interaction_state can index placements
    // by item even when the body ends here.
    s.placements.assign(s.ground_items.size(), {0.0f, 0.0f, 0.0f});
    if (whole || r.remaining() > 0) {
        for (auto& p : s.placements) {
            for (float& f : p) f = r.read_f32();
        }
        // A version 1 body may also stop right after the tosses; the items then keep the default
        // name word and have nothing inserted.
        if (whole || r.remaining() > 0) {
            for (SavedGroundItem& g : s.ground_items) {
                g.item_word = r.read_u32();
                g.extras.resize(r.check_list_length(ItemAttributeBlock::disk_size));
                for (ItemAttributeBlock& a : g.extras) a = read_item_attribute_block(r);
            }
        }
    }
    if (whole) {
        // Tells a saved queue that was empty from a save that holds none. The first clears the
        // running queue on apply; the second leaves waiting sector calls alone.
        s.owed_calls_saved = true;
        s.owed_calls.resize(r.check_list_length(owed_call_size));
        for (script::OwedCall& c : s.owed_calls) {
            // The bound is the last valid kind, one less than the number of kinds, so the cast
            // cannot yield a kind that does not exist.
            c.kind = static_cast<script::OwedKind>(
                r.read_enum(static_cast<std::uint8_t>(script::owed_kind_count - 1), "Art eines geschuldeten Aufrufs"));
            c.id = is_sector_call(c.kind) ? static_cast<std::int32_t>(read_save_sector_key(r)) : r.read_i32();
            c.owner = r.read_i32();
            c.name = r.read_string();
        }
    }
    return s;
}

// For a section that holds nothing but this state: bytes left after the last field mean that
// writer and reader disagree, so the section is refused instead of being half understood.
InteractionState read_interaction_section(ByteView body, std::uint32_t version) {
    SaveReader r(body);
    InteractionState s = read_interaction_state(r, version);
    if (r.remaining() != 0) throw std::runtime_error("Überzählige Bytes am Ende eines Abschnitts");
    return s;
}

namespace {

// A saved table is held to the bound that the running game keeps it to; what was dropped is
// logged with the count kept.
class Kept {
public:
    // Only the pointer is kept, so the text must outlive the object; the callers pass string
    // literals.
    explicit Kept(const char* what) : what_(what) {}
    ~Kept() {
        // The line is written when the object leaves its scope, which is why each table below is
        // filled in a block of its own. With 5000 saved dialog pictures and a limit of 4096, it
        // reports 4096 of 5000.
        if (dropped_ > 0) log_line("Spielstand: %zu von %zu %s übernommen", kept_, kept_ + dropped_, what_);
    }
    // A copy would log the same count a second time when it is destroyed.
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    // Whether one more fits beside the size held now; counts either way.
    bool take(std::size_t size, std::size_t limit) {
        // The size is the one before adding, so the last entry that fits is the one at size limit
        // - 1. The caller must add the entry itself when this returns true.
        if (size < limit) {
            ++kept_;
            return true;
        }
        ++dropped_;
        return false;
    }

private:
    const char* what_;
    std::size_t kept_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace

// Takes the state by value so that its strings and lists can be moved into the live object. Each
// table is emptied before it is filled, so nothing of the earlier game mixes with the loaded one.
// Entries beyond a limit are dropped and logged; they do not make the load fail.
void apply_interaction_state(Interaction& in, InteractionState s) {
    in.ground_items.clear();
    in.ground_item_index.clear();
    {
        Kept kept("Gegenständen am Boden");
        // Runs by index because the toss of item i is placements[i].
        for (std::size_t i = 0; i < s.ground_items.size(); ++i) {
            const SavedGroundItem& g = s.ground_items[i];
            game::WorldObject* o = in.find_object(g.object_id);
            // Items without a fitting object, or whose object already shows one, are skipped
            // before the count, so the log line speaks only of those the limit turned away.
            if (o == nullptr || !is_ground_item_object(*o) || in.find_ground_item(g.object_id) != nullptr) continue;
            if (!kept.take(in.ground_items.size(), ground_item_limit)) continue;
            o->ground_item = true;
            std::memcpy(o->ground_data, &s.placements[i][0], 4);
            std::memcpy(o->ground_data + 4, &s.placements[i][1], 4);
            std::memcpy(&o->ground_tag, &s.placements[i][2], 4);
            LootItem item;
            item.type_id = g.type;
            item.kind = g.kind;
            item.amount = static_cast<std::int32_t>(g.amount);
            item.level = static_cast<std::int32_t>(g.value);
            item.rolled = g.flag;
            item.attributes = g.attributes;
            item.name_text = g.item_word;
            item.inserted = g.extras;
            in.ground_items.push_back(GroundItem{g.object_id, std::move(item)});
            // Kept in step with the list inside the loop, as the test for an object that already
            // shows an item looks among those placed so far.
            in.ground_item_index[g.object_id] = in.ground_items.size() - 1;
        }
    }
    in.rebuild_ground_index();
    in.emptied_containers.clear();
    {
        Kept kept("geleerten Behältern");
        for (auto& key : s.emptied_containers) {
            if (kept.take(in.emptied_containers.size(), emptied_container_limit)) in.emptied_containers.insert(key);
        }
    }
    in.icons.clear();
    {
        Kept kept("Dialogbildern");
        for (const auto& [name, picture] : s.dialog_pictures) {
            if (kept.take(in.icons.size(), name_table_limit)) in.icons[name] = static_cast<std::int32_t>(picture);
        }
    }
    in.region_dialogs.clear();
    {
        Kept kept("Gebietsdialogen");
        for (auto& [type, name] : s.region_dialogs) {
            if (kept.take(in.region_dialogs.size(), name_table_limit)) {
                in.region_dialogs[static_cast<std::int32_t>(type)] = std::move(name);
            }
        }
    }
    in.teleporters.clear();
    {
        Kept kept("Teleportern");
        for (const std::uint32_t t : s.teleporters) {
            if (kept.take(in.teleporters.size(), name_table_limit)) in.teleporters.insert(static_cast<std::int32_t>(t));
        }
    }
    in.gold_seen = s.gold_handed_on;
    // The book comes back as stored; ids that cannot be quests, and repeats, are dropped.
    QuestLog& log = in.quest_log;
    log.entries.clear();
    // Starts from the saved counter and is raised past every order that is kept: with a counter of
    // 3 and an entry of order 7, the next order becomes 8. So a new quest cannot share an order
    // with an old one.
    std::int32_t next = std::max(s.quest_order, 0);
    std::set<std::int32_t> ids;
    {
        Kept kept("Quests im Questbuch");
        Kept lines("Zeilen von Quests");
        for (QuestEntry& e : s.quests) {
            if (e.id <= 0 || ids.count(e.id) != 0 || !kept.take(log.entries.size(), quest_entry_limit)) continue;
            ids.insert(e.id);
            // Called with the position instead of a size, just to count which lines stay; the
            // resize after it does the cutting.
            for (std::size_t i = 0; i < e.lines.size(); ++i) lines.take(i, quest_line_limit);
            if (e.lines.size() > quest_line_limit) e.lines.resize(quest_line_limit);
            // The addition cannot overflow, because the reader refuses an order equal to the
            // largest int32.
            if (e.order >= 0) next = std::max(next, e.order + 1);
            log.entries.push_back(std::move(e));
        }
    }
    log.next_order = next;
    log.reindex();
    TriggerSet& triggers = in.triggers;
    triggers.records.clear();
    {
        Kept kept("Auslösern");
        Kept cells("Zellen von Auslösern");
        for (Trigger& t : s.triggers) {
            // A trigger is skipped only once the limit is reached, so the kept ones are the first
            // of the saved list and keep their positions. The saved cell indexes rely on this;
            // skipping one in the middle would make them point at the wrong trigger.
            if (!kept.take(triggers.records.size(), trigger_limit)) continue;
            for (std::size_t i = 0; i < t.cells.size(); ++i) cells.take(i, trigger_cell_limit);
            if (t.cells.size() > trigger_cell_limit) t.cells.resize(trigger_cell_limit);
            triggers.records.push_back(std::move(t));
        }
    }
    triggers.rebuild_name_index();
    triggers.by_cell.clear();
    {
        // A cell of a trigger that was not kept goes with it.
        Kept kept("Auslöserzellen");
        for (const SavedTriggerCell& c : s.trigger_cells) {
            if (c.index >= triggers.records.size()) continue;
            const auto it = triggers.by_cell.find(c.packed);
            if (it != triggers.by_cell.end()) {
                // A cell stored twice takes the later trigger and needs no further room, so this
                // works even when the table is full.
                it->second = c.index;
            } else if (kept.take(triggers.by_cell.size(), world_trigger_cell_limit)) {
                triggers.by_cell.emplace(c.packed, c.index);
            }
        }
    }
    triggers.areas.clear();
    {
        Kept kept("Auslöserflächen");
        // Counts the areas of all sectors together, since the limit holds for the whole world and
        // not for one sector.
        std::size_t count = 0;
        for (auto& [key, list] : s.areas) {
            // Only the sectors of the world hold areas; a list under any other key is never looked at.
            const bool in_world = key % 128 < static_cast<std::uint32_t>(sectors_per_side) &&
                                  key / 128 < static_cast<std::uint32_t>(sectors_per_side);
            // The key packs two sector coordinates with a factor of 128: key 300 gives 300 % 128 =
            // 44 and 300 / 128 = 2, and both must lie below sectors_per_side. A key outside gets
            // no list at all.
            std::vector<TriggerArea>* out = in_world ? &triggers.areas[key] : nullptr;
            for (TriggerArea& a : list) {
                // For a key outside the world the limit itself is passed as the size, so take
                // refuses and counts the area as dropped. That refusal is also what keeps the null
                // pointer from being used.
                if (kept.take(out == nullptr ? trigger_area_limit : count, trigger_area_limit)) {
                    out->push_back(std::move(a));
                    ++count;
                }
            }
        }
    }
    // The area lists were filled directly, past the set's own bookkeeping, so its count has to be
    // brought up to date.
    triggers.recount_areas();
    triggers.bindings.clear();
    {
        Kept kept("Namen mit Auslöserfunktionen");
        Kept functions("Funktionen von Auslösern");
        for (const auto& [name, list] : s.trigger_ids) {
            script::NameKey key(name);
            const auto it = triggers.bindings.find(key);
            // A name that is already bound needs no new place; its list is cleared and filled
            // again, so the later one wins.
            if (it == triggers.bindings.end() && !kept.take(triggers.bindings.size(), trigger_limit)) continue;
            std::vector<std::int32_t>& out = triggers.bindings[std::move(key)];
            out.clear();
            for (const std::uint32_t f : list) {
                if (functions.take(out.size(), binding_limit)) out.push_back(static_cast<std::int32_t>(f));
            }
        }
    }
    // The reset that follows sets gold_seen to the script host's total, so the saved value is held
    // aside and put back.
    const std::int64_t gold = in.gold_seen;
    // Must come before the saved calls are added, because it removes five kinds of owed calls and
    // would throw away those just restored.
    reset_interaction_state(in);
    in.gold_seen = gold;
    if (s.owed_calls_saved && in.session.quest_runtime) {
        // The saved queue is the whole queue: its sector calls stand among the others in order.
        script::OwedCalls& owed = in.session.quest_runtime->owed_calls();
        // The sector calls go as well, though the reset left them; otherwise they would stand in
        // the queue beside their saved copies.
        owed.remove(script::owed_all_kinds);
        const game::SectorScripts* sectors = in.session.sector_scripts.get();
        std::size_t absent = 0;
        {
            Kept kept("geschuldeten Skriptaufrufen");
            for (const script::OwedCall& c : s.owed_calls) {
                // A call for a sector the world does not have would wait for good.
                if (is_sector_call(c.kind) && sectors != nullptr && !sectors->has_sector(c.id)) {
                    // Counted apart from the limit, so the two reasons for dropping a call are
                    // reported separately.
                    ++absent;
                    continue;
                }
                const std::size_t limit = owed_limit(c.kind);
                // True only for a plain sector call whose sector is known not to be loaded; a
                // sector_init call never gets the mark, and neither does any call when there are
                // no sector scripts.
                const bool far = c.kind == script::OwedKind::sector && sectors != nullptr && !sectors->is_loaded(c.id);
                // The room is measured for each kind: of 70 saved popups the first 64 are kept and
                // 6 dropped, while a talk behind them still finds a place.
                if (kept.take(owed.count(c.kind), limit)) owed.add(c, limit, far);
            }
        }
        game::log_dropped_sector_calls(absent);
    }
}

// Clears what belongs to the moment and leaves the lasting tables alone: ground items, quest book,
// triggers and names stay. apply_interaction_state calls it after filling those tables.
void reset_interaction_state(Interaction& in) {
    in.shown_dialog = DialogState{};
    in.composing_dialog = DialogState{};
    in.composing = false;
    // What the interaction layer owed the scripts belongs to the game left behind (a save that
    // carries owed calls puts them back afterwards); an owed chest is not emptied yet, so the
    // loaded game can open it again.
    if (in.session.quest_runtime) {
        using script::OwedKind;
        // The two sector kinds are left out of the mask on purpose: calls for sectors stay queued
        // here, and only a save with its own queue replaces them.
        in.session.quest_runtime->owed_calls().remove(
            script::owed_mask(OwedKind::area) | script::owed_mask(OwedKind::popup) | script::owed_mask(OwedKind::talk) |
            script::owed_mask(OwedKind::button) | script::owed_mask(OwedKind::chest));
    }
    in.pending = PendingRequest{};
    in.chest_fill.clear();
    // Goes together with the emptied fill list, so that no fill begun before the reset can go on
    // after it.
    in.accept_fill = false;
    in.simulation_held = false;
    // Starts level with the script host's total, or at 0 while there is no host.
    in.gold_seen = in.session.script_host ? in.session.script_host->gold_total : 0;
}

}  // namespace orvane::interact
