/*
 * Runs the model catalogue, the preview that draws from it and the command line entry function
 * against a sample game in a temporary folder. The catalogue holds the selection: choosing a model
 * fills its motion list, and binding a motion sets the current one. The preview works on that same
 * catalogue, so a key passed to a frame shows up in the catalogue's fields. Pictures are judged by
 * counting warm pixels instead of comparing whole images, and the German log lines and titles are
 * matched as text.
 */
#include "tools/model_preview.hpp"

#include <gtest/gtest.h>

#include "data/bmp_image.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "shell/launch_args.hpp"
#include "shell/window.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// The gradient's colour at the first pixel of a frame, as 0xAARRGGBB.
constexpr std::uint32_t top = 0xff3a4048u;

// The sample game's models.pak: models HERO 0, WOLF 1, BARREL 2, EMPTY 3 (no data); motions
// REST 4, HERO_IDLE 5, HERO_WALK 6, HERO_ATTACK 7, WOLF_RUN 8. models03.pak: GOLEM 0.
class ModelView : public ::testing::Test {
protected:
    void SetUp() override {
        test::place_sample_game(dir.path() / "game");
        // The tests create no folder named nomods, so the sample game is read without mods.
        files = std::make_unique<GameFiles>(dir.str("game"), dir.str("nomods"));
    }
    // The installed mod set belongs to the whole process, so a fresh one is put in place for
    // whatever test runs next.
    void TearDown() override { install_mods(ModSet::create()); }

    // Starts opaque black, where red equals blue, so a pixel that the view leaves untouched is not
    // counted as part of the model.
    static Image frame_of(int w, int h) {
        Image f;
        f.width = w;
        f.height = h;
        f.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
        return f;
    }
    // Pixels that are neither the background gradient nor the grid: where the model projects.
    static int model_pixels(const Image& f) {
        int n = 0;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const std::uint32_t p = f.pixels[static_cast<std::size_t>(y * f.width + x)];
                // The shift binds tighter than &, so 0xff3a4048 gives r = 58 and b = 72; 58 > 80
                // is false and the pixel is not counted.
                const std::uint32_t r = p >> 16 & 0xFF, b = p & 0xFF;
                // Background and grid are bluish greys (blue at least red); the textures are warm.
                if (r > b + 8) ++n;
            }
        }
        return n;
    }
    // Builds the key state of one frame: the listed key codes are down and the rest are up. A step
    // needs a key that was up in the frame before, so tests pass an empty table between two
    // presses.
    static KeyTable with(std::initializer_list<std::uint8_t> held) {
        KeyTable k{};
        for (std::uint8_t vk : held) k[vk] = true;
        return k;
    }

    test::TempDir dir;
    // Declared after dir and therefore destroyed before it, while the folder it reads from is
    // still there.
    std::unique_ptr<GameFiles> files;
};

TEST_F(ModelView, ListsModelsWithDataAndFindsSwitchValues) {
    // Capturing starts before the catalogue is built because its constructor already logs the
    // count of models.
    test::LogCapture log(dir);
    ModelCatalogue c(*files);
    std::vector<ModelRef> models = {{0, 0}, {0, 1}, {0, 2}};  // EMPTY (3) has no data
    // Entries 4 to 16 add 13 figures to the three models before them; with the golem from the
    // second archive that makes 17, the number in the log line, and puts the golem at position 16.
    for (std::uint32_t i = 4; i < 17; ++i) models.push_back({0, i});  // the game's figures
    models.push_back({1, 0});
    EXPECT_EQ(c.model_list, models);
    EXPECT_NE(log.text().find("Modelle: 17 in 2 Archiven, Texturen: "), std::string::npos) << log.text();

    // One switch value, whether a model or a motion is wanted, and the expected archive and entry;
    // nullopt stands for no match.
    struct Case {
        const char* value;
        bool models;
        std::optional<ModelRef> found;
    };
    // Numbers count entries of the first archive, while names are found in both, in any letter
    // case and with or without the extension. The wanted kind matters: 18 is found only as a
    // motion and 1 only as a model. The row of nines does not fit into 64 bits and must fail
    // instead of wrapping to some valid entry.
    const Case cases[] = {
        {"1", true, ModelRef{0, 1}},
        {"18", true, std::nullopt},  // a motion entry is no model
        {"18", false, ModelRef{0, 18}},
        {"1", false, std::nullopt},
        {"30", true, std::nullopt},  // past the entries
        {"99999999999999999999999", true, std::nullopt},
        {"wolf", true, ModelRef{0, 1}},
        {"Golem.grn", true, ModelRef{1, 0}},
        {"golem_idle", false, ModelRef{1, 2}},
        {"HERO_WALK", true, std::nullopt},
        {"-1", true, std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(c.find(k.value, k.models), k.found) << k.value;
    // The reverse of the list: it turns an entry into its position in model_list, or -1 when the
    // entry is not listed.
    EXPECT_EQ(c.model_position({0, 3}), -1);  // EMPTY has no data
    EXPECT_EQ(c.model_position({1, 0}), 16);
}

TEST_F(ModelView, DrawsTheHeroWithItsMotions) {
    test::LogCapture log(dir);
    ModelCatalogue c(*files);
    // The argument is a position in model_list, not an entry number; for the hero both are 0.
    c.select_model(0);
    ASSERT_TRUE(c.instance);
    EXPECT_EQ(c.motion_list, (std::vector<ModelRef>{{0, 18}, {0, 19}, {0, 20}}));
    EXPECT_NE(log.text().find("  Durchgang: Netz "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Textur hero_skin"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Modell 0 HERO.GRN: "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" 3 Bewegungen, Maßstab 1.00\n"), std::string::npos) << log.text();

    // Slot 2 leads to entry 19, which stands second in the motion list, hence index 1.
    c.bind_slot(2);
    EXPECT_EQ(c.motion_index, 1);
    EXPECT_NE(log.text().find("Bewegung 19 HERO_WALK.GRN: "), std::string::npos) << log.text();

    ModelPreview view(c);
    Image f = frame_of(160, 120);
    const std::string title = view.frame(f, KeyTable{}, 0.05);
    EXPECT_EQ(f.pixels[0], top);
    EXPECT_GT(model_pixels(f), 100);
    EXPECT_GT(c.stats.triangles, 0u);
    EXPECT_EQ(c.stats.missing_textures, 0u);
    // rfind with start 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(title.rfind("Orvane Prime (re-orvaneprime): Modell 0 HERO.GRN | HERO_WALK.GRN (", 0), 0u) << title;
    // The title repeats the counters of the frame just drawn, so the expected text is built from
    // c.stats after the call.
    EXPECT_NE(title.find(" Knochen, 1.00 s) | " + std::to_string(c.stats.triangles) + " Dreiecke, 0 fehlende Texturen"),
              std::string::npos)
        << title;

    // From index 1 of three the first step reaches the last motion, entry 20, and the second
    // returns to entry 18.
    c.next_motion();
    EXPECT_EQ(c.bound_motion, (ModelRef{0, 20}));
    c.next_motion();  // wraps
    EXPECT_EQ(c.bound_motion, (ModelRef{0, 18}));
    c.motion_index = -1;
    c.previous_motion();  // none current: the last
    EXPECT_EQ(c.bound_motion, (ModelRef{0, 20}));
    c.bind_slot(200);  // an empty slot: the first motion
    EXPECT_EQ(c.bound_motion, (ModelRef{0, 18}));
}

TEST_F(ModelView, KeysStepModelsAndMotionsOnPressEdges) {
    ModelCatalogue c(*files);
    c.select_model(0);
    c.bind_slot(1);
    ModelPreview view(c);
    Image f = frame_of(64, 48);

    std::string title = view.frame(f, with({keys::page_up}), 0.0);  // the first wraps to the last
    EXPECT_EQ(title.rfind("Orvane Prime (re-orvaneprime): Modell models03:0 GOLEM.GRN | GOLEM_IDLE.GRN (", 0), 0u)
        << title;
    view.frame(f, with({keys::page_up}), 0.0);  // held: no step
    EXPECT_EQ(c.model_index, 16);
    // Releases the key; without this frame the next press would look like a held one.
    view.frame(f, KeyTable{}, 0.0);
    // Stepping down from the last position, 16, wraps to 0.
    view.frame(f, with({keys::page_down}), 0.0);
    EXPECT_EQ(c.model_index, 0);
    view.frame(f, KeyTable{}, 0.0);
    title = view.frame(f, with({keys::page_down}), 0.0);
    view.frame(f, KeyTable{}, 0.0);
    title = view.frame(f, with({keys::page_down}), 0.0);  // BARREL: no motions
    EXPECT_TRUE(c.motion_list.empty());
    EXPECT_NE(title.find("BARREL.GRN | Ruhelage | "), std::string::npos) << title;
    // Page down is still held from the frame before, so the barrel stays selected. Space is a new
    // press, but it meets an empty motion list and must leave no motion bound.
    title = view.frame(f, with({keys::page_down, keys::space}), 0.0);
    EXPECT_FALSE(c.bound_motion.has_value());
    EXPECT_GT(model_pixels(f), 0);

    // Turning and zooming follow held keys; pitch stops at 89, zoom has no lower limit.
    const float yaw = c.yaw;
    // Held keys act in proportion to the frame's seconds: one second of left takes 90 degrees off
    // the yaw.
    view.frame(f, with({keys::left, keys::up, 0x6D}), 1.0);
    EXPECT_FLOAT_EQ(c.yaw, yaw - 90.0f);
    EXPECT_FLOAT_EQ(c.pitch, 89.0f);
    // Ten seconds of zooming out pass below 0.05, the limit that holds for the -zoom switch but
    // not for the keys.
    for (int i = 0; i < 10; ++i) view.frame(f, with({0xBD}), 1.0);
    EXPECT_LT(c.zoom, 0.05f);

    // K and P toggle; a paused or fixed time stands still.
    view.frame(f, KeyTable{}, 0.0);
    view.frame(f, with({'K', 'P'}), 0.25);
    EXPECT_TRUE(c.skeleton);
    EXPECT_TRUE(view.paused);
    const float t = view.time;
    view.frame(f, KeyTable{}, 0.25);
    EXPECT_EQ(view.time, t);
    // The toggle takes effect before the clock moves, so the frame that ends the pause already
    // adds its 0.25 s.
    view.frame(f, with({'P'}), 0.25);
    EXPECT_EQ(view.time, t + 0.25f);
    // The pause is off by now, so only fixed_time can be what keeps the clock still.
    view.fixed_time = true;
    view.frame(f, KeyTable{}, 0.25);
    EXPECT_EQ(view.time, t + 0.25f);
}

TEST_F(ModelView, EmptyListDrawsOnlyTheGradient) {
    ModelCatalogue c(*files);
    c.model_list.clear();
    // Position 0 does not exist in an empty list, so select_model, and later the page key, must
    // cope with having no model at all.
    c.select_model(0);
    ModelPreview view(c);
    Image f = frame_of(32, 24);
    EXPECT_EQ(view.frame(f, with({keys::page_down}), 0.1), "Modelle");
    EXPECT_EQ(f.pixels[0], top);
    EXPECT_EQ(model_pixels(f), 0);
}

TEST_F(ModelView, EntryFunctionParsesSwitchesAndWritesAShot) {
    test::LogCapture log(dir);
    const std::string shot = dir.str("model.bmp");
    // clang-format off
    set_command_line({"engine", "-preview", "model", "-res", "320x240", "-model", "3", "-motion", "nosuch",
                      "-slot", "2", "-yaw", "45", "-pitch", "10", "-time", "0.5", "-skeleton", "-all-passes",
                      "-shot", shot, "-shot-at", "0", "-background"});
    // clang-format on
    LaunchArgs args = LaunchArgs::parse();
    // Entry 3 exists but has no data, so the first model replaces it; the unknown motion name
    // leaves the choice to -slot 2. With the shot due at 0 s the call comes back by itself.
    EXPECT_EQ(run_model_preview(args, *files), 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("Modell \"3\" nicht gefunden, nehme das erste\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Bewegung 19 HERO_WALK.GRN: "), std::string::npos) << text;  // slot 2
    const Image picture = load_bmp_file(shot);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    EXPECT_GT(model_pixels(picture), 100);

    // -zoom is held at 0.05 or more: the model stays visible, small.
    set_command_line({"engine", "-res", "320x240", "-model", "golem", "-motion", "18", "-zoom", "0", "-speed", "2",
                      "-shot", shot, "-shot-at", "0", "-background"});
    // The switches are parsed again because the command line has been replaced since the first
    // run.
    args = LaunchArgs::parse();
    EXPECT_EQ(run_model_preview(args, *files), 0);
    // The golem's number is 0 because entries are counted within their own archive. Motion 18
    // still comes from the first archive, so a model can be given another model's motion.
    EXPECT_NE(log.text().find("Modell 0 GOLEM.GRN: "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Bewegung 18 HERO_IDLE.GRN: "), std::string::npos) << log.text();
    const int small = model_pixels(load_bmp_file(shot));
    EXPECT_GT(small, 0);
    // The first run's picture had more than 100 such pixels, so a count below that shows that the
    // small zoom took effect.
    EXPECT_LT(small, 100);
}

}  // namespace
}  // namespace orvane
