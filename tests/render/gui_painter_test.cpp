/*
 * Checks the GUI painter and its widgets without a window: a recording renderer collects triangle
 * batches and sprites, and made-up mouse input drives the widget functions. A painter lives across
 * frames, and begin_frame hands it the renderer, the screen mapping and the input before the
 * widgets run. State such as active, open_list and claimed carries a press from one call or frame
 * to the next, so the order of the frames in a test matters. The drawing tests compare recorded
 * positions, texture coordinates and colours with numbers worked out by hand, and the text tests
 * draw with fonts from a fixture.
 */
#include "render/gui_painter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "data/texture_archive.hpp"
#include "render/font_fixture.hpp"
#include "render/recording_renderer.hpp"
#include "sample_game/texture_writer.hpp"
#include "support/log_capture.hpp"

namespace orvane {
namespace {

// Pressed and released mark the frame in which the button changes, held the frames while it is
// down. A full click is therefore fed as three inputs: pressed with held, held alone, then
// released alone.
GuiInput mouse(float x, float y, bool pressed, bool held, bool released) {
    GuiInput in;
    in.mouse_x = x;
    in.mouse_y = y;
    in.left_pressed = pressed;
    in.left_held = held;
    in.left_released = released;
    return in;
}

// Window and virtual size are equal, so the scale is 1 without margins, and mouse positions can be
// written in the same units as the widget rectangles.
const VirtualScreen one_to_one(1024, 768, 1024, 768, false, 0);

TEST(GuiPieces, TableAndNaturalSizes) {
    // The set drops repeated ids, so the 44 below counts distinct ids, and two rows sharing an id
    // count once.
    std::set<std::uint32_t> ids;
    for (const GuiPiece& p : gui_pieces) ids.insert(p.id);
    EXPECT_EQ(ids.size(), 44u);
    EXPECT_EQ(find_gui_piece(999), nullptr);
    struct Size {
        std::uint32_t id;
        float w, h;
    };
    const Size sizes[] = {{286, 28, 30}, {332, 30, 26}, {1513, 157, 128}, {277, 42, 40},
                          {279, 40, 40}, {312, 24, 32}, {319, 39, 44},    {344, 32, 32}};
    for (const Size& s : sizes) {
        const GuiPiece* p = find_gui_piece(s.id);
        ASSERT_NE(p, nullptr) << s.id;
        EXPECT_EQ(p->natural_width(), s.w) << s.id;
        EXPECT_EQ(p->natural_height(), s.h) << s.id;
    }
}

TEST(GuiPainter, DrawsPiecesMappedAndMirrored) {
    test::RecordingRenderer r;
    GuiTextureMap map{{"GUI_MAIN_12.TGA", 7}, {"GUI_MAIN_13.TGA", 0}};
    GuiPainter p(nullptr, &map);
    // The height limits the scale: 720 / 768 = 0.9375, against 1280 / 1024 = 1.25 for the width.
    // The picture is then 1024 x 0.9375 = 960 pixels wide, which leaves (1280 - 960) / 2 = 160
    // pixels on the left.
    const VirtualScreen screen(1280, 720, 1024, 768, false, 0);
    p.begin_frame(&r, screen, GuiInput{});

    // A width and height of 0 ask for the natural size, which is 39 x 44 for this piece, so the
    // far corner lies at 139, 94 units.
    p.draw_piece(319, 100, 50, 0, 0, 0x80FFFFFFu, BlendMode::additive);
    ASSERT_EQ(r.triangles.size(), 1u);
    const auto& t = r.triangles[0];
    EXPECT_EQ(t.id, 7u);
    EXPECT_EQ(t.blend, BlendMode::additive);
    EXPECT_EQ(t.depth, DepthMode::off);
    ASSERT_EQ(t.vertices.size(), 6u);
    const float s = 0.9375f;
    EXPECT_FLOAT_EQ(t.vertices[0].x, 100 * s + 160);
    EXPECT_FLOAT_EQ(t.vertices[0].y, 50 * s);
    EXPECT_FLOAT_EQ(t.vertices[2].x, 139 * s + 160);  // 39 x 44 units
    EXPECT_FLOAT_EQ(t.vertices[2].y, 94 * s);
    // Mirrored in x: from texel 189 down to 150.
    EXPECT_FLOAT_EQ(t.vertices[0].u, 189.0f / 256);
    EXPECT_FLOAT_EQ(t.vertices[1].u, 150.0f / 256);
    EXPECT_FLOAT_EQ(t.vertices[0].v, 178.0f / 256);
    EXPECT_FLOAT_EQ(t.vertices[5].v, 222.0f / 256);
    for (const RenderVertex& v : t.vertices) EXPECT_EQ(v.argb, 0x80FFFFFFu);

    // Mirrored in y (277), given a size.
    p.draw_piece(277, 0, 0, 10, 20, 0xFFFFFFFFu, BlendMode::alpha);
    // The given 10 x 20 size stretches the piece without cropping it: v still runs over the 40
    // texels from 99 to 59, while the height on screen is 20 x 0.9375 = 18.75 pixels.
    ASSERT_EQ(r.triangles.size(), 2u);
    EXPECT_FLOAT_EQ(r.triangles[1].vertices[0].v, 99.0f / 256);
    EXPECT_FLOAT_EQ(r.triangles[1].vertices[2].v, 59.0f / 256);
    EXPECT_FLOAT_EQ(r.triangles[1].vertices[2].y - r.triangles[1].vertices[0].y, 20 * s);

    // A failed texture, a texture not in the map, an unknown piece: nothing.
    p.draw_piece(333, 0, 0, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    p.draw_piece(1511, 0, 0, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    p.draw_piece(4711, 0, 0, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    // Texture id 0 stands for a failed load, and drawing with it adds neither a batch nor a
    // sprite.
    p.draw_texture(0, nullptr, FloatRect{0, 0, 5, 5}, 0xFFFFFFFFu, 4, BlendMode::alpha);
    EXPECT_EQ(r.triangles.size(), 2u);
    EXPECT_TRUE(r.sprites.empty());

    // With 8 as the third argument the far corner of the virtual screen lands on the far corner of
    // the window. 1024 x 0.9375 is 960, so the x offset here is 320, the whole spare width, and
    // not the 160 seen with draw_piece.
    p.fill_rect(FloatRect{1024, 768, 8, 8}, 0x11223344u, 8, BlendMode::alpha);
    ASSERT_EQ(r.sprites.size(), 1u);
    EXPECT_FLOAT_EQ(r.sprites[0].dest.x, 1280);
    EXPECT_FLOAT_EQ(r.sprites[0].dest.y, 720);
    EXPECT_FLOAT_EQ(r.sprites[0].dest.w, 8 * s);

    // Without a renderer the draw calls do nothing, so the counts recorded in the earlier frame
    // must stay as they are.
    p.begin_frame(nullptr, screen, GuiInput{});
    p.draw_piece(319, 100, 50, 0, 0, 0xFFFFFFFFu, BlendMode::alpha);
    p.fill_rect(FloatRect{0, 0, 1, 1}, 0, 0, BlendMode::alpha);
    EXPECT_EQ(r.triangles.size(), 2u);
    EXPECT_EQ(r.sprites.size(), 1u);
}

TEST(GuiPainter, HoverNeedsAKnownMouseAndExcludesTheFarEdges) {
    GuiPainter p;
    // The rectangle covers 10 up to but not including 30 on both axes, so two widgets that touch
    // do not both answer for the shared edge.
    const FloatRect rect{10, 10, 20, 20};
    struct Case {
        float x, y;
        bool hovered;
    };
    for (const Case c : {Case{10, 10, true}, Case{29.9f, 29.9f, true}, Case{30, 15, false}, Case{15, 30, false},
                         Case{-1, -1, false}}) {
        p.begin_frame(nullptr, one_to_one, mouse(c.x, c.y, false, false, false));
        EXPECT_EQ(p.is_hovered(rect, 4), c.hovered) << c.x << "," << c.y;
    }
}

TEST(GuiWidgets, AButtonClicksWhenPressedAndReleasedOverIt) {
    GuiPainter p;
    const FloatRect a{100, 100, 200, 40};
    const FloatRect b{100, 200, 200, 40};
    // Runs one whole frame with both buttons and returns their states in order. The braces of
    // std::pair guarantee that A is evaluated before B; parentheses would leave the order open,
    // and the buttons share the painter's state.
    const auto frame = [&](const GuiInput& in) {
        p.begin_frame(nullptr, one_to_one, in);
        return std::pair{gui_button(p, 1, a, "A", true, 0), gui_button(p, 2, b, "B", true, 0)};
    };
    // The states seen here are 0 for idle, 1 for hovered, 2 for held down and 3 for disabled;
    // gui_clicked is added as a flag in the release frame.
    EXPECT_EQ(frame(mouse(150, 110, false, false, false)), std::pair(1, 0));
    EXPECT_EQ(frame(mouse(150, 110, true, true, false)), std::pair(2, 0));
    EXPECT_EQ(frame(mouse(150, 110, false, true, false)), std::pair(2, 0));
    EXPECT_EQ(frame(mouse(150, 110, false, false, true)), std::pair(gui_clicked | 1, 0));
    EXPECT_EQ(p.active, 1);  // kept through the release frame
    EXPECT_EQ(frame(mouse(150, 110, false, false, false)), std::pair(1, 0));
    EXPECT_EQ(p.active, 0);

    // Pressed on A, released over B: no click on either.
    EXPECT_EQ(frame(mouse(150, 110, true, true, false)), std::pair(2, 0));
    // While A is the active button, B shows only the hover state 1 even though the mouse button is
    // down over it, and the release there carries no gui_clicked.
    EXPECT_EQ(frame(mouse(150, 210, false, true, false)), std::pair(0, 1));
    EXPECT_EQ(frame(mouse(150, 210, false, false, true)), std::pair(0, 1));

    p.begin_frame(nullptr, one_to_one, mouse(150, 110, true, true, false));
    // A disabled button reports 3 despite the press over it and leaves the press unclaimed, so a
    // widget run later in the frame could still take it.
    EXPECT_EQ(gui_button(p, 1, a, "A", false, 0), 3);
    EXPECT_FALSE(p.claimed);
}

TEST(GuiWidgets, AnOpenDropDownListTakesTheNextPress) {
    GuiPainter p;
    const FloatRect box{300, 300, 200, 30};
    const FloatRect button{100, 100, 100, 40};
    const std::vector<std::string> items = {"eins", "zwei", "drei"};
    std::int32_t selected = 0;
    // The button runs before the drop-down, as it would in a dialog where the list is drawn on
    // top. Its result shows whether a press meant for the open list has leaked to a widget that
    // ran earlier in the frame.
    const auto frame = [&](const GuiInput& in) {
        p.begin_frame(nullptr, one_to_one, in);
        const std::int32_t button_state = gui_button(p, 9, button, "OK", true, 0);
        gui_drop_down(p, 5, box, items, selected);
        const bool changed = gui_drop_down_list(p, 5, box, items, selected);
        return std::pair{button_state, changed};
    };
    // The arrows belong to the hit area; the press that opens the list does not pick a row.
    EXPECT_EQ(frame(mouse(270, 310, true, true, false)), std::pair(0, false));
    EXPECT_EQ(p.open_list, 5);
    frame(mouse(270, 310, false, false, true));
    frame(mouse(150, 110, false, false, false));

    // A press on the button closes the list and does not reach the button.
    EXPECT_EQ(frame(mouse(150, 110, true, true, false)), std::pair(1, false));
    EXPECT_EQ(p.open_list, 0);
    // The press is held by -1, which is neither widget's id, so the release in the next frame
    // cannot become a click on the button.
    EXPECT_EQ(p.active, -1);
    EXPECT_EQ(frame(mouse(150, 110, false, false, true)), std::pair(1, false));
    frame(mouse(0, 0, false, false, false));

    // Open again and pick the second row (baseline 368, rows 351..373).
    frame(mouse(400, 310, true, true, false));
    frame(mouse(400, 310, false, false, true));
    frame(mouse(400, 360, false, false, false));
    // The press itself picks the row, without waiting for the release. At y = 360 it falls into
    // the second row, which is index 1, and the button far to the left stays idle.
    EXPECT_EQ(frame(mouse(400, 360, true, true, false)), std::pair(0, true));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(p.open_list, 0);
}

TEST(GuiWidgets, SliderStepsSnapsAndSurvivesANarrowTrack) {
    GuiPainter p;
    // The caps take 52 units on the left and 307 - 52 - 200 = 55 on the right, 107 together.
    const FloatRect rect{100, 200, 307, 37};  // the track runs from 152, 200 units long
    float value = 0.9f;
    p.begin_frame(nullptr, one_to_one, mouse(152 + 200.0f / 3, 210, true, true, false));
    // The mouse is a third of the way along the track. With 4 steps that is 1.33, rounded to step
    // 1, so the value becomes 0.25.
    EXPECT_TRUE(gui_slider(p, 3, rect, 4, value));
    EXPECT_FLOAT_EQ(value, 0.25f);

    // Held over the left cap: one step a frame, never below 0.
    value = 0.5f;
    // Only the first pass sends a press, since only there is 0.25 expected; the later passes hold
    // the button. Each step takes off 1 / 4, and the last pass shows the stop at 0.
    for (float expected : {0.25f, 0.0f, 0.0f}) {
        p.begin_frame(nullptr, one_to_one, mouse(110, 210, expected == 0.25f, true, false));
        gui_slider(p, 3, rect, 4, value);
        EXPECT_FLOAT_EQ(value, expected);
    }
    // Dragged past the right end.
    p.begin_frame(nullptr, one_to_one, mouse(900, 500, false, true, false));
    // The mouse has left the rectangle in both directions, yet the slider still follows it because
    // it took the press earlier. A step count of 0 allows values between steps, and the position
    // is clamped to 1.
    gui_slider(p, 3, rect, 0, value);
    EXPECT_FLOAT_EQ(value, 1.0f);

    // A slider narrower than its caps keeps its value instead of dividing by zero.
    const FloatRect narrow{100, 200, 100, 37};
    value = 0.4f;
    p.begin_frame(nullptr, one_to_one, mouse(145, 210, true, true, false));
    // The rectangle is 100 units wide but the caps need 107, so no track is left to divide by.
    EXPECT_FALSE(gui_slider(p, 4, narrow, 0, value));
    EXPECT_FLOAT_EQ(value, 0.4f);
}

TEST(GuiWidgets, RadioButtonAndCheckBoxAnswerWithSwappedBytes) {
    GuiPainter p;
    std::int32_t selection = 1;
    bool checked = false;
    p.begin_frame(nullptr, one_to_one, mouse(10, 10, false, false, false));
    // The two widgets place their bits the opposite way round. The radio button reports hover in
    // 0x100 and selection in 0x001, the check box hover in 0x001 and its tick in 0x100.
    EXPECT_EQ(gui_radio_button(p, 1, 0, 0, 2, selection), 0x100);
    EXPECT_EQ(gui_check_box(p, 2, 0, 0, checked), 0x001);
    p.begin_frame(nullptr, one_to_one, mouse(10, 10, true, true, false));
    // Both widgets lie at the same spot, so the one that runs first takes the press.
    EXPECT_EQ(gui_radio_button(p, 1, 0, 0, 2, selection), 0x101);
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(gui_check_box(p, 2, 0, 0, checked), 0x001);  // the press was taken
    EXPECT_FALSE(checked);
    p.begin_frame(nullptr, one_to_one, mouse(10, 10, true, true, false));
    EXPECT_EQ(gui_check_box(p, 2, 0, 0, checked), 0x101);
    EXPECT_TRUE(checked);
}

TEST(GuiWidgets, FramesBarsAndGlowsUseTheirPieces) {
    test::RecordingRenderer r;
    GuiTextureMap map{{"GUI_MAIN_12.TGA", 1}, {"GUI_MAIN_13.TGA", 2}};
    GuiPainter p(nullptr, &map);
    p.begin_frame(&r, one_to_one, GuiInput{});
    gui_frame(p, FloatRect{100, 100, 64, 64});
    EXPECT_EQ(r.triangles.size(), 8u + 2 * 2 + 2 * 2);
    r.clear();
    gui_glow(p, 272, 10, 10);
    // The glow is built from 49 additive copies of one piece, each recorded as its own batch. The
    // first has an alpha of only 3 and starts 6 units left of the requested x, at 10 - 6 = 4.
    ASSERT_EQ(r.triangles.size(), 49u);
    EXPECT_EQ(r.triangles[0].blend, BlendMode::additive);
    EXPECT_EQ(r.triangles[0].vertices[0].argb, 0x03FFFFFFu);
    EXPECT_FLOAT_EQ(r.triangles[0].vertices[0].x, 4);
    r.clear();
    gui_bar(p, 0, 0, 128);  // three tiles between the ends
    EXPECT_EQ(r.triangles.size(), 5u);
    r.clear();
    // A length of 20 draws nothing at all, not even the two ends.
    gui_bar(p, 0, 0, 20);
    EXPECT_TRUE(r.triangles.empty());
}

TEST(SoftEdgeMask, WhiteWithSmoothEdges) {
    const Image m = make_soft_edge_mask(64, 32, 0.9f);
    ASSERT_EQ(m.width, 64);
    ASSERT_EQ(m.height, 32);
    // Takes column, then row; the pixels lie row by row, 64 to a row, with alpha in the top byte.
    const auto alpha = [&](int j, int i) { return m.pixels[static_cast<std::size_t>(i * 64 + j)] >> 24; };
    // The colour stays white even where alpha is 0, so only the alpha shapes the mask.
    for (std::uint32_t px : m.pixels) EXPECT_EQ(px & 0x00FFFFFFu, 0x00FFFFFFu);
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(32, 16), 255u);
    // S is the smoothstep 3t² - 2t³. The edge is 0.9 x 32 = 28.8 texels wide and column 10 has its
    // centre at 10.5, so t = 0.365, S = 0.302 and the alpha rounds to 77. Row 16 is beyond the
    // vertical edge of 14.4 and does not lower it.
    EXPECT_EQ(alpha(10, 16), 77u);  // S(10.5 / 28.8) x 255
    // Column 53 is 63 - 10 and row 15 is 31 - 16, so this compares a texel with its mirror image
    // on both axes.
    EXPECT_EQ(alpha(10, 16), alpha(53, 15));
    EXPECT_TRUE(make_soft_edge_mask(0, 5, 0.9f).empty());
}

TEST(GuiPainter, LoadTexturesKeepsFailuresAsZero) {
    test::TempDir dir;
    const std::vector<std::uint32_t> pixels(4, 0xFF336699u);
    // GUI_MAIN_13.TGA claims 2 x 2 pixels and holds none: it fails to decode.
    test::write_bytes(dir.path() / "texture.pak",
                      sample::texture_archive_file({sample::texture_entry_argb32("GUI_MAIN_12.TGA", 2, 2, pixels),
                                                    sample::texture_head("GUI_MAIN_13.TGA", 2, 2, 6, 0)}));
    TextureArchive archive(dir.str("texture.pak"));
    test::RecordingRenderer r;
    GuiTextureMap map;
    test::LogCapture log(dir);
    EXPECT_FALSE(GuiPainter::load_textures(map, archive, r));
    // The damaged texture is logged, while names absent from the archive are entered as 0 without
    // a message.
    EXPECT_EQ(log.text(), "Menü: Textur GUI_MAIN_13.TGA: Textur 1: Daten zu kurz\n");
    // This has to come before the lookups below, because operator[] would itself add a missing
    // name with the value 0.
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map["GUI_MAIN_12.TGA"], 1u);
    EXPECT_EQ(map["GUI_MAIN_13.TGA"], 0u);
    EXPECT_EQ(map["UI_SL_QUICKSAVE2.TGA"], 0u);
    EXPECT_EQ(r.creates, 1);
    EXPECT_FALSE(GuiPainter::load_textures(map, archive, r));  // still missing, and not tried again
    EXPECT_EQ(r.creates, 1);
}

class GuiTextTest : public test::FontFixture {};

TEST_F(GuiTextTest, TextFieldShowsTheEndOfALongText) {
    test::RecordingRenderer r;
    GuiPainter p(&fonts, nullptr);
    const VirtualScreen screen(2048, 1536, 1024, 768, false, 0);
    p.begin_frame(&r, screen, GuiInput{});
    // The text has 30 characters in 32 bytes, as the two umlauts take two bytes each. With the
    // caret that would be 31 sprites, so fewer than 31 proves that the front was cut off.
    const std::string text = "abcdefghijklmnopqrstuvwxyz<\xC3\xA4\xC3\xB6>";
    gui_text_field(p, FloatRect{100, 100, 80, 30}, text, true, true);
    ASSERT_FALSE(r.sprites.empty());
    EXPECT_LT(r.sprites.size(), 31u);
    // Fetched at scale 2, the scale of this screen, so that the glyph positions match those the
    // sprites were drawn from.
    GlyphFont& f = p.layout.font(text_style_normal(), 2.0f);
    // Markup is off: the text ends in "ö>", then the caret.
    const auto n = r.sprites.size();
    EXPECT_EQ(r.sprites[n - 1].source.x, f.glyph('_').x);
    EXPECT_EQ(r.sprites[n - 2].source.x, f.glyph('>').x);
    EXPECT_EQ(r.sprites[n - 3].source.x, f.glyph(0xF6).x);
    EXPECT_FLOAT_EQ(r.sprites[0].dest.x, 210);  // x + 5 at scale 2
    // Without the caret, n - 1 characters are visible. Two more bytes are stepped back for the
    // umlauts, so the substring starts at the first visible character; it is measured raw, as the
    // field draws it.
    EXPECT_LE(p.text_width(text.substr(text.size() - (n - 1) - 2),
                           [] {
                               TextStyle s = text_style_normal();
                               s.raw = true;
                               return s;
                           }()),
              78);
}

TEST_F(GuiTextTest, ButtonLabelsTakeTheStateColour) {
    test::RecordingRenderer r;
    GuiPainter p(&fonts, nullptr);
    const FloatRect rect{100, 100, 200, 40};
    p.begin_frame(&r, one_to_one, mouse(150, 110, false, false, false));
    gui_button(p, 1, rect, "Ok", true, 0);
    ASSERT_EQ(r.sprites.size(), 2u);
    EXPECT_EQ(r.sprites[0].argb, 0xFFFFFF80u);
    const float width = p.text_width("Ok", text_style_normal());
    // The label is centred on the middle of the button, 100 + 200 / 2 = 200, and its left edge is
    // rounded to a whole pixel.
    EXPECT_FLOAT_EQ(r.sprites[0].dest.x, std::floor(200 - width / 2 + 0.5f));
    r.clear();
    gui_button(p, 2, rect, "Ok", false, 0);
    // The mouse is still over the rectangle, but the disabled grey wins over the hover colour.
    EXPECT_EQ(r.sprites[0].argb, 0xFF7F7F7Fu);
    EXPECT_GT(p.line_height(text_style_title()), 5.0f);
}

}  // namespace
}  // namespace orvane
