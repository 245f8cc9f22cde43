/*
 * Compares what draw_net_overlay paints with a picture the tests build themselves, and checks the
 * wording of the status lines. A drawing test fills an OverlayFrame and draws it into the recorder
 * r. It then measures the recorded boxes or draws the expected text and rectangles into a second
 * recorder, want. Sprites are matched by index, so the order of the calls on want is part of the
 * expectation. Recorded calls pile up, which is why tests that draw repeatedly clear in between.
 */
#include "net/net_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <string>

#include "render/font_fixture.hpp"
#include "render/gui_painter.hpp"
#include "render/recording_renderer.hpp"

namespace orvane::net {
namespace {

class NetOverlayTest : public test::FontFixture {
protected:
    // A 2048 x 1536 frame: every length doubles.
    NetOverlayTest() : screen(2048, 1536, 1024, 768, false, 0.0f) {}

    // Filled rectangles are recorded with id 0 and glyphs with other ids, so this leaves the
    // bubble backgrounds.
    std::vector<test::RecordingRenderer::Sprite> boxes() const {
        std::vector<test::RecordingRenderer::Sprite> out;
        for (const auto& s : r.sprites)
            if (s.id == 0) out.push_back(s);
        return out;
    }

    static TextStyle style(std::uint32_t colour, std::uint32_t outline, float width) {
        TextStyle s = text_style_normal();
        s.colour = colour;
        s.outline = outline;
        s.outline_width = width;
        s.raw = true;
        return s;
    }

    // Height and id are not compared. The count is asserted first because a shorter want would be
    // indexed past its end; that ASSERT leaves this helper, not the calling test.
    static void expect_same(const test::RecordingRenderer& got, const test::RecordingRenderer& want) {
        ASSERT_EQ(got.sprites.size(), want.sprites.size());
        for (std::size_t i = 0; i < got.sprites.size(); ++i) {
            EXPECT_FLOAT_EQ(got.sprites[i].dest.x, want.sprites[i].dest.x) << i;
            EXPECT_FLOAT_EQ(got.sprites[i].dest.y, want.sprites[i].dest.y) << i;
            EXPECT_FLOAT_EQ(got.sprites[i].dest.w, want.sprites[i].dest.w) << i;
            EXPECT_EQ(got.sprites[i].argb, want.sprites[i].argb) << i;
        }
    }

    TextLayout layout{&fonts};
    VirtualScreen screen;
    test::RecordingRenderer r;
    test::RecordingRenderer want;
    std::deque<NetLogLine> log;
    std::map<std::uint8_t, NetLogLine> chats;
};

TEST_F(NetOverlayTest, ChatBubbleLastsSevenSecondsAndFadesInTheLastOne) {
    ASSERT_FLOAT_EQ(screen.scale, 2.0f);
    chats[3] = NetLogLine{"Kara", "hallo", 10.0, 3};
    OverlayFrame frame;
    // Slot 3 alone has a chat line, so one box at most may appear. Its fractional y tests the
    // rounding: 400.4 - 44 = 356.4 is floored to 356, and the box starts 34 higher, at 322.
    frame.heroes = {{0, "Ich", 300.0, 200.7}, {3, "Kara", 500.0, 400.4}};
    frame.last_chat = &chats;

    const TextStyle bubble = style(0xFFFFFFFFu, 0xE0000000u, 1.5f);
    const float w = layout.line_width("hallo", bubble, 2.0f);
    struct Case {
        double now;
        std::uint32_t alpha;  // 0: no bubble
    };
    // The line from 10.0 ends at 17.0 and fades over its last second: at 16.5 half of it is left,
    // so 160 drops to 80.
    for (const Case c : {Case{10.0, 160}, Case{16.0, 160}, Case{16.5, 80}, Case{17.0, 0}, Case{30.0, 0}}) {
        r.clear();
        frame.now = c.now;
        draw_net_overlay(r, layout, screen, frame);
        const auto b = boxes();
        if (c.alpha == 0) {
            EXPECT_TRUE(b.empty()) << c.now;
            continue;
        }
        ASSERT_EQ(b.size(), 1u) << c.now;
        EXPECT_EQ(b[0].argb, c.alpha << 24) << c.now;
        EXPECT_FLOAT_EQ(b[0].dest.x, 500.0f - w / 2 - 12.0f);
        EXPECT_FLOAT_EQ(b[0].dest.y, std::floor(400.4f - 44.0f) - 34.0f);
        EXPECT_FLOAT_EQ(b[0].dest.w, w + 24.0f);
        EXPECT_FLOAT_EQ(b[0].dest.h, 46.0f);
    }
}

TEST_F(NetOverlayTest, HostileTextIsDrawnCutAndWithoutMarkup) {
    // A 16-byte tag, 200 x and a lone bracket make 217 bytes. The bubble keeps the first 120, the
    // tag and 104 x, while the name label is expected uncut.
    const std::string evil = "<color=FFFF0000>" + std::string(200, 'x') + "<";
    chats[1] = NetLogLine{evil, evil, 5.0, 1};
    OverlayFrame frame;
    frame.heroes = {{1, evil, 400.0, 300.0}};
    frame.last_chat = &chats;
    frame.now = 5.0;
    draw_net_overlay(r, layout, screen, frame);

    const std::string cut = evil.substr(0, 120);
    const TextStyle label = style(0xFFFFE8A0u, 0xE0000000u, 1.5f);
    const TextStyle bubble = style(0xFFFFFFFFu, 0xE0000000u, 1.5f);
    layout.draw_line(&want, evil, label, 2.0f, 400.0f, 300.0f, 1, 1.0f);
    const float w = layout.line_width(cut, bubble, 2.0f);
    want.fill_rect({400.0f - w / 2 - 12.0f, 256.0f - 34.0f, w + 24.0f, 46.0f}, 0xA0000000u, BlendMode::alpha);
    layout.draw_line(&want, cut, bubble, 2.0f, 400.0f, 256.0f, 1, 1.0f);
    expect_same(r, want);
}

TEST_F(NetOverlayTest, EventLogShowsAtMostSevenRecentLinesNewestLowest) {
    for (int i = 0; i < 12; ++i) {
        const double t = 100.0 + i;
        if (i % 3 == 0)
            log.push_back({"Kara", "Zeile " + std::to_string(i), t, 2});
        else
            log.push_back({"", "Zeile " + std::to_string(i), t, -1});
    }
    const TextStyle plain = style(0xFFB8C8E0u, 0xD0000000u, 1.2f);
    const TextStyle chat = style(0xFFFFFFFFu, 0xD0000000u, 1.2f);
    // Draws the newest line at y 1424 and each older one 42 pixels higher. The index counts back
    // from the end, so lines must not exceed the log's size.
    const auto expected = [&](double now, bool open, int lines) {
        want.clear();
        for (int n = 0; n < lines; ++n) {
            const NetLogLine& line = log[log.size() - 1 - n];
            const double age = now - line.time;
            const float fade = open ? 1.0f : static_cast<float>(std::min((20.0 - age) / 2.0, 1.0));
            const bool is_chat = line.slot >= 0;
            layout.draw_line(&want, is_chat ? line.name + ": " + line.text : line.text, is_chat ? chat : plain, 2.0f,
                             28.0f, 1536.0f - 112.0f - 42.0f * n, 0, fade);
        }
    };

    OverlayFrame frame;
    frame.log = &log;
    // Closed: only the lines younger than 20 s; the oldest shown (age 19) at half strength.
    frame.now = 129.0;
    draw_net_overlay(r, layout, screen, frame);
    expected(129.0, false, 2);
    expect_same(r, want);

    frame.now = 112.0;
    r.clear();
    draw_net_overlay(r, layout, screen, frame);
    expected(112.0, false, 7);
    expect_same(r, want);

    // Open: every line counts, still no more than seven, the chat box below them.
    frame.now = 500.0;
    frame.chat_open = true;
    frame.chat_text = "";
    r.clear();
    draw_net_overlay(r, layout, screen, frame);
    expected(500.0, true, 7);
    // expected() clears want, so the box and the input line have to be added after it.
    want.fill_rect({16.0f, 1536.0f - 80.0f, 1240.0f, 52.0f}, 0xB0000000u, BlendMode::alpha);
    layout.draw_line(&want, "Sagen: _", style(0xFFFFFF80u, 0xD0000000u, 1.2f), 2.0f, 28.0f, 1536.0f - 42.0f, 0, 1.0f);
    expect_same(r, want);
}

TEST_F(NetOverlayTest, OpenChatLineBlinksItsCursor) {
    OverlayFrame frame;
    frame.chat_open = true;
    frame.chat_text = "hi";
    const TextStyle line = style(0xFFFFFF80u, 0xD0000000u, 1.2f);
    for (const double now : {0.1, 0.4, 1.3}) {
        r.clear();
        want.clear();
        frame.now = now;
        draw_net_overlay(r, layout, screen, frame);
        want.fill_rect({16.0f, 1456.0f, 1240.0f, 52.0f}, 0xB0000000u, BlendMode::alpha);
        // now comes from the same literal, so the exact comparison with 0.4 holds.
        layout.draw_line(&want, now == 0.4 ? "Sagen: hi" : "Sagen: hi_", line, 2.0f, 28.0f, 1494.0f, 0, 1.0f);
        expect_same(r, want);
    }
}

TEST_F(NetOverlayTest, StatusLineSitsTopLeft) {
    OverlayFrame frame;
    frame.status = "Mehrspieler: Test";
    draw_net_overlay(r, layout, screen, frame);
    layout.draw_line(&want, frame.status, style(0xFFE8E0C8u, 0xC0000000u, 1.2f), 2.0f, 24.0f, 44.0f, 0, 1.0f);
    expect_same(r, want);
}

TEST(StatusLine, HostAndClientTexts) {
    SessionInfo info;
    info.name = "Abend";
    info.max_players = 6;
    EXPECT_EQ(host_status_line(info, 3, false), "Mehrspieler: Sitzung \"Abend\", 3 von 6 Spielern");
    EXPECT_EQ(host_status_line(info, 1, true), "Mehrspieler: Sitzung \"Abend\", 1 von 6 Spielern, in der Spielsuche");

    NetAddress host;
    ASSERT_TRUE(parse_ipv4("10.0.0.7", host.ip));
    host.port = 26180;
    // A negative ping drops the ping part; 0.0426 s is 42.6 ms and rounds to 43.
    EXPECT_EQ(client_status_line("Abend", host, "verbinde", -1.0),
              "Mehrspieler: \"Abend\" bei 10.0.0.7:26180, verbinde");
    EXPECT_EQ(client_status_line("Abend", host, "verbunden", 0.0426),
              "Mehrspieler: \"Abend\" bei 10.0.0.7:26180, verbunden, Ping 43 ms");
}

TEST(StatusLine, LongNamesAreCutAtACharacterWithinTheLimit) {
    SessionInfo info;
    // One byte plus 150 two-byte characters make 301 bytes. The limit may fall inside an ä, so the
    // line may be one byte shorter than it, but a whole ä must fill its last two bytes.
    info.name.assign(1, 'a');
    for (int i = 0; i < 150; ++i) info.name += "ä";
    const std::string line = host_status_line(info, 2, false);
    EXPECT_LE(line.size(), status_line_bytes);
    EXPECT_GE(line.size(), status_line_bytes - 1);
    EXPECT_EQ(line.rfind("ä"), line.size() - 2);
}

}  // namespace
}  // namespace orvane::net
