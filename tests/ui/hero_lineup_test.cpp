#include "ui/hero_lineup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "data/game_data.hpp"
#include "data/item_table.hpp"
#include "data/texture_archive.hpp"
#include "data/weapon_table.hpp"
#include "render/archive_set.hpp"
#include "render/model_archive.hpp"
#include "render/soft_canvas.hpp"
#include "sample_game/sample_models.hpp"
#include "savefile/hero_file.hpp"
#include "support/log_capture.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

TEST(HeroLineup, SixHeroesStandWhereTheirScreenPointsMeetTheirPlanes) {
    const std::vector<HeroChoice> rows = six_hero_lineup();
    ASSERT_EQ(rows.size(), 6u);
    const float expected[6][3] = {{-109.9f, -114.2f, -42.5f}, {-74.3f, -126.1f, -34.4f}, {-23.6f, -133.3f, -28.8f},
                                  {24.5f, -132.6f, -29.3f},   {61.3f, -121.1f, -37.9f},  {98.2f, -102.1f, -49.7f}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(rows[i].x, expected[i][0], 0.1f) << i;
        EXPECT_NEAR(rows[i].y, expected[i][1], 0.1f) << i;
        EXPECT_NEAR(rows[i].z, expected[i][2], 0.1f) << i;
    }
    EXPECT_EQ(rows[1].hero_class, 1u);
    EXPECT_FLOAT_EQ(rows[1].rect_x, 213.0f);
    EXPECT_FLOAT_EQ(rows[1].rect_y, 240.0f);
    EXPECT_EQ(rows[1].default_equipment[0], 4007u);
    EXPECT_NEAR(lineup_aspect(), 1.4190f, 1e-3f);
    const LineupCamera cam = lineup_camera();
    EXPECT_NEAR(cam.up[1], 0.0592f, 1e-3f);
    EXPECT_NEAR(cam.up[2], 0.9982f, 1e-3f);
}

// Hero files of every class and weapon: the motion slot follows the wielded weapons.
TEST(HeroLineup, ChoiceFromHeroFileTakesTheWeaponsMotion) {
    const std::vector<HeroChoice> rows = eight_hero_lineup();
    ItemTable items;
    items.slots.resize(40);
    items.at(30).record[46] = 13;  // a shield kind
    WeaponTable weapons;
    auto weapon = [&](std::uint32_t id, std::uint8_t kind) {
        WeaponRecord r;
        r.weapon_kind = kind;
        weapons.by_id[id] = weapons.records.size();
        weapons.records.push_back(r);
    };
    weapon(20, 14);
    weapon(21, 13);
    weapon(22, 3);

    struct Case {
        int hero_class;
        std::uint32_t slot12, slot13;
        std::int32_t motion;
    };
    const Case cases[] = {
        {4, 0, 20, 26},   // one weapon of class 14 counts as 12, classes 4 and 6 shifted by 13
        {2, 0, 20, 13},   //
        {2, 22, 20, 9},   // two weapons
        {6, 22, 20, 22},  //
        {2, 30, 22, 4},   // a shield in the left hand: the rule of the single weapon
        {2, 0, 21, 235},  // weapon class 13
        {4, 0, 21, 236},
    };
    for (const Case& c : cases) {
        HeroFileInfo file;
        file.slot = 2;
        file.hero_class = c.hero_class;
        file.values.assign(19, 0);
        file.values[12] = c.slot12;
        file.values[13] = c.slot13;
        const HeroChoice choice = choice_from_hero_file(rows, file, &weapons, &items);
        EXPECT_EQ(choice.motion_slot, c.motion) << c.hero_class << " " << c.slot12 << " " << c.slot13;
        EXPECT_TRUE(choice.own_equipment);
        EXPECT_EQ(choice.equipment[13], c.slot13);
        EXPECT_FLOAT_EQ(choice.x, rows[2].x);
    }
    // Class 7 stands as class 6 with class 6's motion slots when no tables are given.
    HeroFileInfo seventh;
    seventh.slot = 0;
    seventh.hero_class = 7;
    const HeroChoice as_six = choice_from_hero_file(rows, seventh, nullptr, nullptr);
    EXPECT_EQ(as_six.hero_class, 6u);
    EXPECT_EQ(as_six.motion_slot, 16);
    EXPECT_EQ(as_six.motion_slot2, 16);
}

struct SceneFixture {
    test::TempDir dir;
    test::LogCapture log{dir};
    std::unique_ptr<ModelArchive> models;
    std::unique_ptr<TextureArchive> textures;
    ArchiveSet set;
    ItemTable items;

    SceneFixture() {
        sample::write_sample_models(dir.path());
        models = std::make_unique<ModelArchive>(dir.str("PAK/models.pak"));
        textures = std::make_unique<TextureArchive>(dir.str("PAK/texture03.pak"));
        set.add(textures.get());
        items.slots.resize(10);
        for (std::uint32_t c = 1; c <= 9; ++c) {
            // Named as the game names its classes: the model is the name before the last dot.
            const std::string name = c == 3 ? "NoSuch.mdl" : "Hero.mdl";
            std::copy(name.begin(), name.end(), items.at(c).record.begin() + 55);
        }
    }
};

std::uint64_t brightness(const SoftCanvas& canvas) {
    std::uint64_t sum = 0;
    for (const std::uint32_t p : canvas.colour) sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
    return sum;
}

TEST(HeroLineup, SceneDrawsEveryLoadedHeroAndLightsTheHighlightedOnes) {
    SceneFixture f;
    HeroLineup scene(f.models.get(), &f.set, &f.items, eight_hero_lineup());
    ASSERT_EQ(scene.heroes.size(), 8u);
    EXPECT_EQ(scene.heroes[5], nullptr);  // class 3 has no model
    EXPECT_NE(scene.heroes[0], nullptr);
    const std::string log = f.log.text();
    EXPECT_NE(log.find("Heldenwahl: Klasse 3: kein Modell \"NoSuch\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Heldenwahl: Klasse 1 Modell Hero, Bewegung Platz 2, Textur 0\n"), std::string::npos) << log;

    SoftCanvas plain;
    plain.resize(284, 200);
    scene.pose_at(0.25);
    scene.draw(plain, {});
    SoftCanvas lit;
    lit.resize(284, 200);
    scene.draw(lit, std::vector<bool>(8, true));
    EXPECT_GT(brightness(plain), 0u);
    EXPECT_GT(brightness(lit), brightness(plain));
}

std::size_t differing(const SoftCanvas& a, const SoftCanvas& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.colour.size(); ++i) n += a.colour[i] != b.colour[i] ? 1 : 0;
    return n;
}

// The lineups of the sample game: every class finds its model by the item table's name and every
// hero puts pixels of its own into the picture.
TEST(HeroLineup, SampleGameHeroesAreDrawn) {
    const GameFiles files = test::shared_sample_game().files();
    const std::unique_ptr<GameData> data = create_game_data(files, load_hero_file);
    const ModelArchive models(files.require("PAK/models.pak"));
    TextureArchive textures(files.require("PAK/texture03.pak"));
    ArchiveSet set;
    set.add(&textures);
    test::TempDir dir;
    test::LogCapture log(dir);
    for (const std::vector<HeroChoice>& rows : {eight_hero_lineup(), six_hero_lineup()}) {
        HeroLineup scene(&models, &set, &data->items, rows);
        scene.pose_at(0.5);
        SoftCanvas all;
        all.resize(426, 300);
        scene.draw(all, {});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].hero_class);
            ASSERT_NE(scene.heroes[i], nullptr);
            // The picture without this hero: a figure of its own size is missing.
            std::unique_ptr<ModelInstance> kept = std::move(scene.heroes[i]);
            SoftCanvas without;
            without.resize(426, 300);
            scene.draw(without, {});
            scene.heroes[i] = std::move(kept);
            EXPECT_GT(differing(all, without), 300u);
        }
    }
    EXPECT_EQ(log.text().find("kein Modell"), std::string::npos) << log.text();
}

struct SampleScene {
    GameFiles files = test::shared_sample_game().files();
    std::unique_ptr<GameData> data = create_game_data(files, load_hero_file);
    ModelArchive models{files.require("PAK/models.pak")};
    TextureArchive textures{files.require("PAK/texture.pak")};
    TextureArchive textures03{files.require("PAK/texture03.pak")};
    ArchiveSet set;  // as the Session builds it: the world's textures, then the models'

    SampleScene() {
        set.add(&textures);
        set.add(&textures03);
    }
};

// The class page as a player sees it: drawn plain, as the page shows them until pointed at, every
// hero of both lineups lights a fair share of its click box above a tenth of full grey.
TEST(HeroLineup, SampleGameHeroesStandLitInTheirBoxes) {
    SampleScene s;
    for (const std::vector<HeroChoice>& rows : {six_hero_lineup(), eight_hero_lineup()}) {
        HeroLineup scene(&s.models, &s.set, &s.data->items, rows);
        scene.pose_at(0.5);
        // The canvas the page renders at 768 lines, stretched over the 1024 x 768 screen.
        SoftCanvas canvas;
        canvas.resize(static_cast<std::int32_t>(std::lround(lineup_aspect() * 768.0f)), 768);
        scene.draw(canvas, {});
        const double sx = canvas.width / 1024.0, sy = canvas.height / 768.0;
        for (const HeroChoice& row : rows) {
            SCOPED_TRACE(row.hero_class);
            const auto x0 = static_cast<std::int32_t>(row.rect_x * sx),
                       x1 = static_cast<std::int32_t>((row.rect_x + row.rect_w) * sx);
            const auto y0 = static_cast<std::int32_t>(row.rect_y * sy),
                       y1 = static_cast<std::int32_t>((row.rect_y + row.rect_h) * sy);
            std::int32_t lit = 0, drawn = 0;
            for (std::int32_t y = std::max(y0, 0); y < std::min(y1, canvas.height); ++y) {
                for (std::int32_t x = std::max(x0, 0); x < std::min(x1, canvas.width); ++x) {
                    const std::uint32_t p = canvas.colour[static_cast<std::size_t>(y) * canvas.width + x];
                    const std::uint32_t luma = ((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 6 + (p & 0xFF)) / 10;
                    drawn += (p & 0xFFFFFF) != 0 ? 1 : 0;
                    lit += luma > 25 ? 1 : 0;
                }
            }
            // Most of what stands in the box is lit, and it covers a fair part of the box even
            // for a figure seen from the side.
            const std::int32_t area = (x1 - x0) * (y1 - y0);
            EXPECT_GE(lit * 3, drawn * 2) << lit << " of " << drawn;
            EXPECT_GT(lit * 25, area) << lit << " of " << area;
        }
    }
}

// The class page's figures wear their classes' default outfits: every part the item table
// lists for a class is loaded and hangs on its figure.
TEST(HeroLineup, SampleGameDressesEveryClass) {
    SampleScene s;
    test::TempDir dir;
    test::LogCapture log(dir);
    // Parts by class: helmet, armour, belt, gloves, left and right hand, wings where the class
    // has them.
    const std::map<std::uint32_t, std::size_t> expected = {{1, 6}, {2, 2}, {3, 2}, {4, 2},
                                                           {5, 1}, {6, 2}, {8, 5}, {9, 6}};
    for (const std::vector<HeroChoice>& rows : {eight_hero_lineup(), six_hero_lineup()}) {
        HeroLineup scene(&s.models, &s.set, &s.data->items, rows);
        ASSERT_EQ(scene.parts.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].hero_class);
            ASSERT_NE(scene.heroes[i], nullptr);
            EXPECT_EQ(scene.parts[i].size(), expected.at(rows[i].hero_class));
            for (const HeroPart& part : scene.parts[i]) EXPECT_NE(part.model, nullptr);
        }
    }
    const std::string text = log.text();
    EXPECT_EQ(text.find(" Teil "), std::string::npos) << text;
    EXPECT_NE(text.find("Heldenwahl: Klasse 1 mit 6 Teilen\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" mit 0 Teilen"), std::string::npos) << text;
}

// The class 1 figure's blade glows: one walk cycle apart the figure stands in the same pose, so
// inside the blade only its scrolled effect picture can change the pixels, and outside nothing.
TEST(HeroLineup, SampleGameShowsTheGlowingBlade) {
    SampleScene s;
    std::vector<HeroChoice> rows = eight_hero_lineup();
    rows.erase(rows.begin());
    rows.resize(1);  // the class 1 figure alone
    ASSERT_EQ(rows[0].hero_class, 1u);
    HeroLineup scene(&s.models, &s.set, &s.data->items, rows);
    std::vector<HeroPart>& parts = scene.parts[0];
    const auto glowing = std::find_if(parts.begin(), parts.end(), [](const HeroPart& p) { return p.effect_kind != 0; });
    ASSERT_NE(glowing, parts.end());
    EXPECT_EQ(glowing->effect_kind, 3);
    const auto g = glowing - parts.begin();
    const auto picture = [&](double seconds, bool with_blade) {
        scene.pose_at(seconds);
        SoftCanvas canvas;
        canvas.resize(426, 300);
        if (with_blade) {
            scene.draw(canvas, {});
        } else {
            HeroPart kept = std::move(parts[static_cast<std::size_t>(g)]);
            parts.erase(parts.begin() + g);
            scene.draw(canvas, {});
            parts.insert(parts.begin() + g, std::move(kept));
        }
        return canvas;
    };
    // The walk lasts one second: 0.25 s and 1.25 s show one pose with the effect half a width apart.
    const SoftCanvas early = picture(0.25, true);
    const SoftCanvas late = picture(1.25, true);
    const SoftCanvas bare = picture(0.25, false);
    std::size_t blade = 0, changed_in_blade = 0, changed_elsewhere = 0;
    for (std::size_t i = 0; i < early.colour.size(); ++i) {
        const bool in_blade = early.colour[i] != bare.colour[i];
        const bool changed = early.colour[i] != late.colour[i];
        blade += in_blade ? 1 : 0;
        changed_in_blade += in_blade && changed ? 1 : 0;
        changed_elsewhere += !in_blade && changed ? 1 : 0;
    }
    EXPECT_GT(blade, 200u);
    EXPECT_GT(changed_in_blade, blade / 4) << blade;
    EXPECT_EQ(changed_elsewhere, 0u);
}

// Step 2 of posing: a worn part with an item effect shows the effect picture over its texture,
// scrolled with the time; a part without one shows none.
TEST(HeroLineup, PartsShowTheirItemEffect) {
    SceneFixture f;
    std::vector<HeroChoice> rows = eight_hero_lineup();
    rows.resize(2);
    HeroLineup scene(f.models.get(), &f.set, &f.items, rows);
    HeroLineup donor(f.models.get(), &f.set, &f.items, rows);
    ASSERT_NE(scene.heroes[0], nullptr);
    ASSERT_NE(donor.heroes[0], nullptr);
    ASSERT_NE(f.set.image_by_index(1), nullptr);
    HeroPart glowing;
    glowing.model = std::move(donor.heroes[0]);
    glowing.effect_kind = 3;
    glowing.effect_value = 1;
    HeroPart plain;
    plain.model = std::move(donor.heroes[1]);
    scene.parts[0].push_back(std::move(glowing));
    scene.parts[0].push_back(std::move(plain));

    scene.pose_at(0.25);
    const HeroPart& with = scene.parts[0][0];
    ASSERT_NE(with.model->overlay_texture, nullptr);
    EXPECT_EQ(with.model->overlay_texture, &with.effect_picture);
    EXPECT_FALSE(with.effect_picture.pixels.empty());
    EXPECT_EQ(scene.parts[0][1].model->overlay_texture, nullptr);
    const std::vector<std::uint32_t> early = with.effect_picture.pixels;
    scene.pose_at(1.0);
    EXPECT_NE(with.effect_picture.pixels, early);  // kind 3 scrolls along u with the time
}

}  // namespace
}  // namespace orvane
