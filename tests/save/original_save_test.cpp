// The game's own saves, as the sample writer makes them: the head for the list, the hero for a
// new game, and the refusals of the head and the hero.

#include "save/original_save.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "data/file_io.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_native_saves.hpp"
#include "save/save_slots.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "world/game_session.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes native(const sample::NativeSaveSpec& spec) {
    std::vector<unsigned char> b = sample::native_save_bytes(spec);
    return Bytes(b.begin(), b.end());
}

std::string import_error(const sample::NativeSaveSpec& spec) {
    const Bytes b = native(spec);
    return test::error_of<std::runtime_error>([&] { import_original_save(b.data(), b.size()); });
}

TEST(OriginalSave, ImportsHeadHeroAndItems) {
    sample::NativeSaveSpec spec;
    spec.hero_class = 7;  // read as class 6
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
    EXPECT_EQ(save.world.triggerStates, (std::vector<std::uint16_t>{1, 0x8001}));
    EXPECT_EQ(save.world.startedSectors, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(save.world.storedSectors, (std::vector<std::uint32_t>{2}));

    const OriginalSave head = peek_original_save(b.data(), b.size());
    EXPECT_EQ(head.name, save.name);
    EXPECT_EQ(head.info.name, "Björn");
    EXPECT_TRUE(head.hero.items.empty());
}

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
    EXPECT_EQ(import_error({.x = 343460}), "(no error)");
    EXPECT_EQ(import_error({.difficulty = 5}), "(no error)");
}

TEST(OriginalSave, SaveSlotsListAndContinueANativeSave) {
    test::TempDir dir;
    install_mods(nullptr);
    sample::write_sample_game(dir.path() / "game");
    test::LogCapture log(dir);
    SaveSlots slots;
    slots.ownFolder = dir.str("own");
    slots.set_original_folder(join_path(dir.str("game"), "Save"));
    write_file(join_path(slots.originalFolder, "GAME03.PAK"), native({.difficulty = 5}));

    const std::vector<SaveSlotEntry> rows = slots.list("D", "Z");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].slot, 1000);
    EXPECT_TRUE(rows[0].native_save);
    EXPECT_TRUE(rows[0].slot0_fallback);
    EXPECT_EQ(rows[0].name, "Am Turm");
    EXPECT_EQ(rows[0].file_name, "GAME00.PAK");
    EXPECT_EQ(rows[0].thumbnail.width, 128);
    EXPECT_FALSE(rows[1].slot0_fallback);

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
    for (int i = 0; i < 100 && !session.advance_start(); ++i) {
    }
    ASSERT_EQ(session.phase, 6);
    EXPECT_TRUE(slots.apply_loaded(session, nullptr));
    EXPECT_FALSE(slots.load_pending());
    EXPECT_EQ(session.hero->stats.level, 7);
    EXPECT_EQ(session.hero->stats.experience, 12345u);
    EXPECT_EQ(session.hero->inventory.gold, 777u);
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
    sample::write_sample_game(dir.path() / "game");
    const GameFiles files(dir.str("game"), dir.str("no_mods"));
    game::GameSessionOptions options;
    game::GameSession session(files, options);
    for (int i = 0; i < 100 && !session.advance_start(); ++i) {
    }
    ASSERT_EQ(session.phase, 6);
    const game::PopulationState empty{{}, {}, session.population.next_id};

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
    merge_imported_creatures(session, world, warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Kreaturen des Stands passen nicht zum Skriptbaum"}));
    EXPECT_EQ(living(), 10u);

    // Five partners: the other five are gone, a partner with no life left takes its creature along.
    world.creatures.push_back(saved_creature(5, 0, 170400.0, 0));
    warnings.clear();
    merge_imported_creatures(session, world, warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Welt: 6 Kreaturen fort, 0 aus dem Stand dazu"}));
    EXPECT_EQ(living(), 4u);

    // Names: "res:12" only with name id 12, "NON_UNIQUE" only with 0, a short name with any id.
    const struct {
        const char* name;
        std::int32_t id;
        bool paired;
    } cases[] = {{"res:12", 12, true},     {"res:12", 13, false}, {"NON_UNIQUE", 0, true},
                 {"NON_UNIQUE", 3, false}, {"Wol", 99, true},     {"", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.id));
        OriginalWorld one;
        one.valid = true;
        one.creatures.push_back(saved_creature(5, c.id, 172000.0));
        script_creatures({c.name});
        warnings.clear();
        merge_imported_creatures(session, one, warnings);
        // A lone creature without partner is fewer than half paired: the merge leaves it.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0] == "Kreaturen des Stands passen nicht zum Skriptbaum", !c.paired);
        if (c.paired) {
            EXPECT_EQ(session.population.creatures.front().x, 172000.0);
        }
    }
}

}  // namespace
}  // namespace orvane
