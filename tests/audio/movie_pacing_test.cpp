#include "audio/movie_pacing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/renderer_ends.hpp"

namespace orvane {
namespace {

constexpr double hours10 = 36000.0;

// A piece of sound as its file states it.
struct Piece {
    double stated;
    double length;
};

// What a filter graph played through the pacing, as the Windows player drives it: the pictures'
// grabber places each picture when the renderer has room for it (two pictures buffered), at the
// clock as last read; the sound's grabber places each piece a second before the renderer plays it
// and restamps it; each renderer reports its end once the clock passes its last sample; at each
// poll the player learns the sound's end, passes over what no sound covers and asks whether the
// movie has ended.
struct GraphRun {
    std::vector<double> shown;  // where each picture was placed
    double end = -1.0;          // the clock when the movie ended; -1: not within the limit
    double heard = 0.0;         // seconds of sound played before the end
    double sound_until = 0.0;   // where the sound placed last ends
    bool times_false = false;
};

GraphRun play_graph(const std::vector<double>& pictures, const std::vector<Piece>& sound, double limit) {
    MoviePacing pacing;
    pacing.restart(0.0, !sound.empty());
    RendererEnds ends;
    ends.judge(0, true, !sound.empty());
    GraphRun run;
    std::vector<Piece> placed;
    bool pictures_ended = false;
    bool sound_ended = false;
    constexpr double tick = 0.01;
    for (long i = 0; i * tick < limit; ++i) {
        const double now = static_cast<double>(i) * tick;
        while (run.shown.size() < pictures.size() && (run.shown.size() < 2 || run.shown[run.shown.size() - 2] <= now)) {
            run.shown.push_back(pacing.place_picture(pictures[run.shown.size()], now));
        }
        while (placed.size() < sound.size() &&
               (placed.empty() || placed.back().stated + placed.back().length <= now + 1.0)) {
            const Piece& p = sound[placed.size()];
            placed.push_back({pacing.place_sound(p.stated, p.length), p.length});
            run.sound_until = placed.back().stated + p.length;
        }
        if (!pictures_ended && run.shown.size() == pictures.size() && now >= run.shown.back()) {
            pictures_ended = true;
            ends.renderer_ended(true, now);
        }
        if (!sound_ended && !sound.empty() && placed.size() == sound.size() && now >= run.sound_until) {
            sound_ended = true;
            ends.renderer_ended(false, now);
        }
        if (double at = 0.0; ends.sound_ended(&at)) pacing.sound_ends(at);
        pacing.pass_over(now);
        if (ends.ended(now, pacing.times_false())) {
            run.end = now;
            break;
        }
    }
    const double until = run.end < 0.0 ? limit : run.end;
    for (const Piece& p : placed)
        run.heard += std::max(0.0, std::min(p.stated + p.length, until) - std::max(p.stated, 0.0));
    run.times_false = pacing.times_false();
    return run;
}

// Pictures 25 a second from `from` up to `until`, and one more at each of `extra`.
std::vector<double> pictures(double from, double until, std::vector<double> extra = {}) {
    std::vector<double> out;
    for (long i = 0; from + 0.04 * static_cast<double>(i) < until - 1e-9; ++i)
        out.push_back(from + 0.04 * static_cast<double>(i));
    out.insert(out.end(), extra.begin(), extra.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Sound in pieces of 0.1 s from `from` for `seconds`, those from `late_from` on stamped `late` later.
std::vector<Piece> music(double from, double seconds, double late_from = 1e30, double late = 0.0) {
    std::vector<Piece> out;
    for (long i = 0; 0.1 * static_cast<double>(i) < seconds - 1e-9; ++i) {
        const double t = from + 0.1 * static_cast<double>(i);
        out.push_back({t >= late_from - 1e-9 ? t + late : t, 0.1});
    }
    return out;
}

// The Windows player's pacing, driven natively as its grabbers and its event poll drive it: a title
// card held 12 s over music shows at its own time and every picture after it in step with the
// sound; the same card after the music has ended is passed over, and the movie ends 3 s after the
// sound; sound stamped 10 h late follows on at once, plays whole and ends the movie within its
// bound, as a truthful movie of the same length does.
TEST(MoviePacing, TheWindowsPlayersCallsKeepTheLinuxPlayersRules) {
    struct Case {
        const char* what;
        std::vector<double> pictures;
        std::vector<Piece> sound;
        double end_from, end_to;  // where the movie ends
        double heard;             // seconds of sound played
        double most_off;          // the farthest a picture is shown from its stated time, up to the end
        bool times_false;
    };
    const Case cases[] = {
        {"truthful, 20 s with music", pictures(0.0, 20.0), music(0.0, 20.0), 19.95, 20.1, 20.0, 0.0, false},
        {"a 12 s still over music", pictures(0.0, 2.0, pictures(14.0, 20.0)), music(0.0, 20.0), 19.95, 20.1, 20.0, 0.0,
         false},
        {"a 12 s still after 2 s of music", pictures(0.0, 2.0, pictures(14.0, 20.0)), music(0.0, 2.0), 4.95, 5.1, 2.0,
         0.0, true},
        {"sound stamped +10 h from 5 s", pictures(0.0, 10.0), music(0.0, 10.0, 5.0, hours10), 9.95, 13.1, 10.0, 0.0,
         true},
        {"all the sound stamped +10 h", pictures(0.0, 10.0), music(hours10, 10.0), 9.95, 13.1, 10.0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphRun run = play_graph(c.pictures, c.sound, 120.0);
        double off = 0.0;
        for (std::size_t i = 0; i < run.shown.size(); ++i) {
            if (run.end >= 0.0 && run.shown[i] >= run.end) break;
            off = std::max(off, std::abs(run.shown[i] - c.pictures[i]));
        }
        std::printf(
            "[ pacing   ] %s: ended at %.2f s, %.2f s heard, pictures %.2f s off their times at most, times %s\n",
            c.what, run.end, run.heard, off, run.times_false ? "false" : "kept");
        EXPECT_GE(run.end, c.end_from);
        EXPECT_LE(run.end, c.end_to);
        EXPECT_NEAR(run.heard, c.heard, 0.11);
        EXPECT_NEAR(off, c.most_off, 0.05);
        EXPECT_EQ(run.times_false, c.times_false);
    }
}

// The sound's pieces follow on at once when stamped past the longest silence after all before them:
// the sound before, the pictures placed, and the pictures the player read beyond those; a gap
// within the bound stays, and each new start forgets the shift.
TEST(MoviePacing, SoundPastTheLongestSilenceFollowsOnAtOnce) {
    MoviePacing pacing;
    pacing.restart(0.0, true);
    EXPECT_EQ(pacing.place_sound(0.0, 1.0), 0.0);
    EXPECT_EQ(pacing.place_sound(50.0, 1.0), 50.0);  // 49 s of silence: within the bound
    EXPECT_FALSE(pacing.sound_false());
    EXPECT_EQ(pacing.place_sound(51.0 + hours10, 1.0), 51.0);
    EXPECT_EQ(pacing.place_sound(52.0 + hours10, 1.0), 52.0);
    EXPECT_TRUE(pacing.sound_false());
    EXPECT_TRUE(pacing.times_false());
    EXPECT_FALSE(pacing.pictures_false());

    // Pictures read reach 100 s: sound at 150 s is within the bound of them.
    pacing.restart(0.0, true);
    EXPECT_EQ(pacing.place_sound(150.0, 1.0, 100.0), 150.0);
    EXPECT_FALSE(pacing.sound_false());
    pacing.restart(0.0, true);
    pacing.place_picture(0.0, 0.0);
    pacing.place_picture(100.0, 0.0);
    EXPECT_EQ(pacing.place_sound(150.0, 1.0), 150.0);
    EXPECT_NEAR(pacing.place_sound(200.0 + hours10, 1.0), 151.0, 1e-6);

    // After a seek to 30 s the sound before counts from there.
    pacing.restart(30.0, true);
    EXPECT_NEAR(pacing.place_sound(30.0 + hours10, 1.0), 30.0, 1e-6);
    EXPECT_DOUBLE_EQ(pacing.sound_shift(), hours10);
}

// While a sound plays, the pictures keep their own times whatever the gap; once its end is known
// and reached, a gap over the longest still is passed over, and times that proved false end the
// movie 3 s after the sound. A movie without sound passes such a gap over as it is placed.
TEST(MoviePacing, TheSoundsEndDecidesWhatAGapIs) {
    MoviePacing pacing;
    pacing.restart(0.0, true);
    pacing.place_picture(0.0, 0.0);
    EXPECT_EQ(pacing.place_picture(30.0, 0.04), 30.0);
    EXPECT_EQ(pacing.pass_over(5.0), 30.0);
    pacing.sound_ends(8.0);
    EXPECT_TRUE(pacing.sound_plays(7.9));
    EXPECT_FALSE(pacing.sound_plays(8.0));
    EXPECT_EQ(pacing.cut_end(30.0), 30.0);
    EXPECT_NEAR(pacing.pass_over(8.5), 8.5, 1e-9);
    EXPECT_TRUE(pacing.pictures_false());
    EXPECT_NEAR(pacing.picture_offset(), 8.5 - 30.0, 1e-9);
    EXPECT_EQ(pacing.cut_end(30.0), 11.0);
    EXPECT_TRUE(pacing.past_end(11.0));
    EXPECT_FALSE(pacing.past_end(10.9));

    pacing.restart(0.0, false);
    pacing.place_picture(0.0, 0.0);
    EXPECT_NEAR(pacing.place_picture(30.0, 0.04), 1.0, 1e-9);
    EXPECT_TRUE(pacing.pictures_false());
    // No end of a sound is known: nothing is cut.
    EXPECT_EQ(pacing.cut_end(30.0), 30.0);
    EXPECT_FALSE(pacing.past_end(1e9));
}

}  // namespace
}  // namespace orvane
