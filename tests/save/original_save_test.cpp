// The game's own saves, as the sample writer makes them: the head for the list, the hero for a
// new game, and the refusals of the head and the hero.

#include "save/original_save.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "data/file_io.hpp"
#include "data/mod_set.hpp"
#include "interact/interaction.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_native_saves.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/sample_scripts.hpp"
#include "sample_game/sample_textures.hpp"
#include "save/game_state.hpp"
#include "save/save_slots.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "support/timing.hpp"
#include "world/game_session.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the writer's unsigned char buffer into the std::uint8_t vector that the import calls and
// write_file are given below. An empty spec `{}` stands for the writer's default save, so a test
// sets just the fields it is about.
Bytes native(const sample::NativeSaveSpec& spec) {
    std::vector<unsigned char> b = sample::native_save_bytes(spec);
    return Bytes(b.begin(), b.end());
}

// Runs the full import and gives the message of the std::runtime_error it throws. A save that is
// accepted yields the text "(no error)", which the boundary checks below compare against.
std::string import_error(const sample::NativeSaveSpec& spec) {
    const Bytes b = native(spec);
    return test::error_of<std::runtime_error>([&] { import_original_save(b.data(), b.size()); });
}

TEST(OriginalSave, ImportsHeadHeroAndItems) {
    sample::NativeSaveSpec spec;
    spec.hero_class = 7;  // read as class 6
    // The literal is split after \xFC because a hex escape takes in each hex digit that follows:
    // "\xFCcke" would swallow the c. The name is 7 bytes plus 70 x, 77 in all. Cut to 64 bytes it
    // keeps 57 x; 0xFC comes back as ü in UTF-8, and 0x81, which stands for no character, as a
    // question mark.
    spec.name = std::string("Br\xFC") + "cke\x81" + std::string(70, 'x');
    const Bytes b = native(spec);
    const OriginalSave save = import_original_save(b.data(), b.size());
    EXPECT_EQ(save.heroClass, 6);
    EXPECT_FALSE(save.addonWorld);
    EXPECT_EQ(save.difficulty, 1);
    EXPECT_EQ(save.saveDate.year, 2004);
    EXPECT_EQ(save.saveDate.minute, 5);
    EXPECT_EQ(save.name, "Brücke?" + std::string(57, 'x'));  // the first 64 bytes
    ASSERT_EQ(save.thumbnail.pixels.size(), 128u * 96u);
    // The 4-bit channel widens to the full byte, so red 15 becomes 0xFF, and alpha is set to 0xFF
    // although the source value has 0 in its top four bits.
    EXPECT_EQ(save.thumbnail.pixels[0], 0xFFFF0000u);  // 0x0F00: red 15, green 0, blue 0
    EXPECT_EQ(save.heroObjectId, 500u);
    EXPECT_EQ(save.x, spec.x);
    EXPECT_EQ(save.facingX, 0.0);
    EXPECT_EQ(save.facingY, 1.0);
    EXPECT_EQ(save.maximumLife, 90u);
    EXPECT_EQ(save.currentLife, 60u);
    EXPECT_EQ(save.hero.values.level, 7);
    EXPECT_EQ(save.hero.values.gold, 777u);
    EXPECT_EQ(save.hero.items.size(), 2u);  // the equipped sword and the axe of the backpack
    EXPECT_FALSE(save.riding);
    ASSERT_TRUE(save.world.valid);
    ASSERT_EQ(save.world.creatures.size(), 1u);  // the wolf; neither hero nor items
    EXPECT_EQ(save.world.creatures[0].currentLife, 25);
    EXPECT_EQ(save.world.creatures[0].head.x, spec.x + 200);
    // Bits 0 and 15 matter to the later merge, which carries them over to the game's triggers; the
    // import itself hands the 16-bit words on unchanged.
    EXPECT_EQ(save.world.triggerStates, (std::vector<std::uint16_t>{1, 0x8001}));
    EXPECT_EQ(save.world.startedSectors, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(save.world.storedSectors, (std::vector<std::uint32_t>{2}));

    // Peeking must agree with the full import on what the save list shows, but it leaves the items
    // unread. A caller that needs the hero's items therefore has to use import_original_save.
    const OriginalSave head = peek_original_save(b.data(), b.size());
    EXPECT_EQ(head.name, save.name);
    EXPECT_EQ(head.info.name, "Björn");
    EXPECT_TRUE(head.hero.items.empty());
}

// Neither condition may throw. A riding hero is still found under his own object id 500, and a
// save without the backpack section loads with a line in the warnings instead.
TEST(OriginalSave, RidingAndMissingBackpackAreWarnings) {
    sample::NativeSaveSpec spec;
    spec.riding = true;
    spec.backpack = false;
    const Bytes b = native(spec);
    const OriginalSave save = import_original_save(b.data(), b.size());
    EXPECT_TRUE(save.riding);
    EXPECT_EQ(save.heroObjectId, 500u);
    EXPECT_NE(std::find(save.warnings.begin(), save.warnings.end(), "Rucksack fehlt (Abschnitt 0x8D)"),
              save.warnings.end());
}

// Each spec changes a single field of the default save, so the message can come from no other
// defect. Class and campaign share one message, as do a position too far east and a level out of
// range.
TEST(OriginalSave, RefusesBadHeadsAndPositions) {
    const struct {
        const char* what;
        sample::NativeSaveSpec spec;
        const char* error;
    } cases[] = {
        {"class 10", {.hero_class = 10}, "Spielstand: unbekannte Heldenklasse oder unbekannter Feldzug"},
        {"campaign", {.campaign = 4}, "Spielstand: unbekannte Heldenklasse oder unbekannter Feldzug"},
        {"difficulty", {.difficulty = 6}, "Spielstand: unbekannte Schwierigkeit"},
        {"east", {.x = 343461}, "Spielstand: Lage des Helden außerhalb der Welt"},
        {"level", {.level = 16}, "Spielstand: Lage des Helden außerhalb der Welt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(import_error(c.spec), c.error);
    }
    // The last accepted values next to the refused ones above. With cells of 53.66563 units, 6400
    // cells end at 343460.03, so x 343460 is still inside and 343461 is outside. Difficulty 5
    // passes the import, though SaveSlots refuses to load it further down.
    EXPECT_EQ(import_error({.x = 343460}), "(no error)");
    EXPECT_EQ(import_error({.difficulty = 5}), "(no error)");
}

// Follows a native save through its whole route: listed by SaveSlots, loaded into a GameStart, a
// session started from that, and finally apply_loaded, which brings in what the start options do
// not carry.
TEST(OriginalSave, SaveSlotsListAndContinueANativeSave) {
    test::TempDir dir;
    install_mods(nullptr);
    test::place_sample_game(dir.path() / "game");
    // Has to exist before the slots are used, since the refusal and the summary lines checked at
    // the end are read back from what it captured.
    test::LogCapture log(dir);
    SaveSlots slots;
    slots.ownFolder = dir.str("own");
    slots.set_original_folder(join_path(dir.str("game"), "Save"));
    // GAME02.PAK is left out on purpose of the numbering: the third row is GAME03.PAK, and its
    // slot is 1003, because a native slot is 1000 plus the number in the file name and not the
    // row's position.
    write_file(join_path(slots.originalFolder, "GAME03.PAK"), native({.difficulty = 5}));

    const std::vector<SaveSlotEntry> rows = slots.list("D", "Z");
    ASSERT_EQ(rows.size(), 3u);  // GAME00.PAK, GAME01.PAK of the sample game and GAME03.PAK
    EXPECT_EQ(rows[0].slot, 1000);
    EXPECT_TRUE(rows[0].native_save);
    // With nothing saved in the engine's own folder, GAME00.PAK stands in for slot 0. That is why
    // load(0) below succeeds and why no other row carries the flag.
    EXPECT_TRUE(rows[0].slot0_fallback);
    EXPECT_EQ(rows[0].name, "Am Turm");
    EXPECT_EQ(rows[0].file_name, "GAME00.PAK");
    EXPECT_EQ(rows[0].thumbnail.width, 128);
    EXPECT_FALSE(rows[1].slot0_fallback);
    EXPECT_EQ(rows[2].file_name, "GAME03.PAK");

    GameStart start;
    EXPECT_FALSE(slots.load(1003, start));  // difficulty 5 is listed but not loaded
    ASSERT_TRUE(slots.load(0, start));      // no own quick save: the native one
    EXPECT_EQ(start.hero_class, 2u);
    EXPECT_EQ(start.difficulty, 1);
    EXPECT_EQ(start.hero_name, "Björn");

    game::GameSessionOptions options;
    options.start = start;
    const GameFiles files(dir.str("game"), dir.str("no_mods"));
    game::GameSession session(files, options);
    // advance_start does one step per call and returns true when the start is done. The limit of
    // 100 turns a start that never finishes into a failed phase check instead of a hanging test.
    for (int i = 0; i < 100 && !session.advance_start(); ++i) {
    }
    ASSERT_EQ(session.phase, 6);
    // load only prepared the start, so the save stays pending until it is applied to a session
    // that has reached phase 6. The interaction layer may be null; hero values are applied all the
    // same.
    EXPECT_TRUE(slots.apply_loaded(session, nullptr));
    EXPECT_FALSE(slots.load_pending());
    EXPECT_EQ(session.hero->stats.level, 7);
    EXPECT_EQ(session.hero->stats.experience, 12345u);
    EXPECT_EQ(session.hero->inventory.gold, 777u);
    // Compared by cell, so a shift within the cell does not matter. The saved x is 3240 * 53 + 40
    // = 171760, and divided by 53.66563 that is 3200.56, hence cell 3200 and not 3240.
    EXPECT_EQ(std::floor(session.hero_motion->x / 53.66563), std::floor((3240 * 53 + 40) / 53.66563));

    const std::string text = log.text();
    EXPECT_NE(text.find("GAME03.PAK: unbekannte Schwierigkeit"), std::string::npos);
    EXPECT_NE(text.find("Spielstand des Originals geladen: Stufe 7, Erfahrung 12345, Gold 777"), std::string::npos);
    EXPECT_NE(text.find("Spielstand: Welt: "), std::string::npos);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// A save creature with just the fields the pairing tests vary. The y is fixed at 170000, the same
// as that of the script creatures, so the distance between two candidates is the difference of
// their x alone. A life of 0 makes it a dead partner.
OriginalCreature saved_creature(std::uint32_t type, std::int32_t name_id, double x, std::int32_t life = 10) {
    OriginalCreature c;
    c.head.type = type;
    c.head.nameId = name_id;
    c.head.x = x;
    c.head.y = 170000.0;
    c.currentLife = life;
    return c;
}

TEST(OriginalWorldMerge, PairsScriptCreaturesWithTheSave) {
    test::TempDir dir;
    install_mods(nullptr);
    test::place_sample_game(dir.path() / "game");
    const GameFiles files(dir.str("game"), dir.str("no_mods"));
    game::GameSessionOptions options;
    game::GameSession session(files, options);
    for (int i = 0; i < 100 && !session.advance_start(); ++i) {
    }
    ASSERT_EQ(session.phase, 6);
    // Restoring this state drops all creatures and objects but puts the id counter back to the
    // same value, so each set of script creatures begins from the same ground.
    const game::PopulationState empty{{}, {}, session.population.next_id};

    // Replaces the population with one creature of type 5 per name, 100 units apart along x.
    // Creature i stands exactly where the save creature made with 170000 + 100 * i stands.
    auto script_creatures = [&](const std::vector<std::string>& names) {
        session.population.restore(empty);
        for (std::size_t i = 0; i < names.size(); ++i) {
            game::CreatureRecord c;
            c.type = 5;
            c.name = names[i];
            c.x = 170000.0 + 100.0 * static_cast<double>(i);
            c.y = 170000.0;
            session.population.add_creature(c);
        }
    };
    auto living = [&] { return session.population.living_creature_count(); };

    // Ten script creatures of which four find a partner: nothing changes.
    OriginalWorld world;
    world.valid = true;
    for (int i = 0; i < 4; ++i) world.creatures.push_back(saved_creature(5, 0, 170000.0 + 100.0 * i));
    script_creatures(std::vector<std::string>(10));
    std::vector<std::string> warnings;
    merge_imported_creatures(session, world, {}, warnings);
    // Four of ten is fewer than half, which is taken as a sign that the save belongs to another
    // script tree. The merge then gives one warning and touches no creature, so the same ten serve
    // for the next step.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Kreaturen des Stands passen nicht zum Skriptbaum"}));
    EXPECT_EQ(living(), 10u);

    // Five partners: the other five are gone, a partner with no life left takes its creature along.
    world.creatures.push_back(saved_creature(5, 0, 170400.0, 0));
    warnings.clear();
    merge_imported_creatures(session, world, {}, warnings);
    // Five of ten is exactly half and is enough. Gone are the five without partner and the one
    // whose partner has life 0, together 6, which leaves 4 living; no save creature was left over
    // to be added.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Welt: 6 Kreaturen fort, 0 aus dem Stand dazu"}));
    EXPECT_EQ(living(), 4u);

    // Names: "res:12" only with name id 12, "NON_UNIQUE" only with 0, a short name with any id.
    const struct {
        // The empty name pairs with name id 0, as the ten creatures above did, but not with
        // another id, as the last case shows.
        const char* name;
        std::int32_t id;
        bool paired;
    } cases[] = {{"res:12", 12, true},     {"res:12", 13, false}, {"NON_UNIQUE", 0, true},
                 {"NON_UNIQUE", 3, false}, {"Wol", 99, true},     {"", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.id));
        OriginalWorld one;
        one.valid = true;
        // 2000 units from the script creature at 170000, which is still within reach. The
        // differing x also tells whether the pair was made, since a paired creature moves to the
        // saved position.
        one.creatures.push_back(saved_creature(5, c.id, 172000.0));
        script_creatures({c.name});
        warnings.clear();
        merge_imported_creatures(session, one, {}, warnings);
        // A lone creature without partner is fewer than half paired: the merge leaves it.
        ASSERT_EQ(warnings.size(), 1u);
        // Exactly one warning comes either way: the refusal, or the summary with its counts when
        // the only creature found its partner. Comparing with the refusal therefore decides
        // between the two outcomes.
        EXPECT_EQ(warnings[0] == "Kreaturen des Stands passen nicht zum Skriptbaum", !c.paired);
        if (c.paired) {
            EXPECT_EQ(session.population.creatures.front().x, 172000.0);
        }
    }
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// A session on the shared sample game, run up to phase 6. The files are static because they are
// loaded once for all callers and have to outlive the sessions built on them.
std::unique_ptr<game::GameSession> sample_session(std::uint32_t hero_class = 2) {
    static const GameFiles files = test::shared_sample_game().files();
    game::GameSessionOptions options;
    options.start.hero_class = hero_class;
    auto session = std::make_unique<game::GameSession>(files, options);
    for (int i = 0; i < 100 && !session->advance_start(); ++i) {
    }
    // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be used
    // in a function that returns one. The same holds for started below.
    EXPECT_EQ(session->phase, 6);
    return session;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives null when the population has no object of that name, so callers assert on the pointer
// before they use it.
const game::WorldObject* object_named(game::GameSession& session, const std::string& name) {
    return session.population.object_by_name(script::NameKey(name));
}

// The sample native save continued through the save slots: the quest state, the quest book, the
// chest, the lever and the dagger on the ground reach the running game.
TEST(OriginalWorldMerge, ContinuesTheSampleSaveIntoQuestsAndInteraction) {
    const std::string saves = join_path(test::shared_sample_game().dir.str("game"), "Save");
    // Save 0 belongs to this script tree, save 1 to another. The quest state and the book are
    // taken from the first alone, while chest, lever, dagger, dialog icon and clock come over from
    // both.
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        auto session = sample_session();
        interact::Interaction interaction(*session);
        const script::QuestRuntimeState before = session->quest_runtime->save_state();
        // Taken before the save is applied. Further down it proves that neither of the bits 0x8001
        // was set at the start, so finding both set afterwards is the work of the merge.
        const std::uint16_t lever_before = interaction.triggers.trigger(sample::sample_switch_gate).state;
        test::TempDir dir;
        test::LogCapture log(dir);
        SaveSlots slots;
        slots.ownFolder = dir.str("own");
        slots.set_original_folder(saves);
        GameStart start;
        ASSERT_TRUE(slots.load(1000 + index, start));
        // Music the scripts asked for while the save's world was settled belongs to its past.
        session->script_host->music_requests.push_back({"MUSIC_FIGHT01", 6530, false, -1});
        ASSERT_TRUE(slots.apply_loaded(*session, &interaction));
        EXPECT_TRUE(session->script_host->take_music_requests().empty());
        const std::string text = log.text();
        EXPECT_EQ(text.find("Queststand nicht gelesen"), std::string::npos);
        // A book of another tree's quests is not taken: nothing in this game would ever close them.
        EXPECT_EQ(text.find("Spielstand: Welt: 1 Einträge im Questbuch") != std::string::npos, index == 0);
        EXPECT_NE(text.find("Spielstand: Welt: 1 geleerte Behälter, 1 Gegenstände am Boden, 1 Auslöser umgestellt"),
                  std::string::npos);

        script::QuestRuntime& runtime = *session->quest_runtime;
        const int accept = runtime.tree().tables.find_function("Wolfsjagd_Annehmen");
        std::int32_t wolves = 0;
        if (index == 0) {
            EXPECT_EQ(text.find("Queststand passt nicht"), std::string::npos);
            EXPECT_TRUE(runtime.get_variable("Woelfe", wolves));
            EXPECT_EQ(wolves, 2);
            EXPECT_EQ(runtime.quest_flags()[static_cast<std::size_t>(runtime.quest_index(sample::sample_quest_id))],
                      5u);
            EXPECT_EQ(runtime.done()[static_cast<std::size_t>(accept)], 1);
        } else {
            // Quests of another tree: the start scripts' quest state stays.
            EXPECT_NE(text.find("Spielstand: Queststand passt nicht zum Skriptbaum (andere Quests)"),
                      std::string::npos);
            // The whole saved quest state is compared, so a mismatch found late may not leave some
            // variables or flags already changed.
            EXPECT_EQ(runtime.save_state(), before);
        }

        // The book: title and lines as text numbers, the title without its bit 31, the target.
        if (index == 0) {
            const interact::QuestEntry* entry = interaction.quest_log.find(sample::sample_quest_id);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->order, 0);
            EXPECT_EQ(entry->state, 0);
            EXPECT_EQ(entry->title, "0x00001005");
            EXPECT_EQ(entry->lines, (std::vector<std::string>{"0x00001006", "0x00001007"}));
            EXPECT_TRUE(entry->target_is_cell);
            EXPECT_EQ(entry->target_x, sample::sample_quest_compass_x);
            EXPECT_EQ(entry->target_y, sample::sample_quest_compass_y);
        } else {
            EXPECT_EQ(interaction.quest_log.find(41), nullptr);
            EXPECT_EQ(interaction.quest_log.open_count(), 0);
        }
        // The icon table is keyed by the dialog name in lower case; a lookup with the name as
        // written in the scripts would miss, and operator[] would add an entry.
        EXPECT_EQ(interaction.icons[game::lower_cased(sample::sample_quest_dialog)], 7);

        // The chest is empty, the lever open and locked as saved, the dagger lies on the ground.
        const game::WorldObject* chest = object_named(*session, "Truhe");
        ASSERT_NE(chest, nullptr);
        EXPECT_TRUE(interaction.is_container_emptied(*chest));
        EXPECT_FALSE(interaction.can_use(*chest));
        EXPECT_EQ(lever_before & 0x8001, 0);
        EXPECT_EQ(interaction.triggers.trigger(sample::sample_switch_gate).state & 0x8001, 0x8001);
        const game::WorldObject* lever = object_named(*session, sample::sample_switch);
        ASSERT_NE(lever, nullptr);
        EXPECT_EQ(lever->motion, 170);  // drawn open
        ASSERT_EQ(interaction.ground_items.size(), 1u);
        const interact::GroundItem& dagger = interaction.ground_items[0];
        EXPECT_EQ(dagger.item.type_id, static_cast<std::uint32_t>(sample::sample_chest_item));
        EXPECT_EQ(dagger.item.amount, 0);
        const game::WorldObject* shown = interaction.find_object(dagger.object_id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->cell_x, sample::sample_switch_cell_x + 2);
        EXPECT_EQ(shown->cell_y, sample::sample_switch_cell_y);
        // Picking the dagger up removes its entry from ground_items. The reference `dagger` points
        // into that list and must not be used after this line.
        EXPECT_TRUE(interaction.pick_up(static_cast<std::int32_t>(dagger.object_id)));
        EXPECT_TRUE(interaction.ground_items.empty());
        // The day clock: 14:30 of the save.
        EXPECT_DOUBLE_EQ(session->day_seconds, ((30 + 60 * 14 + 960) % 1440) * 60.0 / 24.0);
    }
}

// The item held at the pointer comes along; one the objects lack is named and counted.
TEST(OriginalWorldMerge, ItemAtThePointer) {
    for (std::uint32_t id : {13u, 99u}) {
        SCOPED_TRACE(id);
        sample::NativeSaveSpec spec;
        spec.cursor_item = 13;
        std::vector<unsigned char> bytes = sample::native_save_bytes(spec);
        OriginalSave save = import_original_save(bytes.data(), bytes.size());
        ASSERT_EQ(save.cursorItemId, 13u);
        // The import always sees a save with item 13; the id is exchanged afterwards. With 99 the
        // pointer refers to an item for which the save holds no object.
        save.cursorItemId = id;
        auto session = sample_session();
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(apply_imported_save(*session, save, warnings, &error)) << error;
        const game::Inventory& inventory = session->hero->inventory;
        if (id == 13) {
            EXPECT_EQ(inventory.cursor, 13u);
            ASSERT_NE(inventory.item(13), nullptr);
            // The item must arrive with its saved attributes and not just as an id in the cursor
            // field.
            EXPECT_EQ(inventory.item(13)->attributes.damage_max[0], 5);
            EXPECT_FALSE(has(warnings, "Gegenstand am Zeiger nicht übernommen"));
            EXPECT_FALSE(has(warnings, "1 Gegenstände nicht übernommen"));
        } else {
            // The item is dropped but the save is still applied: the pointer is left empty, and
            // the loss shows up both by name and in the count of items not taken over.
            EXPECT_EQ(inventory.cursor, 0u);
            EXPECT_TRUE(has(warnings, "Gegenstand am Zeiger nicht übernommen"));
            EXPECT_TRUE(has(warnings, "1 Gegenstände nicht übernommen"));
        }
    }
}

// Builds the smallest quest state that matches the session's script tree: the same number of
// functions and the same quest ids in the tree's order, with all flags 0, no function done and an
// empty book. The tests start from it and break one part at a time.
OriginalQuestState fitting_quest(const game::GameSession& session) {
    const script::VectorenTables& tables = session.quest_runtime->tree().tables;
    OriginalQuestState q;
    q.valid = true;
    q.bookRead = true;
    q.functionCount = static_cast<std::uint32_t>(tables.functions.size());
    for (const script::QuestRecord& r : tables.quests) q.quests.push_back({static_cast<std::uint32_t>(r.id), 0});
    return q;
}

// The edge cases of the merge beyond the creature pairing above.
TEST(OriginalWorldMerge, QuestChecksBookAndTriggerEdges) {
    auto session = sample_session();
    interact::Interaction interaction(*session);
    const script::QuestRuntimeState before = session->quest_runtime->save_state();

    // Mismatches of the quest state: one warning each, nothing changed.
    const struct {
        // The lambdas capture nothing, so they convert to the plain function pointers of this
        // table. Each one gets a fresh fitting state and spoils a single property of it.
        const char* what;
        void (*change)(OriginalQuestState&);
        const char* warning;
    } mismatches[] = {
        {"functions", [](OriginalQuestState& q) { ++q.functionCount; },
         "Queststand passt nicht zum Skriptbaum (Zahl der Funktionen oder Quests)"},
        {"quest count", [](OriginalQuestState& q) { q.quests.pop_back(); },
         "Queststand passt nicht zum Skriptbaum (Zahl der Funktionen oder Quests)"},
        {"quest id", [](OriginalQuestState& q) { q.quests.back().id += 1; },
         "Queststand passt nicht zum Skriptbaum (andere Quests)"},
        {"function name",
         [](OriginalQuestState& q) {
             q.doneFunctions = {{1, "Unbekannt"}};
         },
         "Queststand passt nicht zum Skriptbaum (andere Funktionen)"},
        {"function index",
         [](OriginalQuestState& q) {
             // An index equal to functionCount is the first one past the end, so it has to be
             // refused before the name is looked up in the tree's function table.
             q.doneFunctions = {{q.functionCount, "X"}};
         },
         "Queststand passt nicht zum Skriptbaum (andere Funktionen)"},
    };
    for (const auto& m : mismatches) {
        SCOPED_TRACE(m.what);
        OriginalQuestState q = fitting_quest(*session);
        // Gives the refused state something that would show: were the variable taken over before
        // the checks are finished, save_state would differ from `before`.
        q.variables = {{"Woelfe", 8}};
        m.change(q);
        std::vector<std::string> warnings;
        check_imported_quest_state(*session, q, warnings);
        EXPECT_EQ(warnings, (std::vector<std::string>{m.warning}));
        EXPECT_EQ(session->quest_runtime->save_state(), before);
    }

    // A book of other quests, or of another number of quests, is not taken.
    for (const bool fewer : {false, true}) {
        SCOPED_TRACE(fewer);
        OriginalQuestState other = fitting_quest(*session);
        if (fewer) {
            other.quests.pop_back();
        } else {
            other.quests.back().id += 40;
        }
        other.book = {{0, 41, false, 3234, 3280, 0, 0x10, {0x20}}};
        std::vector<std::string> warnings;
        apply_original_quest_book(*session, interaction, other, warnings);
        // The book is refused without a word here. The mismatch is reported by the check of the
        // quest state, so a second line would say the same thing twice.
        EXPECT_TRUE(warnings.empty());
        EXPECT_EQ(interaction.quest_log.find(41), nullptr);
    }

    // The book: state 101 is failed, 100 solved; a title with bit 31 reads as without it; a record
    // without target or with a target at 0 keeps none.
    OriginalQuestState q = fitting_quest(*session);
    // The third field is true for a record that has no target. Record 2 sets it, so its
    // coordinates 3234, 3280 are ignored; record 3 leaves it false but has x 0, which also counts
    // as no target. Its title number 0 gives an empty title.
    q.book = {{101, 1, false, 3234, 3280, 0, 0x10, {0x20}},
              {100, 2, true, 3234, 3280, 0, 0x10, {}},
              {0, 3, false, 0, 3280, 0, 0, {}}};
    std::vector<std::string> warnings;
    apply_original_quest_book(*session, interaction, q, warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Welt: 3 Einträge im Questbuch"}));
    const interact::QuestEntry* failed = interaction.quest_log.find(1);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->state, 2);
    EXPECT_TRUE(failed->target_is_cell);
    EXPECT_EQ(interaction.quest_log.find(2)->state, 1);
    EXPECT_FALSE(interaction.quest_log.find(2)->target_is_cell);
    EXPECT_EQ(interaction.quest_log.find(2)->title, failed->title);
    EXPECT_EQ(interaction.quest_log.find(3)->state, 0);
    EXPECT_EQ(interaction.quest_log.find(3)->title, "");
    EXPECT_FALSE(interaction.quest_log.find(3)->target_is_cell);
    // An unread book or one of another number of quests is left alone.
    q.bookRead = false;
    warnings.clear();
    apply_original_quest_book(*session, interaction, q, warnings);
    EXPECT_TRUE(warnings.empty());

    // A save without world part: only the book's line.
    OriginalSave save;
    save.quest = fitting_quest(*session);
    warnings.clear();
    apply_original_world(*session, interaction, save, warnings);
    // A book that was read but holds no records still gives its line with a count of 0, unlike the
    // unread book above, which gives none.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Welt: 0 Einträge im Questbuch"}));

    // A trigger state whose bits already equal the lever's is not counted; type 5200 is no chest.
    const game::WorldObject* lever = object_named(*session, sample::sample_switch);
    ASSERT_NE(lever, nullptr);
    // Bit 0 is set like in the saved state 0x0001, and bit 4 is one the save does not govern. Only
    // the bits 0x8001 are compared, and 0x0011 & 0x8001 equals 1, so nothing counts as changed.
    interaction.triggers.trigger(sample::sample_switch_gate).state = 0x0011;
    save.world.valid = true;
    save.world.triggerStates = {0, 0x0001, 0x8000};
    OriginalObjectHead head;
    head.kind = 10;
    head.type = lever->type;
    // Saved positions are in world units: cell number times 53.66563, plus 10 to land inside the
    // cell. No name is set, so type and place are what ties this record to the lever.
    head.x = lever->cell_x * 53.66563 + 10;
    head.y = lever->cell_y * 53.66563 + 10;
    head.triggerIndex = 1;
    save.world.switches = {head};
    OriginalObjectHead odd = head;
    odd.kind = 4;
    odd.type = 5200;
    // The same flag marks the chests as emptied in the bounds test below, so it is the type 5200
    // alone that keeps this record from being counted. Its trigger index 7 lies past the three
    // saved states and must not be read.
    odd.flags = 0x4000;
    odd.triggerIndex = 7;  // beyond the trigger states
    save.world.containers = {odd};
    warnings.clear();
    apply_original_world(*session, interaction, save, warnings);
    EXPECT_TRUE(has(warnings, "Welt: 0 geleerte Behälter, 0 Gegenstände am Boden, 0 Auslöser umgestellt"));
    // Now the saved state is 0x8000. It differs from the lever's in the bits 0x8001, so one
    // trigger is counted, and 0x0011 becomes (0x0011 without 0x8001) | 0x8000 = 0x8010.
    save.world.switches[0].triggerIndex = 2;
    warnings.clear();
    apply_original_world(*session, interaction, save, warnings);
    EXPECT_TRUE(has(warnings, "Welt: 0 geleerte Behälter, 0 Gegenstände am Boden, 1 Auslöser umgestellt"));
    // The saved bits replace the lever's; its other bits stay.
    EXPECT_EQ(interaction.triggers.trigger(sample::sample_switch_gate).state, 0x8010);
}

// A save that holds more than the game keeps: the interaction layer takes what its own bounds
// allow, the warnings give the counts kept, and the game saves and loads again.
TEST(OriginalWorldMerge, KeepsTheInteractionBoundsAndSaysWhatItKept) {
    auto session = sample_session();
    interact::Interaction interaction(*session);
    // The limits are checked as exact sizes below, so entries already in the log would take places
    // away from those of the save.
    ASSERT_TRUE(interaction.quest_log.entries.empty());
    constexpr std::size_t over = 5;
    OriginalSave save;
    save.quest = fitting_quest(*session);
    for (std::uint32_t i = 0; i < interact::name_table_limit + over; ++i) {
        // Every name is different, so each one needs its own place in the table. The object id
        // starts at 1 because a record with id 0 counts as empty.
        save.quest.dialogNames.push_back({"Dialog_" + std::to_string(i), 3, i + 1});
    }
    for (std::uint32_t id = 1; id <= interact::quest_entry_limit + over; ++id) {
        save.quest.book.push_back({0, id, false, 3234, 3280, 0, 0x10, {0x20}});
    }
    save.world.valid = true;
    for (std::size_t i = 0; i < interact::emptied_container_limit + over; ++i) {
        OriginalObjectHead chest;
        chest.kind = 4;
        chest.type = 34;
        chest.flags = 0x4000;
        // Spreads the chests over rows of 6000 cells so that no two share one: number 65540 lands
        // in column 5540 of row 10. The added 1.0 keeps rounding from putting a chest into the
        // cell before.
        chest.x = static_cast<double>(i % 6000) * 53.66563 + 1.0;
        chest.y = static_cast<double>(i / 6000) * 53.66563 + 1.0;
        save.world.containers.push_back(chest);
    }
    OriginalGroundItem dagger;
    dagger.head.type = static_cast<std::uint32_t>(sample::sample_chest_item);
    dagger.head.x = 3240 * 53.66563;
    dagger.head.y = 3240 * 53.66563;
    // The same dagger many times at one spot. Equal items are not merged into one, so the limit of
    // the ground items is what ends the list.
    save.world.groundItems.assign(interact::ground_item_limit + over, dagger);

    std::vector<std::string> warnings;
    apply_original_world(*session, interaction, save, warnings);
    EXPECT_EQ(interaction.icons.size(), interact::name_table_limit);
    EXPECT_EQ(interaction.quest_log.sorted_entries().size(), interact::quest_entry_limit);
    EXPECT_EQ(interaction.emptied_containers.size(), interact::emptied_container_limit);
    EXPECT_EQ(interaction.ground_items.size(), interact::ground_item_limit);
    // The figures are those kept, not those offered: 4101 dialog names were saved and 4096 taken.
    // For book, chests and ground items just the kept number is given.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Welt: 4096 von 4101 Dialogbildern übernommen",
                                                  "Welt: 4096 Einträge im Questbuch",
                                                  "Welt: 65536 geleerte Behälter, 16384 Gegenstände am Boden, "
                                                  "0 Auslöser umgestellt"}));

    const std::vector<std::uint8_t> payload = save_game_state(*session, interaction);
    auto again = sample_session();
    interact::Interaction loaded(*again);
    std::string error;
    ASSERT_TRUE(load_game_state(*again, loaded, payload.data(), payload.size(), &error)) << error;
    EXPECT_EQ(loaded.icons, interaction.icons);
    EXPECT_EQ(loaded.ground_items.size(), interact::ground_item_limit);
    // Loading into a fresh session and saving again has to give the same bytes, which also covers
    // the parts that have no check of their own here.
    EXPECT_EQ(save_game_state(*again, loaded), payload);
}

// Like sample_session, but with the start options and the random seed of the caller. Two sessions
// can only be expected to go on alike when both get the same seed.
std::unique_ptr<game::GameSession> started(const GameStart& start, std::uint32_t seed) {
    static const GameFiles files = test::shared_sample_game().files();
    game::GameSessionOptions options;
    options.start = start;
    options.seed = seed;
    auto session = std::make_unique<game::GameSession>(files, options);
    for (int i = 0; i < 100 && !session->advance_start(); ++i) {
    }
    EXPECT_EQ(session->phase, 6);
    return session;
}

// A game continued from a native save and saved in the engine's own slot loads as itself: the
// loaded game saves the same bytes, and both go on alike.
TEST(OriginalWorldMerge, AnImportedGameSavedAndLoadedEqualsItself) {
    const std::string saves = join_path(test::shared_sample_game().dir.str("game"), "Save");
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        test::TempDir dir;
        SaveSlots slots;
        slots.ownFolder = dir.str("own");
        slots.set_original_folder(saves);
        GameStart start;
        ASSERT_TRUE(slots.load(original_slot_base + index, start));
        // The order matters: load fills `start`, the session is started from it with the slots'
        // startValue, the interaction layer is built on the running session, and only then is the
        // save applied to both.
        auto imported = started(start, slots.startValue);
        interact::Interaction first(*imported);
        ASSERT_TRUE(slots.apply_loaded(*imported, &first));
        slots.save(3, "Fortgesetzt", imported.get(), &first);
        // Taken right after the save to slot 3, with no update in between, so the file and this
        // payload describe the same moment.
        const std::vector<std::uint8_t> payload = save_game_state(*imported, first);

        GameStart own;
        ASSERT_TRUE(slots.load(3, own));
        auto loaded = started(own, slots.startValue);
        interact::Interaction second(*loaded);
        ASSERT_TRUE(slots.apply_loaded(*loaded, &second));
        EXPECT_TRUE(save_game_state(*loaded, second) == payload);
        EXPECT_EQ(second.quest_log.entries, first.quest_log.entries);
        EXPECT_EQ(second.emptied_containers, first.emptied_containers);
        EXPECT_EQ(second.ground_items.size(), first.ground_items.size());
        EXPECT_EQ(loaded->hero->stats.level, 7);

        // One second of game time in both games, each session updated before its interaction
        // layer. If the payload left out something that steers the game, the two would drift apart
        // here even though they were equal just after loading.
        for (int frame = 0; frame < 30; ++frame) {
            for (auto [session, interaction] : {std::pair{imported.get(), &first}, std::pair{loaded.get(), &second}}) {
                session->update(1.0 / 30.0);
                interaction->update(1.0 / 30.0);
            }
        }
        EXPECT_TRUE(save_game_state(*loaded, second) == save_game_state(*imported, first));
    }
}

// A sector spawn takes the place of a matching free save creature up to 3434.6 units away.
TEST(OriginalWorldMerge, SectorSpawnsPairWithinTheirReach) {
    auto session = sample_session();
    // The two distances lie on either side of the reach, which is 64 cells of 53.66563 units, that
    // is 3434.6.
    for (const double d : {3434.0, 3435.0}) {
        SCOPED_TRACE(d);
        session->population.restore({{}, {}, session->population.next_id});
        game::CreatureRecord c;
        c.type = 5;
        // Marks the creature as one from a sector spawn, which is held to the reach tested here.
        c.origin = 1;
        c.x = 170000.0;
        c.y = 170000.0;
        c.dialog_function = "Dialog_Einzeln";
        session->population.add_creature(c);
        OriginalWorld world;
        world.valid = true;
        world.creatures.push_back(saved_creature(5, 0, 170000.0 + d));
        // The object id is the link between this creature and the saved dialog name below, which
        // carries the same 77. Without it a paired creature would have no new name to take.
        world.creatures.back().head.id = 77;
        world.creatures.back().head.y = 170000.0;
        OriginalQuestState quest;
        quest.valid = true;
        quest.dialogNames = {{"Dialog_Neu", 3, 77}};
        std::vector<std::string> warnings;
        merge_imported_creatures(*session, world, quest, warnings);
        const game::CreatureRecord& after = session->population.creatures.front();
        if (d == 3434.0) {
            EXPECT_EQ(after.x, 170000.0 + d);
            // Paired: the save's dialog name for its object id.
            EXPECT_EQ(after.dialog_function, "Dialog_Neu");
            EXPECT_TRUE(after.has_dialog);
        } else {
            EXPECT_EQ(after.x, 170000.0);
            EXPECT_EQ(after.dialog_function, "Dialog_Einzeln");
        }
    }
}

// A save names as many sectors as its section holds records, a world as many as its index: each
// index entry asks the save's sectors once, so four times the sectors on four times the index (the
// whole 100 x 100 grid) cost about four times as much, as a save of one sector does, not sixteen.
TEST(OriginalWorldMerge, ManySectorsCostInProportionToTheirNumber) {
    auto session = sample_session();
    ASSERT_NE(session->sector_scripts, nullptr);
    session->population.restore({{}, {}, session->population.next_id});
    // The index numbers its records in file order; the save names sectors past them, so that
    // each of its numbers is looked at and none starts a sector.
    auto index_of = [&](std::size_t count) {
        std::vector<SectorIndexEntry> entries = session->sector_store.index.entries;
        for (std::size_t i = 0; i < count; ++i) {
            SectorIndexEntry e;
            e.record = static_cast<std::int32_t>(entries.size());
            e.x = static_cast<std::int32_t>(i % 100);
            e.y = static_cast<std::int32_t>(i / 100 % 100);
            entries.push_back(e);
        }
        return entries;
    };
    auto world_of = [](std::size_t count) {
        OriginalWorld world;
        world.valid = true;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The numbers start at 20000, well above the 10,000 or so records of the larger index,
            // so no sector matches. The cost measured is that of the lookups and not of starting
            // sectors.
            world.startedSectors.push_back(20000 + i);
            world.storedSectors.push_back(20000 + i);
        }
        return world;
    };
    const std::size_t n = 2500;
    std::vector<std::vector<SectorIndexEntry>> indexes = {index_of(n), index_of(4 * n)};
    const std::vector<OriginalWorld> worlds = {world_of(1), world_of(n), world_of(4 * n)};
    // Returns a closure to be timed. It swaps the index in and out instead of copying it, which
    // keeps the copying of 10,000 entries out of the figures. It refers to `index` and `world`, so
    // `indexes` and `worlds` have to outlive the check.
    auto merge = [&](std::vector<SectorIndexEntry>& index, const OriginalWorld& world) {
        return [&] {
            std::swap(session->sector_store.index.entries, index);
            init_started_sectors(*session, world);
            std::vector<std::string> warnings;
            merge_imported_creatures(*session, world, {}, warnings);
            // Put back before the assertion, because a failed ASSERT leaves the closure at once
            // and the next run would then swap the wrong index in.
            std::swap(session->sector_store.index.entries, index);
            ASSERT_EQ(warnings, (std::vector<std::string>{"Welt: 0 Kreaturen fort, 0 aus dem Stand dazu"}));
        };
    };
    // s[1] / s[0] is how the cost grows with the index alone, s[3] / s[2] how it grows when
    // sectors and index both grow fourfold. With a plain growth of 4 the limit is 5; a search
    // through all sectors for each entry would come to about 16. Taking the larger of 4 and the
    // measured ratio allows for machines on which the bigger index costs more by itself.
    const test::GrowthCheck check = test::growth_check(
        {merge(indexes[0], worlds[0]), merge(indexes[1], worlds[0]), merge(indexes[0], worlds[1]),
         merge(indexes[1], worlds[2])},
        [](const std::vector<double>& s) { return s[3] / s[2] < 1.25 * std::max(4.0, s[1] / s[0]); });
    EXPECT_TRUE(check.held) << check.text(
        {"one sector on 2,500 index entries", "on 10,000", "2,500 sectors on 2,500", "10,000 on 10,000"});
}

}  // namespace
}  // namespace orvane
