// The script host of a running game: its bookkeeping, its queues and snapshot, the records it
// handles itself, and the bounds on what scripts ask of it.

#include "world/game_script_host.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "interact/interact_fixture.hpp"
#include "sample_game/script_writer.hpp"
#include "support/log_capture.hpp"

namespace orvane::game {
namespace {

using sample::concat;
using sample::operand_i32s;
using sample::operand_text;

CreatureRecord* first_living(Population& p) {
    for (CreatureRecord& c : p.creatures) {
        if (!c.dead && !c.name.empty()) return &c;
    }
    return nullptr;
}

script::ScriptRecord record_of(const sample::ScriptBytes& bytes) {
    script::ScriptRecord r;
    script::decode_script_record(bytes.data(), bytes.size(), 0, r);
    return r;
}

// A receiver that notes the game records passed on to it.
struct RecordedCommands : ScriptHooks {
    std::vector<std::uint16_t> opcodes;
    void dialog_text(const std::string&, bool, const script::CallContext&) override {}
    void dialog_button(const std::string&, const std::string&, const script::CallContext&) override {}
    void queue_dialog(const std::string&, const script::CallContext&) override {}
    void close_dialog(const script::CallContext&) override {}
    void dialog_sound(const std::string&, const script::CallContext&) override {}
    void quest_text(std::int32_t, std::int32_t, const std::string&) override {}
    void quest_state(std::int32_t, std::int32_t) override {}
    bool game_command(const script::ScriptRecord& record, const script::CallContext&) override {
        opcodes.push_back(static_cast<std::uint16_t>(record.opcode));
        return true;
    }
    std::int32_t test_condition(const script::ScriptArgument&, const script::CallContext&) override { return -1; }
};

TEST(GameScriptHost, KeepsItsOwnBooksWithoutAReceiver) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    g.session.set_interaction(nullptr, nullptr);
    h.seed = 1;
    for (const std::int32_t want : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(h.next_random(), want);
    const script::CallContext ctx;
    const std::int64_t gold = h.gold_total;
    h.add_gold(30, ctx);
    h.add_gold(-50, ctx);
    EXPECT_EQ(h.gold_total - gold, -20);
    h.set_start_position(5, 6, -3);
    EXPECT_TRUE(h.start_set);
    EXPECT_EQ(h.start_level, 0);
    h.quest_book(5, 1, "eins");
    h.quest_book(5, 1, "zwei");
    ASSERT_EQ(h.quest_texts[5].size(), 2u);
    EXPECT_EQ(h.quest_texts[5][1].second, "zwei");
    EXPECT_TRUE(h.has_quest_bit(1, ctx));
    for (std::int32_t s = 2; s <= 5; ++s) EXPECT_FALSE(h.has_quest_bit(s, ctx));

    h.teleport("HERO", script::ScriptPosition{true, "", false, false, 10, 20, 0, 0}, ctx);
    PendingTeleport t;
    ASSERT_TRUE(h.take_pending_teleport(t));
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.y, 20);
    EXPECT_FALSE(h.take_pending_teleport(t));

    // The snapshot carries the books; restore drops the queues and a pending teleport.
    h.run_game_record(record_of(sample::script_record(127, operand_text(0x01, "sound_fx_Theme"))), ctx);
    h.run_game_record(record_of(sample::script_record(128, operand_text(0x01, "Fanfare"))), ctx);
    EXPECT_EQ(h.current_music.name, "Theme");
    const HostState saved = h.snapshot();
    const std::int32_t next = h.next_random();
    h.teleport("", script::ScriptPosition{true, "", false, false, 1, 1, 0, 0}, ctx);
    h.restore(saved);
    EXPECT_FALSE(h.take_pending_teleport(t));
    EXPECT_TRUE(h.take_music_requests().empty());
    EXPECT_EQ(h.current_music.name, "Theme");
    EXPECT_EQ(h.next_random(), next);
}

TEST(GameScriptHost, HandlesNoticesMusicAndPassesTheRestOn) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    const script::CallContext ctx;
    h.run_game_record(
        record_of(sample::script_record(132, sample::concat({operand_text(0x01, "Hallo"), operand_i32s(0x0B, {101})}))),
        ctx);
    h.run_game_record(record_of(sample::script_record(120)), ctx);
    h.run_game_record(record_of(sample::script_record(127, operand_i32s(0x0B, {-1}))), ctx);
    EXPECT_EQ(h.take_notices(), (std::vector<std::int32_t>{4, 2}));
    const std::vector<MusicRequest> music = h.take_music_requests();
    ASSERT_EQ(music.size(), 1u);
    // A negative number lies outside every cue.
    EXPECT_GT(music[0].cue_number, 6717u);
    // InfoPlayer reaches the receiver as well; SpawnValues outside sector scripts goes there too.
    EXPECT_EQ(g.interaction.messages.size(), 0u);  // kind 101 is no message kind
    h.run_game_record(record_of(sample::script_record(100, operand_i32s(0x0B, {80}))), ctx);
    EXPECT_TRUE(h.spawn_values.empty());
}

// CreateNPC: type 0 or a position that did not resolve makes nothing. Without a direction two
// values are drawn (direction and start time), with one only the start time. A sector Enter
// creature without option codes leaves its behaviour unset (origin 2); the start script's has it
// set (origin 0).
TEST(GameScriptHost, CreateNpcTypesDrawsAndOrigins) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    Population& p = g.session.population;
    const script::CallContext ctx;
    const std::size_t before = p.creatures.size();
    script::CreatureRequest r;
    r.name = "Probe";
    r.type = 0;
    r.position = script::ScriptPosition{true, "", false, false, 3232, 3232, 0, 0};
    h.create_creature(r, ctx);
    r.type = 31;
    r.position.valid = false;  // a DefPos name that did not resolve
    h.create_creature(r, ctx);
    EXPECT_EQ(p.creatures.size(), before);

    r.position.valid = true;
    struct Case {
        std::int32_t phase, direction;
        std::uint8_t origin;
        bool behaviour_set;
        int draws;
    };
    for (const Case c : {Case{2, -1, 2, false, 2}, Case{0, 90, 0, true, 1}}) {
        h.set_script_phase(c.phase, 50, 50);
        r.direction = c.direction;
        const std::uint32_t seed = h.seed;
        h.create_creature(r, ctx);
        const std::uint32_t after = h.seed;
        h.seed = seed;
        for (int i = 0; i < c.draws; ++i) h.next_random();
        EXPECT_EQ(h.seed, after) << c.phase;
        ASSERT_EQ(p.creatures.size(), before + 1) << c.phase;
        const CreatureRecord& made = p.creatures.back();
        EXPECT_EQ(made.origin, c.origin);
        EXPECT_EQ(made.behaviour_set, c.behaviour_set);
        p.creatures.pop_back();
        h.set_script_phase(4, -1, -1);
    }
}

// CreateObj with only a world point lands in the cell of |x|, |y| and keeps that exact point; with
// a cell too the cell comes from the cell operand and the exact point from the world point; an
// object given to the hero, one without any position and one of type 0 are not made.
TEST(GameScriptHost, CreateObjCellsExactPointsAndRefusals) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    Population& p = g.session.population;
    const script::CallContext ctx;
    const double wx = 3232.75 * cell_world_size;
    const double wy = 3236.25 * cell_world_size;
    const script::ScriptPosition world{
        true, "", false, true, -static_cast<std::int32_t>(wx), static_cast<std::int32_t>(wy), 2, 0};
    const script::ScriptPosition cell{true, "", false, false, 3240, 3241, 1, 0};
    const script::ScriptPosition none;
    struct Case {
        script::ScriptPosition cell, world;
        std::int32_t type;
        bool give_to_hero, made;
        std::int32_t cell_x, cell_y, level;
        bool exact;
    };
    const Case cases[] = {
        {none, world, 34, false, true, 3232, 3236, 2, true},
        {cell, world, 34, false, true, 3240, 3241, 1, true},
        {cell, none, 34, false, true, 3240, 3241, 1, false},
        {world, none, 34, false, false, 0, 0, 0, false},  // a world point given as the cell alone
        {cell, world, 34, true, false, 0, 0, 0, false},
        {none, none, 34, false, false, 0, 0, 0, false},
        {cell, world, 0, false, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.valid << c.world.valid << " type " << c.type << " gift "
                                        << c.give_to_hero);
        const std::size_t before = p.objects.size();
        script::ObjectRequest r;
        r.name = "Kiste";
        r.type = c.type;
        r.cell_position = c.cell;
        r.world_position = c.world;
        r.give_to_hero = c.give_to_hero;
        h.create_object(r, ctx);
        ASSERT_EQ(p.objects.size(), before + (c.made ? 1 : 0));
        if (!c.made) continue;
        const WorldObject& o = p.objects.back();
        EXPECT_EQ(o.cell_x, c.cell_x);
        EXPECT_EQ(o.cell_y, c.cell_y);
        EXPECT_EQ(o.level, c.level);
        EXPECT_DOUBLE_EQ(o.x, (c.cell_x + 0.5) * cell_world_size);
        EXPECT_EQ(o.exact, c.exact);
        if (c.exact) {
            EXPECT_EQ(o.exact_x, static_cast<double>(static_cast<std::int32_t>(wx)));
            EXPECT_EQ(o.exact_y, static_cast<double>(static_cast<std::int32_t>(wy)));
        }
        p.objects.pop_back();
    }
}

// Teleports and walk orders by name reach only living creatures; a walk order on level 0 keeps
// the creature's level. "CPOS:" names the hero or a creature; alone it names nothing.
TEST(GameScriptHost, NamedMovesAndPositions) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    const script::CallContext ctx;
    CreatureRecord* trader = g.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    trader->level = 1;
    const double x = trader->x;
    h.teleport("Niemand", script::ScriptPosition{true, "", false, false, 3233, 3233, 0, 0}, ctx);
    PendingTeleport t;
    EXPECT_FALSE(h.take_pending_teleport(t));
    EXPECT_EQ(g.creature("Haendler")->x, x);
    h.send_to_cell("Haendler", script::ScriptPosition{true, "", false, false, 3235, 3236, 0, 0}, ctx);
    ASSERT_TRUE(g.creature("Haendler")->scripted_walk);
    EXPECT_EQ(g.creature("Haendler")->target_level, 1);
    EXPECT_DOUBLE_EQ(g.creature("Haendler")->target_y, 3236.5 * cell_world_size);
    h.send_to_cell("Haendler", script::ScriptPosition{true, "", false, false, 3235, 3236, 2, 0}, ctx);
    EXPECT_EQ(g.creature("Haendler")->target_level, 2);

    g.session.hero_motion->place_at({3234, 3235, 0});
    struct Case {
        const char* text;
        bool found;
        std::int32_t x, y;
    };
    const std::int32_t tx = cell_of(g.creature("Haendler")->x);
    const std::int32_t ty = cell_of(g.creature("Haendler")->y);
    for (const Case& c :
         {Case{"CPOS:hero", true, 3234, 3235}, Case{"CPOS:HERO", true, 3234, 3235}, Case{"CPOS:haendler", true, tx, ty},
          Case{"CPOS:", false, 0, 0}, Case{"CPOS:Niemand", false, 0, 0}}) {
        script::ScriptPosition out;
        EXPECT_EQ(h.resolve_position(c.text, out), c.found) << c.text;
        if (!c.found) continue;
        EXPECT_EQ(out.x, c.x) << c.text;
        EXPECT_EQ(out.y, c.y) << c.text;
    }
    g.creature("Haendler")->dead = true;
    script::ScriptPosition out;
    EXPECT_FALSE(h.resolve_position("CPOS:Haendler", out));
}

// PlayMusic drops a leading "SOUND_FX_" of any case; one without name and number is queued but
// leaves the current music; a jingle never becomes it. A start script's SpawnValues is passed on.
TEST(GameScriptHost, MusicRequestsAndTheCurrentMusic) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    const script::CallContext ctx;
    struct Case {
        std::int32_t opcode;
        sample::ScriptBytes operands;
        const char* name;
        std::uint32_t number;
        const char* current;
    };
    const Case cases[] = {
        {127, operand_text(0x01, "sound_FX_Theme"), "Theme", 0, "Theme"},
        {127, {}, "", 0, "Theme"},
        {128, concat({operand_text(0x01, "Fanfare"), operand_i32s(0x0B, {7})}), "Fanfare", 7, "Theme"},
        {127, operand_i32s(0x0B, {12}), "", 12, ""},
        {127, operand_text(0x01, "SOUND_FX_"), "", 0, ""},
    };
    for (const Case& c : cases) {
        h.run_game_record(record_of(sample::script_record(c.opcode, c.operands)), ctx);
        const std::vector<MusicRequest> queued = h.take_music_requests();
        ASSERT_EQ(queued.size(), 1u) << c.opcode << " " << c.name;
        EXPECT_EQ(queued[0].name, c.name);
        EXPECT_EQ(queued[0].cue_number, c.number) << c.name;
        EXPECT_EQ(queued[0].jingle, c.opcode == 128) << c.name;
        EXPECT_EQ(h.current_music.name, c.current) << c.opcode << " " << c.name;
    }
    EXPECT_EQ(h.current_music.cue_number, 12u);

    // Handled records stay with the host, InfoPlayer goes on as well, and a start script's
    // SpawnValues (no sector) is the receiver's.
    RecordedCommands receiver;
    g.session.set_interaction(nullptr, &receiver);
    h.set_script_phase(0, -1, -1);
    h.run_game_record(record_of(sample::script_record(127, operand_text(0x01, "Lied"))), ctx);
    h.run_game_record(record_of(sample::script_record(132, operand_i32s(0x0B, {101}))), ctx);
    h.run_game_record(record_of(sample::script_record(100, operand_i32s(0x0B, {80}))), ctx);
    EXPECT_TRUE(h.spawn_values.empty());
    EXPECT_EQ(receiver.opcodes, (std::vector<std::uint16_t>{132, 100}));
    EXPECT_EQ(h.take_notices(), std::vector<std::int32_t>{4});
    g.session.set_interaction(nullptr, nullptr);
}

// FillSector: count equal to count2 halves the density (50 to 25), so a first type of class 1
// makes truncate(1.2 x 1.25 x 3) = 4 creatures and one of class 3 truncate(0.8 x 1.25 x 3) = 3;
// unequal counts keep 50: truncate(1.2 x 1.5 x 3) = 5. Weights that are all 0 always take the
// first entry.
TEST(GameScriptHost, FillSectorCountsAndZeroWeights) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    Population& p = g.session.population;
    h.set_script_phase(2, 50, 50);
    struct Case {
        std::int32_t first, second, weight, count2;
        std::size_t made;
    };
    for (const Case c : {Case{31, 33, 0, 3, 4}, Case{33, 31, 0, 3, 3}, Case{31, 33, 0, 2, 5}}) {
        SCOPED_TRACE(testing::Message() << c.first << " count2 " << c.count2);
        h.spawn_values.clear();
        const std::size_t before = p.creatures.size();
        h.fill_sector(record_of(sample::script_record(
            51, concat({operand_i32s(0x19, {c.first, c.weight, 1}), operand_i32s(0x19, {c.second, c.weight, 1}),
                        operand_i32s(0x35, {3, c.count2, 4096})}))));
        ASSERT_EQ(p.creatures.size() - before, c.made);
        EXPECT_EQ(h.spawn_values.count(5050), 1u);  // the lookup inserts an empty entry
        for (std::size_t i = before; i < p.creatures.size(); ++i) {
            EXPECT_EQ(p.creatures[i].type, static_cast<std::uint32_t>(c.first));
            EXPECT_EQ(p.creatures[i].origin, 3);
        }
    }
    h.set_script_phase(4, -1, -1);
}

TEST(GameScriptHost, ScriptPositionsAndFillSectorsAreBounded) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    Population& p = g.session.population;
    const script::CallContext ctx;
    const std::size_t before = p.creatures.size();
    script::CreatureRequest outside;
    outside.type = 31;
    outside.position = script::ScriptPosition{true, "", false, false, 7000, 10, 0, 0};
    h.create_creature(outside, ctx);
    outside.position =
        script::ScriptPosition{true, "", false, true, std::numeric_limits<std::int32_t>::min(), 10, 0, 0};
    h.create_creature(outside, ctx);
    EXPECT_EQ(p.creatures.size(), before);

    // A huge density and count: at most one creature per cell of the sector.
    h.set_script_phase(2, 50, 50);
    h.spawn_values[5050] = SpawnValues{std::numeric_limits<std::int32_t>::max(), 0, 0, true};
    h.fill_sector(record_of(
        sample::script_record(51, concat({operand_i32s(0x19, {31, 1, 1}),
                                          operand_i32s(0x35, {std::numeric_limits<std::int32_t>::max(), 0, 1})}))));
    const std::size_t filled = p.creatures.size() - before;
    EXPECT_GT(filled, 0u);
    EXPECT_LE(filled, static_cast<std::size_t>(fill_sector_limit));
    // A sector outside the world fills nothing.
    h.fill_sector(record_of(sample::script_record(
        51, concat({operand_i32s(0x19, {31, 1, 1}), operand_i32s(0x34, {150, 3}), operand_i32s(0x35, {3, 3, 4096})}))));
    EXPECT_EQ(p.creatures.size() - before, filled);
    h.set_script_phase(4, -1, -1);
}

// What a script makes or moves must lie where a save can hold it, else a save of the game would
// never load again; refused orders are logged once and change nothing.
TEST(GameScriptHost, OrdersOutsideTheWorldAreDropped) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    Population& p = g.session.population;
    const script::CallContext ctx;
    test::LogCapture log(test::shared_sample_game().dir);
    const std::size_t creatures = p.creatures.size();
    const std::size_t objects = p.objects.size();
    script::CreatureRequest npc;
    npc.name = "Hoch";
    npc.type = 31;
    npc.position = script::ScriptPosition{true, "", false, false, 3240, 3240, 16, 0};
    h.create_creature(npc, ctx);
    h.create_creature(npc, ctx);
    EXPECT_EQ(p.creatures.size(), creatures);
    script::ObjectRequest object;
    object.name = "Kiste";
    object.type = 34;
    object.cell_position = script::ScriptPosition{true, "", false, false, 3240, 3240, 16, 0};
    h.create_object(object, ctx);
    object.cell_position = script::ScriptPosition{true, "", false, false, 3240, 3240, 0, 0};
    object.world_position = script::ScriptPosition{true, "", false, true, 99999999, 100, 0, 0};
    h.create_object(object, ctx);
    EXPECT_EQ(p.objects.size(), objects);

    // A creature is neither teleported nor sent out of the world; the hero's teleport is the
    // session's to check.
    npc.position.level = 0;
    h.create_creature(npc, ctx);
    CreatureRecord* c = p.creature_by_name(script::NameKey("Hoch"));
    ASSERT_NE(c, nullptr);
    const double x = c->x;
    h.teleport("Hoch", script::ScriptPosition{true, "", false, false, 99999, 10, 0, 0}, ctx);
    h.teleport("Hoch", script::ScriptPosition{true, "", false, false, 3240, 3241, 16, 0}, ctx);
    h.send_to_cell("Hoch", script::ScriptPosition{true, "", false, false, 3240, 6400, 0, 0}, ctx);
    c = p.creature_by_name(script::NameKey("Hoch"));
    EXPECT_EQ(c->x, x);
    EXPECT_EQ(c->level, 0);
    EXPECT_FALSE(c->scripted_walk);
    h.teleport("Hoch", script::ScriptPosition{true, "", false, false, 3240, 3241, 15, 0}, ctx);
    EXPECT_EQ(p.creature_by_name(script::NameKey("Hoch"))->level, 15);

    const std::string text = log.text();
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Skript: CreateNPC"), 1u);
    EXPECT_EQ(count("Skript: CreateObj"), 1u);
    EXPECT_EQ(count("Skript: Teleport von Hoch"), 1u);
}

// Totals stop at their bound instead of overflowing, and what scripts pile up is capped.
TEST(GameScriptHost, TotalsSaturateAndBooksAreCapped) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    g.session.set_interaction(nullptr, nullptr);
    const script::CallContext ctx;
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    h.gold_total = script_total_limit - 5;
    h.add_gold(most, ctx);
    EXPECT_EQ(h.gold_total, script_total_limit);
    h.gold_total = -script_total_limit;
    h.add_gold(std::numeric_limits<std::int32_t>::min(), ctx);
    EXPECT_EQ(h.gold_total, -script_total_limit);
    h.experience_total = std::numeric_limits<std::int64_t>::max();
    h.add_experience(most, ctx);
    EXPECT_EQ(h.experience_total, script_total_limit);

    for (std::int32_t q = 1; q <= static_cast<std::int32_t>(host_quest_limit) + 10; ++q) {
        h.quest_book(q, 1, "x");
        h.set_quest_state(q, 1);
    }
    EXPECT_EQ(h.quest_texts.size(), host_quest_limit);
    EXPECT_EQ(h.quest_states.size(), host_quest_limit);
    for (std::size_t i = 0; i < host_quest_text_limit + 10; ++i) h.quest_book(1, 1, "y");
    EXPECT_EQ(h.quest_texts[1].size(), host_quest_text_limit);

    const script::ScriptRecord group = record_of(sample::script_record(115, operand_i32s(0x02, {31})));
    for (std::size_t i = 0; i < spawn_group_limit + 10; ++i) h.run_game_record(group, ctx);
    EXPECT_EQ(h.spawn_groups.size(), spawn_group_limit);
    const script::ScriptRecord sound = record_of(sample::script_record(127, operand_text(0x01, "Lied")));
    for (std::size_t i = 0; i < host_queue_limit + 10; ++i) {
        h.run_game_record(sound, ctx);
        h.play_sound("Glocke", ctx);
    }
    EXPECT_EQ(h.take_music_requests().size(), host_queue_limit);
    EXPECT_EQ(h.take_sounds().size(), host_queue_limit);

    CreatureRecord* c = first_living(g.session.population);
    ASSERT_NE(c, nullptr);
    const script::ScriptRecord equip =
        record_of(sample::script_record(7, concat({operand_text(0x01, c->name), operand_i32s(0x02, {104})})));
    for (std::size_t i = 0; i < equipment_limit + 10; ++i) h.run_game_record(equip, ctx);
    EXPECT_EQ(g.session.population.creature_by_name(script::NameKey(c->name))->equipment.size(), equipment_limit);
}

// Creatures and objects beyond the population's bounds are refused, the first of each logged.
TEST(GameScriptHost, ThePopulationIsBounded) {
    Population p;
    test::LogCapture log(test::shared_sample_game().dir);
    for (std::size_t i = 0; i < creature_limit; ++i) ASSERT_NE(p.add_creature(CreatureRecord{}), nullptr);
    EXPECT_EQ(p.add_creature(CreatureRecord{}), nullptr);
    EXPECT_EQ(p.add_creature(CreatureRecord{}), nullptr);
    for (std::size_t i = 0; i < object_limit; ++i) ASSERT_NE(p.add_object(WorldObject{}), nullptr);
    EXPECT_EQ(p.add_object(WorldObject{}), nullptr);
    EXPECT_EQ(p.creatures.size(), creature_limit);
    EXPECT_EQ(p.objects.size(), object_limit);
    const std::string text = log.text();
    const std::size_t first = text.find("Kreaturen, weitere werden nicht angelegt");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("Kreaturen, weitere werden nicht angelegt", first + 1), std::string::npos);
    EXPECT_NE(text.find("Objekte, weitere werden nicht angelegt"), std::string::npos);
}

// A FillSector on a full population ends at once instead of searching cells for creatures that
// cannot be added (a looping script would spend its whole budget there).
TEST(GameScriptHost, AFullPopulationEndsFillSectorAtOnce) {
    interact::RunningGame g;
    GameScriptHost& h = *g.session.script_host;
    Population& p = g.session.population;
    while (p.add_creature(CreatureRecord{}) != nullptr) {
    }
    h.seed = 1;
    h.fill_sector(record_of(sample::script_record(
        51, concat({operand_i32s(0x19, {31, 1, 1}), operand_i32s(0x34, {50, 50}), operand_i32s(0x35, {64, 0, 1})}))));
    EXPECT_EQ(h.seed, 1u);
    EXPECT_EQ(p.creatures.size(), creature_limit);
}

}  // namespace
}  // namespace orvane::game
