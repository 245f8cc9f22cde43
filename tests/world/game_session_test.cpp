// A game started on the sample game: the start phases for every class, the population of the
// start sectors, the hero walking a clicked path, teleports and a damaged sector.

#include "world/game_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "data/byte_view.hpp"
#include "data/creature_table.hpp"
#include "data/file_io.hpp"
#include "sample_game/creature_table_writer.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_scripts.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/script_writer.hpp"
#include "script/net_script_assembler.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"

namespace orvane::game {
namespace {

// The suite shares one sample game (test::shared_sample_game); the tests that change files make their own.

GameSessionOptions options_for(std::uint32_t hero_class) {
    GameSessionOptions o;
    o.start.hero_class = hero_class;
    o.start.hero_name = "Testheld";
    return o;
}

void run_to_game(GameSession& s) {
    for (int i = 0; i < 100 && !s.advance_start(); ++i) {
    }
    ASSERT_EQ(s.phase, 6);
}

const CreatureRecord* creature(const GameSession& s, const std::string& name) {
    for (const CreatureRecord& c : s.population.creatures) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

TEST(GameSession, StartsEveryClassOfTheSampleGame) {
    const GameFiles files = test::shared_sample_game().files();
    for (std::uint32_t c = 1; c <= 9; ++c) {
        SCOPED_TRACE(c);
        GameSession s(files, options_for(c));
        EXPECT_EQ(s.hero_template.hero_class, 1u);  // the default until phase 1
        std::vector<std::int32_t> phases;
        std::vector<float> progress;
        for (int i = 0; i < 100; ++i) {
            phases.push_back(s.phase);
            progress.push_back(s.start_progress());
            if (s.advance_start()) break;
        }
        ASSERT_EQ(s.phase, 6);
        EXPECT_EQ(s.start_progress(), 1.0f);
        // Phases 0 to 3 once each, phase 4 once per queued sector (the nine around the start), 5.
        std::vector<std::int32_t> want{0, 1, 2, 3};
        want.insert(want.end(), 9, 4);
        want.push_back(5);
        EXPECT_EQ(phases, want);
        ASSERT_EQ(progress.size(), want.size());
        EXPECT_FLOAT_EQ(progress[1], 0.3f);
        EXPECT_FLOAT_EQ(progress[3], 0.55f);
        for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(progress[static_cast<std::size_t>(4 + k)], 0.6f + 0.37f * k / 9.0f);
        EXPECT_FLOAT_EQ(progress.back(), 0.97f);
        EXPECT_GT(s.load_seconds, 0.0);
        EXPECT_EQ(s.queued_sector_scripts, 9);

        const std::uint32_t looked_up = c == 7 ? 6 : c;
        EXPECT_EQ(s.hero_template.hero_class, c);
        EXPECT_EQ(s.hero_template.script_folder,
                  std::string("bin/TYPE_NPC_") + sample::sample_class_words[looked_up - 1]);
        EXPECT_TRUE(s.hero_template.valid);
        // The hero's character, from the class's template, alive at the start.
        ASSERT_NE(s.hero, nullptr);
        EXPECT_GT(s.hero->life, 0);
        // Balance factor 1 and size 132 %: 180 x 1.32 and 70 x 1.32, cut.
        EXPECT_EQ(s.hero_template.run_speed, 237.0);
        EXPECT_EQ(s.hero_template.walk_speed, 92.0);

        // The start script's position; the hero stands on that cell's centre.
        EXPECT_EQ(s.start_cell_x, sample::sample_start_x);
        EXPECT_EQ(s.start_cell_y, sample::sample_start_y);
        EXPECT_EQ(s.start_level, 0);
        EXPECT_DOUBLE_EQ(s.hero_motion->x, (sample::sample_start_x + 0.5) * cell_world_size);
        EXPECT_EQ(s.hero_motion->level, 0);

        // The start sectors' population: a trader, a chest and a lever (Init of 50,50), two wolves near
        // the start (Enter of 50,50), three wolves (Enter of 50,51), two skeletons (Enter of
        // 49,50) and a fisher (Init of 51,51).
        EXPECT_EQ(s.start_script_creatures, 0u);
        EXPECT_EQ(s.population.living_creature_count(), 9u);
        EXPECT_EQ(s.population.living_object_count(), 2u);
        EXPECT_EQ(s.population.creatures.front().id, 100u);
        const CreatureRecord* trader = creature(s, "Haendler");
        ASSERT_NE(trader, nullptr);
        EXPECT_EQ(trader->origin, 1);
        EXPECT_EQ(trader->origin_sector_x, 50);
        EXPECT_TRUE(trader->has_dialog);
        EXPECT_EQ(trader->dialog_function, "Dialog_Wolfsjagd");
        const CreatureRecord* wolf = creature(s, "Leitwolf");
        ASSERT_NE(wolf, nullptr);
        EXPECT_EQ(wolf->origin, 2);
        EXPECT_EQ(wolf->origin_sector_y, 51);
        EXPECT_EQ(wolf->group, 1);
        EXPECT_TRUE(wolf->hostile);
        EXPECT_DOUBLE_EQ(wolf->x, 3234.5 * cell_world_size);
        EXPECT_FALSE(s.script_host->group_is_dead(2));
        ASSERT_NE(s.population.object_by_name(script::NameKey("TRUHE")), nullptr);
        EXPECT_EQ(s.population.object_by_name(script::NameKey("truhe"))->type, sample::sample_chest_type);

        // Once running, further calls change nothing but the time spent.
        EXPECT_TRUE(s.advance_start());
        EXPECT_EQ(s.population.living_creature_count(), 9u);
    }
}

TEST(GameSession, StopsOnAnUnknownClassOrAHeroFileOfAnotherClass) {
    const GameFiles files = test::shared_sample_game().files();
    for (std::uint32_t c : {0u, 10u}) {
        GameSession s(files, options_for(c));
        s.advance_start();
        EXPECT_EQ(test::error_of([&] { s.advance_start(); }), "Unbekannte Heldenklasse " + std::to_string(c));
        EXPECT_EQ(s.phase, 1);
    }
    // The sample's hero00.pax is a hero of class 2.
    const std::string hero = test::shared_sample_game().dir.str("game/Save/hero00.pax");
    GameSessionOptions o = options_for(1);
    o.start.hero_file = hero;
    GameSession wrong(files, o);
    wrong.advance_start();
    EXPECT_EQ(test::error_of([&] { wrong.advance_start(); }), "Heldendatei mit anderer Klasse: " + hero);
    o.start.hero_class = 2;
    GameSession right(files, o);
    right.advance_start();
    right.advance_start();
    EXPECT_EQ(right.phase, 2);
    ASSERT_NE(right.hero_file_data, nullptr);
    EXPECT_EQ(right.hero_file_data->values.level, 7);
}

// A class's key word comes from its item-table row and counts only where its folder exists.
TEST(GameSession, ClassWithoutItsScriptFolderIsUnknown) {
    test::SampleGameDir game;
    std::filesystem::remove_all(game.dir.path() / "game" / "bin" / "TYPE_NPC_VARREK");
    const GameFiles files = game.files();
    GameSession s(files, options_for(2));
    s.advance_start();
    EXPECT_EQ(test::error_of([&] { s.advance_start(); }), "Unbekannte Heldenklasse 2");
    GameSession other(files, options_for(3));
    other.advance_start();
    other.advance_start();
    EXPECT_EQ(other.hero_template.script_folder, "bin/TYPE_NPC_SYLWEN");
}

// The sample's add-on world holds only the first class's folder: the main world's folder of
// class 2 does not make it a class there.
TEST(GameSession, ClassCountsOnlyWithTheFolderOfTheWorldBeingStarted) {
    const GameFiles files = test::shared_sample_game().files();
    GameSessionOptions o = options_for(2);
    o.start.addon_world = true;
    GameSession addon(files, o);
    addon.advance_start();
    EXPECT_EQ(test::error_of([&] { addon.advance_start(); }), "Unbekannte Heldenklasse 2");
    EXPECT_EQ(hero_class_key(*addon.game_data, files, 2, true), "");
    EXPECT_EQ(hero_class_key(*addon.game_data, files, 2, false), "TYPE_NPC_VARREK");
    EXPECT_EQ(hero_class_key(*addon.game_data, files, 1, true), "TYPE_NPC_LUMINAR");
}

TEST(GameSession, WorldClassOfAHostTakesThatClassesFolder) {
    const GameFiles files = test::shared_sample_game().files();
    GameSessionOptions o = options_for(1);
    o.start.world_class = 7;  // played as class 6
    o.start.addon_world = true;
    GameSession s(files, o);
    s.advance_start();
    // The add-on world has only the first class's folder.
    EXPECT_NE(test::error_of([&] { s.advance_start(); }).find("bin/Addon/TYPE_NPC_NOCTELLE"), std::string::npos);
    EXPECT_EQ(s.hero_template.script_folder, "bin/Addon/TYPE_NPC_NOCTELLE");
}

TEST(GameSession, HeroWalksAClickedPathAcrossASectorBorderAndUpAStair) {
    const GameFiles files = test::shared_sample_game().files();
    GameSession s(files, options_for(1));
    run_to_game(s);
    HeroMotion& hero = *s.hero_motion;
    // From sector (50, 51) north into the building of sector (50, 50), whose stair cell
    // (3241, 3240) leads to its first floor.
    hero.place_at({3241, 3265, 0});
    const WorldPoint goal = cell_centre({3241, 3240, 1}, false);
    ASSERT_TRUE(hero.walk_to(goal.x, goal.y, 1, walk_running));
    EXPECT_GE(hero.last_result.cells.size(), 20u);
    EXPECT_FALSE(hero.last_result.partial);
    bool crossed = false;
    int frames = 0;
    for (; frames < 2000 && (hero.walk_mode != walk_standing || frames == 0); ++frames) {
        s.update(1.0 / 30.0);
        for (const CellPos& c : hero.entered_cells) crossed = crossed || c.y == 3263;
    }
    EXPECT_LT(frames, 2000);
    EXPECT_TRUE(crossed);
    EXPECT_EQ(cell_of(hero.x), 3241);
    EXPECT_EQ(cell_of(hero.y), 3240);
    EXPECT_EQ(hero.level, 1);
    EXPECT_NE(hero.building, 0u);
    EXPECT_EQ(hero.floor_mask(hero.building), 2);
    EXPECT_NEAR(hero.distance_walked, 25 * cell_world_size - 0.0, 1.0);
    EXPECT_NEAR(s.game_seconds, frames / 30.0, 1e-9);
    // The hero's sector is now (50, 50): the sector scripts follow it.
    EXPECT_EQ(s.sector_scripts->hero_sector_x, 50);
    EXPECT_EQ(s.sector_scripts->hero_sector_y, 50);
}

TEST(GameSession, TeleportsOutsideTheWorldAreDropped) {
    test::TempDir logs;
    const GameFiles files = test::shared_sample_game().files();
    GameSession s(files, options_for(1));
    run_to_game(s);
    test::LogCapture log(logs);
    s.script_host->teleport_pending = true;
    s.script_host->pending = {6400, 10, 0};
    s.update(0.01);
    EXPECT_EQ(cell_of(s.hero_motion->x), sample::sample_start_x);
    EXPECT_NE(log.text().find("Sitzung: Teleport des Helden nach (6400, 10, Ebene 0) liegt außerhalb der Welt"),
              std::string::npos);
    s.script_host->teleport_pending = true;
    s.script_host->pending = {3180, 3230, 0};
    s.update(0.01);
    EXPECT_EQ(cell_of(s.hero_motion->x), 3180);
    // The teleport came before the sector lookup: the hero's sector is already (49, 50).
    EXPECT_EQ(s.sector_scripts->hero_sector_x, 49);
}

// The frame runs the sector scripts before the creatures move: wolves an Enter function makes
// have walked (their motion time advanced) by the end of the frame that made them.
TEST(GameSession, CreaturesAScriptMakesMoveInTheSameFrame) {
    const GameFiles files = test::shared_sample_game().files();
    GameSession s(files, options_for(1));
    run_to_game(s);
    std::uint32_t last_id = 0;
    for (const CreatureRecord& c : s.population.creatures) last_id = std::max(last_id, c.id);
    s.sector_scripts->set_queue({51 * 100 + 50});  // Sector50051Enter again: three wolves
    s.update(0.05);
    int made = 0;
    for (const CreatureRecord& c : s.population.creatures) {
        if (c.id <= last_id) continue;
        ++made;
        EXPECT_GT(c.anim_time, 0.0) << c.name;
    }
    EXPECT_EQ(made, 3);
}

std::size_t count_named(const GameSession& s, const std::string& name) {
    std::size_t n = 0;
    for (const CreatureRecord& c : s.population.creatures) n += !c.dead && c.name == name ? 1 : 0;
    return n;
}

// The sector scripts follow the hero's sector: the neighbourhood's keys in order (fewer at the
// world's edge), unloaded sectors wait in the queue, leaving a sector removes what its Enter
// made, and coming back runs Enter again but never Init.
TEST(GameSession, SectorScriptsFollowTheHero) {
    const GameFiles files = test::shared_sample_game().files();
    GameSession s(files, options_for(1));
    run_to_game(s);
    SectorScripts& scripts = *s.sector_scripts;
    ASSERT_TRUE(scripts.queue().empty());
    ASSERT_EQ(count_named(s, "Haendler"), 1u);  // Init of 50,50
    ASSERT_EQ(count_named(s, "Skelett"), 2u);   // Enter of 49,50

    scripts.set_hero_sector(0, 0);
    EXPECT_EQ(scripts.queue(), (std::vector<std::int32_t>{0, 1, 100, 101}));
    EXPECT_EQ(count_named(s, "Skelett"), 0u);
    EXPECT_EQ(count_named(s, "Haendler"), 1u);   // made by Init: stays
    EXPECT_EQ(scripts.run_queued(2, false), 0);  // none of them is loaded
    EXPECT_EQ(scripts.queue().size(), 4u);

    scripts.set_hero_sector(50, 50);
    EXPECT_EQ(scripts.queue(), (std::vector<std::int32_t>{4949, 4950, 4951, 5049, 5050, 5051, 5149, 5150, 5151}));
    EXPECT_EQ(scripts.run_queued(-1, true), 9);
    EXPECT_EQ(count_named(s, "Skelett"), 2u);   // Enter ran again
    EXPECT_EQ(count_named(s, "Haendler"), 1u);  // Init did not

    scripts.set_hero_sector(51, 50);
    EXPECT_EQ(scripts.queue(), (std::vector<std::int32_t>{4952, 5052, 5152}));
    EXPECT_EQ(count_named(s, "Skelett"), 0u);  // 49,50 left the neighbourhood
}

TEST(GameSession, WithoutScriptsNothingIsQueued) {
    GameSessionOptions o = options_for(1);
    o.run_scripts = false;
    const GameFiles files = test::shared_sample_game().files();
    GameSession s(files, o);
    for (int i = 0; i < 4; ++i) s.advance_start();
    EXPECT_EQ(s.phase, 4);
    EXPECT_FLOAT_EQ(s.start_progress(), 0.6f);
    s.advance_start();
    EXPECT_EQ(s.phase, 5);
    EXPECT_EQ(s.population.living_creature_count(), 0u);
}

// A damaged sector block makes that sector absent; the game starts all the same.
TEST(GameSession, DamagedSectorIsAbsent) {
    test::SampleGameDir game;
    const std::filesystem::path wldx = game.dir.path() / "game" / "World" / "sectors.wldx";
    std::vector<std::uint8_t> bytes = read_file(wldx.string());
    bytes.back() ^= 1;  // the last block is the lake shore's, sector (51, 51)
    test::write_bytes(wldx, bytes);
    test::LogCapture log(game.dir);
    const GameFiles files = game.files();
    GameSession s(files, options_for(1));
    run_to_game(s);
    EXPECT_EQ(s.sector_store.sector(51, 51), nullptr);
    EXPECT_FALSE(s.cell_grid.is_walkable(3290, 3270, 0));
    EXPECT_TRUE(s.cell_grid.is_walkable(3232, 3270, 0));
    EXPECT_NE(log.text().find("Sektor 51,51: "), std::string::npos);
}

// The speed factor comes from Balance.bin and the size from the creature table, so a mod can make
// them NaN, infinite or huge; the speeds saturate instead of taking an undefined cast.
TEST(HeroTemplate, HostileSpeedFactorsAndSizesSaturate) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double top = 9223372036854775807.0;
    struct Case {
        double factor, size, run;
    };
    const Case cases[] = {
        {nan, 132.0, 0.0}, {inf, 132.0, top}, {-inf, 132.0, -top - 1.0}, {1e300, 132.0, top}, {1.25, nan, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.size);
        HeroTemplate t;
        t.speed_factor = c.factor;
        t.size_percent = c.size;
        t.raw_run_speed = 180;
        t.raw_walk_speed = 70;
        apply_template_speeds(t);
        EXPECT_EQ(t.run_speed, c.run);
        EXPECT_EQ(t.walk_speed, c.run);
    }
}

TEST(HeroTemplate, ClassKeysFoldersAndSpeeds) {
    EXPECT_EQ(hero_class_key(7), "");
    EXPECT_EQ(hero_class_key(0), "");
    EXPECT_EQ(script_folder_for(6, true), "bin/Addon/TYPE_NPC_NOCTELLE");
    EXPECT_EQ(script_folder_for(1, false), "bin/TYPE_NPC_LUMINAR");
    HeroTemplate t;
    t.raw_run_speed = 180;
    t.raw_walk_speed = 70;
    apply_template_speeds(t);
    EXPECT_EQ(t.run_speed, 296.0);  // 296.99998 in single precision
    EXPECT_EQ(t.walk_speed, 115.0);
    EXPECT_DOUBLE_EQ(t.scale, 1.65);
    HeroTemplate none;
    none.raw_walk_speed = 70;
    apply_template_speeds(none);
    EXPECT_EQ(none.run_speed, 296.0);

    const GameFiles files = test::shared_sample_game().files();
    const HeroTemplate first = load_hero_template(files, 0);
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(first.hero_class, 1u);
    EXPECT_EQ(first.model_name, "LUMINAR");
    const HeroTemplate sixth = load_hero_template(files, 5);
    EXPECT_EQ(sixth.hero_class, 6u);
    EXPECT_FALSE(sixth.valid);
    EXPECT_NE(test::error_of([&] { load_hero_template(files, 20); }).find("Spieldatei fehlt: Templates"),
              std::string::npos);
}

// The template's speed factor is the value store's float at 1788, read as the game reads it: a
// factor that is not a finite number takes its default instead of leaving the hero standing.
TEST(HeroTemplate, SpeedFactorComesFromTheValueStoreAndIsFinite) {
    test::SampleGameDir game;
    const std::filesystem::path file = game.dir.path() / "game" / "bin" / "Balance.bin";
    std::vector<std::uint8_t> bytes = read_file(file.string());
    // The value block follows its 32-bit byte count.
    auto put = [&](std::size_t value_offset, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (std::size_t k = 0; k < 4; ++k) bytes.at(4 + value_offset + k) = static_cast<std::uint8_t>(bits >> (8 * k));
    };
    put(1784, 2.0f);
    put(1788, std::numeric_limits<float>::quiet_NaN());
    test::write_bytes(file, bytes);
    test::TempDir log_dir;
    test::LogCapture log(log_dir);
    const HeroTemplate t = load_hero_template(game.files(), 0);
    EXPECT_EQ(t.speed_factor, static_cast<double>(1.25f));
    EXPECT_TRUE(std::isfinite(t.run_speed));
    EXPECT_NE(log.text().find("Balance.bin: Wert bei Byte 1788"), std::string::npos);
}

// Class 7 plays as class 6 but keeps its own Creature.pak row where the table has one.
TEST(HeroTemplate, ClassSevenTakesRowSevenElseRowSix) {
    auto row = [](std::uint32_t id, std::uint16_t run) {
        sample::CreatureRecordSpec r;
        r.id = id;
        r.creature_class = static_cast<std::uint8_t>(id);
        r.speed_run = run;
        return sample::creature_record_bytes(r);
    };
    const CreatureTable both = parse_creature_table(ByteView(sample::creature_pak_file({row(6, 180), row(7, 250)})));
    const CreatureTable six = parse_creature_table(ByteView(sample::creature_pak_file({row(6, 180)})));
    test::TempDir dir;
    test::LogCapture log(dir);
    ASSERT_NE(class_creature_row(both, 7), nullptr);
    EXPECT_EQ(class_creature_row(both, 7)->speed_run, 250);
    EXPECT_EQ(class_creature_row(both, 6)->speed_run, 180);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(class_creature_row(six, 7), nullptr);
        EXPECT_EQ(class_creature_row(six, 7)->speed_run, 180);
    }
    EXPECT_EQ(class_creature_row(six, 5), nullptr);
    EXPECT_EQ(class_creature_row(six, 8), nullptr);
    const std::string text = log.text();
    const std::string line = "Klasse 7: kein Creature.pak-Satz 7, Satz 6 genommen";
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line), text.rfind(line));
}

// A sector's Init or Enter that a spent frame refuses stays queued and runs in a later frame,
// instead of being marked as run.
// Every creature of the game dead and gone, and the sector's Init not run yet.
void forget_sector(GameSession& s, std::int32_t key) {
    for (CreatureRecord& creature : s.population.creatures) creature.dead = true;
    s.population.compact();
    s.sector_scripts->initialised.erase(key);
}

TEST(GameSession, SectorScriptsRefusedByASpentFrameRunLater) {
    const GameFiles files = test::shared_sample_game().files();
    struct Case {
        const char* function;
        std::int32_t key;
        const char* made;
        std::size_t count;
    };
    const Case cases[] = {{"Sector50050Init", 5050, "Haendler", 1}, {"Sector50051Enter", 5150, "Wolf", 2}};
    for (const Case& c : cases) {
        GameSession s(files, options_for(1));
        run_to_game(s);
        SectorScripts& scripts = *s.sector_scripts;
        script::QuestRuntime& runtime = *s.quest_runtime;
        forget_sector(s, c.key);
        // A frame whose budget two one-step calls spend.
        runtime.set_step_budget(1);
        runtime.begin_frame();
        const int any = s.script_tree->tables.find_function("Sector49050Enter");
        runtime.call_function(any, script::CallContext{});
        runtime.call_function(any, script::CallContext{});
        ASSERT_FALSE(runtime.frame_has_room());
        for (CreatureRecord& creature : s.population.creatures) creature.dead = true;
        s.population.compact();

        scripts.set_queue({c.key});
        scripts.run_queued(-1, true);
        EXPECT_EQ(count_named(s, c.made), 0u) << c.function;
        EXPECT_EQ(scripts.queue(), std::vector<std::int32_t>{c.key}) << c.function;

        runtime.set_step_budget(script::default_step_budget);
        runtime.begin_frame();
        EXPECT_EQ(scripts.run_queued(-1, true), 1) << c.function;
        EXPECT_EQ(count_named(s, c.made), c.count) << c.function;
        EXPECT_TRUE(scripts.queue().empty()) << c.function;
    }
}

// A sector whose Init spends the frame owes its Enter: the Enter runs once in a later frame, and
// the Init does not run again.
TEST(GameSession, ASectorsEnterAfterItsOwnInitSpentTheFrameRunsLater) {
    const GameFiles files = test::shared_sample_game().files();
    GameSession s(files, options_for(1));
    run_to_game(s);
    SectorScripts& scripts = *s.sector_scripts;
    script::QuestRuntime& runtime = *s.quest_runtime;
    forget_sector(s, 5050);  // Sector50050Init makes the trader, Sector50050Enter two steppe wolves
    scripts.set_queue({5050});
    // Every reading of the clock lies a whole frame's time later: the Init's own call spends the frame.
    std::uint64_t now = 0;
    runtime.set_clock([&now] { return now += script::frame_time_limit_ns; });
    runtime.begin_frame();
    EXPECT_EQ(scripts.run_queued(-1, true), 0);
    EXPECT_FALSE(runtime.frame_has_room());
    EXPECT_EQ(count_named(s, "Haendler"), 1u);
    EXPECT_EQ(count_named(s, "Steppenwolf"), 0u);
    EXPECT_EQ(scripts.queue(), std::vector<std::int32_t>{5050});

    runtime.set_clock([&now] { return now; });
    for (int frame = 0; frame < 2; ++frame) {
        runtime.begin_frame();
        EXPECT_EQ(scripts.run_queued(-1, true), frame == 0 ? 1 : 0);
        EXPECT_EQ(count_named(s, "Steppenwolf"), 2u);
        EXPECT_EQ(count_named(s, "Haendler"), 1u);
        EXPECT_TRUE(scripts.queue().empty());
    }
}

// The code of a NetScript body.
std::vector<std::uint8_t> assembled(const std::string& body) {
    const script::AssemblyResult r = script::assemble_net_script("funktion \"Init\"\n" + body + "ende\n");
    EXPECT_TRUE(r.functions.size() == 1 && r.functions[0].ok) << body;
    return r.functions.empty() ? std::vector<std::uint8_t>{} : r.functions[0].code;
}

// A loop of `what` that runs until the variable reaches `count` (an IF's scan for its ELSE stops
// at an Ende, not at an ExitDlg).
std::string counted_loop(const std::string& what, const std::string& variable, int count) {
    const std::string v = "\"" + variable + "\"";
    return "IncVar 01:" + v + " 0B:0\nIF 48:" + std::to_string(count) + "," + v + "\nExitDlg\nELSE\n" + what +
           "\nIncVar 01:" + v + " 0B:1\nToBegin\n";
}

// A game's StartCode and QuestCode run under the loading screen with a budget that creates every
// creature and every object the game can hold.
TEST(GameSession, InitSectionsCanFillThePopulation) {
    const GameFiles files = test::shared_sample_game().files();
    GameSession s(files, options_for(1));
    run_to_game(s);
    script::ScriptTree& tree = *s.script_tree;
    tree.start_code = assembled(
        counted_loop("CreateNPC 01:\"Siedler\" 02:5 04:(3236,3231,0)", "n", static_cast<int>(creature_limit)));
    tree.quest_code =
        assembled(counted_loop("CreateObj 01:\"Kiste\" 02:7 04:(3236,3231,0)", "m", static_cast<int>(object_limit)));
    script::QuestRuntime runtime(tree, *s.script_host);
    runtime.begin_frame();  // a frame's budget does not bind them
    runtime.run_init_sections();
    EXPECT_EQ(s.population.creatures.size(), creature_limit);
    EXPECT_EQ(s.population.objects.size(), object_limit);
}

// The start script that the world preview reads keeps its small budget of 20,000 steps.
TEST(HeroTemplate, StartScriptKeepsItsSmallBudget) {
    struct Case {
        int rounds;
        bool set;
    };
    for (const Case c : {Case{100, true}, Case{30000, false}}) {
        test::TempDir dir;
        sample::ScriptFolderSpec spec;
        spec.functions.push_back({});
        spec.quests.push_back({});
        spec.start_code = assembled("IncVar 01:\"n\" 0B:1\nIF 48:" + std::to_string(c.rounds) +
                                    ",\"n\"\nStartPosition 0B:7 0B:8 0B:0\nELSE\nToBegin\n");
        sample::write_script_folder(dir.path() / "start", spec);
        const StartPosition p = run_start_script((dir.path() / "start").string());
        EXPECT_EQ(p.set, c.set) << c.rounds;
    }
}

TEST(HeroTemplate, StartScriptGivesTheStartPosition) {
    const StartPosition p = run_start_script(test::shared_sample_game().dir.str("game/bin/TYPE_NPC_SYLWEN"));
    EXPECT_TRUE(p.set);
    EXPECT_EQ(p.x, sample::sample_start_x);
    EXPECT_EQ(p.y, sample::sample_start_y);
    EXPECT_EQ(p.level, 0);
    EXPECT_GE(p.seconds, 0.0);
}

}  // namespace
}  // namespace orvane::game
