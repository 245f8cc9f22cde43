/*
 * Checks how launch words, stored settings, Alt+Enter and the options menu together decide the
 * screen mode and the renderer. DisplayOptions is built from launch words, then changed by its own
 * methods, and the tests compare its remembered modes with what a fake renderer was asked for and
 * now reports. Modes are compared as short texts, so a failure shows kind, size and vsync at once.
 * Background mode is state outside the options object: it must be set before the call under test,
 * because it turns full-screen wishes into windows. The last test creates real renderers and reads
 * the log to see the order of attempts.
 */
#include "shell/display_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/log.hpp"
#include "data/settings.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Records every mode it is asked for and behaves like a windowed back end: full screen takes
// the screen's size.
class RecordingRenderer : public Renderer {
public:
    explicit RecordingRenderer(ScreenMode m) : mode(m) {}

    // Modes in call order exactly as asked for, including refused ones, so a test can tell a
    // request from its outcome.
    std::vector<ScreenMode> requests;
    // What screen_mode() reports. Tests also write it directly to put the back end into a state
    // without going through a request.
    ScreenMode mode;
    bool accept = true;

    const char* name() const override { return "Aufzeichnung"; }
    std::int32_t width() const override { return mode.width; }
    std::int32_t height() const override { return mode.height; }
    const ScreenMode& screen_mode() const override { return mode; }
    bool set_screen_mode(const ScreenMode& m) override {
        // Recorded before the refusal check; otherwise a refused request would leave no trace to
        // test.
        requests.push_back(m);
        if (!accept) return false;
        mode = m;
        // Only the reported size changes, not the entry in requests: asking for borderless
        // 1280x720 records 1280x720 but reports 1920x1080. Code that took the window size from a
        // full-screen renderer would therefore be caught.
        if (m.kind != DisplayMode::window) mode.width = 1920, mode.height = 1080;
        return true;
    }
    TextureId create_texture(const Image&, std::uint8_t) override { return 0; }
    bool update_texture(TextureId, const Image&) override { return false; }
    void release_texture(TextureId) override {}
    bool texture_size(TextureId, std::int32_t*, std::int32_t*) const override { return false; }
    bool begin_frame(std::uint32_t) override { return true; }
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
};

bool same(const ScreenMode& a, const ScreenMode& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height && a.vsync == b.vsync;
}

// The vsync suffix appears only when vsync is on, so borderless 800x600 gives "randlos 800x600
// vsync" or "randlos 800x600".
std::string text(const ScreenMode& m) {
    return std::string(display_mode_name(m.kind)) + " " + std::to_string(m.width) + "x" + std::to_string(m.height) +
           (m.vsync ? " vsync" : "");
}

TEST(DisplayOptions, FromTheCommandLine) {
    struct Case {
        std::vector<std::string> words;
        bool background;
        RendererKind kind;
        const char* requested;
        // The mode to return to from full screen: the same size and vsync as requested, but with
        // the window kind.
        const char* windowed;
        bool exclusive;
    };
    const auto A = RendererKind::automatic, D = RendererKind::direct3d9, S = RendererKind::software;
    // An unknown or missing renderer name leaves the choice automatic, and -vsync without a value
    // leaves vsync on, while "nein" turns it off. -exclusive needs no -fullscreen beside it and
    // wins when both are given. The last two cases show background mode overriding both words and
    // clearing the exclusive flag.
    const std::vector<Case> cases = {
        {{}, false, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-renderer", "GDI"}, false, S, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-renderer", "soft"}, false, S, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-renderer", "D3D"}, false, D, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-renderer", "d3d9"}, false, D, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-renderer", "auto"}, false, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-renderer", "vulkan"}, false, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-renderer"}, false, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-vsync", "0"}, false, A, "Fenster 1280x720", "Fenster 1280x720", false},
        {{"-vsync", "nein"}, false, A, "Fenster 1280x720", "Fenster 1280x720", false},
        {{"-vsync", "1"}, false, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-vsync"}, false, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-res", "800x600", "-fullscreen"}, false, A, "randlos 800x600 vsync", "Fenster 800x600 vsync", false},
        {{"-exclusive"}, false, A, "exklusiv 1280x720 vsync", "Fenster 1280x720 vsync", true},
        {{"-fullscreen", "-exclusive"}, false, A, "exklusiv 1280x720 vsync", "Fenster 1280x720 vsync", true},
        {{"-fullscreen", "-exclusive"}, true, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
        {{"-fullscreen"}, true, A, "Fenster 1280x720 vsync", "Fenster 1280x720 vsync", false},
    };
    for (const Case& c : cases) {
        // Set before the options are built, since the constructor itself must already turn full
        // screen into a window.
        test::BackgroundMode background(c.background);
        DisplayOptions o(test::launch_with(c.words));
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        SCOPED_TRACE(line + (c.background ? "(background)" : ""));
        EXPECT_EQ(o.renderer_kind, c.kind);
        EXPECT_EQ(text(o.requested_mode), c.requested);
        EXPECT_EQ(text(o.windowed_mode), c.windowed);
        EXPECT_EQ(o.exclusive, c.exclusive);
    }
}

TEST(DisplayOptions, StartModeFillsWhatTheCommandLineLeavesOpen) {
    Settings settings;
    // These values differ from the defaults of 1280x720 with vsync, so a result shows whether it
    // came from the settings.
    settings.width = 1600;
    settings.height = 900;
    settings.window_mode = 1;
    settings.vsync = false;
    settings.renderer = "gdi";
    struct Case {
        std::vector<std::string> words;
        // Replaces the settings' size with 1024x768 but keeps their window kind; a -res on the
        // command line still beats it, as the 800x600 case shows.
        bool original;
        // Gives a 1024x768 window even with -exclusive and borderless settings, and the settings'
        // "gdi" is not taken over.
        bool autopilot;
        const char* mode;
        RendererKind kind;
    };
    const std::vector<Case> cases = {
        {{}, false, false, "randlos 1600x900", RendererKind::software},
        {{}, true, false, "randlos 1024x768", RendererKind::software},
        {{"-res", "800x600", "-vsync", "1", "-renderer", "d3d9"},
         true,
         false,
         "randlos 800x600 vsync",
         RendererKind::direct3d9},
        {{"-exclusive"}, false, false, "exklusiv 1600x900", RendererKind::software},
        {{"-exclusive", "-renderer", "unbekannt"}, false, true, "Fenster 1024x768", RendererKind::automatic},
    };
    test::BackgroundMode background(false);
    for (const Case& c : cases) {
        DisplayOptions o(test::launch_with(c.words));
        ScreenMode m = o.choose_start_mode(settings, c.original, c.autopilot);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(text(m), c.mode);
        // The chosen mode is also stored in the options, not just returned.
        EXPECT_TRUE(same(o.requested_mode, m));
        // In the autopilot case the constructor has set the flag from -exclusive, so choosing a
        // window here has to clear it again.
        EXPECT_EQ(o.exclusive, m.kind == DisplayMode::exclusive);
        EXPECT_EQ(o.renderer_kind, c.kind);
    }
    // A window kind the file cannot give (the record set elsewhere) is a window.
    Settings odd = settings;
    odd.window_mode = 7;
    EXPECT_EQ(text(DisplayOptions(test::launch_with({})).choose_start_mode(odd, false, false)), "Fenster 1600x900");
    // In background mode the settings' full screen still gives a window.
    test::BackgroundMode on(true);
    DisplayOptions o(test::launch_with({}));
    EXPECT_EQ(text(o.choose_start_mode(settings, false, false)), "Fenster 1600x900");
}

TEST(DisplayOptions, AltEnterStoresOnlyTheWindowKind) {
    test::TempDir dir;
    // The run's settings: a size and vsync from the command line, and a louder music slider.
    Settings current;
    // Each of these differs from what the stored result should hold, except the music volume in
    // the case without a file.
    current.width = 800;
    current.height = 600;
    current.vsync = false;
    current.music_volume = 90;
    current.window_mode = 0;

    // Without a file the size and vsync are the defaults, not the command line's.
    const std::string missing = dir.str("missing.ini");
    Settings s = settings_after_toggle(missing, current, DisplayMode::borderless);
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_TRUE(s.vsync);
    EXPECT_EQ(s.window_mode, 1);
    // Unlike size and vsync, the volume comes from the running settings when there is no file to
    // read.
    EXPECT_EQ(s.music_volume, 90);

    // With a file, everything but the window kind is the file's.
    Settings file;
    file.width = 1600;
    file.height = 900;
    file.vsync = true;
    file.music_volume = 20;
    file.window_mode = 1;
    const std::string path = dir.str("orvane.ini");
    ASSERT_TRUE(save_settings(path, file));
    // The file now exists, so its volume of 20 must survive although the run has 90.
    s = settings_after_toggle(path, current, DisplayMode::window);
    Settings expected = file;
    expected.window_mode = 0;
    // Compares whole records, so a change to a field not named here fails too.
    EXPECT_TRUE(s == expected) << format_settings(s);
}

class DisplayToggle : public ::testing::Test {
protected:
    // Declared before the window because members are built in declaration order: background mode
    // is already off when the window is made.
    test::BackgroundMode background{false};
    Window window{"Anzeige", 320, 240, false};
};

TEST_F(DisplayToggle, FullScreenAndBackRestoresTheWindowSize) {
    for (bool exclusive : {false, true}) {
        DisplayOptions o(
            test::launch_with(exclusive ? std::vector<std::string>{"-exclusive"} : std::vector<std::string>{}));
        RecordingRenderer r({DisplayMode::window, 1280, 720, true});

        // Without a pending request the call returns false and sends nothing to the renderer.
        EXPECT_FALSE(o.toggle_fullscreen(window, r));  // no Alt+Enter yet
        EXPECT_TRUE(r.requests.empty());

        window.alt_enter(false);
        window.alt_enter(true);  // the held key's repeat
        EXPECT_TRUE(o.toggle_fullscreen(window, r));
        EXPECT_EQ(text(r.mode), exclusive ? "exklusiv 1920x1080 vsync" : "randlos 1920x1080 vsync");
        // The first toggle used up the request, and the repeat queued no second one; otherwise a
        // held key would flip the mode back.
        EXPECT_FALSE(o.toggle_fullscreen(window, r));

        r.mode.vsync = false;  // the back end may not keep vsync
        window.alt_enter(false);
        EXPECT_TRUE(o.toggle_fullscreen(window, r));
        // The size is the remembered 1280x720, not the 1920x1080 the renderer reports, while vsync
        // follows the renderer's current state.
        EXPECT_EQ(text(r.mode), "Fenster 1280x720");
        // One request for each way; the calls that returned false added none.
        EXPECT_EQ(r.requests.size(), 2u);
    }
}

TEST_F(DisplayToggle, ARefusalStillCountsAsAToggle) {
    DisplayOptions o(test::launch_with({}));
    RecordingRenderer r({DisplayMode::window, 1280, 720, true});
    r.accept = false;
    window.alt_enter(false);
    // True means that a toggle was handled, not that the mode changed, so a caller must ask the
    // renderer for the actual mode.
    EXPECT_TRUE(o.toggle_fullscreen(window, r));
    // Full screen is asked for at the window's size; at() throws if no request was made.
    EXPECT_EQ(text(r.requests.at(0)), "randlos 1280x720 vsync");
    EXPECT_EQ(text(r.mode), "Fenster 1280x720 vsync");
}

TEST_F(DisplayToggle, BackgroundModeNeverLeavesTheWindow) {
    DisplayOptions o(test::launch_with({}));
    RecordingRenderer r({DisplayMode::window, 1280, 720, true});
    // Turned on after the options were built, so the check has to happen at the time of each call.
    test::BackgroundMode on(true);
    window.alt_enter(false);
    EXPECT_FALSE(o.toggle_fullscreen(window, r));
    EXPECT_FALSE(window.take_toggle_request());  // the request was taken all the same
    // The exclusive request succeeds as a window: the kind is replaced, the size and vsync are
    // kept.
    EXPECT_TRUE(o.apply_screen_mode(r, {DisplayMode::exclusive, 800, 600, true}));
    EXPECT_EQ(text(r.mode), "Fenster 800x600 vsync");
    EXPECT_FALSE(o.exclusive);
}

TEST_F(DisplayToggle, OptionsMenuModesAndResizes) {
    DisplayOptions o(test::launch_with({}));
    RecordingRenderer r({DisplayMode::window, 1280, 720, true});
    EXPECT_TRUE(o.apply_screen_mode(r, {DisplayMode::exclusive, 1024, 768, false}));
    EXPECT_TRUE(o.exclusive);
    // The window size comes from the request, since the renderer now reports 1920x1080.
    EXPECT_EQ(text(o.windowed_mode), "Fenster 1024x768");
    EXPECT_TRUE(o.apply_screen_mode(r, {DisplayMode::window, 800, 600, true}));
    EXPECT_TRUE(o.exclusive);  // a window keeps the full-screen choice
    r.accept = false;
    EXPECT_FALSE(o.apply_screen_mode(r, {DisplayMode::borderless, 800, 600, true}));
    // The full-screen choice changes to borderless even though the renderer refused the mode.
    EXPECT_FALSE(o.exclusive);
    r.accept = true;

    r.mode = {DisplayMode::borderless, 1920, 1080, true};
    // Resizing from borderless goes to a window of the new size, with vsync taken from the
    // renderer's mode.
    o.resize_window(r, 900, 700);
    EXPECT_EQ(text(r.mode), "Fenster 900x700 vsync");
    EXPECT_EQ(text(o.windowed_mode), "Fenster 900x700 vsync");
    r.mode = {DisplayMode::exclusive, 1024, 768, false};
    o.resize_window(r, 640, 480);
    // Exclusive stays exclusive at the new size. The request is checked because the fake reports
    // 1920x1080 for any full-screen mode.
    EXPECT_EQ(text(r.requests.back()), "exklusiv 640x480");
}

TEST_F(DisplayToggle, SetScreenModeKeepsTheWindowedSize) {
    DisplayOptions o(test::launch_with({}));
    // No renderer is passed: this only updates what the options remember.
    o.set_screen_mode({DisplayMode::borderless, 1600, 900, false});
    EXPECT_EQ(text(o.windowed_mode), "Fenster 1600x900");
    EXPECT_FALSE(o.exclusive);
    o.set_screen_mode({DisplayMode::exclusive, 1024, 768, true});
    EXPECT_TRUE(o.exclusive);
    EXPECT_EQ(text(o.requested_mode), "exklusiv 1024x768 vsync");
}

TEST_F(DisplayToggle, CreateRendererFallsBackToSoftware) {
    test::TempDir dir;
    // Opened before any renderer is created, so that the attempts are logged in this directory.
    open_log_file(dir.str("orvane.log"));
    bool direct3d = false;
    // The order matters: "auto" runs last, so direct3d holds its result after the loop, and the
    // log shows the "gdi" start first.
    for (const char* name : {"gdi", "auto"}) {
        DisplayOptions o(test::launch_with({"-renderer", name, "-res", "640x480"}));
        auto r = create_renderer(o, window);
        ASSERT_NE(r, nullptr);
        // Where Direct3D 9 starts (Windows), automatic takes it.
        direct3d = std::string(r->name()) == "Direct3D 9" && std::string(name) == "auto";
        if (!direct3d) {
            EXPECT_STREQ(r->name(), "GDI");
        }
        EXPECT_EQ(r->width(), 640);
        EXPECT_EQ(r->height(), 480);
        // The fixture's window is 320 wide, so creating the renderer must have resized it to the
        // requested size.
        EXPECT_EQ(window.client_width(), 640);
    }
    // Moves logging to another file before orvane.log is read.
    open_log_file(dir.str("after.log"));
    if (direct3d) GTEST_SKIP() << "Direct3D 9 started, so there is no fall-back to see";
    const std::string log = test::read_text_lf(dir.path() / "orvane.log");
    const std::string fallback = "Direct3D 9 nicht verfügbar (nicht eingebaut), Rückfall auf GDI\n";
    const std::string chosen = "Renderer: GDI, Fenster 640x480\n";
    // The software renderer asked for by name starts without trying Direct3D 9.
    EXPECT_EQ(log.find(fallback), log.rfind(fallback));
    EXPECT_LT(log.find(chosen), log.find(fallback)) << log;
    // The three lines must follow each other directly: fall-back, GDI start, final choice.
    EXPECT_NE(log.find(fallback + "GDI: Fenster, 640x480\n" + chosen), std::string::npos) << log;
}

}  // namespace
}  // namespace orvane
