// The oblique world preview: start switches, scrolling, zoom steps, layer switches, the title
// and a missing world. The headless run of the entry function is in world_preview_test_posix.cpp.

#include "tools/world_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "data/file_io.hpp"
#include "shell/launch_args.hpp"
#include "shell/shell_test_support.hpp"
#include "shell/window.hpp"
#include "world/world_archives.hpp"
#include "world/world_fixture.hpp"

namespace orvane {
namespace {

// Puts a program name in front, since word 0 of a command line is not a switch. The setting
// outlives the test, so tests that use it finish with an empty list.
void command_line_of(std::vector<std::string> words) {
    words.insert(words.begin(), "re-orvaneprime.exe");
    set_command_line(std::move(words));
}

TEST(WorldPreviewStart, SwitchesPickTheStartCellAndZoom) {
    struct Case {
        std::vector<std::string> words;
        std::int32_t x, y;
        double zoom;
    };
    // A sector is 64 cells wide and -sector picks its middle cell: 50 * 64 + 32 = 3232, which is
    // also the default. For sector 40000000 the product is 2560000000, above the int limit of
    // 2147483647, so the default stays.
    const Case cases[] = {
        {{}, 3232, 3232, 1.0},
        {{"-sector", "50,50"}, 3232, 3232, 1.0},
        {{"-cell", "10,10", "-sector", "50,50"}, 10, 10, 1.0},  // -cell wins in either order
        {{"-sector", "50,50", "-cell", "10,10"}, 10, 10, 1.0},
        {{"-cell", "-5, 7", "-zoom", "1.5"}, -5, 7, 1.5},
        {{"-zoom", "0.05"}, 3232, 3232, 0.1},
        {{"-zoom", "1e999"}, 3232, 3232, 1.0},  // no finite number
        // Values that are not two numbers in the int range leave the default.
        {{"-cell", "12"}, 3232, 3232, 1.0},
        {{"-cell", "x,1"}, 3232, 3232, 1.0},
        {{"-cell", "99999999999,1"}, 3232, 3232, 1.0},
        {{"-sector", "40000000,1"}, 3232, 3232, 1.0},  // its middle cell passes the int range
        {{"-sector", "1;2", "-cell"}, 3232, 3232, 1.0},
    };
    for (const Case& c : cases) {
        command_line_of(c.words);
        const WorldPreviewStart s = world_preview_start();
        // Reading words[1] needs every non-empty case to have at least two words.
        const std::string label = c.words.empty() ? "(none)" : c.words[0] + " " + c.words[1];
        EXPECT_EQ(s.cell_x, c.x) << label;
        EXPECT_EQ(s.cell_y, c.y) << label;
        EXPECT_DOUBLE_EQ(s.zoom, c.zoom) << label;
    }
    command_line_of({});
}

class WorldPreviewFrame : public ::testing::Test {
protected:
    static Image picture(std::int32_t w, std::int32_t h) {
        Image img;
        img.width = w;
        img.height = h;
        img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
        return img;
    }
    // One frame with exactly the given keys held.
    std::optional<std::string> frame(WorldPreview& p, Image& img, std::set<std::uint8_t> held, double dt = 0.1) {
        return p.frame(
            img, [&held](std::uint8_t vk) { return held.count(vk) != 0; }, dt);
    }

    // Must stay declared before archives, which is built from its files; members are initialised
    // in the order of declaration.
    test::SampleWorld world;
    WorldArchives archives{world.files()};
};

TEST_F(WorldPreviewFrame, FirstTitleNamesTheStartCellAndItsSector) {
    WorldPreview preview(archives, WorldPreviewStart{});
    Image img = picture(64, 48);
    const auto title = frame(preview, img, {}, 0.0);
    ASSERT_TRUE(title.has_value());
    // The sector follows from the cell: 3232 / 64 is 50, remainder 32.
    EXPECT_EQ(
        *title,
        "Orvane Prime (re-orvaneprime): Welt, Sektor 50,50, Zelle 3232,3232, Zoom 1.00, 2 Sprites, 85 Miniaturen, "
        "0 Schatten, 0 Auflagen");
    // The next title waits a quarter second.
    EXPECT_FALSE(frame(preview, img, {}, 0.1).has_value());
    EXPECT_FALSE(frame(preview, img, {}, 0.1).has_value());
    // The waits add up: 0.1 + 0.1 is still below 0.25, and the last 0.05 reaches it.
    EXPECT_TRUE(frame(preview, img, {}, 0.05).has_value());
}

TEST_F(WorldPreviewFrame, DrawsTheSampleWorldAndScrollsWithTheKeys) {
    WorldPreview preview(archives, WorldPreviewStart{3232, 3232, 1.0});
    // A colour of its own lets the last check count background pixels exactly.
    preview.view().background = 0xFF102030u;
    Image img = picture(320, 240);
    // This frame comes before the relighting because the loop below changes the sectors the view
    // holds by then. Entries can be null, hence the check in the loop.
    frame(preview, img, {});
    // Light the sample's ground fully so the two greens show.
    for (auto& kv : preview.view().sectors) {
        if (kv.second)
            for (CellRecord& c : kv.second->cells) c.bytes_20 = {255, 255, 255, 255};
    }
    frame(preview, img, {});
    const auto green = [](const Image& i) {
        return std::count_if(i.pixels.begin(), i.pixels.end(),
                             [](std::uint32_t p) { return p == 0xFF33AA33u || p == 0xFF228822u; });
    };
    // More than half of the 76800 pixels must be one of the two ground greens.
    EXPECT_GT(green(img), 320 * 240 / 2);
    const std::string title = preview.title();
    EXPECT_NE(title.find("Sektor 50,50, Zelle 3232,3232, Zoom 1.00"), std::string::npos) << title;

    const Image before = img;
    const double x0 = preview.camera_x();
    const double y0 = preview.camera_y();
    frame(preview, img, {keys::right});
    EXPECT_DOUBLE_EQ(preview.camera_x(), x0 + 90.0);  // 900 units a second
    EXPECT_NE(img.pixels, before.pixels);
    // With shift the speed is 3000 units a second, so 0.1 seconds move the camera 300 to the left.
    frame(preview, img, {'A', keys::shift});
    EXPECT_DOUBLE_EQ(preview.camera_x(), x0 + 90.0 - 300.0);
    // Adds the 300 back, and the plain left step after it takes off the first 90, which returns
    // the camera to x0.
    frame(preview, img, {'D', keys::shift});
    frame(preview, img, {keys::left});
    EXPECT_DOUBLE_EQ(preview.camera_x(), x0);
    EXPECT_EQ(img.pixels, before.pixels);  // back where it was: the same picture
    frame(preview, img, {'S', keys::up});  // down and up cancel
    EXPECT_DOUBLE_EQ(preview.camera_y(), y0);
    frame(preview, img, {'W'});
    EXPECT_DOUBLE_EQ(preview.camera_y(), y0 - 90.0);

    // Far from the world only the background stays.
    for (int i = 0; i < 40; ++i) frame(preview, img, {keys::down, keys::shift});
    // Forty shifted frames of 300 units each move the view 12000 units down, so every pixel must
    // be background.
    EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 0xFF102030u), 320 * 240);
}

// Keys act on the change from released to held, so a frame without keys has to come between two
// presses of the same key.
TEST_F(WorldPreviewFrame, ZoomStepsAndLayerSwitchesActOnThePress) {
    WorldPreview preview(archives, WorldPreviewStart{3232, 3232, 1.0});
    Image img = picture(32, 24);
    for (int i = 0; i < 5; ++i) {
        frame(preview, img, {keys::page_up});
        frame(preview, img, {keys::page_up});  // held: no second step
        frame(preview, img, {});
    }
    // Five presses end exactly at 2.0, and the twenty downward presses further on end at 0.1, the
    // same lower bound the -zoom switch has.
    EXPECT_DOUBLE_EQ(preview.zoom(), 2.0);
    frame(preview, img, {keys::page_down});
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.6);
    // At zoom 1.6 a second of scrolling is 900 / 1.6 units.
    const double x0 = preview.camera_x();
    frame(preview, img, {keys::right}, 0.08);
    // 900 / 1.6 = 562.5 units a second, times 0.08 seconds gives 45.
    EXPECT_DOUBLE_EQ(preview.camera_x(), x0 + 45.0);
    for (int i = 0; i < 20; ++i) {
        frame(preview, img, {keys::page_down});
        frame(preview, img, {});
    }
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.1);

    // A reference to the preview's own view, so the flags read below are the ones the key presses
    // change.
    SoftWorldView& v = preview.view();
    frame(preview, img, {0x70, 0x72});  // F1, F3
    EXPECT_FALSE(v.draw_floors);
    EXPECT_TRUE(v.draw_objects);
    EXPECT_FALSE(v.draw_shadows);
    EXPECT_TRUE(v.draw_animated);
    // Only F2 and F4 are new presses here. F1 and F3 stay held from the frame before and must not
    // switch their layers back on.
    frame(preview, img, {0x70, 0x71, 0x72, 0x73});  // F1 and F3 still held
    EXPECT_FALSE(v.draw_floors);
    EXPECT_FALSE(v.draw_objects);
    EXPECT_FALSE(v.draw_shadows);
    EXPECT_FALSE(v.draw_animated);
    frame(preview, img, {});
    // After the release all four keys count as pressed again, and each one turns its layer back
    // on.
    frame(preview, img, {0x70, 0x71, 0x72, 0x73});
    EXPECT_TRUE(v.draw_floors && v.draw_objects && v.draw_shadows && v.draw_animated);
}

// The directory has no game files, so the run must throw std::runtime_error to its caller instead
// of returning a code.
TEST(WorldPreviewRun, MissingWorldFilesEndTheView) {
    test::TempDir dir;
    install_mods(nullptr);
    GameFiles files(dir.str(), dir.str("no_mods"));
    LaunchArgs args = test::launch_with({"-res", "320x240"});
    EXPECT_THROW(run_world_preview(args, files), std::runtime_error);
    command_line_of({});
}

}  // namespace
}  // namespace orvane
