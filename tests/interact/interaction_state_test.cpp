// Section INTR: what the interaction layer holds comes back equal, and a hostile body is
// refused with the reader's message before anything is applied.

#include "interact/interaction_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "interact/interact_fixture.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"

namespace orvane::interact {
namespace {

// An interaction layer with something in every field.
void fill(RunningGame& g) {
    // The values are chosen so that a lost sign, a dropped high bit or a swapped field shows up in
    // the comparisons of the round trip, which also needs each list to hold something.
    Interaction& in = g.interaction;
    LootItem dagger;
    dagger.type_id = 104;
    dagger.kind = 3;
    dagger.level = 4;
    dagger.rolled = true;
    dagger.attributes.id = 104;
    dagger.attributes.price = 30;
    // This value has its top bit set, so it comes back equal only if all 32 bits are written and
    // read as unsigned.
    dagger.attributes.bonus_effect[2] = 0xDEADBEEF;
    dagger.name_text = 77;
    ItemAttributeBlock gem;
    gem.id = 141;
    gem.resist[1] = -12;
    // An item inserted into another has no entry of its own among the ground items; in the saved
    // state it appears as one of the dagger's extras.
    dagger.inserted.push_back(gem);
    // A position is the cell number times 53.66563. The last argument is the toss, which the state
    // keeps apart from the item, in placements at the same index.
    in.place_ground_item(dagger, 3240.0 * 53.66563, 3240.0 * 53.66563, 0, {0.5f, -0.25f, 1.0f});
    LootItem coins;
    coins.type_id = 5132;
    coins.amount = 250;
    in.place_ground_item(coins, 3241.0 * 53.66563, 3240.0 * 53.66563, 0, {0.0f, 0.0f, 0.0f});
    in.emptied_containers.insert("34:3238,3228,0");
    in.icons["dialog_haendler"] = 5;
    in.region_dialogs[33] = "Dialog_Bauer";
    in.teleporters.insert(3);
    in.gold_seen = 150;
    in.quest_log.set_state(4, 0);
    in.quest_log.set_text(4, 0, "Titel");
    in.quest_log.set_text(4, 1, "Zeile");
    in.quest_log.set_target_name(4, "Haendler");
    in.quest_log.set_state(9, 0);
    in.quest_log.set_target_cell(9, 3200, 3100, 0);
    // Quest 9 has a target cell and then leaves state 0, so a later state is saved along with a
    // target. State 2 is still valid; the reader refuses 3.
    in.quest_log.set_state(9, 2);
    // Quest 12 gets a line but no state, and still counts as an entry: the state read back holds
    // three quests.
    in.quest_log.set_text(12, 1, "nur eine Zeile");
    Trigger& gate = in.triggers.trigger("Tor");
    gate.created = true;
    gate.kind = 2;
    in.triggers.add_cell(gate, 3240, 3240, 0);
    in.triggers.add_cell(gate, 3240, 3241, 3);
    in.triggers.set_open(gate, true);
    // The gate reference is not used after this call adds a second trigger, so nothing here
    // depends on the records staying where they are.
    in.triggers.set_locked(in.triggers.trigger("Hebel"), true);
    // The rectangle runs from x 3190 to 3210 and so crosses a sector border; it is stored under
    // both sectors, and both entries have to come back.
    in.triggers.add_area("Feld", 3190, 3200, 3210, 3205, 0);
    // The names are bound against alphabetical order. Both games must still write them in the same
    // order, or the byte comparison at the end of the round trip fails.
    in.triggers.bindings[script::NameKey("feld")] = {7, 9};
    in.triggers.bindings[script::NameKey("aaa")] = {1};
}

// The state takes the whole path: written to bytes, read into an InteractionState, applied to a
// second game and written again. Comparing fields shows what was restored, and comparing the two
// bodies covers whatever no field check names.
TEST(InteractionState, WrittenAndReadBackEqual) {
    RunningGame g;
    fill(g);
    const std::vector<std::uint8_t> body = write_interaction_state(g.interaction);
    const InteractionState state = read_interaction_section(ByteView(body.data(), body.size()));
    ASSERT_EQ(state.ground_items.size(), 2u);
    EXPECT_EQ(state.ground_items[0].extras.size(), 1u);
    EXPECT_EQ(state.placements[0][1], -0.25f);
    EXPECT_EQ(state.quests.size(), 3u);

    // Applied to a fresh game whose population holds the same objects, everything comes back.
    RunningGame fresh;
    // Ground items name their world objects by id, and applying drops an item whose object is not
    // a ground object. The population therefore has to be in place before the interaction state is
    // applied.
    fresh.session.population.restore(game::PopulationState{g.session.population.creatures, g.session.population.objects,
                                                           g.session.population.next_id});
    apply_interaction_state(fresh.interaction, state);
    const Interaction& a = g.interaction;
    const Interaction& b = fresh.interaction;
    ASSERT_EQ(b.ground_items.size(), 2u);
    EXPECT_EQ(b.ground_items[0].item.inserted[0].resist[1], -12);
    EXPECT_EQ(b.ground_items[0].item.attributes.bonus_effect[2], 0xDEADBEEFu);
    EXPECT_EQ(b.ground_items[1].item.amount, 250);
    // Finding the item by its object id has to work too, not just its place in the list.
    EXPECT_NE(b.find_ground_item(a.ground_items[1].object_id), nullptr);
    EXPECT_EQ(b.emptied_containers, a.emptied_containers);
    EXPECT_EQ(b.icons, a.icons);
    EXPECT_EQ(b.region_dialogs, a.region_dialogs);
    EXPECT_EQ(b.teleporters, a.teleporters);
    EXPECT_EQ(b.gold_seen, 150);
    EXPECT_EQ(b.quest_log.entries, a.quest_log.entries);
    EXPECT_EQ(b.quest_log.next_order, a.quest_log.next_order);
    EXPECT_EQ(b.triggers.records, a.triggers.records);
    EXPECT_EQ(b.triggers.by_cell, a.triggers.by_cell);
    EXPECT_EQ(b.triggers.areas, a.triggers.areas);
    EXPECT_EQ(b.triggers.bindings, a.triggers.bindings);
    // The open state must reach the cell grid through its door hook, since that is where a door's
    // cell is asked for; 1 means open and 0 closed.
    EXPECT_EQ(fresh.session.cell_grid.door_hook->door_open(3240, 3240, 0), 1);
    // Saving again gives the same bytes.
    EXPECT_EQ(write_interaction_state(fresh.interaction), body);
}

// The byte offset just after field 12 of a body written from an empty layer with one quest.
TEST(InteractionState, HostileBodiesAreRefusedAndNothingIsApplied) {
    // One quest without texts and one trigger with a single cell keep the body small enough to
    // work out the offset of each field by hand. Adding anything to this game shifts the offsets
    // below.
    RunningGame g;
    g.interaction.quest_log.set_state(5, 0);
    Trigger& t = g.interaction.triggers.trigger("Tor");
    g.interaction.triggers.add_cell(t, 10, 10, 0);
    const std::vector<std::uint8_t> good = write_interaction_state(g.interaction);
    // Layout of this body: 5 empty lists, u64 gold, u32 counter, then the quest list.
    const std::size_t quest_list = 5 * 4 + 8 + 4;
    // Past the quest count, the id and the order: 32 + 12 = 44.
    const std::size_t state_byte = quest_list + 4 + 4 + 4;
    // After the state byte come the empty title's length, the line count, the target flag, three
    // 4-byte cell coordinates and the empty target name's length: 44 + 26 = 70.
    const std::size_t quest_end = state_byte + 1 + 4 + 4 + 1 + 12 + 4;
    // From 70 on: the trigger count, the name Tor with its length, 4 bytes of the trigger's own
    // fields, its cell count and one cell of 12 bytes. Then come the count of the world's trigger
    // cells and an 8-byte key, which puts the trigger index of the first entry at 113.
    const std::size_t cell_index = quest_end + 4 + (4 + 3) + 1 + 2 + 1 + 4 + 12 + 4 + 8;

    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> values;  // written from the offset on
        const char* error;
    };
    const std::size_t gold = 5 * 4;
    const std::size_t order = quest_list + 4 + 4;
    // Numbers are stored with the lowest byte first, so FF FF FF 7F is 2147483647 and FE FF FF FF
    // is -2. Changing only the top byte is enough for two cases: 0x80 at offset 31 makes the
    // counter negative, and 0x7F at offset 35 turns one quest into 0x7F000001. The bool at 70 - 17
    // = 53 is the quest's target flag. Trigger index 5 is refused because the body holds one
    // trigger, index 0.
    const Case cases[] = {
        {"quest state 3", state_byte, {3}, "Ungültiger Zustand im Questbuch"},
        {"quest order at the counter's end", order, {0xFF, 0xFF, 0xFF, 0x7F}, "Ungültige Ordnungszahl im Questbuch"},
        {"quest order below -1", order, {0xFE, 0xFF, 0xFF, 0xFF}, "Ungültige Ordnungszahl im Questbuch"},
        {"negative counter", quest_list - 1, {0x80}, "Ungültige Ordnungszahl im Questbuch"},
        {"lowest gold", gold, {0, 0, 0, 0, 0, 0, 0, 0x80}, "Weitergegebenes Gold außerhalb des Bereichs"},
        {"trigger cell past the triggers", cell_index, {5}, "Auslöserzelle verweist auf einen unbekannten Auslöser"},
        {"bool 2", quest_end - 17, {2}, "Ungültiger Wahrheitswert im Spielstand"},
        {"huge quest count", quest_list + 3, {0x7F}, "Listenlänge über das Ende des Spielstands"},
    };
    // A game that holds a loaded interaction state keeps it: the reader refuses before anything
    // is applied (the whole load, core sections and all, is checked in the save game tests).
    RunningGame loaded;
    fill(loaded);
    const std::vector<std::uint8_t> before = write_interaction_state(loaded.interaction);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy of the good body, so one case's error cannot hide
        // another's.
        std::vector<std::uint8_t> bad = good;
        // A patch that would reach past the body ends the test here instead of writing beyond the
        // vector.
        ASSERT_LE(c.offset + c.values.size(), bad.size());
        std::copy(c.values.begin(), c.values.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(test::error_of([&] {
                      // The reader runs as an argument, so it has to finish before the apply call
                      // begins; when it throws, the loaded game has not been touched. The same
                      // game serves all cases, and its bytes are compared after each one.
                      apply_interaction_state(loaded.interaction,
                                              read_interaction_section(ByteView(bad.data(), bad.size())));
                  }),
                  c.error);
        EXPECT_EQ(write_interaction_state(loaded.interaction), before);
    }
    // The body itself is intact here; a single byte left over after the last field is enough for a
    // refusal.
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(test::error_of([&] { read_interaction_section(ByteView(longer.data(), longer.size())); }),
              "Überzählige Bytes am Ende eines Abschnitts");
}

// Two ground items on one object are refused on read; an item whose object is no ground item
// (a door, a lever) is never made pickable.
TEST(InteractionState, GroundItemsNameOneGroundObjectEach) {
    // Three places deal with a bad object id: the reader refuses an id used twice,
    // check_ground_items refuses an id whose object is not a ground item, and applying without
    // that check leaves such an item out.
    RunningGame g;
    LootItem item;
    item.type_id = 104;
    g.interaction.place_ground_item(item, 3240.0 * 53.66563, 3240.0 * 53.66563, 0, {0.0f, 0.0f, 0.0f});
    g.interaction.place_ground_item(item, 3241.0 * 53.66563, 3240.0 * 53.66563, 0, {0.0f, 0.0f, 0.0f});
    ASSERT_EQ(g.interaction.ground_items.size(), 2u);
    Interaction& in = g.interaction;
    const std::uint32_t first = in.ground_items[0].object_id;
    in.ground_items[1].object_id = first;
    std::vector<std::uint8_t> twice = write_interaction_state(in);
    EXPECT_EQ(test::error_of([&] { read_interaction_section(ByteView(twice.data(), twice.size())); }),
              "Bodengegenstand doppelt im Spielstand");

    game::WorldObject* lever = g.object(sample::sample_quest_lever);
    // When the sample game has no lever in place, one is added, because the test needs an object
    // that exists but is not a ground item.
    if (lever == nullptr) {
        game::WorldObject o;
        o.name = sample::sample_quest_lever;
        o.type = sample::sample_lever_type;
        o.cell_x = 3234;
        o.cell_y = 3228;
        lever = g.session.population.add_object(o);
    }
    const std::uint32_t lever_id = lever->id;
    in.ground_items[1].object_id = lever_id;
    const std::vector<std::uint8_t> door = write_interaction_state(in);
    // Reading succeeds here: the section alone does not tell what kind of object an id names. That
    // takes the population, which is copied after the lever is in it.
    InteractionState state = read_interaction_section(ByteView(door.data(), door.size()));
    game::PopulationState population{g.session.population.creatures, g.session.population.objects,
                                     g.session.population.next_id};
    // The check has to come before the apply call, which moves the state away.
    EXPECT_EQ(test::error_of([&] { check_ground_items(state, population); }),
              "Bodengegenstand verweist auf ein Objekt, das kein Bodengegenstand ist");
    apply_interaction_state(in, std::move(state));
    // Only the first item is left. The lever's entry is dropped without an error, and the lever
    // keeps ground_item false, so it cannot be picked up.
    ASSERT_EQ(in.ground_items.size(), 1u);
    EXPECT_EQ(in.find_ground_item(lever_id), nullptr);
    EXPECT_FALSE(g.object(sample::sample_quest_lever)->ground_item);
}

// A section holding more than the layer keeps (written by another program, or edited) is taken
// up to the layer's own bounds, the log gives the counts kept, and what was kept saves again.
TEST(InteractionState, ASectionIsHeldToTheLayersBounds) {
    RunningGame g;
    // Each list is filled to its limit plus this number, which is why the log lines below show
    // pairs such as 4096 of 4101.
    constexpr std::size_t over = 5;
    InteractionState s;
    for (std::size_t i = 0; i < ground_item_limit + over; ++i) {
        game::WorldObject o;
        o.type = 104;
        // Each saved item gets a real object with the ground item origin. Otherwise items would be
        // dropped for their objects, and the count would say nothing about the limit.
        o.origin = ground_item_origin;
        o.cell_x = 3240;
        o.cell_y = 3240;
        const game::WorldObject* added = g.session.population.add_object(std::move(o));
        ASSERT_NE(added, nullptr);
        SavedGroundItem item;
        item.object_id = added->id;
        item.type = 104;
        s.ground_items.push_back(item);
    }
    // Placements run parallel to the ground items, one for each at the same index.
    s.placements.assign(s.ground_items.size(), {0.0f, 0.0f, 0.0f});
    for (std::uint32_t i = 0; i < emptied_container_limit + over; ++i) s.emptied_containers.insert(std::to_string(i));
    for (std::uint32_t i = 0; i < name_table_limit + over; ++i) {
        s.dialog_pictures["dialog_" + std::to_string(i)] = 3;
        s.region_dialogs[i] = "Dialog_Bauer";
        s.teleporters.insert(i);
    }
    // Ids start at 1 because an entry with id 0 is dropped when applied. Orders run from 0 to
    // 4100, and the counter set below is 4101, one past the highest.
    for (std::int32_t id = 1; id <= static_cast<std::int32_t>(quest_entry_limit + over); ++id) {
        s.quests.push_back(QuestEntry{id, id - 1, 0, "Titel", {}, false, 0, 0, 0, ""});
    }
    s.quests[0].lines.assign(quest_line_limit + over, "Zeile");
    s.quest_order = static_cast<std::int32_t>(s.quests.size());
    s.triggers.resize(trigger_limit + over);
    for (std::size_t i = 0; i < s.triggers.size(); ++i) s.triggers[i].name = "Tor" + std::to_string(i);
    // Only the first trigger is overfilled, as are the first quest's lines and the first name's
    // bindings; the checks on index 0 and on feld0 look at these.
    s.triggers[0].cells.assign(trigger_cell_limit + over, TriggerCell{3240, 3240, 0});
    for (std::uint64_t i = 0; i < world_trigger_cell_limit + over; ++i) s.trigger_cells.push_back({i, 0});
    s.trigger_cells.push_back({1u << 30, static_cast<std::uint32_t>(trigger_limit)});  // a trigger not kept
    s.areas[0].assign(trigger_area_limit + over, TriggerArea{"Feld", 0, 0, 10, 10, 0});
    s.areas[100] = {TriggerArea{"Ausserhalb", 0, 0, 10, 10, 0}};  // no sector of the world has this key
    for (std::size_t i = 0; i < trigger_limit + over; ++i) s.trigger_ids.push_back({"feld" + std::to_string(i), {1}});
    s.trigger_ids[0].second.assign(binding_limit + over, 7);

    // The capture has to be in place before the apply call, which writes the counts.
    test::LogCapture log(test::shared_sample_game().dir);
    Interaction& in = g.interaction;
    apply_interaction_state(in, std::move(s));
    EXPECT_EQ(in.ground_items.size(), ground_item_limit);
    EXPECT_EQ(in.emptied_containers.size(), emptied_container_limit);
    EXPECT_EQ(in.icons.size(), name_table_limit);
    EXPECT_EQ(in.region_dialogs.size(), name_table_limit);
    EXPECT_EQ(in.teleporters.size(), name_table_limit);
    EXPECT_EQ(in.quest_log.entries.size(), quest_entry_limit);
    EXPECT_EQ(in.quest_log.entries[0].lines.size(), quest_line_limit);
    EXPECT_EQ(in.triggers.records.size(), trigger_limit);
    EXPECT_EQ(in.triggers.records[0].cells.size(), trigger_cell_limit);
    EXPECT_EQ(in.triggers.by_cell.size(), world_trigger_cell_limit);
    EXPECT_EQ(in.triggers.area_count, trigger_area_limit);
    EXPECT_EQ(in.triggers.areas.count(100), 0u);
    EXPECT_EQ(in.triggers.bindings.size(), trigger_limit);
    EXPECT_EQ(in.triggers.bindings[script::NameKey("feld0")].size(), binding_limit);
    const std::string text = log.text();
    // Entries left out for another reason are counted differently. The cell naming a trigger that
    // is not kept is missing from the total, so it reads 65541 and not 65542, while the area under
    // the unknown key 100 is included in 65542. Functions are counted for kept names only: 64 +
    // 4095 = 4159 of 69 + 4095 = 4164.
    for (const std::string line :
         {"16384 von 16389 Gegenständen am Boden", "65536 von 65541 geleerten Behältern", "4096 von 4101 Dialogbildern",
          "4096 von 4101 Gebietsdialogen", "4096 von 4101 Teleportern", "4096 von 4101 Quests im Questbuch",
          "256 von 261 Zeilen von Quests", "4096 von 4101 Auslösern", "1024 von 1029 Zellen von Auslösern",
          "65536 von 65541 Auslöserzellen", "65536 von 65542 Auslöserflächen",
          "4096 von 4101 Namen mit Auslöserfunktionen", "4159 von 4164 Funktionen von Auslösern"}) {
        // The fixed words before and after each count keep it from matching inside a longer
        // number.
        EXPECT_NE(text.find("Spielstand: " + line + " übernommen"), std::string::npos) << line;
    }
    const std::vector<std::uint8_t> body = write_interaction_state(in);
    const InteractionState back = read_interaction_section(ByteView(body.data(), body.size()));
    EXPECT_EQ(back.dialog_pictures.size(), name_table_limit);
    EXPECT_EQ(back.triggers.size(), trigger_limit);
}

// The owed calls of every kind come back with what each needs to run, in their order, and replace
// whatever the game they are applied to owed; each kind keeps to the bound it waits at.
TEST(InteractionState, EveryOwedKindComesBackInItsPlace) {
    using script::OwedKind;
    // The two popups and the two areas stand apart with other kinds between them, and Zweiter
    // comes before Erster. Sorting by kind or by text would therefore change the list and fail the
    // comparison.
    const std::vector<script::OwedCall> calls = {
        {OwedKind::popup, 0, 0, "Zweiter"}, {OwedKind::sector, 5151, 0, {}},      {OwedKind::area, 12, 0, {}},
        {OwedKind::talk, 7, 0, {}},         {OwedKind::sector_init, 4950, 0, {}}, {OwedKind::button, 9, 3, {}},
        {OwedKind::chest, 55, 0, {}},       {OwedKind::popup, 0, 0, "Erster"},    {OwedKind::area, 3, 0, {}},
    };
    RunningGame g;
    script::OwedCalls& owed = g.session.quest_runtime->owed_calls();
    // Whatever starting the game left owed is cleared, so that the nine calls are the whole list.
    // The bound of 10 passed to add is above their total.
    owed.remove(script::owed_all_kinds);
    for (const script::OwedCall& c : calls) ASSERT_TRUE(owed.add(c, 10));
    const std::vector<std::uint8_t> body = write_interaction_state(g.interaction);
    InteractionState state = read_interaction_section(ByteView(body.data(), body.size()));
    EXPECT_TRUE(state.owed_calls_saved);
    EXPECT_EQ(state.owed_calls, calls);

    RunningGame other;
    script::OwedCalls& replaced = other.session.quest_runtime->owed_calls();
    // The other game owes a sector and a popup of its own. Neither may remain after applying: the
    // list is replaced, not extended.
    replaced.add({OwedKind::sector, 4949, 0, {}}, 10);
    replaced.add({OwedKind::popup, 0, 0, "Alt"}, 10);
    apply_interaction_state(other.interaction, std::move(state));
    EXPECT_EQ(replaced.waiting(script::owed_all_kinds), calls);
    EXPECT_EQ(write_interaction_state(other.interaction), body);

    InteractionState many;
    // The flag tells that the body carried owed calls at all; a version 1 body reads back with it
    // false.
    many.owed_calls_saved = true;
    // The loop includes the limit itself, so it makes 65 popups, one more than can wait.
    for (std::size_t i = 0; i <= dialog_wait_limit; ++i) {
        many.owed_calls.push_back({OwedKind::popup, 0, 0, "Dialog " + std::to_string(i)});
    }
    test::TempDir dir;
    test::LogCapture log(dir);
    apply_interaction_state(other.interaction, std::move(many));
    EXPECT_EQ(replaced.count(OwedKind::popup), dialog_wait_limit);
    // The sector call 5151 applied above is gone, though the new state holds nothing but popups:
    // replacing covers kinds the new list does not mention.
    EXPECT_EQ(replaced.count(OwedKind::sector), 0u);
    EXPECT_NE(log.text().find("Spielstand: 64 von 65 geschuldeten Skriptaufrufen übernommen"), std::string::npos);
}

// A version 1 body ends after the trigger ids. Read as version 1 it loads, and the later fields
// take their defaults; read without a version it counts as cut off. The same body carries two bad
// quest entries, which pass the reader and are dropped when applied.
TEST(InteractionState, ABodyEndingAfterTheTriggerIdsLoadsAndBadQuestIdsAreDropped) {
    RunningGame g;
    LootItem item;
    item.type_id = 104;
    g.interaction.place_ground_item(item, 3240.0 * 53.66563, 3240.0 * 53.66563, 0, {1.0f, 1.0f, 1.0f});
    // The entries are pushed directly into the log to get an id of 0 and, below, a second entry
    // with id 3.
    g.interaction.quest_log.entries.push_back(QuestEntry{0, 7, 0, "null", {}, false, 0, 0, 0, ""});
    g.interaction.quest_log.set_state(3, 0);
    g.interaction.quest_log.entries.push_back(QuestEntry{3, 9, 1, "doppelt", {}, false, 0, 0, 0, ""});
    // The cut below removes a fixed 24 bytes, which fits exactly one ground item and an empty list
    // of owed calls. Another item or a waiting call would make the last fields longer, and the cut
    // would land inside them.
    g.session.quest_runtime->owed_calls().remove(script::owed_all_kinds);
    std::vector<std::uint8_t> body = write_interaction_state(g.interaction);
    body.resize(body.size() - 12 - 8 - 4);  // a version 1 body without fields 13 and 14
    EXPECT_EQ(test::error_of([&] { read_interaction_section(ByteView(body.data(), body.size())); }),
              "Spielstand ist abgeschnitten");
    InteractionState state = read_interaction_section(ByteView(body.data(), body.size()), 1);
    EXPECT_FALSE(state.owed_calls_saved);
    // The item was placed with a toss of 1 on each axis; the zero shows the default taken when the
    // placement is not in the body.
    EXPECT_EQ(state.placements[0][0], 0.0f);
    EXPECT_EQ(state.ground_items[0].item_word, 0u);
    apply_interaction_state(g.interaction, std::move(state));
    ASSERT_EQ(g.interaction.quest_log.entries.size(), 1u);
    // Of the two entries with id 3 one remains, and the entry with id 0 is gone.
    EXPECT_EQ(g.interaction.quest_log.entries[0].id, 3);
    // The counter keeps its saved value 1; the orders 7 and 9 of the dropped entries do not raise
    // it.
    EXPECT_EQ(g.interaction.quest_log.next_order, 1);
    ASSERT_EQ(g.interaction.ground_items.size(), 1u);
}

}  // namespace
}  // namespace orvane::interact
