/*
 * Checks the graphics test view from its parts up to the whole: status font and glow picture,
 * choice of textures from an archive, drawn scenes, key handling and frame rate, and finally the
 * view run until it saves a screenshot. Archives are written into a temporary directory and opened
 * from there, and the software renderer hands back frames whose pixels can be compared. The
 * command line and the installed mods are shared by the whole process, so tests that change them
 * put the earlier values back. The screenshot tests pass in their own clock, which makes the saved
 * picture independent of the machine's speed.
 */
#include "tools/gfx_preview.hpp"

#include <gtest/gtest.h>

#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "data/texture_archive.hpp"
#include "render/soft_renderer.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/texture_writer.hpp"
#include "shell/display_options.hpp"
#include "shell/launch_args.hpp"
#include "shell/window.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Vsync is set off explicitly so that a test starts from a known state; F3 relies on this for its
// first flip to be "on".
ScreenMode mode_of(std::int32_t w, std::int32_t h) {
    ScreenMode mode;
    mode.width = w;
    mode.height = h;
    mode.vsync = false;
    return mode;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(GfxFont, StatusTextsAreDrawableWithTheFont) {
    struct Case {
        const char* renderer;
        bool vsync;
        const char* expected;
    };
    for (const Case& c :
         {Case{"GDI", false, "GDI 1280x720 60 FPS"}, Case{"Direct3D 9", true, "D3D9 1280x720 60 FPS VSYNC"}}) {
        const std::string text = gfx_status_text(c.renderer, 1280, 720, 60, c.vsync);
        EXPECT_EQ(text, c.expected);
        // A space has no glyph and is let through here. Any other character without one would be
        // missing from the status line, so new wording there needs matching glyphs.
        for (char ch : text) EXPECT_TRUE(ch == ' ' || gfx_glyph(ch) != nullptr) << ch;
    }
    const std::uint8_t* x = gfx_glyph('x');
    ASSERT_NE(x, nullptr);
    EXPECT_EQ((std::vector<std::uint8_t>(x, x + 5)), (std::vector<std::uint8_t>{0, 5, 2, 5, 0}));
    const std::uint8_t* slash = gfx_glyph('/');
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ((std::vector<std::uint8_t>(slash, slash + 5)), (std::vector<std::uint8_t>{1, 1, 2, 4, 4}));
    EXPECT_EQ(gfx_glyph('X'), nullptr);  // only the lower-case x
    EXPECT_EQ(gfx_glyph(' '), nullptr);
}

TEST(GfxSoftDot, WhiteWithAlphaFallingToZeroAtTheRim) {
    // The middle of the dot lies between pixels 31 and 32, so d for pixel (x, y) is its distance
    // from (31.5, 31.5) divided by 32. That is why (31, 31) and (32, 32) must be equal.
    const Image dot = gfx_soft_dot();
    ASSERT_EQ(dot.width, 64);
    ASSERT_EQ(dot.height, 64);
    auto at = [&](int x, int y) { return dot.pixels[static_cast<std::size_t>(y * 64 + x)]; };
    EXPECT_EQ(at(31, 31), 0xF4FFFFFFu);  // d = 0.0221: (1 - d)^2 x 255 = 243.9
    EXPECT_EQ(at(32, 32), at(31, 31));
    // In the corner d = 1.39, beyond the rim. The square of 1 - d would grow again there, to an
    // alpha of about 39, so d has to be held at 1.
    EXPECT_EQ(at(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(at(0, 31), 0x00FFFFFFu);   // d = 0.984: 0.06 rounds to 0
    EXPECT_EQ(at(16, 31), 0x44FFFFFFu);  // d = 0.4846: 67.7
}

// Loads textures from small archives written by each test. Opening one installs a new mod set for
// the whole process, so the set found at construction is kept in previous and put back after each
// test.
class GfxTextures : public ::testing::Test {
protected:
    void TearDown() override { install_mods(previous); }

    // count entries of 4 x 4; entry `big` is 513 x 1, entry `headless` has no head.
    void write_archive(int count, int big = -1, int headless = -1) {
        std::vector<std::vector<unsigned char>> entries;
        for (int i = 0; i < count; ++i) {
            if (i == big) {
                entries.push_back(
                    sample::texture_entry_argb32("big", 513, 1, std::vector<std::uint32_t>(513, 0xFF00FF00u)));
            } else if (i == headless) {
                entries.push_back({});
            } else {
                // Each ordinary entry has its own name and colour, made from its index, so a log
                // line can be traced to the entry it came from.
                entries.push_back(sample::texture_entry_argb32(
                    "t" + std::to_string(i), 4, 4,
                    std::vector<std::uint32_t>(16, 0xFF000000u + static_cast<std::uint32_t>(i))));
            }
        }
        // The file has to be on disk before TextureArchive opens it, which is why archive is a
        // pointer filled here and not a plain member.
        test::write_bytes(dir.path() / "texture.pak", sample::texture_archive_file(entries));
        install_mods(ModSet::create());
        archive = std::make_unique<TextureArchive>(dir.str("texture.pak"));
    }

    test::TempDir dir;
    std::shared_ptr<const ModSet> previous = current_mods();
    std::unique_ptr<TextureArchive> archive;
    // Has no window; frames are read back through end_frame.
    SoftRenderer renderer{nullptr, mode_of(1024, 768)};
};

TEST_F(GfxTextures, EverySeventhEntrySkippingUnusableOnesAlternatingFormats) {
    // Of the six entries visited two cannot be used. The format alternates by textures loaded, not
    // by entries visited: 14 is the second one loaded and so gets A4R4G4B4, although it is the
    // third one visited.
    write_archive(40, 7, 21);
    test::LogCapture log(dir);
    const GfxTestTextures t = load_gfx_textures(renderer, *archive, 0);
    // 0, 7 (too large), 14, 21 (no head), 28, 35
    ASSERT_EQ(t.list.size(), 4u);
    const std::string text = log.text();
    EXPECT_NE(text.find("gfx: Textur 0 t0 4x4 als A8R8G8B8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("gfx: Textur 14 t14 4x4 als A4R4G4B4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("gfx: Textur 28 t28 4x4 als A8R8G8B8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("gfx: Textur 35 t35 4x4 als A4R4G4B4\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Textur 7 "), std::string::npos);
    // This archive has no pictures with the names the view looks for, so water and door fall back
    // to the third and fourth loaded texture.
    EXPECT_EQ(t.water, t.list[2]);
    EXPECT_EQ(t.door, t.list[3]);
    std::int32_t w = 0;
    std::int32_t h = 0;
    ASSERT_TRUE(renderer.texture_size(t.dot, &w, &h));
    EXPECT_EQ(w, 64);
}

TEST_F(GfxTextures, StopsAtTwelveAndFallsBackToItemZero) {
    // From entry 1 in steps of 7 there are 15 candidates up to 99, so the limit of twelve ends the
    // loading, at entry 78. From entry 99 there is just one, and every role has to share it.
    write_archive(100);
    EXPECT_EQ(load_gfx_textures(renderer, *archive, 1).list.size(), 12u);
    const GfxTestTextures one = load_gfx_textures(renderer, *archive, 99);
    ASSERT_EQ(one.list.size(), 1u);
    EXPECT_EQ(one.water, one.list[0]);
    EXPECT_EQ(one.door, one.list[0]);
    EXPECT_EQ(one.item_or_first(5), one.list[0]);
}

TEST_F(GfxTextures, TheSampleGameHoldsTheNamedPictures) {
    sample::write_sample_textures(dir.path() / "game");
    const TextureArchive sample_archive(dir.str("game/PAK/texture.pak"));
    // Without a first entry the textures are picked by name instead of by steps of seven.
    const GfxTestTextures t = load_gfx_textures(renderer, sample_archive, std::nullopt);
    EXPECT_GE(t.list.size(), 2u);  // a portrait and the hero class picture at least; the menus add more
    EXPECT_NE(t.water, 0u);
    EXPECT_NE(t.door, 0u);
    // The fallback for water would be list[2], or list[0] in a list shorter than three. Being
    // different from that shows it was found by its name.
    EXPECT_NE(t.water, t.list[t.list.size() >= 3 ? 2 : 0]);
}

TEST_F(GfxTextures, NothingLoadedIsAnError) {
    write_archive(3);
    // Three ways to end with nothing: a first entry just past the end, a negative one, and the
    // choice by name in an archive without those names. Each must throw the same error, since the
    // view cannot draw without a texture.
    for (std::optional<std::int32_t> first :
         {std::optional<std::int32_t>(3), std::optional<std::int32_t>(-1), std::optional<std::int32_t>()}) {
        try {
            load_gfx_textures(renderer, *archive, first);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "keine Textur aus texture.pak geladen");
        }
    }
}

TEST_F(GfxTextures, ScenesDrawWithASingleTexture) {
    write_archive(1);
    // With a single texture every scene has to use the same one, so this fails if a scene indexes
    // the list without the fallback to the first item.
    const GfxTestTextures t = load_gfx_textures(renderer, *archive, 0);
    ASSERT_TRUE(renderer.begin_frame(0xff182028u));
    draw_gfx_scenes(renderer, t, 2.5, 60);
    Image frame;
    renderer.end_frame(&frame);
    ASSERT_EQ(frame.width, 1024);
    auto at = [&](int x, int y) { return frame.pixels[static_cast<std::size_t>(y * frame.width + x)]; };
    // "D3D9 ...": the D's top row is set in the left and middle column only.
    EXPECT_EQ(at(17, 93), 0xFFFFFFFFu);
    EXPECT_EQ(at(21, 93), 0xFFFFFFFFu);
    EXPECT_NE(at(25, 93), 0xFFFFFFFFu);
    // The panel's top edge line at the bottom of the virtual screen.
    EXPECT_EQ(at(512, 672), 0xFFC8A050u);
}

// The renderer is given the window's address, so window has to stay declared before it: members
// are built in this order and destroyed in reverse.
class GfxControlsTest : public ::testing::Test {
protected:
    Window window{"gfx", 320, 240, false};
    DisplayOptions options;
    SoftRenderer renderer{&window, mode_of(320, 240)};
    GfxControls controls;
};

TEST_F(GfxControlsTest, F2CyclesSizesOnThePressBackToTheFirstAfter1024x768) {
    const std::uint8_t f2 = 0x71;
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    for (int i = 0; i < 6; ++i) {
        window.key_event(f2, true);
        controls.handle_keys(window, options, renderer);
        controls.handle_keys(window, options, renderer);  // held: no second step
        window.key_event(f2, false);
        // The controls notice a release only when they are polled with the key up. Without this
        // call the next press would look like the key still being held.
        controls.handle_keys(window, options, renderer);
        seen.emplace_back(options.windowed_mode.width, options.windowed_mode.height);
    }
    // The view starts at size 0, 1280x720, so the first press already gives the second size and
    // the sixth returns to the start.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{1920, 1080}, {2560, 1080}, {2560, 1440},
                                                                      {3840, 2160}, {1024, 768},  {1280, 720}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(controls.size_index(), 0u);
}

// Keeps the screen mode it is given, as a renderer with vsync does.
class ModeRenderer final : public Renderer {
public:
    const char* name() const override { return "Direct3D 9"; }
    std::int32_t width() const override { return mode_.width; }
    std::int32_t height() const override { return mode_.height; }
    const ScreenMode& screen_mode() const override { return mode_; }
    // Accepts every mode and counts the calls, so a test can tell one change from several that
    // cancel out.
    bool set_screen_mode(const ScreenMode& mode) override {
        mode_ = mode;
        ++mode_changes;
        return true;
    }
    TextureId create_texture(const Image&, std::uint8_t) override { return 0; }
    bool update_texture(TextureId, const Image&) override { return false; }
    void release_texture(TextureId) override {}
    bool texture_size(TextureId, std::int32_t*, std::int32_t*) const override { return false; }
    bool begin_frame(std::uint32_t) override { return false; }
    void end_frame(Image*) override {}
    void set_clip_rect(const IntRect*) override {}
    void set_filtering(bool) override {}
    void draw_sprite(TextureId, const IntRect*, const FloatRect*, std::uint32_t, BlendMode) override {}
    void draw_triangles(TextureId, const RenderVertex*, std::int32_t, BlendMode, DepthMode) override {}
    void set_alpha_test(bool, std::uint8_t) override {}
    void set_texture_wrap(bool) override {}
    bool update_texture_rect(TextureId, std::int32_t, std::int32_t, const Image&) override { return false; }
    void draw_masked_triangles(TextureId, TextureId, const MaskedRenderVertex*, std::int32_t, BlendMode,
                               DepthMode) override {}
    std::int32_t max_texture_size() const override { return 4096; }
    void draw_image_fitted(const Image&) override {}

    int mode_changes = 0;

private:
    ScreenMode mode_ = mode_of(1280, 720);
};

// Two presses must give exactly two mode changes, although the keys are polled three times for
// each. The width check shows that F3 takes the renderer's current mode and alters nothing but
// vsync.
TEST_F(GfxControlsTest, F3FlipsTheVsyncOfTheCurrentModeOnThePress) {
    ModeRenderer d3d;
    const std::uint8_t f3 = 0x72;
    for (bool expected : {true, false}) {
        window.key_event(f3, true);
        controls.handle_keys(window, options, d3d);
        controls.handle_keys(window, options, d3d);
        window.key_event(f3, false);
        controls.handle_keys(window, options, d3d);
        EXPECT_EQ(d3d.screen_mode().vsync, expected);
    }
    EXPECT_EQ(d3d.mode_changes, 2);
    EXPECT_EQ(d3d.screen_mode().width, 1280);
}

TEST_F(GfxControlsTest, FrameRateIsMeasuredOncePerSecond) {
    test::TempDir dir;
    test::LogCapture log(dir);
    // The first 29 frames end before a full second, so no rate is known yet and fps() stays 0; the
    // 30th, at 1.0, completes the measurement.
    for (int i = 1; i <= 29; ++i) controls.count_frame(i / 30.0, renderer);
    EXPECT_EQ(controls.fps(), 0);
    controls.count_frame(1.0, renderer);
    EXPECT_EQ(controls.fps(), 30);
    // The 40th of these frames falls on 2.0 and closes the second measurement with 40. The five
    // after it belong to the next one, so the log holds two lines and not three.
    for (int i = 1; i <= 45; ++i) controls.count_frame(1.0 + i / 40.0, renderer);  // 45 frames in 1.125 s
    EXPECT_EQ(controls.fps(), 40);
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "gfx: "), 2u) << text;
    EXPECT_NE(text.find("gfx: 30 Bilder/s, GDI Fenster 320x240, VSync "), std::string::npos) << text;
}

TEST(GfxPreview, FirstFrameShotEndsTheView) {
    test::TempDir dir;
    sample::write_sample_textures(dir.path() / "game");
    // The view reads -first from the process-wide command line, while size and shot come from
    // args. Both the words and the mods are saved here and put back at the end.
    const std::vector<std::string> previous_words = command_line();
    const std::shared_ptr<const ModSet> previous_mods = current_mods();
    set_command_line({"orvane", "-preview", "gfx", "-first", "0"});
    {
        test::LogCapture log(dir);
        GameFiles files(dir.str("game"), dir.str("game/mods"));
        LaunchArgs args;
        args.width = 320;
        args.height = 240;
        args.shot_path = dir.str("shot.bmp");
        args.shot_at = 0.0;
        EXPECT_EQ(run_gfx_preview(args, files), 0);
        EXPECT_TRUE(is_file(args.shot_path));
        EXPECT_NE(log.text().find("Bild gespeichert: " + args.shot_path + " (320x240, "), std::string::npos)
            << log.text();
    }
    set_command_line(previous_words);
    install_mods(previous_mods);
}

// The gfx view with the software renderer (its pictures are exact on every build) at 320 x 240.
class GfxShot : public ::testing::Test {
protected:
    void SetUp() override {
        sample::write_sample_textures(dir.path() / "game");
        set_command_line({"orvane", "-preview", "gfx", "-first", "0", "-renderer", "gdi"});
        args.width = 320;
        args.height = 240;
        args.shot_path = dir.str("shot.bmp");
    }
    void TearDown() override {
        set_command_line(previous_words);
        install_mods(previous_mods);
    }

    // The picture of -shot-at on a machine whose frames each take frame_seconds of the wall clock.
    std::vector<std::uint32_t> shot(double shot_at, double frame_seconds) {
        test::LogCapture log(dir);
        GameFiles files(dir.str("game"), dir.str("game/mods"));
        args.shot_at = shot_at;
        // Every reading of the clock moves it on by frame_seconds. The start value of 100 is
        // arbitrary but not zero, so a view that took the clock's reading for its own time would
        // give a different picture.
        double wall = 100.0;
        EXPECT_EQ(run_gfx_preview(args, files, [&] { return wall += frame_seconds; }), 0);
        const Image picture = load_bmp_file(args.shot_path);
        EXPECT_EQ(picture.width, 320);
        return opaque(picture.pixels);
    }

    // The scenes at a time with a frame rate shown, as the first frame of a renderer made as the
    // view makes its own.
    std::vector<std::uint32_t> scenes(double t, int fps) {
        // The reference is drawn without the view's loop, so it has to repeat what the view does:
        // same first entry, same size from args and same background colour. A change to one of
        // these in the view needs the same change here.
        const TextureArchive archive(dir.str("game/PAK/texture.pak"));
        Window window("gfx", 320, 240, true);
        DisplayOptions options(args);
        auto renderer = create_renderer(options, window);
        const GfxTestTextures textures = load_gfx_textures(*renderer, archive, 0);
        EXPECT_TRUE(renderer->begin_frame(0xff182028u));
        draw_gfx_scenes(*renderer, textures, t, fps);
        Image frame;
        renderer->end_frame(&frame);
        return opaque(frame.pixels);
    }

    // Forces alpha to full on both sides, so that only the visible colours of the bitmap and the
    // frame are compared.
    static std::vector<std::uint32_t> opaque(std::vector<std::uint32_t> pixels) {
        for (std::uint32_t& p : pixels) p |= 0xFF000000u;
        return pixels;
    }

    test::TempDir dir;
    LaunchArgs args;
    const std::vector<std::string> previous_words = command_line();
    const std::shared_ptr<const ModSet> previous_mods = current_mods();
};

// A busy machine, whose wall clock moves on a second between frames: -shot-at counts the view's
// own time, at most 0.1 s a frame, so the picture of -shot-at 0.45 is the fifth frame's, with the
// scenes at 0.45 s and the frame rate of one frame a second shown; on the wall clock it would be
// the first frame's, with the scenes at 1 s.
TEST_F(GfxShot, ShotAtCountsTheViewsOwnTime) {
    const std::vector<std::uint32_t> picture = shot(0.45, 1.0);
    EXPECT_TRUE(picture == scenes(0.45, 1));
    // Rules out the picture that counting by the wall clock would give, so the check above cannot
    // pass merely because both times look alike.
    EXPECT_FALSE(picture == scenes(1.0, 0));
}

// Frames of any length take the picture of the view at -shot-at itself, not at the end of the
// frame that passes it.
TEST_F(GfxShot, FrameTimesDoNotChangeThePicture) {
    // The rate is 0 because half a second is too short for a first measurement.
    const std::vector<std::uint32_t> at_half = scenes(0.5, 0);
    // Most of these lengths do not divide 0.5 evenly: steps of 0.013 first pass it at 0.507 and
    // steps of 0.07 at 0.56. Scenes drawn at those times would differ from the reference.
    for (double frame_seconds : {0.013, 0.05, 0.07, 0.1}) {
        const std::vector<std::uint32_t> picture = shot(0.5, frame_seconds);
        // Counts the differing pixels, so that a failure tells how far the pictures are apart.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < picture.size() && i < at_half.size(); ++i) differ += picture[i] != at_half[i];
        EXPECT_EQ(differ, 0u) << frame_seconds;
    }
}

}  // namespace
}  // namespace orvane
