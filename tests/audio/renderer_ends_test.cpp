#include "audio/renderer_ends.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// One renderer's end event: whether it names the pictures' renderer, and the clock then.
struct End {
    bool pictures;
    double at;
};

// Where the movie counts as ended (-1: not at all) and which sound end was learnt (-1: none).
struct Outcome {
    double ended_at = -1.0;
    double sound_end = -1.0;
};

Outcome play(int renderers, bool own_events, bool sound, const std::vector<End>& ends) {
    RendererEnds judge;
    judge.judge(renderers, own_events, sound);
    Outcome out;
    for (const End& e : ends) {
        judge.renderer_ended(e.pictures, e.at);
        if (out.ended_at < 0.0 && judge.ended(e.at, false)) out.ended_at = e.at;
    }
    double at = 0.0;
    if (judge.sound_ended(&at)) out.sound_end = at;
    return out;
}

// Renderers counted or not, the movie ends when its pictures and its sound have both ended, and
// the sound's end is learnt where each renderer's end reaches the player: renderers that cannot be
// told apart (a filter without outputs that does not say whether it renders, as wine's are) count as
// the ones the player connected.
TEST(RendererEnds, TheSoundsEndIsLearntWhetherOrNotTheRenderersCanBeCounted) {
    struct Case {
        std::string what;
        int renderers;
        bool own_events;
        bool sound;
        std::vector<End> ends;
        Outcome want;
    };
    const Case cases[] = {
        {"counted, sound longer", 2, true, true, {{true, 5.0}, {false, 10.0}}, {10.0, 10.0}},
        {"counted, pictures longer", 2, true, true, {{false, 2.0}, {true, 30.0}}, {30.0, 2.0}},
        {"counted, no sound", 1, true, false, {{true, 4.0}}, {4.0, -1.0}},
        {"not told apart, sound longer", 0, true, true, {{true, 5.0}, {false, 10.0}}, {10.0, 10.0}},
        {"not told apart, pictures longer", 0, true, true, {{false, 2.0}, {true, 30.0}}, {30.0, 2.0}},
        {"not told apart, no sound", 0, true, false, {{true, 4.0}}, {4.0, -1.0}},
        {"not told apart, sound pending", 0, true, true, {{true, 5.0}}, {-1.0, -1.0}},
        // Ends that name no renderer count towards the two the player connected.
        {"not told apart, nameless ends", 0, true, true, {{false, 5.0}, {false, 10.0}}, {10.0, 5.0}},
        // The graph judging its own end: its one event ends the movie, nothing is learnt.
        {"graph's own end", 0, false, true, {{false, 10.0}}, {10.0, -1.0}},
    };
    for (const Case& c : cases) {
        const Outcome got = play(c.renderers, c.own_events, c.sound, c.ends);
        EXPECT_EQ(got.ended_at, c.want.ended_at) << c.what;
        EXPECT_EQ(got.sound_end, c.want.sound_end) << c.what;
    }
}

// Pictures whose times proved false (an hour apart by their header, placed a second apart) end on
// the clock at the sound's end plus the overhang, whether the renderers were counted or not; true
// times wait for the pictures' renderer. The graph judging its own end learns no sound's end.
TEST(RendererEnds, PicturesWhoseTimesProvedFalseEndThreeSecondsAfterTheSound) {
    struct Case {
        int renderers;
        bool own_events;
        bool times_false;
        double ended_at;  // by the clock, in tenths of a second up to the pictures' end at 30 s
    };
    for (const Case c : {Case{2, true, true, 5.0}, Case{0, true, true, 5.0}, Case{2, true, false, 30.0},
                         Case{0, true, false, 30.0}, Case{0, false, true, 30.0}}) {
        RendererEnds judge;
        judge.judge(c.renderers, c.own_events, true);
        double ended_at = -1.0;
        for (int tenth = 0; tenth <= 300 && ended_at < 0.0; ++tenth) {
            const double now = tenth / 10.0;
            if (tenth == 20 && c.own_events) judge.renderer_ended(false, now);
            if (tenth == 300) judge.renderer_ended(true, now);
            if (judge.ended(now, c.times_false)) ended_at = now;
        }
        EXPECT_DOUBLE_EQ(ended_at, c.ended_at)
            << c.renderers << " renderers counted, own events " << c.own_events << ", times false " << c.times_false;
    }
}

// From a new position every renderer reports its end again.
TEST(RendererEnds, ASeekForgetsTheEndsBeforeIt) {
    RendererEnds judge;
    judge.judge(0, true, true);
    judge.renderer_ended(false, 3.0);
    judge.renderer_ended(true, 4.0);
    ASSERT_TRUE(judge.ended(4.0, false));
    judge.restart();
    EXPECT_FALSE(judge.ended(4.0, false));
    EXPECT_FALSE(judge.sound_ended(nullptr));
    judge.renderer_ended(true, 1.5);
    EXPECT_FALSE(judge.ended(1.5, false));
    judge.renderer_ended(false, 3.5);
    double at = 0.0;
    EXPECT_TRUE(judge.ended(3.5, false));
    EXPECT_TRUE(judge.sound_ended(&at));
    EXPECT_EQ(at, 3.5);
}

}  // namespace
}  // namespace orvane
