// The in-game overlays: the dialog window's layout and clicks, object labels and their pick, the
// creature pick by rectangle and by cell, and where messages stand.

#include "shell/screen_hits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "data/text_table.hpp"
#include "data/texture_archive.hpp"
#include "interact/interact_fixture.hpp"
#include "render/glyph_font.hpp"
#include "render/gui_painter.hpp"
#include "render/recording_renderer.hpp"
#include "render/soft_renderer.hpp"
#include "shell/ui_input.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/timing.hpp"
#include "ui/hud_textures.hpp"

namespace orvane {
namespace {

using interact::TextRun;

TEST(DialogLayout, GeometryOfButtonsAndHeight) {
    struct Case {
        std::int32_t lines;
        bool name;
        std::vector<float> widths;
        float gap;
        std::vector<float> starts;  // relative to the window's left edge
        std::int32_t rows;
    };
    const Case cases[] = {
        {2, false, {300, 250}, 30, {30, 360}, 1},
        // Only four of five buttons take part.
        {1, false, {100, 100, 100, 100, 100}, 48, {48, 196, 344, 492}, 1},
        // Widths with their margins beyond the window add a row but the buttons stay in one.
        {1, true, {300, 300}, 40.0f / 3, {40.0f / 3, 40.0f / 3 * 2 + 300}, 2},
        {3, true, {}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        const DialogGeometry g = dialog_geometry(c.lines, c.name, c.widths);
        const float height = (c.name ? 50.0f : 0.0f) + 25 + c.lines * 25 + 28 + c.rows * 29 + 5;
        EXPECT_EQ(g.window.x, 192);
        EXPECT_EQ(g.window.w, 640);
        EXPECT_FLOAT_EQ(g.window.h, height);
        EXPECT_FLOAT_EQ(g.window.y, 384 - height / 2 + 2);
        EXPECT_EQ(g.button_rows, c.rows);
        EXPECT_FLOAT_EQ(g.gap, c.gap);
        ASSERT_EQ(g.button_x.size(), c.starts.size());
        for (std::size_t i = 0; i < c.starts.size(); ++i) EXPECT_NEAR(g.button_x[i] - 192, c.starts[i], 1e-3) << i;
    }
}

// A window that with its frame would not fit on the screen keeps its place in the middle, its name
// and its buttons, and shows as many whole lines as the room left holds; one that fits is laid out
// as without a screen.
TEST(DialogLayout, WindowTallerThanTheScreenShowsTheLinesItHasRoomFor) {
    struct Case {
        std::int32_t lines;
        bool name;
        std::vector<float> widths;
        float screen_height;
        std::int32_t shown;
    };
    const Case cases[] = {
        {2, true, {300, 250}, 768, 2},
        // The tallest window that fits with its frame: 742 units on a screen of 768.
        {24, true, {300, 250}, 768, 24},
        {25, true, {300, 250}, 768, 24},
        {1000, true, {300, 250}, 768, 24},
        {1000, false, {300, 250}, 768, 26},
        {1000, false, {}, 768, 27},
        {1000, true, {300, 300}, 768, 23},
        {1000, true, {300, 250}, 1080, 36},
        // A screen too low for even one line shows one.
        {1000, true, {300, 250}, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        SCOPED_TRACE(c.screen_height);
        const DialogGeometry g = dialog_geometry(c.lines, c.name, c.widths, c.screen_height);
        EXPECT_EQ(g.lines_shown, c.shown);
        const DialogGeometry all = dialog_geometry(c.shown, c.name, c.widths);
        EXPECT_FLOAT_EQ(g.window.y, all.window.y);
        EXPECT_FLOAT_EQ(g.window.h, all.window.h);
        EXPECT_FLOAT_EQ(g.text_height, all.text_height);
        EXPECT_EQ(g.button_x, all.button_x);
        if (c.shown > 1) {
            EXPECT_GE(g.window.y - 11, 384 - c.screen_height / 2);
            EXPECT_LE(g.window.y + g.window.h + 10, 384 + c.screen_height / 2);
        }
        if (c.shown < c.lines) {
            EXPECT_GT(dialog_geometry(c.shown + 1, c.name, c.widths).window.h + 26, c.screen_height);
        }
    }
}

// Captions that do not fit side by side with room between them stand one under another, 10 units
// apart, each at the window's left margin on as many lines as it wraps to, up to six, fewer when the text would
// be left less than three lines on the screen; the window with its frame stays on the screen.
TEST(DialogLayout, CaptionsTooWideForOneRowStandOneUnderAnother) {
    struct Case {
        std::int32_t lines;
        std::vector<float> widths;
        std::vector<std::int32_t> wraps;
        float screen_height;
        std::vector<std::int32_t> shown;  // lines of each caption
    };
    const Case cases[] = {
        // Room between them under 12 units.
        {2, {310, 310}, {}, 768, {1, 1}},
        {2, {1200, 80}, {3, 1}, 768, {3, 1}},
        {1000, {40000, 80}, {67, 1}, 768, {6, 1}},
        {1000, {40000, 40000, 40000, 40000}, {67, 67, 67, 67}, 768, {5, 5, 5, 5}},
        {2, {40000, 40000, 1200, 80}, {67, 67, 3, 1}, 768, {6, 6, 3, 1}},
        {1000, {40000, 40000, 40000, 40000}, {67, 67, 67, 67}, 0, {6, 6, 6, 6}},
        // Without the lines they wrap to, a width gives an estimate.
        {2, {1300, 80}, {}, 768, {3, 1}},
        // A screen too low for the text and any second line keeps one line of each caption.
        {1000, {40000, 40000}, {67, 67}, 200, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.widths) + " on " + std::to_string(c.screen_height));
        const DialogGeometry g = dialog_geometry(c.lines, true, c.widths, c.screen_height, c.wraps);
        EXPECT_TRUE(g.stacked);
        EXPECT_EQ(g.button_lines, c.shown);
        ASSERT_EQ(g.button_x.size(), c.widths.size());
        float y = 0;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(g.button_x[i], 192 + 16) << i;
            EXPECT_EQ(g.button_w[i], 608) << i;
            EXPECT_FLOAT_EQ(g.button_y[i], y) << i;
            y += 29 + 25 * static_cast<float>(g.button_lines[i] - 1) + 10;
        }
        EXPECT_FLOAT_EQ(g.buttons_height, y - 10);
        const float height = 50 + 25 + g.text_height + g.buttons_height + 5;
        EXPECT_FLOAT_EQ(g.window.h, height);
        if (c.screen_height >= 768) {
            EXPECT_GE(g.window.y - 11, 384 - c.screen_height / 2);
            EXPECT_LE(g.window.y + g.window.h + 10, 384 + c.screen_height / 2);
            EXPECT_GE(g.lines_shown, std::min(c.lines, 3));
        }
    }
    // Side by side with 12 units between them and the edges they stay in one row.
    const DialogGeometry row = dialog_geometry(2, true, {302, 302}, 768);
    EXPECT_FALSE(row.stacked);
    EXPECT_FLOAT_EQ(row.gap, 12);
}

TEST(DialogLayout, RunsAndBlocks) {
    const std::uint32_t red = 0xFFFF0000u;
    struct Case {
        const char* what;
        std::vector<std::vector<TextRun>> lines;
        std::vector<TextRun> blocks;
    };
    const Case cases[] = {
        {"empty first line, second begins with a line feed", {{{"", 0}}, {{"\nHallo", 0}}}, {{"Hallo", 0}}},
        {"colour stays in force over the next line",
         {{{"a ", 0}, {"b", red}}, {{"c", 0}}},
         {{"a ", 0}, {"b", red}, {"c", red}}},
        {"a line feed between blocks is implied", {{{"eins", 0}, {"\nzwei", red}}}, {{"eins", 0}, {"zwei", red}}},
        {"after a line feed a second one gives an empty line",
         {{{"eins\n", 0}, {"\nzwei", red}}},
         {{"eins", 0}, {"\nzwei", red}}},
        {"the last run keeps its line feed", {{{"eins", 0}, {"zwei\n", red}}}, {{"eins", 0}, {"zwei\n", red}}},
        {"nothing but line feeds", {{{"\n\n", 0}}, {{"", 0}}}, {}},
        {"leading line feeds and empty runs set the colour all the same",
         {{{"\n", 0}, {"", red}, {"\n", 0}}, {{"\n\nWort", 0}, {"", 0xFF00FF00u}}},
         {{"Wort", red}}},
    };
    for (const Case& c : cases) {
        const std::vector<TextRun> blocks = dialog_blocks(c.lines);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.what;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].text, c.blocks[i].text) << c.what << " " << i;
            EXPECT_EQ(blocks[i].colour, c.blocks[i].colour) << c.what << " " << i;
        }
    }
}

// Stands for the hero's sink, so that no status line of the layer's own bag is drawn.
struct HeroSink : interact::ItemSink {
    bool receive_item(const interact::LootItem&) override { return true; }
    void receive_gold(std::int64_t) override {}
};

// A running sample game with fonts, a recording renderer and a 1024 x 768 frame (scale 1).
struct OverlayFixture : testing::Test {
    interact::RunningGame game;
    HeroSink sink;
    interact::Interaction& in = game.interaction;
    FontFiles font_files;
    FontSet fonts;
    test::RecordingRenderer renderer;
    GuiPainter painter{&fonts, nullptr};
    ScreenHits hits;
    WorldCamera camera;

    void SetUp() override {
        for (std::uint8_t face : {std::uint8_t{0}, std::uint8_t{1}}) {
            ASSERT_TRUE(font_files.add(test::shared_sample_game().dir.str(std::string("game/") + font_file(face))));
        }
        in.item_sink = &sink;
        camera.zoom = 1.0;
        camera.width = 1024;
        camera.height = 768;
        ASSERT_EQ(game.session.phase, 6);
    }
    void TearDown() override {
        fonts.fonts.clear();
        font_files.remove_all();
    }
    void text(const std::string& key, const std::string& value) {
        game.session.game_data->texts.set_texts({{text_key(key), value}});
    }
    bool draw(const std::vector<scene::ActorHit>& actors, const UiInput& input, const ActorPick& hover = {}) {
        renderer.sprites.clear();
        renderer.triangles.clear();
        painter.begin_frame(&renderer, VirtualScreen(), input);
        return hits.draw_overlays(painter, &in, &game.session, camera, actors, hover, input);
    }
    bool draw_on(const VirtualScreen& screen, const UiInput& input) {
        renderer.sprites.clear();
        renderer.triangles.clear();
        renderer.set_screen_mode(ScreenMode{DisplayMode::window, screen.window_width, screen.window_height, false});
        painter.begin_frame(&renderer, screen, input);
        return hits.draw_overlays(painter, &in, &game.session, camera, {}, {}, input);
    }
    static UiInput press_at(float x, float y) {
        UiInput i;
        i.mouse_x = x;
        i.mouse_y = y;
        i.left_held = true;
        i.left_pressed = true;
        return i;
    }
    void show_dialog(std::size_t buttons) {
        in.shown_dialog = interact::DialogState{};
        in.shown_dialog.shown = true;
        in.shown_dialog.lines = {"Test_Zeile"};
        for (std::size_t i = 0; i < buttons; ++i) {
            in.shown_dialog.buttons.push_back({"Test_Knopf", "Fehlende_Funktion"});
        }
    }
};

TEST_F(OverlayFixture, DialogShowsFourButtonsAndTakesTheirPress) {
    text("Test_Zeile", "Guten Tag, Wanderer.");
    text("Test_Knopf", "Weiter");
    float x = 0, y = 0;
    EXPECT_FALSE(hits.row_point(0, x, y));

    show_dialog(5);
    EXPECT_FALSE(draw({}, UiInput{}));
    ASSERT_EQ(hits.rows.size(), 4u);
    EXPECT_EQ(hits.list_rect.x, 192);
    EXPECT_EQ(hits.list_rect.w, 640);
    for (const HitRect& r : hits.rows) {
        EXPECT_GT(r.x, hits.list_rect.x);
        EXPECT_LT(r.x + r.w, hits.list_rect.x + hits.list_rect.w);
        EXPECT_GT(r.y, hits.list_rect.y);
        EXPECT_LT(r.y + r.h, hits.list_rect.y + hits.list_rect.h);
    }
    EXPECT_FALSE(hits.row_point(4, x, y));
    EXPECT_FALSE(hits.row_point(-1, x, y));

    // A press on the second button presses it: the dialog closes (its function is missing).
    ASSERT_TRUE(hits.row_point(1, x, y));
    EXPECT_TRUE(draw({}, press_at(x, y)));
    EXPECT_FALSE(in.shown_dialog.shown);

    // A press on the window beside the buttons is kept from the world; one outside is not.
    show_dialog(2);
    draw({}, UiInput{});
    EXPECT_TRUE(draw({}, press_at(hits.list_rect.x + 3, hits.list_rect.y + 3)));
    EXPECT_TRUE(in.shown_dialog.shown);
    EXPECT_FALSE(draw({}, press_at(5, 5)));
    EXPECT_TRUE(in.shown_dialog.shown);

    // Without buttons any press closes the dialog; its window centre is the only row.
    show_dialog(0);
    draw({}, UiInput{});
    EXPECT_TRUE(hits.rows.empty());
    ASSERT_TRUE(hits.row_point(3, x, y));
    EXPECT_FLOAT_EQ(x, hits.list_rect.x + hits.list_rect.w / 2);
    EXPECT_TRUE(draw({}, press_at(5, 5)));
    EXPECT_FALSE(in.shown_dialog.shown);
    draw({}, UiInput{});
    EXPECT_EQ(hits.list_rect.w, 0);
}

// Words to about n bytes, as a long answer of a mod's dialog is written.
std::string answer_of(std::size_t n) {
    static const char* const words[] = {"Ich",    "werde", "die", "Wölfe", "jagen,", "bis",  "der", "Wald",  "wieder",
                                        "sicher", "ist;",  "sag", "dem",   "Dorf,",  "dass", "ich", "komme."};
    std::string text;
    for (std::size_t i = 0; text.size() < n; ++i) text += std::string(i == 0 ? "" : " ") + words[i % std::size(words)];
    return text;
}

// Whatever its length, every answer is drawn inside the window, the window with its frame stays on
// the screen, and a press on each answer's row presses that answer, at every screen size: the
// first takes on the wolf hunt (the trader then waits for the pack's end), the second declines.
TEST_F(OverlayFixture, EveryAnswerLiesInsideTheWindowAndIsPressedByItsRow) {
    game::CreatureRecord* trader = game.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    const game::KeyedName asking = trader->dialog_function;
    text("Test_Zeile", "Guten Tag, Wanderer. Die Wölfe holen uns die Schafe.");
    text("Test_Kurz", "Nicht jetzt.");
    const auto show = [&] {
        in.shown_dialog = interact::DialogState{};
        in.shown_dialog.shown = true;
        in.shown_dialog.lines = {"Test_Zeile"};
        in.shown_dialog.buttons = {{"Test_Lang", "Wolfsjagd_Annehmen"}, {"Test_Kurz", "Wolfsjagd_Ablehnen"}};
        in.shown_dialog.owner = static_cast<std::int32_t>(trader->id);
        trader->dialog_function = asking;
    };
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{1920, 1080}}) {
        const VirtualScreen screen(width, height, 1024, 768, false, 0.0f);
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        for (const std::size_t length : {60, 120, 300, 5000}) {
            SCOPED_TRACE(std::to_string(length) + " bytes at " + std::to_string(width));
            text("Test_Lang", answer_of(length));
            show();
            draw_on(screen, UiInput{});
            const HitRect win = hits.list_rect;
            EXPECT_GE(win.x, 0);
            EXPECT_GE(win.y, 0);
            EXPECT_LE(win.x + win.w, w);
            EXPECT_LE(win.y + win.h, h);
            ASSERT_EQ(hits.rows.size(), 2u);
            for (const HitRect& r : hits.rows) {
                EXPECT_GE(r.x, win.x);
                EXPECT_GE(r.y, win.y);
                EXPECT_LE(r.x + r.w, win.x + win.w);
                EXPECT_LE(r.y + r.h, win.y + win.h);
            }
            EXPECT_TRUE(hits.rows[0].y + hits.rows[0].h <= hits.rows[1].y ||
                        hits.rows[0].x + hits.rows[0].w <= hits.rows[1].x);
            // Every glyph lies in the window, and each answer's row holds glyphs of its own.
            std::size_t in_row[2] = {0, 0};
            for (const auto& sprite : renderer.sprites) {
                if (sprite.id == 0) continue;
                const FloatRect& d = sprite.dest;
                EXPECT_GE(d.x, win.x);
                EXPECT_LE(d.x + d.w, win.x + win.w);
                EXPECT_GE(d.y, win.y);
                EXPECT_LE(d.y + d.h, win.y + win.h);
                for (std::size_t i = 0; i < 2; ++i) {
                    const HitRect& r = hits.rows[i];
                    const float cy = d.y + d.h / 2;
                    in_row[i] += d.x >= r.x - 1 && d.x + d.w <= r.x + r.w + 1 && cy >= r.y && cy <= r.y + r.h ? 1 : 0;
                }
            }
            EXPECT_GE(in_row[0], std::min<std::size_t>(length, 200) / 2);
            EXPECT_GE(in_row[1], 8u);
            for (std::int32_t answer = 0; answer < 2; ++answer) {
                show();
                draw_on(screen, UiInput{});
                float x = 0, y = 0;
                ASSERT_TRUE(hits.row_point(answer, x, y));
                EXPECT_TRUE(draw_on(screen, press_at(x, y)));
                EXPECT_FALSE(in.shown_dialog.shown);
                EXPECT_EQ(static_cast<const std::string&>(in.dialog_name_of(*trader)) !=
                              static_cast<const std::string&>(asking),
                          answer == 0)
                    << answer;
            }
        }
    }
}

// The first frame of a dialog whose two answers hold 8 MB of words each costs about what the first
// frame of one with short answers costs and reading their texts from the table: no more of a caption
// than the screen can show is read, measured and wrapped.
TEST_F(OverlayFixture, ADialogWithAnswersOfMegabytesOpensInAFrameOfNormalCost) {
    const VirtualScreen screen(1024, 768, 1024, 768, false, 0.0f);
    text("Test_Zeile", "Guten Tag, Wanderer.");
    std::string words;
    while (words.size() < (std::size_t{8} << 20)) words += "Wolf Feld Gold Wald ";
    const std::string coloured =
        "<color=FFFF0000>" + words.substr(0, words.size() / 2) + "<color=FF00FF00>" + words.substr(words.size() / 2);
    int round = 0;
    // Each time texts the table has not given out before.
    const auto open = [&](const std::string& first, const std::string& second) {
        const std::string tag = std::to_string(++round);
        text("Test_Eins", first + tag);
        text("Test_Zwei", second + tag);
        in.shown_dialog = interact::DialogState{};
        in.shown_dialog.shown = true;
        in.shown_dialog.lines = {"Test_Zeile"};
        in.shown_dialog.buttons = {{"Test_Eins", "Antwort_0"}, {"Test_Zwei", "Antwort_1"}};
        return test::thread_ms_of([&] { draw_on(screen, UiInput{}); });
    };
    const auto read_once = [&] {
        const std::string tag = std::to_string(++round);
        text("Test_Eins", words + tag);
        text("Test_Zwei", coloured + tag);
        return test::thread_ms_of([&] {
            in.shared_text_of("Test_Eins");
            in.shared_text_of("Test_Zwei");
        });
    };
    double long_ms = 1e30;
    double normal_ms = 1e30;
    double read_ms = 1e30;
    const auto held = [&] { return long_ms <= 3.0 * (normal_ms + read_ms) + 10.0; };
    for (int i = 0; i < 6 && (i < 2 || !held()); ++i) {
        normal_ms = std::min(normal_ms, open("Ja, gern.", "Nicht jetzt."));
        read_ms = std::min(read_ms, read_once());
        long_ms = std::min(long_ms, open(words, coloured));
        ASSERT_EQ(hits.rows.size(), 2u);
    }
    std::cout << "opening with two answers of 8 MB " << long_ms << " ms, with short ones " << normal_ms
              << " ms, reading 16 MB " << read_ms << " ms\n";
    EXPECT_TRUE(held()) << "opening with two answers of 8 MB " << long_ms << " ms, with short ones " << normal_ms
                        << " ms, reading them " << read_ms << " ms";
}

// The window keeps the runs it built while its lines' texts stay the same, and shows a text that
// changed under the same key in the next frame.
TEST_F(OverlayFixture, DialogShowsItsTextAsItChanges) {
    const auto glyphs = [&] {
        return std::count_if(renderer.sprites.begin(), renderer.sprites.end(),
                             [](const test::RecordingRenderer::Sprite& s) { return s.id != 0; });
    };
    show_dialog(0);
    text("Test_Zeile", "HHH");
    draw({}, UiInput{});
    const auto three = glyphs();
    ASSERT_GT(three, 0);
    draw({}, UiInput{});
    EXPECT_EQ(glyphs(), three);
    text("Test_Zeile", "<color=ff0000>HHHHHH");
    draw({}, UiInput{});
    EXPECT_EQ(glyphs(), 2 * three);
    EXPECT_EQ(renderer.sprites.back().argb, 0xFFFF0000u);
}

// A mod's quest text longer than the screen is tall: the window stays on the screen with its frame,
// the partner's name and both buttons, and shows its text from the start in the room left. The
// wheel, the arrow keys and Page Up and Down move the text and stop at its ends; a press on a
// button answers; a new dialog starts again at its first line.
// However long its text, the open dialog keeps that text at most once and a few bytes for every
// line, not every word of it, while it is read from its start and paged through.
TEST_F(OverlayFixture, ADialogOfAnyLengthKeepsItsTextOnceAndAFewBytesALine) {
    std::string quest;
    while (quest.size() < (std::size_t{4} << 20)) quest += "a a a a a a a a a a a a a a a a a a a\n";
    text("Test_Knopf", "Weiter");
    const VirtualScreen screen(1024, 768, 1024, 768, false, 0.0f);
    // Plain words are read where the table keeps them; a coloured text is kept once without its
    // markup.
    for (const std::string& colour : {std::string(), std::string("<color=FFFF0000>")}) {
        text("Test_Zeile", colour + quest);
        show_dialog(2);
        draw_on(screen, UiInput{});
        ASSERT_FALSE(renderer.sprites.empty());
        for (int i = 0; i < 3; ++i) {
            UiInput page;
            page.page_down = true;
            draw_on(screen, page);
        }
        // A start every 32 lines; every word kept would be 80 MB.
        const std::size_t copied = colour.empty() ? 0 : quest.size();
        EXPECT_LT(hits.dialog_held_bytes(), copied + quest.size() / 8) << colour;
    }
}

// The frame that opens a dialog of megabytes of coloured words shows its first lines and costs
// about what opening one of normal length costs: its markup is read and its lines counted a few
// megabytes a frame, the rest in the frames after it.
TEST_F(OverlayFixture, ADialogOfMegabytesOpensWithItsFirstLinesInAFrameOfNormalCost) {
    text("Test_Knopf", "Weiter");
    const VirtualScreen screen(1024, 768, 1024, 768, false, 0.0f);
    std::string coloured;
    while (coloured.size() < (std::size_t{8} << 20)) coloured += "<color=FFFF0000>Gold <color=FF00FF00>Feld ";
    std::string normal;
    while (normal.size() < 900) normal += "<color=FFFF0000>Gold <color=FF00FF00>Feld ";
    int opened = 0;
    // Each time a dialog of a text the table has not given out before.
    const auto open = [&](const std::string& quest) {
        const std::string key = "Test_Zeile_" + std::to_string(opened++);
        text(key, quest + std::to_string(opened));
        in.shown_dialog = interact::DialogState{};
        in.shown_dialog.shown = true;
        in.shown_dialog.lines = {key};
        in.shown_dialog.buttons.push_back({"Test_Knopf", "Fehlende_Funktion"});
        return test::thread_ms_of([&] { draw_on(screen, UiInput{}); });
    };
    // Reading the text from the table once, as the dialog's first frame must.
    const auto read_once = [&] {
        const std::string key = "Test_Zeile_" + std::to_string(opened++);
        text(key, coloured + std::to_string(opened));
        return test::thread_ms_of([&] { in.shared_text_of(key); });
    };
    double long_ms = 1e30;
    double normal_ms = 1e30;
    double read_ms = 1e30;
    const auto held = [&] { return long_ms <= 3.0 * (normal_ms + read_ms) + 10.0; };
    for (int round = 0; round < 8 && (round < 3 || !held()); ++round) {
        normal_ms = std::min(normal_ms, open(normal));
        read_ms = std::min(read_ms, read_once());
        long_ms = std::min(long_ms, open(coloured));
        // Its first lines are shown at once.
        EXPECT_GT(renderer.sprites.size(), 60u);
    }
    std::cout << "opening 8 MB " << long_ms << " ms, of normal length " << normal_ms << " ms, reading 8 MB " << read_ms
              << " ms\n";
    EXPECT_TRUE(held()) << "opening 8 MB " << long_ms << " ms, of normal length " << normal_ms << " ms, reading it "
                        << read_ms << " ms";
}

TEST_F(OverlayFixture, DialogTallerThanTheScreenScrollsAndIsAnswered) {
    game::CreatureRecord* trader = game.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    // Words of capitals and digits only: every glyph stands on its line's baseline.
    std::string quest;
    for (int i = 0; i < 600; ++i) quest += "W" + std::to_string(i) + (i % 7 == 6 ? "\n" : " ");
    text("Test_Zeile", quest);
    text("Test_Knopf", "Weiter");
    hud::HudTextures textures;
    textures.textures["GUI_MAIN_03.TGA"] = 903;
    textures.textures["GUI_MAIN_02.TGA"] = 902;
    hits.hud_textures = &textures;
    const auto show = [&] {
        show_dialog(2);
        in.shown_dialog.owner = static_cast<std::int32_t>(trader->id);
    };
    // A glyph by its line, place and size: where the glyph cache keeps it may change between frames.
    struct Glyph {
        std::int32_t line;
        FloatRect dest;
        bool operator==(const Glyph& o) const {
            return line == o.line && dest.x == o.dest.x && dest.w == o.dest.w && dest.h == o.dest.h;
        }
    };

    for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(width);
        const VirtualScreen screen(width, height, 1024, 768, false, 0.0f);
        const float step = 25.0f * screen.scale;
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        // The glyphs drawn, each with its line counted from the first line's baseline.
        float first_baseline = 0.0f;
        const auto glyphs = [&] {
            std::vector<Glyph> out;
            float top = 1e9f;
            for (const auto& sprite : renderer.sprites) {
                if (sprite.id != 0) top = std::min(top, sprite.dest.y + sprite.dest.h);
            }
            if (first_baseline == 0.0f) first_baseline = top;
            for (const auto& sprite : renderer.sprites) {
                if (sprite.id == 0) continue;
                const float line = std::round((sprite.dest.y + sprite.dest.h - first_baseline) / step);
                out.push_back({static_cast<std::int32_t>(line), sprite.dest});
            }
            return out;
        };
        show();
        draw_on(screen, UiInput{});

        // The window, its frame and every glyph (the name's, the text's, the captions') are on the
        // screen, and the buttons' rows lie inside the window.
        EXPECT_GE(hits.list_rect.y, 0);
        EXPECT_LE(hits.list_rect.y + hits.list_rect.h, h);
        ASSERT_EQ(renderer.triangles.size(), 8u);
        for (const auto& t : renderer.triangles) {
            for (const RenderVertex& v : t.vertices) {
                EXPECT_GE(v.y, 0);
                EXPECT_LE(v.y, h);
            }
        }
        ASSERT_EQ(hits.rows.size(), 2u);
        for (const HitRect& r : hits.rows) {
            EXPECT_GT(r.y, hits.list_rect.y);
            EXPECT_LT(r.y + r.h, hits.list_rect.y + hits.list_rect.h);
        }
        const std::vector<Glyph> start = glyphs();
        ASSERT_FALSE(start.empty());
        std::int32_t last_line = 0;
        for (const Glyph& g : start) last_line = std::max(last_line, g.line);
        for (const auto& sprite : renderer.sprites) {
            if (sprite.id == 0) continue;
            EXPECT_GE(sprite.dest.y, hits.list_rect.y);
            EXPECT_LE(sprite.dest.y + sprite.dest.h, hits.list_rect.y + hits.list_rect.h);
        }
        // The name's line, two lines' room (the name's 50 units), the text's lines, the captions'.
        const DialogGeometry g = dialog_geometry(1000, true, {1, 1}, h / screen.scale);
        EXPECT_EQ(last_line, 2 + g.lines_shown + 1);
        const auto lines_between = [&](const std::vector<Glyph>& all, std::int32_t from, std::int32_t to) {
            std::vector<Glyph> out;
            for (const Glyph& g : all) {
                if (g.line >= from && g.line < to) out.push_back(g);
            }
            return out;
        };

        // Down moves the text up by a line: the second line now stands where the first stood.
        UiInput down;
        down.down = true;
        draw_on(screen, down);
        std::vector<Glyph> moved = glyphs();
        std::vector<Glyph> expected = lines_between(start, 3, 2 + g.lines_shown);
        for (Glyph& e : expected) --e.line;
        EXPECT_EQ(lines_between(moved, 2, 1 + g.lines_shown), expected);
        // The name and the captions stay where they were.
        EXPECT_EQ(lines_between(moved, 0, 1), lines_between(start, 0, 1));
        EXPECT_EQ(lines_between(moved, last_line, last_line + 1), lines_between(start, last_line, last_line + 1));

        // A notch of the wheel towards the player moves it three lines, Page Down a page less a
        // line; Up, a notch away and Page Up bring it back to the start.
        UiInput wheel;
        wheel.wheel = -120;
        draw_on(screen, wheel);
        moved = glyphs();
        expected = lines_between(start, 2 + 4, 2 + g.lines_shown);
        for (Glyph& e : expected) e.line -= 4;
        EXPECT_EQ(lines_between(moved, 2, 2 + g.lines_shown - 4), expected);
        UiInput page;
        page.page_down = true;
        draw_on(screen, page);
        moved = glyphs();
        EXPECT_NE(lines_between(moved, 2, 2 + g.lines_shown), lines_between(start, 2, 2 + g.lines_shown));
        UiInput back;
        back.page_up = true;
        draw_on(screen, back);
        back = UiInput{};
        back.wheel = 120;
        draw_on(screen, back);
        back = UiInput{};
        back.up = true;
        draw_on(screen, back);
        EXPECT_EQ(glyphs(), start);
        draw_on(screen, back);
        EXPECT_EQ(glyphs(), start);

        // At the end the text stops: the last page shows the text's last word.
        for (int i = 0; i < 40; ++i) draw_on(screen, page);
        const std::vector<Glyph> end = glyphs();
        draw_on(screen, page);
        EXPECT_EQ(glyphs(), end);
        EXPECT_NE(end, start);

        // A new dialog starts at its first line again.
        in.shown_dialog.shown = false;
        draw_on(screen, UiInput{});
        show();
        draw_on(screen, UiInput{});
        EXPECT_EQ(glyphs(), start);

        // A press on the second button answers: the dialog closes (its function is missing).
        float x = 0, y = 0;
        ASSERT_TRUE(hits.row_point(1, x, y));
        EXPECT_GE(y, 0);
        EXPECT_LE(y, h);
        EXPECT_LE(x, w);
        EXPECT_TRUE(draw_on(screen, press_at(x, y)));
        EXPECT_FALSE(in.shown_dialog.shown);
        draw_on(screen, UiInput{});
    }
}

// A mod's text reaches the screen as a dialog line, a button caption and a message, each frame
// through the same scan of its markup. Whatever the markup, a frame that first shows a text four
// times as long costs about four times as much, as a text of plain words does: no tag is searched
// for again from every '<', no run or line feed taken from the front one at a time.
TEST_F(OverlayFixture, DialogMarkupCostGrowsWithItsLength) {
    const auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string out;
        while (out.size() < bytes) out += unit;
        return out;
    };
    const std::string tag = "<color=ff0000>";
    struct Pattern {
        const char* what;
        std::function<std::string(std::size_t)> text;
    };
    const Pattern patterns[] = {
        {"plain words", [&](std::size_t b) { return repeat("Wort ", b); }},
        {"all <", [&](std::size_t b) { return std::string(b, '<'); }},
        {"< before words", [&](std::size_t b) { return repeat("<Wort ", b); }},
        {"colour tags before the words", [&](std::size_t b) { return repeat(tag, b) + "Guten Tag"; }},
        {"colour tags after the words", [&](std::size_t b) { return "Guten Tag" + repeat(tag, b); }},
        {"line breaks before the words", [&](std::size_t b) { return repeat("<br>", b) + "Guten Tag"; }},
        {"coloured line breaks before the words", [&](std::size_t b) { return repeat(tag + "<br>", b) + "Guten Tag"; }},
        {"tags and words alternating", [&](std::size_t b) { return repeat(tag + "Wort ", b); }},
    };
    constexpr std::size_t bytes = 16 * 1024;
    std::vector<std::function<void()>> works;
    std::vector<std::string> names;
    for (const Pattern& p : patterns) {
        for (const std::size_t size : {bytes, 4 * bytes}) {
            const std::string key = "Probe_" + std::to_string(works.size());
            text(key, p.text(size));
            works.push_back([this, key] {
                in.shown_dialog = interact::DialogState{};
                in.shown_dialog.shown = true;
                in.shown_dialog.lines = {key};
                in.shown_dialog.buttons = {{key, "Fehlende_Funktion"}};
                in.messages.assign(1, interact::PlayerMessage{key, 1e9, 0});
                ScreenHits first_frame;
                renderer.sprites.clear();
                renderer.triangles.clear();
                painter.begin_frame(&renderer, VirtualScreen(), UiInput{});
                first_frame.draw_overlays(painter, &in, &game.session, camera, {}, {}, UiInput{});
            });
            names.push_back(std::string(p.what) + (size == bytes ? " 16 KB" : " 64 KB"));
        }
    }
    // The plain words' growth is the linear one on this machine; a pattern may grow half as fast
    // again (a pattern of many short runs meets the allocator and the caches more, and grew 5.6
    // times beside a full test run), where a search from every '<' again grows sixteen times.
    const auto growth = [](const std::vector<double>& s, std::size_t i) { return s[2 * i + 1] / s[2 * i]; };
    const test::GrowthCheck check = test::growth_check(
        works,
        [&](const std::vector<double>& s) {
            const double allowed = 1.5 * std::max(4.0, growth(s, 0));
            for (std::size_t i = 1; i < std::size(patterns); ++i) {
                if (growth(s, i) > allowed) return false;
            }
            return true;
        },
        5);
    EXPECT_TRUE(check.held) << check.text(names);
    std::cout << check.text(names) << "\n";
}

TEST_F(OverlayFixture, GroundItemLabelsAndTheirPick) {
    game.session.game_data->texts.set_texts({{number_text_key(701), "Schwert"}});
    interact::LootItem gold;
    gold.type_id = 5999;
    gold.amount = 250;
    interact::LootItem sword;
    sword.type_id = 701;
    EXPECT_EQ(in.ground_item_label(gold), "250 Gold");
    EXPECT_EQ(in.ground_item_label(sword), "Schwert");
    gold.type_id = 701;
    EXPECT_EQ(in.ground_item_label(gold), "250 Schwert");
    {
        // An item without a name is reported once, so that a run on a game lacking it says so;
        // money without a name is labelled by its amount and asks for none.
        test::TempDir dir;
        test::LogCapture log(dir);
        interact::LootItem unnamed;
        unnamed.type_id = 70713;
        EXPECT_EQ(in.ground_item_label(unnamed), "");
        EXPECT_EQ(in.ground_item_label(unnamed), "");
        unnamed.type_id = 70714;
        unnamed.amount = 3;
        EXPECT_EQ(in.ground_item_label(unnamed), "3 Gold");
        EXPECT_EQ(log.text(), "Text fehlt: 70713\n");
    }

    const double x = 3236.5 * 53.66563, y = 3240.5 * 53.66563;
    in.place_ground_item(sword, x, y, 0, {0, 0, 0});
    const std::uint32_t id = in.ground_items.back().object_id;
    ASSERT_NE(in.find_object(id), nullptr);
    EXPECT_EQ(in.object_label(*in.find_object(id)), "Schwert");

    scene::ActorHit item;
    item.kind = 2;
    item.id = id;
    item.anchor_x = 0;  // the frame's centre column
    item.min_x = 500;
    item.max_x = 524;
    item.min_y = 300;
    item.max_y = 330;
    draw({item}, UiInput{});
    ASSERT_EQ(hits.labels.size(), 1u);
    const LabelRect& l = hits.labels[0];
    EXPECT_EQ(l.object_id, id);
    EXPECT_FLOAT_EQ(l.y0, 280);
    EXPECT_FLOAT_EQ(l.y1, 298);
    EXPECT_FLOAT_EQ((l.x0 + l.x1) / 2, 512);

    // The label picks its object with a rectangle that starts lower than the label.
    const ActorPick pick = hits.actor_at(&in, &game.session, {item}, l.x0 + 1, 285, nullptr);
    EXPECT_EQ(pick.kind, 2);
    EXPECT_EQ(pick.id, id);
    EXPECT_FLOAT_EQ(pick.y0, 298);
    EXPECT_FLOAT_EQ(pick.y1, 298);
    float kx = 0, ky = 0;
    ASSERT_TRUE(hits.key_point(id, kx, ky));
    EXPECT_FLOAT_EQ(ky, 289);
    EXPECT_FALSE(hits.key_point(id + 1, kx, ky));

    // Picked up, the label no longer picks it.
    in.pick_up(static_cast<std::int32_t>(id));
    EXPECT_EQ(hits.actor_at(&in, &game.session, {}, l.x0 + 1, 285, nullptr).kind, 0);
}

TEST_F(OverlayFixture, CreaturesArePickedOnlyAliveAndWithADialog) {
    game::CreatureRecord* trader = game.creature("Haendler");
    game::CreatureRecord* fisher = game.creature("Fischer");
    ASSERT_NE(trader, nullptr);
    ASSERT_NE(fisher, nullptr);
    ASSERT_FALSE(in.dialog_name_of(*trader).empty());
    ASSERT_TRUE(in.dialog_name_of(*fisher).empty());
    const auto hit_of = [](const game::CreatureRecord& c, float x0) {
        scene::ActorHit h;
        h.kind = 1;
        h.id = c.id;
        h.min_x = x0;
        h.max_x = x0 + 100;
        h.min_y = 100;
        h.max_y = 300;
        return h;
    };
    const auto cell_of = [](const game::CreatureRecord& c) {
        return game::CellPos{game::cell_of(c.x), game::cell_of(c.y), c.level};
    };
    // The fisher stands in front of the trader on the screen.
    const std::vector<scene::ActorHit> actors{hit_of(*trader, 100), hit_of(*fisher, 150)};

    ActorPick p = hits.actor_at(&in, &game.session, actors, 175, 200, nullptr);
    EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(p.id, trader->id);
    EXPECT_EQ(p.x0, 100);
    EXPECT_EQ(hits.actor_at(&in, &game.session, actors, 225, 200, nullptr).kind, 0);

    // By cell: the actor standing there wins even outside its rectangle, but not without a dialog.
    const game::CellPos trader_cell = cell_of(*trader);
    EXPECT_EQ(hits.actor_at(&in, &game.session, actors, 900, 700, &trader_cell).id, trader->id);
    const game::CellPos fisher_cell = cell_of(*fisher);
    EXPECT_EQ(hits.actor_at(&in, &game.session, actors, 900, 700, &fisher_cell).kind, 0);

    trader->dead = true;
    EXPECT_EQ(hits.actor_at(&in, &game.session, actors, 175, 200, nullptr).kind, 0);
    EXPECT_EQ(hits.actor_at(&in, &game.session, actors, 175, 200, &trader_cell).kind, 0);
}

TEST_F(OverlayFixture, MessagesStackInTheCentreOrStandOverTheirSpeaker) {
    text("Test_Nachricht", "HHH");
    // The glyphs drawn, in order; a line's lowest glyph edge lies just below its baseline.
    std::vector<test::RecordingRenderer::Sprite> glyphs;
    const auto collect = [&] {
        glyphs.clear();
        for (const auto& sprite : renderer.sprites) {
            if (sprite.id != 0) glyphs.push_back(sprite);
        }
        return glyphs.size();
    };
    const auto bottom = [&](std::size_t from, std::size_t to) {
        float y = -1;
        for (std::size_t i = from; i < to; ++i) y = std::max(y, glyphs[i].dest.y + glyphs[i].dest.h);
        return y;
    };
    in.messages.push_back({"Test_Nachricht", 1e9, 0});
    draw({}, UiInput{});
    const std::size_t one = collect();
    ASSERT_GT(one, 0u);
    const float first = bottom(0, one);
    EXPECT_GE(first, 120);
    EXPECT_LT(first, 130);

    in.messages.push_back({"Test_Nachricht", 1e9, 0});
    in.messages.push_back({"Test_Nachricht", 1e9, 0});
    draw({}, UiInput{});
    ASSERT_EQ(collect(), 3 * one);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(bottom(k * one, (k + 1) * one), first + 22.0f * static_cast<float>(k)) << k;
    }

    // A speaker in view gets a bubble instead and leaves the centre column to the others.
    game::CreatureRecord* trader = game.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    in.messages.front().speaker = trader->id;
    scene::ActorHit hit;
    hit.kind = 1;
    hit.id = trader->id;
    hit.min_x = 700;
    hit.max_x = 760;
    hit.min_y = 400;
    hit.max_y = 500;
    draw({hit}, UiInput{});
    const auto bubble = std::find_if(renderer.sprites.begin(), renderer.sprites.end(),
                                     [](const test::RecordingRenderer::Sprite& s) { return s.argb == 0xC0000000u; });
    ASSERT_NE(bubble, renderer.sprites.end());
    EXPECT_FLOAT_EQ(bubble->dest.y, 340);
    EXPECT_FLOAT_EQ(bubble->dest.x + bubble->dest.w / 2, 730);
    // The bubble's text comes first, then the two centre lines at 120 and 142.
    const std::size_t n = collect();
    EXPECT_FLOAT_EQ(bottom(n - 2 * one, n - one), first);
    EXPECT_FLOAT_EQ(bottom(n - one, n), first + 22);

    // Without a hero's sink the layer's own bag is summed up in the bottom left corner.
    in.messages.clear();
    in.item_sink = &in.bag;
    draw({}, UiInput{});
    ASSERT_GT(collect(), 0u);
    EXPECT_LT(glyphs.front().dest.x, 20);
    EXPECT_GT(bottom(0, glyphs.size()), 750);
    EXPECT_LT(bottom(0, glyphs.size()), 768);
}

TEST_F(OverlayFixture, DialogMarkersNeedTheirTexture) {
    game::CreatureRecord* trader = game.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    in.icons[game::lower_cased(in.dialog_name_of(*trader))] = 132;
    scene::ActorHit hit;
    hit.kind = 1;
    hit.id = trader->id;
    hit.label_x = 400;
    hit.label_y = 200;
    hit.max_x = 1;
    hud::HudTextures textures;
    hits.hud_textures = &textures;
    draw({hit}, UiInput{});
    EXPECT_TRUE(renderer.sprites.empty());

    textures.textures["NPC_DIALOG_02.TGA"] = 9;
    camera.zoom = 0.5;
    draw({hit}, UiInput{});
    ASSERT_EQ(renderer.sprites.size(), 2u);
    const float s = 0.5f * 1.92f;
    EXPECT_EQ(renderer.sprites[0].id, 9u);
    EXPECT_EQ(renderer.sprites[0].argb, 0xFFFF0000u);
    EXPECT_EQ(renderer.sprites[0].blend, BlendMode::alpha);
    EXPECT_FLOAT_EQ(renderer.sprites[0].dest.x, 400 - 10 * s);
    EXPECT_FLOAT_EQ(renderer.sprites[0].dest.y, 200 - 40 * s);
    EXPECT_FLOAT_EQ(renderer.sprites[0].dest.w, 20 * s);
    EXPECT_EQ(renderer.sprites[0].source.w, 32);
    EXPECT_EQ(renderer.sprites[1].blend, BlendMode::additive);
}

// The dialog window's frame is cut from the HUD's parts: the edges from parts 21 and 34, each
// corner from part 55, mirrored into its corner. A part that cannot be drawn is logged once.
TEST_F(OverlayFixture, DialogFrameIsCutFromTheHudParts) {
    text("Test_Zeile", "Guten Tag, Wanderer.");
    hud::HudTextures textures;
    // Texture numbers far from the glyph pages the recording renderer hands out.
    textures.textures["GUI_MAIN_03.TGA"] = 903;
    textures.textures["GUI_MAIN_02.TGA"] = 902;
    hits.hud_textures = &textures;
    show_dialog(0);
    test::TempDir dir;
    test::LogCapture log(dir);
    draw({}, UiInput{});
    const float x = hits.list_rect.x, y = hits.list_rect.y, w = hits.list_rect.w, h = hits.list_rect.h;
    ASSERT_GT(w, 0);
    struct Piece {
        TextureId texture;
        float x, y, w, h;
        float u0, v0, u1, v1;  // texels at the top-left and bottom-right corners
    };
    const Piece pieces[] = {
        {903, x + 4, y - 4, w - 4, 6, 224, 0, 256, 6},
        {903, x + 4, y + h - 3, w - 4, 6, 224, 0, 256, 6},
        {903, x - 4, y, 6, h, 120, 112, 126, 144},
        {903, x + w, y, 6, h, 120, 112, 126, 144},
        {902, x - 13, y - 11, 38, 18, 152, 180, 114, 198},
        {902, x + w - 24, y - 11, 38, 18, 114, 180, 152, 198},
        {902, x - 13, y + h - 8, 38, 18, 152, 198, 114, 180},
        {902, x + w - 24, y + h - 8, 38, 18, 114, 198, 152, 180},
    };
    std::vector<test::RecordingRenderer::Triangles> frame;
    for (const auto& t : renderer.triangles) {
        if (t.id == 902 || t.id == 903) frame.push_back(t);
    }
    ASSERT_EQ(frame.size(), std::size(pieces));
    for (std::size_t i = 0; i < frame.size(); ++i) {
        SCOPED_TRACE(i);
        const Piece& p = pieces[i];
        ASSERT_EQ(frame[i].vertices.size(), 6u);
        const RenderVertex& tl = frame[i].vertices[0];
        const RenderVertex& br = frame[i].vertices[2];
        EXPECT_EQ(frame[i].id, p.texture);
        EXPECT_EQ(frame[i].blend, BlendMode::alpha);
        EXPECT_FLOAT_EQ(tl.x, p.x);
        EXPECT_FLOAT_EQ(tl.y, p.y);
        EXPECT_FLOAT_EQ(br.x, p.x + p.w);
        EXPECT_FLOAT_EQ(br.y, p.y + p.h);
        EXPECT_FLOAT_EQ(tl.u * 256, p.u0);
        EXPECT_FLOAT_EQ(tl.v * 256, p.v0);
        EXPECT_FLOAT_EQ(br.u * 256, p.u1);
        EXPECT_FLOAT_EQ(br.v * 256, p.v1);
        EXPECT_EQ(tl.argb, 0xFFFFFFFFu);
    }
    EXPECT_EQ(log.text().find("Rahmenteil"), std::string::npos) << log.text();

    // Without the corners' texture the edges still stand; each corner is logged once.
    textures.textures["GUI_MAIN_02.TGA"] = 0;
    draw({}, UiInput{});
    draw({}, UiInput{});
    EXPECT_EQ(
        std::count_if(renderer.triangles.begin(), renderer.triangles.end(), [](const auto& t) { return t.id == 903; }),
        4);
    const std::string text = log.text();
    for (const char* piece : {"55", "1055", "2055", "3055"}) {
        const std::string line = std::string("Dialog: Rahmenteil ") + piece + " fehlt\n";
        const std::size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("Rahmenteil 21 "), std::string::npos) << text;
}

// A picture drawn with the sample game's own textures and the software renderer on a frame
// cleared to a known colour.
struct SamplePicture {
    SoftRenderer soft{nullptr, ScreenMode{DisplayMode::window, 1024, 768, false}};
    TextureArchive archive;
    hud::HudTextures textures;
    Image shot;

    explicit SamplePicture(const GameFiles& files) : archive(files.require("PAK/texture.pak")) {
        textures.load(archive, soft);
    }
    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return shot.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                           static_cast<std::size_t>(x)] &
               0xFFFFFFu;
    }
};

std::int32_t luma(std::uint32_t rgb) {
    return static_cast<std::int32_t>((rgb >> 16 & 0xFF) * 3 + (rgb >> 8 & 0xFF) * 6 + (rgb & 0xFF)) / 10;
}

// In a dialog picture of the sample game the window stands in a frame of the HUD's colours: every
// piece covers the cleared frame where it reaches beyond the window.
TEST_F(OverlayFixture, SampleDialogPictureHasItsFrame) {
    SamplePicture picture(game.files);
    ASSERT_EQ(picture.textures.missing, 0);
    hits.hud_textures = &picture.textures;
    text("Test_Zeile", "Guten Tag, Wanderer.");
    text("Test_Knopf", "Weiter");
    show_dialog(2);
    ASSERT_TRUE(picture.soft.begin_frame(0x000000));
    painter.begin_frame(&picture.soft, VirtualScreen(), UiInput{});
    hits.draw_overlays(painter, &in, &game.session, camera, {}, {}, UiInput{});
    picture.soft.end_frame(&picture.shot);
    ASSERT_EQ(picture.shot.width, 1024);

    const auto x = static_cast<std::int32_t>(hits.list_rect.x), y = static_cast<std::int32_t>(hits.list_rect.y);
    const auto w = static_cast<std::int32_t>(hits.list_rect.w), h = static_cast<std::int32_t>(hits.list_rect.h);
    struct Band {
        const char* what;
        std::int32_t x0, y0, x1, y1;  // beyond the window only
    };
    // One pixel in from each side of a band, so that no rounding of the edges counts.
    const Band bands[] = {
        {"top edge", x + 14, y - 3, x + w - 24, y - 1},
        {"bottom edge", x + 14, y + h + 1, x + w - 24, y + h + 3},
        {"left edge", x - 3, y + 8, x - 1, y + h - 9},
        {"right edge", x + w + 1, y + 8, x + w + 5, y + h - 9},
        {"top left corner", x - 12, y - 10, x + 24, y - 1},
        {"top right corner", x + w - 23, y - 10, x + w + 13, y - 1},
        {"bottom left corner", x - 12, y + h + 1, x + 24, y + h + 9},
        {"bottom right corner", x + w - 23, y + h + 1, x + w + 13, y + h + 9},
    };
    for (const Band& b : bands) {
        std::int32_t covered = 0;
        for (std::int32_t py = b.y0; py < b.y1; ++py) {
            for (std::int32_t px = b.x0; px < b.x1; ++px) covered += picture.at(px, py) != 0 ? 1 : 0;
        }
        const std::int32_t area = (b.x1 - b.x0) * (b.y1 - b.y0);
        EXPECT_GT(area, 0) << b.what;
        EXPECT_GE(covered * 10, area * 9) << b.what << ": " << covered << " of " << area;
    }
    // Where the frame lies over the window's edge the window's black fill does not cover it.
    std::int64_t frame_luma = 0;
    for (std::int32_t px = x + 14; px < x + w - 24; ++px) frame_luma += luma(picture.at(px, y + 1));
    EXPECT_GT(frame_luma / (w - 38), 40);
}

// The talking marker over a creature shows the sample's marker picture, tinted: the ground shows
// through around the bubble, which is bright, and little of the square is dark.
TEST_F(OverlayFixture, SampleTalkingMarkerShowsItsPicture) {
    SamplePicture picture(game.files);
    hits.hud_textures = &picture.textures;
    game::CreatureRecord* trader = game.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    ASSERT_EQ(in.dialog_picture(*trader), 0);
    scene::ActorHit hit;
    hit.kind = 1;
    hit.id = trader->id;
    hit.label_x = 400;
    hit.label_y = 300;
    camera.zoom = 2.0;
    constexpr std::uint32_t ground = 0x305070u;
    ASSERT_TRUE(picture.soft.begin_frame(ground));
    painter.begin_frame(&picture.soft, VirtualScreen(), UiInput{});
    hits.draw_overlays(painter, &in, &game.session, camera, {hit}, {}, UiInput{});
    picture.soft.end_frame(&picture.shot);

    // The square is 20 x 1.92 x zoom pixels wide, centred over the label point.
    const float s = 2.0f * 1.92f;
    const auto x0 = static_cast<std::int32_t>(400 - 10 * s) + 1, y0 = static_cast<std::int32_t>(300 - 40 * s) + 1;
    const auto side = static_cast<std::int32_t>(20 * s) - 2;
    std::int32_t through = 0, dark = 0, bright = 0;
    for (std::int32_t py = y0; py < y0 + side; ++py) {
        for (std::int32_t px = x0; px < x0 + side; ++px) {
            const std::uint32_t p = picture.at(px, py);
            through += p == ground ? 1 : 0;
            dark += luma(p) < 40 ? 1 : 0;
            bright += luma(p) > 150 ? 1 : 0;
        }
    }
    const std::int32_t area = side * side;
    EXPECT_GT(through * 4, area) << through << " of " << area;
    EXPECT_GT(bright * 5, area) << bright << " of " << area;
    EXPECT_LT(dark * 4, area) << dark << " of " << area;
}

}  // namespace
}  // namespace orvane
