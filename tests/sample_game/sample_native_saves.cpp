/*
 * Builds complete save files in memory, so readers can be tested against known content. Small
 * writers put little-endian fields into byte vectors. From these come object records, the quest
 * section, the sector data and the backpack, and native_save_bytes hands them all to
 * container_file as numbered sections. The pieces refer to each other by object id: an id in an
 * equipment slot, a backpack cell, the engine head or the cursor section needs an object record
 * with the same id. write_sample_native_saves stores two such files, which differ in name and
 * quest ids.
 */
#include "sample_game/sample_native_saves.hpp"

#include <cstring>

#include "sample_game/hero_file_writer.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/sample_scripts.hpp"
#include "sample_game/sample_textures.hpp"

namespace orvane::sample {
namespace {

// Types say what an object is, ids say which one it is. Equipment slots and backpack cells hold
// ids, while the hero info lists types.
enum : std::uint32_t { long_sword_type = 101, battle_axe_type = 102 };
enum : std::uint32_t { hero_id = 500, horse_id = 501, sword_id = 11, axe_id = 12, dagger_id = 13 };
enum : std::uint32_t { chest_id = 700, lever_id = 701 };
constexpr std::uint32_t quest_mark = 0x12341234;
constexpr double cell_units = 53.66563;

// World units of a cell's middle.
std::int32_t units(std::int32_t cell) { return static_cast<std::int32_t>(cell * cell_units + cell_units / 2); }

// Overwrites four bytes in place, lowest byte first whatever the host's byte order: 0x12341234
// becomes 34 12 34 12. The vector does not grow, so it must already hold at least at + 4 bytes.
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Stores the float's bit pattern through put32; memcpy reads it without breaking the aliasing
// rules. 2.0f is 0x40000000 and lands as 00 00 00 40.
void put_f32(std::vector<unsigned char>& b, std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(b, at, bits);
}

// A creature object: the creature block begins 16 bytes before the object's mark.
std::vector<unsigned char> creature_object(const HeroValuesSpec& values, std::uint32_t id, std::uint32_t type,
                                           const NativeSaveSpec& spec) {
    // The object's head fields lie inside the creature block's bytes, so they are patched in after
    // hero_values_bytes has filled the buffer. The last patch ends at mark + 87, so the block
    // needs at least 103 bytes.
    std::vector<unsigned char> b = hero_values_bytes(values);
    put32(b, 8, 1);  // object kind
    put32(b, 12, 0xBAADBEEF);
    const std::size_t mark = 16;
    put32(b, mark + 10, id);
    put32(b, mark + 14, type);
    put32(b, mark + 24, static_cast<std::uint32_t>(spec.x));
    put32(b, mark + 28, static_cast<std::uint32_t>(spec.y));
    b[mark + 32] = spec.level;
    put_f32(b, mark + 79, 0.0f);
    put_f32(b, mark + 83, 2.0f);
    return b;
}

// A world object without creature block or item record: kind, lead, mark and the head fields.
std::vector<unsigned char> world_object(std::uint32_t kind, std::uint32_t id, std::uint32_t type, std::uint32_t flags,
                                        std::int32_t cell_x, std::int32_t cell_y, std::uint32_t trigger) {
    std::vector<unsigned char> b(8 + 96, 0);
    put32(b, 0, kind);
    put32(b, 4, 0xBAADBEEF);
    const std::size_t mark = 8;
    put32(b, mark, 0xFEEDF00D);
    put32(b, mark + 10, id);
    put32(b, mark + 14, type);
    put32(b, mark + 18, flags);
    put32(b, mark + 24, static_cast<std::uint32_t>(units(cell_x)));
    put32(b, mark + 28, static_cast<std::uint32_t>(units(cell_y)));
    put32(b, mark + 45, trigger);
    return b;
}

// The default position 0, 0 serves items that are worn, carried or held; an item on the ground
// passes world units.
std::vector<unsigned char> item_object(std::uint32_t id, std::uint32_t type, std::uint16_t damage, std::int32_t x = 0,
                                       std::int32_t y = 0) {
    ItemValuesSpec v;
    // The values record is keyed by the item's type, not by the id of this one object.
    v.id = type;
    v.price = 40;
    v.level = 1;
    v.damage_min = {2, 0, 0, 0};
    v.damage_max = {damage, 0, 0, 0};
    std::vector<unsigned char> b(4, 0);
    put32(b, 0, 2);  // object kind of an item
    std::vector<unsigned char> record = hero_item_bytes(HeroItemSpec{id, type, 0, {}, v, 0xBAADBEEF});
    // The record has its mark at offset 4, so the position sits at mark + 24 and mark + 28, as in
    // the other objects.
    put32(record, 4 + 24, static_cast<std::uint32_t>(x));
    put32(record, 4 + 28, static_cast<std::uint32_t>(y));
    b.insert(b.end(), record.begin(), record.end());
    return b;
}

// Appends to a section and notes where each step of the layout begins.
struct QuestSink {
    std::vector<unsigned char> bytes;
    // May be null, and then no offsets are noted. Offsets are appended and earlier content stays,
    // so a caller reusing the vector clears it first.
    std::vector<std::size_t>* starts;

    // Has to run before the bytes are appended, because it notes the current size as the start of
    // the coming step.
    void step() {
        if (starts != nullptr) starts->push_back(bytes.size());
    }
    void word(std::uint32_t v) {
        step();
        bytes.resize(bytes.size() + 4);
        put32(bytes, bytes.size() - 4, v);
    }
    void mark() { word(quest_mark); }
    void zeros(std::size_t n) {
        step();
        bytes.resize(bytes.size() + n, 0);
    }
    // A counted block: the count, then its records, each filled by fill(record, k).
    template <typename Fill>
    void block(std::size_t size, std::size_t count, Fill fill) {
        // Only the count notes a step. A block with its records is therefore one entry in starts,
        // however many records follow.
        word(static_cast<std::uint32_t>(count));
        for (std::size_t k = 0; k < count; ++k) {
            std::vector<unsigned char> record(size, 0);
            fill(record, k);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
    }
    void empty_block() { word(0); }
};

// Copies at most room - 1 characters and writes no terminator itself; it relies on the record
// being zeroed beforehand. With a room of 64, a longer text is cut to 63 characters and the last
// byte stays 0.
void put_text(std::vector<unsigned char>& b, std::size_t at, const std::string& text, std::size_t room) {
    for (std::size_t i = 0; i < text.size() && i + 1 < room; ++i) b[at + i] = static_cast<unsigned char>(text[i]);
}

}  // namespace

// The order of the calls is the layout, and each call to q adds exactly one entry to starts. The
// head is at 0, the first mark at 4, the 12 zeros at 8, the second mark at 20 and the function
// count at 24, so function records begin at 28 and 112.
std::vector<unsigned char> native_quest_bytes(const NativeQuestSpec& spec, std::vector<std::size_t>* starts) {
    QuestSink q{{}, starts};
    q.word(spec.head);
    q.mark();
    q.zeros(12);
    q.mark();
    q.block(84, spec.functions.size(), [&](std::vector<unsigned char>& r, std::size_t k) {
        put_text(r, 0, spec.functions[k], 64);
        // A function is flagged when its index is listed in done. Duplicates change nothing, and
        // an index past the last function matches no record.
        for (std::uint32_t d : spec.done) {
            if (d == k) put32(r, 80, 1);
        }
    });
    q.mark();
    q.block(292, spec.quests.size(), [&](std::vector<unsigned char>& r, std::size_t k) {
        put32(r, 0, spec.quests[k].first);
        put32(r, 288, spec.quests[k].second);
    });
    q.mark();
    // With a filler of 0 the step is still noted, so two neighbouring entries in starts hold the
    // same offset.
    q.zeros(spec.filler);
    // The quest block.
    q.mark();
    q.zeros(8192);
    q.empty_block();
    q.zeros(2560);
    q.block(80, spec.dialog_names.size(), [&](std::vector<unsigned char>& r, std::size_t k) {
        put_text(r, 4, spec.dialog_names[k].name, 64);
        put32(r, 72, spec.dialog_names[k].picture);
        put32(r, 76, spec.dialog_names[k].object);
    });
    // An empty block is just a zero count, so the record size leaves no trace in the bytes.
    for (int i = 0; i < 4; ++i) q.empty_block();  // records of 100, 8, 60 and 88 bytes
    q.mark();
    q.empty_block();  // 128
    q.block(36, spec.variables.size(), [&](std::vector<unsigned char>& r, std::size_t k) {
        put_text(r, 0, spec.variables[k].first, 32);
        put32(r, 32, static_cast<std::uint32_t>(spec.variables[k].second));
    });
    for (int i = 0; i < 3; ++i) q.empty_block();  // records of 24, 72 and 8 bytes
    q.mark();
    q.zeros(128);
    q.empty_block();  // 4
    q.block(368, spec.book.size(), [&](std::vector<unsigned char>& r, std::size_t k) {
        const NativeQuestBookSpec& b = spec.book[k];
        put32(r, 4, b.state);
        put32(r, 8, b.quest);
        put32(r, 12, b.target ? 0 : 0xFFFFFFFF);
        put32(r, 20, b.x);
        put32(r, 24, b.y);
        put32(r, 28, b.level);
        put32(r, 32, b.title);
        // Line numbers fill the ten words from 36 to 75. Further lines are dropped, and unused
        // places stay 0.
        for (std::size_t i = 0; i < b.lines.size() && i < 10; ++i) put32(r, 36 + 4 * i, b.lines[i]);
    });
    return q.bytes;
}

NativeQuestSpec sample_native_quest() {
    const ScriptFolderSpec scripts = sample_script_spec();
    NativeQuestSpec q;
    for (std::size_t i = 0; i < scripts.functions.size(); ++i) {
        q.functions.push_back(scripts.functions[i].name);
        // The index follows the order in the script spec, so finding it by name keeps done right
        // when functions are added or moved.
        if (scripts.functions[i].name == "Wolfsjagd_Annehmen") q.done.push_back(static_cast<std::uint32_t>(i));
    }
    // The wolf hunt set up and entered.
    for (const QuestSpec& quest : scripts.quests) {
        q.quests.emplace_back(static_cast<std::uint32_t>(quest.id), quest.id == sample_quest_id ? 5u : 0u);
    }
    q.variables = {{"Woelfe", 2}};
    q.dialog_names = {{sample_quest_dialog, 7, 601}};
    // Bit 31 of a text number is a flag of the game's own; the title carries it.
    q.book = {{0,
               static_cast<std::uint32_t>(sample_quest_id),
               true,
               sample_quest_compass_x,
               sample_quest_compass_y,
               0,
               0x80000000u | 4101u,
               {4102, 4103}}};
    return q;
}

// Several sections describe the same state, so a change to level, class, worn items or ids has to
// be made in each place that repeats it.
std::vector<unsigned char> native_save_bytes(const NativeSaveSpec& spec) {
    HeroValuesSpec hero;
    hero.mark_1 = 0xFEEDF00D;
    hero.mark_2 = 0xC0DEF00D;
    hero.mark_3 = 0xDEADBEEF;
    hero.hero_class = static_cast<std::int32_t>(spec.hero_class);
    hero.level = 7;
    hero.experience = 12345;
    hero.gold = 777;
    hero.max_life = 90;
    hero.life = 60;
    hero.attributes = {10, 15, 10, 10, 10, 10};
    hero.skill_ids[0] = 2;
    hero.skill_levels[0] = 1;
    // Names the sword by object id; the matching item object is added below, and the hero info
    // repeats its type.
    hero.equipped[0] = sword_id;
    hero.entries = {{1, 2, 3, 4, 5, 6, 7, 8}};

    std::vector<unsigned char> objects;
    auto add = [&](const std::vector<unsigned char>& b) { objects.insert(objects.end(), b.begin(), b.end()); };
    add(creature_object(hero, hero_id, spec.hero_class, spec));
    if (spec.riding) {
        HeroValuesSpec horse = hero;
        // The horse starts as a copy of the hero, so his equipment is cleared first; otherwise two
        // creatures would hold the same sword. The wolf is treated likewise.
        horse.equipped = {};
        horse.equipped[18] = hero_id;  // the rider
        horse.hero_class = 0;
        add(creature_object(horse, horse_id, 77, spec));
    }
    // A wolf near the hero, alive, and a chest that was emptied.
    HeroValuesSpec wolf = hero;
    wolf.equipped = {};
    wolf.max_life = 30;
    wolf.life = 25;
    NativeSaveSpec wolf_place = spec;
    // 200 world units are a little under four cells of 53.66563 units.
    wolf_place.x += 200;
    add(creature_object(wolf, 600, 2, wolf_place));
    add(item_object(sword_id, long_sword_type, 9));
    add(item_object(axe_id, battle_axe_type, 12));
    // The held item needs both this object and the cursor section added near the end; both depend
    // on the same id being nonzero.
    if (spec.cursor_item != 0) add(item_object(spec.cursor_item, long_sword_type, 5));
    if (spec.world_objects) {
        // The trader's chest, emptied; the lever by the start, switched (trigger 1: open and
        // locked); a dagger on the ground beside it.
        add(world_object(4, chest_id, sample_chest_type, 0x4000, sample_chest_cell_x, sample_chest_cell_y, 0));
        add(world_object(10, lever_id, sample_lever_type, 0, sample_switch_cell_x, sample_switch_cell_y, 1));
        add(item_object(dagger_id, sample_chest_item, 4, units(sample_switch_cell_x + 2), units(sample_switch_cell_y)));
    }

    // Triggers and sectors: two trigger states, sector 1 started, sector 2 with stored creatures.
    std::vector<unsigned char> sectors(264, 0);
    // Exactly the final size: header, two triggers, the tail, two sectors with one entry each, the
    // extra sectors and the end word. Without extra sectors that is 264 + 40 + 8 + 432 + 4 = 748
    // bytes. A change to the layout below should be carried over here.
    sectors.reserve(264 + 2 * 20 + 8 + 2 * (140 + 76) + 140 * static_cast<std::size_t>(spec.more_sectors) + 4);
    put32(sectors, 0, 0xFACEDEAD);
    put32(sectors, 260, 2);
    for (std::uint16_t state : {std::uint16_t{1}, std::uint16_t{0x8001}}) {
        std::vector<unsigned char> t(20, 0);
        put32(t, 0, 0xDEAFFEED);
        // The state is stored low byte first: 0x8001 becomes 01 80 at bytes 10 and 11.
        t[10] = static_cast<unsigned char>(state);
        t[11] = static_cast<unsigned char>(state >> 8);
        sectors.insert(sectors.end(), t.begin(), t.end());
    }
    std::vector<unsigned char> tail(8, 0);
    put32(tail, 0, 0xDEADC0DE);
    // The stored number is one higher than the sector records that follow: 3 for the two sample
    // sectors, 13 with ten more.
    put32(tail, 4, 3 + spec.more_sectors);
    sectors.insert(sectors.end(), tail.begin(), tail.end());
    for (std::uint32_t flags : {0x400u, 0x800u}) {
        std::vector<unsigned char> record(140 + 76, 0);
        put32(record, 0, flags);
        // One entry of 76 bytes follows the 140-byte record, which is why the record is made
        // longer here.
        put32(record, 136, 1);
        sectors.insert(sectors.end(), record.begin(), record.end());
    }
    for (std::uint32_t i = 0; i < spec.more_sectors; ++i) {
        // The old size is the new record's start, so it must be taken before the resize.
        const std::size_t at = sectors.size();
        sectors.resize(at + 140, 0);
        // 0xC00 joins the two flags 0x400 and 0x800 of the records above. Plain records come
        // first, and a plain_sectors above more_sectors simply makes all of them plain. The zeroed
        // word at 136 says that no entries follow.
        put32(sectors, at, i < spec.plain_sectors ? 0 : 0xC00);
    }
    std::vector<unsigned char> end(4, 0);
    put32(end, 0, 8);
    sectors.insert(sectors.end(), end.begin(), end.end());

    std::vector<unsigned char> engine(16, 0);
    // Names the controlled object: the horse while riding, since it carries the hero, and
    // otherwise the hero himself.
    put32(engine, 10, spec.riding ? horse_id : hero_id);

    HeroContainerSpec pack;
    pack.width = 8;
    pack.height = 4;
    pack.cells = {{0, axe_id, 1, 0, 0}};
    std::vector<unsigned char> backpack(4448 * 18 + 8, 0);
    // Without the backpack only this count drops to 17; the section keeps its length and its bytes
    // for block 17.
    put32(backpack, 0, spec.backpack ? 18 : 17);
    for (std::size_t k : {std::size_t{1}, std::size_t{17}}) {
        put32(backpack, 4448 * k + 4, 0xDEADC0DE);
        HeroContainerSpec c = pack;
        // Block 1 holds the axe and block 17 stays empty. c is a copy, so clearing it leaves pack
        // alone.
        if (k == 17) c.cells.clear();
        const std::vector<unsigned char> block = hero_container_bytes(c);
        // For block 17 exactly 4448 bytes remain after this offset, so the container's bytes must
        // not exceed that.
        std::copy(block.begin(), block.end(), backpack.begin() + static_cast<std::ptrdiff_t>(4448 * k + 8));
    }

    HeroInfoSpec info;
    info.level = 7;
    info.hero_class = static_cast<std::int32_t>(spec.hero_class);
    info.name = "Björn";
    info.equipment_types.assign(19, 0);
    // Must match the type of the sword object whose id is in the hero's first equipment slot.
    info.equipment_types[0] = long_sword_type;

    std::vector<unsigned char> name(spec.name.begin(), spec.name.end());
    name.push_back(0);
    std::vector<unsigned char> thumbnail(0x6000, 0);
    for (std::size_t i = 0; i < thumbnail.size(); i += 2) {
        // The first byte of each pair rises by one every 256 bytes, from 0 to 95, which gives a
        // predictable gradient.
        thumbnail[i] = static_cast<unsigned char>(i / 256);
        thumbnail[i + 1] = 0x0F;
    }

    // Head words from offset 8: class at 20, campaign at 36, time and date from 72, the mark at
    // 124 and the difficulty at 132.
    std::vector<std::uint32_t> words(32, 0);
    // Takes offsets as counted in the file and turns them into indexes: 20 becomes 3, and 132
    // becomes 31, the last of the 32 words. Offsets must be multiples of 4 from 8 to 132.
    auto word = [&](std::size_t offset, std::uint32_t v) { words[(offset - 8) / 4] = v; };
    word(20, spec.hero_class);
    word(36, spec.campaign);
    word(44, 1);
    word(84, 14);
    word(88, 30);
    word(92, 2004);
    word(96, 3);
    word(100, 21);
    word(108, 18);
    word(112, 5);
    word(124, 0xBAADF00D);
    word(132, spec.difficulty);

    std::vector<ContainerSectionSpec> sections = {{128, engine},
                                                  {129, std::move(sectors), spec.pack_sectors},
                                                  {131, name},
                                                  {141, backpack, true},
                                                  {147, thumbnail, true},
                                                  {160, objects, true},
                                                  {195, hero_info_bytes(info)}};
    // Optional sections are appended at the end, so section numbers in the file are not in
    // ascending order.
    if (spec.quest) sections.push_back({161, native_quest_bytes(spec.quest_state), true});
    if (spec.cursor_item != 0) {
        std::vector<unsigned char> cursor(16, 0);
        put32(cursor, 0, 1);
        put32(cursor, 8, spec.cursor_item);
        sections.push_back({152, cursor});
    }
    return container_file("AMS", 27, sections, words);
}

void write_sample_native_saves(const std::filesystem::path& game) {
    put_file(game / "Save" / "GAME00.PAK", native_save_bytes(NativeSaveSpec{}));
    // Quest ids of another script tree, and a book of that tree's quest.
    NativeSaveSpec other;
    other.name = "Anderer Baum";
    // The quest list and the book are shifted by the same 40, so they still agree with each other:
    // quest 1 becomes 41 in both.
    for (auto& quest : other.quest_state.quests) quest.first += 40;
    for (auto& entry : other.quest_state.book) entry.quest += 40;
    put_file(game / "Save" / "GAME01.PAK", native_save_bytes(other));
}

}  // namespace orvane::sample
