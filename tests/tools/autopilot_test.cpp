// The route runner against a stand-in view: frame loop, waits, section limits, gaps, finishing,
// and, on a game started from the sample game, the state map, the walk command and the trace.

#include "drive/autopilot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "data/mod_set.hpp"
#include "drive/state_trace.hpp"
#include "interact/interaction.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "sample_game/sample_quest.hpp"
#include "support/temp_dir.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"

namespace orvane {
namespace {

// The program seen by the runner: a flow state, an optional game and named targets.
class FakeView : public flow::AutopilotView {
public:
    std::uint32_t flow_state() const override { return state; }
    game::GameSession* game() override { return game_session; }
    // The layer is handed out only beside a session, so a test that sets `layer` but no
    // `game_session` still shows the runner no interaction.
    interact::Interaction* interaction() override { return game_session != nullptr ? layer : nullptr; }
    const WorldCamera& camera() override { return world_camera; }
    std::int32_t frame_width() const override { return world_camera.width; }
    std::int32_t frame_height() const override { return world_camera.height; }
    // Each ask is counted before the name is compared, so `target_asks` also shows a lookup that
    // fails. For an unknown name x and y stay untouched and the result is false.
    bool target_point(const std::string& name, float& x, float& y) override {
        ++target_asks;
        if (name != target) return false;
        x = 100.0f;
        y = 200.0f;
        return true;
    }
    flow::PickResult pick_at(float, float) override { return {}; }
    const std::vector<scene::ActorHit>& actor_hits() override { return hits; }
    bool key_point(std::uint32_t, float&, float&) override { return false; }
    bool row_point(int, float&, float&) override { return false; }
    bool inventory_open() override { return inventory_shown; }

    // With the menu as the starting state, "await game" does not complete. Many routes below end
    // in that line to keep the run going, so that the step name and counters can still be read;
    // tests with a session set the state to 5.
    std::uint32_t state = 2;  // menu
    // Neither pointer is owned: the session and the layer must outlive the run. The tests keep to
    // this by taking the session from the fixture and declaring the layer before the Pilot.
    game::GameSession* game_session = nullptr;
    interact::Interaction* layer = nullptr;
    bool inventory_shown = false;
    // The frame size given to the runner is read from this camera too, so 1024 and 768 return in
    // the expected "Bild 1024x768" and in the mouse ranges of the walk test.
    WorldCamera world_camera{0.0, 0.0, 1.0, 1024, 768};
    std::string target = "campaign";
    int target_asks = 0;
    std::vector<scene::ActorHit> hits;
};

Route route(const std::string& name, const std::string& text) { return parse_route(name, text); }

struct Pilot {
    // The report callback holds `this`, so a Pilot has to stay where it was built: a copy or a
    // moved one would go on writing into the reports of the first.
    explicit Pilot(std::vector<Route> routes, std::string shots = "shots")
        : pilot(std::move(routes), std::move(shots), [this](const std::string& l) { reports.push_back(l); }) {}
    FrameInput frame() { return pilot.frame(view); }
    // Compares whole lines, so a line with any further text behind the expected words does not
    // count as reported.
    bool reported(const std::string& line) const {
        return std::find(reports.begin(), reports.end(), line) != reports.end();
    }

    // Declared before `pilot`, and so built before it and destroyed after it: the callback finds a
    // live vector for as long as the runner exists.
    std::vector<std::string> reports;
    FakeView view;
    Autopilot pilot;
};

// Lines that need no waiting run on within one frame, across the end of a route into the next.
// Route b holds only a remark and names no step, so its brackets are empty and the end line still
// gives S2, the last step set in route a.
TEST(Autopilot, RoutesThatCompleteAtOnceFinishInTheFirstFrame) {
    Pilot run({route("a", "step S1\nlimit 10\nstep S2"), route("b", "# nothing")});
    const FrameInput first = run.frame();
    // The frame that finishes the run does not ask to quit yet, though the exit code is already
    // set. The request comes with the frame after it.
    EXPECT_FALSE(first.quit);
    EXPECT_EQ(run.pilot.exit_code(), 0);
    EXPECT_EQ(run.reports,
              (std::vector<std::string>{"Abschnitt a fertig (S1 S2)", "Abschnitt b fertig ()",
                                        "Ende: durchgelaufen bei Schritt S2, Hilfen: 0, Tode 0, Heiltränke 0"}));
    // Once finished every frame only asks to quit.
    const FrameInput next = run.frame();
    EXPECT_TRUE(next.quit);
    EXPECT_FALSE(next.active);
    EXPECT_EQ(run.pilot.status_text(), "fertig, Hilfen: 0");
}

TEST(Autopilot, StopRouteEndsTheRunAfterIt) {
    // The stop name "a" ends the run before route b begins, while "nope" matches no route and lets
    // both run. The exit code is 0 in both cases, so a stop on request counts as getting through.
    for (const auto& [stop, finished_b] : {std::pair{"a", false}, std::pair{"nope", true}}) {
        Pilot run({route("a", "step A"), route("b", "step B")});
        run.pilot.set_stop_route(stop);
        run.frame();
        EXPECT_EQ(run.pilot.exit_code(), 0) << stop;
        EXPECT_EQ(run.reported("Abschnitt b fertig (B)"), finished_b) << stop;
    }
}

TEST(Autopilot, KeyIsPressedAtOnceThenTwentyFramesPass) {
    // "await game" holds the run after the step, since otherwise it would be finished by the time
    // the name is read. Escape comes in frame 1, frames 2 to 21 pass with the first step name S0,
    // and frame 22 reaches "Danach".
    Pilot run({route("a", "key esc\nstep Danach\nawait game")});
    EXPECT_TRUE(run.frame().escape);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(run.frame().escape);
        EXPECT_EQ(run.pilot.step_name(), "S0");
    }
    run.frame();
    EXPECT_EQ(run.pilot.step_name(), "Danach");
}

TEST(Autopilot, ClickWaitsTwentyFramesThenMovesPressesAndReleases) {
    Pilot run({route("a", "click campaign\nawait game")});
    // Frames 1 to 19 are idle and do not even look the target up, so a window that is still
    // opening has time to appear. Frame 20 asks for the point and moves there, 21 presses and 22
    // releases, which leaves a wait of 30 frames.
    for (int i = 1; i < 20; ++i) EXPECT_FALSE(run.frame().active) << i;
    EXPECT_EQ(run.view.target_asks, 0);
    const FrameInput move = run.frame();
    EXPECT_TRUE(move.active);
    EXPECT_FLOAT_EQ(move.mouse_x, 100.0f);
    EXPECT_FLOAT_EQ(move.mouse_y, 200.0f);
    EXPECT_FALSE(move.button);
    EXPECT_TRUE(run.frame().button);
    EXPECT_FALSE(run.frame().button);
    EXPECT_EQ(run.pilot.wait_frames(), 30);
}

TEST(Autopilot, SectionLimitEndsTheRunAsHangWithPicture) {
    Pilot run({route("r", "step Warten\nlimit 1\nawait game")});
    // A limit of 1 second is 60 frames. These pass without a picture, and the 61st ends the run
    // with exit code 2 and asks for a drawn frame, so that the picture shows the state the run
    // hung in.
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(run.frame().screenshots.empty());
    const FrameInput hang = run.frame();
    EXPECT_EQ(run.pilot.exit_code(), 2);
    EXPECT_TRUE(hang.force_draw);
    ASSERT_EQ(hang.screenshots.size(), 1u);
    EXPECT_NE(hang.screenshots[0].find("haenger.bmp"), std::string::npos);
    EXPECT_TRUE(run.reported("Zeitgrenze des Abschnitts r bei \"await game\""));
    // The line number counts from 1 in the route's text: "step Warten" is 1, "limit 1" is 2 and
    // the hanging "await game" is 3.
    EXPECT_TRUE(run.reported("Hänger in r Zeile 3 \"await game\": Zeitgrenze"));
    EXPECT_TRUE(run.reported("Lage: Zustand menu, Bild 1024x768"));
    EXPECT_TRUE(run.reported("Ende: hängt bei Schritt Warten, Hilfen: 0, Tode 0, Heiltränke 0"));
    EXPECT_EQ(run.pilot.status_text(), "hängt bei Warten, Hilfen: 0");
}

TEST(Autopilot, GapNoteTurnsTheOutcome) {
    // A noted gap changes the exit code in both directions. A route that gets through in spite of
    // the note ends with 4, so that the outdated note is noticed; one that hangs behind it ends
    // with 3 instead of 2.
    Pilot through({route("r", "gap Truhe fehlt")});
    through.frame();
    EXPECT_EQ(through.pilot.exit_code(), 4);
    EXPECT_TRUE(through.reported("die vermerkte Lücke ist geschlossen, Zeile \"gap\" entfernen: Truhe fehlt"));

    // There is no session in the view, so "remember" has no state to keep and fails in the first
    // frame. This is the quickest way to a hang behind the gap note.
    Pilot hang({route("r", "gap Truhe fehlt\nremember")}, "");
    const FrameInput last = hang.frame();
    EXPECT_EQ(hang.pilot.exit_code(), 3);
    EXPECT_TRUE(last.screenshots.empty());  // no shots folder, no picture
    EXPECT_TRUE(hang.reported("Hänger in r Zeile 2 \"remember\": kein Zustand zum Merken"));
    EXPECT_TRUE(hang.reported("bekannte Lücke: Truhe fehlt"));
    EXPECT_EQ(hang.pilot.status_text(), "fertig, Hilfen: 0\nbis zur bekannten Lücke bei S0");
}

TEST(Autopilot, WaitCloseAndLimitCountFrames) {
    struct Case {
        const char* line;
        int frames;  // the frame on which the line is done
    };
    // One wait second is 60 frames, so "wait 2" is done on frame 2 x 60 = 120. "wait 0" is done on
    // frame 1, together with the step behind it.
    for (const Case c : {Case{"wait 2", 120}, Case{"close", 91}, Case{"wait 0", 1}}) {
        Pilot run({route("r", std::string(c.line) + "\nstep Fertig\nawait game")});
        // Runs one frame less than the line needs: for "wait 2" 119 frames, after which the step
        // must still be S0. The single frame after the loop then has to reach "Fertig", which pins
        // the count from both sides.
        for (int i = 1; i < c.frames; ++i) run.frame();
        EXPECT_EQ(run.pilot.step_name(), "S0") << c.line;
        run.frame();
        EXPECT_EQ(run.pilot.step_name(), "Fertig") << c.line;
    }
    // Seconds x 60 in 64 bits, clamped to the frame counter.
    Pilot huge({route("r", "limit 99999999999\nawait game")});
    // The limit belongs to a line of the route, so it is read after the frame that runs that line.
    // Here 99999999999 x 60 is 5999999999940, far above the largest 32-bit value of 2147483647.
    huge.frame();
    EXPECT_EQ(huge.pilot.section_limit(), std::numeric_limits<std::int32_t>::max());
    // The plain case beside the clamped one: 10 x 60 = 600 frames.
    Pilot ten({route("r", "limit 10\nawait game")});
    ten.frame();
    EXPECT_EQ(ten.pilot.section_limit(), 600);
}

TEST(Autopilot, AwaitWithSkipWordPressesEscapeEveryThirtyFramesOfAMovie) {
    Pilot run({route("r", "await menu skip")});
    run.view.state = 0;  // logos
    int presses = 0;
    // Queued on every 30th frame the line runs, pressed on the next (which the line waits).
    for (int i = 0; i < 93; ++i) presses += run.frame().escape ? 1 : 0;
    // A press costs 31 frames, 30 in which the line runs and one in which the key is down and the
    // line waits. The presses therefore fall on frames 31, 62 and 93, the last of them on the
    // final turn of the loop.
    EXPECT_EQ(presses, 3);
    // Reaching the awaited state ends the line on the next frame, with no further press or wait in
    // between.
    run.view.state = 2;
    run.frame();
    EXPECT_EQ(run.pilot.exit_code(), 0);
}

TEST(Autopilot, ExpectWithoutSessionAndCompareWithoutMemoryFail) {
    // A failed line ends the run, so the two commands need a runner each.
    Pilot expect({route("r", "expect kills 5")});
    expect.frame();
    EXPECT_EQ(expect.pilot.failure_reason(), "keine Sitzung");
    Pilot compare({route("r", "compare")});
    compare.frame();
    EXPECT_EQ(compare.pilot.failure_reason(), "Zustand nach dem Laden anders:");
}

TEST(Autopilot, ChecksumIsFnv1a) {
    EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
    // One byte goes in by exclusive or, then comes the multiplication, cut to 32 bits: (0x811C9DC5
    // xor 0x61) x 0x01000193 gives 0xE40C292C. The other order of the two steps would be FNV-1,
    // with different sums.
    EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
    EXPECT_EQ(fnv1a32("foobar"), 0xBF9CF968u);
}

// A game of class 1 on the sample game, started to its running phase.
class SampleGame : public ::testing::Test {
protected:
    // The game folder is written once and shared by the tests of this fixture, so a test must not
    // change files in it. What a test may change is the session, which is started anew for each.
    static void SetUpTestSuite() {
        install_mods(nullptr);
        dir_ = new test::TempDir;
        test::place_sample_game(dir_->path() / "game");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        files_ = std::make_unique<GameFiles>(dir_->str("game"), dir_->str("no_mods"));
        game::GameSessionOptions options;
        options.start.hero_class = 1;
        options.start.hero_name = "Testheld";
        session_ = std::make_unique<game::GameSession>(*files_, options);
        // The start is advanced in steps until it says it is done. The bound of 100 calls turns a
        // start that hangs into a failed check of the phase below instead of an endless loop.
        for (int i = 0; i < 100 && !session_->advance_start(); ++i) {
        }
        ASSERT_EQ(session_->phase, 6);
    }

    static test::TempDir* dir_;
    // Declared before the session, which is built from these files, so that the session is
    // destroyed first.
    std::unique_ptr<GameFiles> files_;
    std::unique_ptr<game::GameSession> session_;
};
test::TempDir* SampleGame::dir_ = nullptr;

TEST_F(SampleGame, StateMapAndRouteEndChecksum) {
    Pilot run({route("r", "remember\ncompare")});
    run.view.state = 5;
    run.view.game_session = session_.get();
    // Taken before the route runs. Frames of the runner do not advance the game, so the state at
    // the route's end is the same and its checksum can be worked out from this map.
    const std::map<std::string, std::string> state = run.pilot.collect_state(run.view);
    std::vector<std::string> keys;
    for (const auto& [key, value] : state) keys.push_back(key);
    // Byte order of the keys: "Gegenstände" before "Gold", "Spielzeit" before "Stufe". Without the
    // interaction layer there are no "Quests" and no "liegend".
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Gegenstände", "Gold", "Kreaturen", "Leben", "Spielzeit", "Stufe", "Tötungen",
                                        "Zelle"}));
    EXPECT_EQ(state.at("Zelle"), "3232,3232 Ebene 0");
    EXPECT_EQ(state.at("Spielzeit"), "0.000");
    run.frame();
    EXPECT_EQ(run.pilot.exit_code(), 0);
    EXPECT_TRUE(run.reported("Zustand nach dem Laden wie vor dem Speichern"));
    // Rebuilds the text under the checksum: key=value; for each entry in the map's order, for
    // example "Spielzeit=0.000;". A change in the format or order of the entries changes the sum.
    std::string s;
    for (const auto& [key, value] : state) s += key + "=" + value + ";";
    // Eight hexadecimal digits, padded with zeros, and the closing null.
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08x", fnv1a32(s));
    EXPECT_TRUE(run.reported("Abschnitt r fertig (), Spielzeit 0.00 s, Prüfsumme " + std::string(checksum)));
}

TEST_F(SampleGame, WalkIsDoneInRadiusAndClicksOnTheWayOtherwise) {
    // The hero stands in cell 3232,3232, one cell off the goal on both axes. That is within the
    // radius used when the line gives none, so the walk is done in the first frame without a
    // click.
    Pilot near({route("r", "walk 3233 3231\nstep Da")});
    near.view.state = 5;
    near.view.game_session = session_.get();
    near.frame();
    EXPECT_EQ(near.pilot.step_name(), "Da");

    // A radius of 0 asks for the cell itself, so the same goal now needs a click.
    Pilot exact({route("r", "walk 3233 3231 0\nstep Da")});
    exact.view.state = 5;
    exact.view.game_session = session_.get();
    // The camera on the hero, as the game follows him.
    const game::HeroMotion& hero = *session_->hero_motion;
    // Dividing by 53.66563 turns world units into cells: the hero's 173474 is 3232.5, the middle
    // of cell 3232. With equal coordinates x becomes 0, and y becomes (3232.5 + 3232.5) x 24 =
    // 155160. Without this the goal would lie far outside the frame.
    exact.view.world_camera.x = (hero.x - hero.y) * 48.0 / 53.66563;
    exact.view.world_camera.y = (hero.x + hero.y) * 24.0 / 53.66563;
    EXPECT_FALSE(exact.frame().active);     // the line queues the click
    EXPECT_TRUE(exact.frame().force_draw);  // its frame is drawn first
    const FrameInput move = exact.frame();
    ASSERT_TRUE(move.active);
    // The click has to land in the inner part of the frame: x from 71.68 to 890.88 of 1024, y from
    // 76.8 to 614.4 of 768.
    EXPECT_GE(move.mouse_x, 0.07f * 1024);
    EXPECT_LE(move.mouse_x, 0.87f * 1024);
    EXPECT_GE(move.mouse_y, 0.1f * 768);
    EXPECT_LE(move.mouse_y, 0.8f * 768);
    EXPECT_TRUE(exact.frame().button);
    EXPECT_FALSE(exact.frame().button);
    // The session is not advanced, so the click moves nobody and the line goes on.
    EXPECT_EQ(exact.pilot.step_name(), "S0");
}

// Runs frames until the run ends or the limit passes; the frames run.
int run_until_finished(Pilot& run, int limit) {
    int frames = 0;
    // An exit code of -1 means that the run is still going. If the limit ends the loop the result
    // equals `limit`, and the caller has to look at the exit code to tell a finished run from a
    // cut one.
    while (run.pilot.exit_code() == -1 && frames < limit) {
        run.frame();
        ++frames;
    }
    return frames;
}

TEST_F(SampleGame, CommandsThatCannotGoOnFailWithTheirReason) {
    interact::Interaction layer(*session_);
    struct Case {
        const char* line;
        const char* reason;
    };
    // The last two cases differ from an expectation that is not met: one word too many, or an
    // unknown word, makes the line itself invalid, and the reason says so.
    for (const Case c : {Case{"talk Niemand", "keine Kreatur mit dem Namen Niemand"},
                         Case{"open 3000 3000", "kein Behälter in der Zelle"},
                         Case{"expect kills 5", "Erwartung nicht erfüllt: expect kills 5"},
                         Case{"expect quest 1 open", "Erwartung nicht erfüllt: expect quest 1 open"},
                         Case{"expect kills 1 2", "unbekannte Erwartung"},
                         Case{"expect wetter gut", "unbekannte Erwartung"}}) {
        Pilot run({route("r", c.line)});
        run.view.state = 5;
        run.view.game_session = session_.get();
        run.view.layer = &layer;
        run_until_finished(run, 10);
        EXPECT_EQ(run.pilot.exit_code(), 2) << c.line;
        EXPECT_EQ(run.pilot.failure_reason(), c.reason) << c.line;
    }
}

TEST_F(SampleGame, ExpectReadsTheQuestBookKillsAndClearedAreas) {
    interact::Interaction layer(*session_);
    const game::CreatureRecord* trader = session_->population.creature_by_name(script::NameKey("Haendler"));
    ASSERT_NE(trader, nullptr);
    ASSERT_TRUE(layer.start_dialog(static_cast<std::int32_t>(trader->id), sample::sample_quest_dialog));
    layer.press_button(0);  // accepts the wolf hunt
    // The count is set directly, as no fight takes place here. "expect kills 3" and the state map
    // both read it from there.
    session_->creature_ai->statistics[game::stat_kills] = 3;
    Pilot run({route("r", "expect quest 1 open\nexpect kills 3\nexpect clear 100 100 2\nstep Da")});
    run.view.state = 5;
    run.view.game_session = session_.get();
    run.view.layer = &layer;
    // Expectations that hold take no time, so the three of them and the step are done in one
    // frame.
    run.frame();
    EXPECT_EQ(run.pilot.failure_reason(), "");
    EXPECT_EQ(run.pilot.step_name(), "Da");
    EXPECT_EQ(run.pilot.collect_state(run.view).at("Tötungen"), "3");
    EXPECT_NE(run.pilot.collect_state(run.view).at("Quests").find("1:1:0:"), std::string::npos);

    // The quest was accepted but not completed, so the same quest that passes as "open" has to
    // fail as "erledigt".
    Pilot done({route("r", "expect quest 1 erledigt")});
    done.view.state = 5;
    done.view.game_session = session_.get();
    done.view.layer = &layer;
    done.frame();
    EXPECT_EQ(done.pilot.failure_reason(), "Erwartung nicht erfüllt: expect quest 1 erledigt");
}

TEST_F(SampleGame, AnswerClicksUntilTheDialogChangesAndGivesUpAfterFourClicks) {
    interact::Interaction layer(*session_);
    const game::CreatureRecord* trader = session_->population.creature_by_name(script::NameKey("Haendler"));
    ASSERT_NE(trader, nullptr);
    ASSERT_TRUE(layer.start_dialog(static_cast<std::int32_t>(trader->id), sample::sample_quest_dialog));

    // Nobody answers the clicks: the same dialog stays.
    Pilot stuck({route("r", "answer 1")});
    stuck.view.state = 5;
    stuck.view.game_session = session_.get();
    stuck.view.layer = &layer;
    const int frames = run_until_finished(stuck, 2000);
    EXPECT_EQ(stuck.pilot.failure_reason(), "der Knopf des Fensters reagiert nicht");
    // 60 frames before the first click, then four rounds of the click's two frames and its wait.
    EXPECT_GT(frames, 60 + 3 * 32);
    EXPECT_LT(frames, 60 + 5 * 33);

    // A dialog that closes after the click ends the line.
    Pilot answered({route("r", "answer 1\nstep Da")});
    answered.view.state = 5;
    answered.view.game_session = session_.get();
    answered.view.layer = &layer;
    // One frame more than the 60 before the first click, which brings the line into its next
    // phase.
    for (int i = 0; i < 61; ++i) answered.frame();
    EXPECT_EQ(answered.pilot.line_state().phase, 1);
    // The view passes no clicks on to the layer, so the test presses the button itself. The 40
    // frames after it cover the rest of the click and its wait, after which the line looks at the
    // dialog again.
    layer.press_button(1);
    for (int i = 0; i < 40; ++i) answered.frame();
    EXPECT_EQ(answered.pilot.step_name(), "Da");
}

TEST_F(SampleGame, DialogInTheWayIsClosedBeforeWalkingAndTalkWithItsPartnerIsDone) {
    interact::Interaction layer(*session_);
    const game::CreatureRecord* trader = session_->population.creature_by_name(script::NameKey("Haendler"));
    ASSERT_NE(trader, nullptr);
    ASSERT_TRUE(layer.start_dialog(static_cast<std::int32_t>(trader->id), sample::sample_quest_dialog));
    Pilot walk({route("r", "walk 3240 3240")});
    walk.view.state = 5;
    walk.view.game_session = session_.get();
    walk.view.layer = &layer;
    walk.frame();
    EXPECT_TRUE(walk.reported("Fenster unterwegs: Dialog_Wolfsjagd"));
    EXPECT_EQ(walk.pilot.wait_frames(), 60);

    // The trader is already the partner of the dialog started above, so "talk" has nothing to walk
    // to or click and is done in the first frame.
    Pilot talk({route("r", "talk Haendler\nstep Da")});
    talk.view.state = 5;
    talk.view.game_session = session_.get();
    talk.view.layer = &layer;
    talk.frame();
    EXPECT_EQ(talk.pilot.step_name(), "Da");
}

TEST_F(SampleGame, LootWithNothingInReachReportsAfterSixtyOneFrames) {
    interact::Interaction layer(*session_);
    Pilot run({route("r", "loot 3\nstep Da")});
    run.view.state = 5;
    run.view.game_session = session_.get();
    run.view.layer = &layer;
    // The line gives 60 frames without reporting anything. Finding nothing is no failure: frame 61
    // reports a count of 0 and goes on to the step.
    for (int i = 0; i < 60; ++i) run.frame();
    EXPECT_FALSE(run.reported("aufgehoben: 0"));
    run.frame();
    EXPECT_TRUE(run.reported("aufgehoben: 0"));
    EXPECT_EQ(run.pilot.step_name(), "Da");
}

TEST_F(SampleGame, HeroWatchSetsProtectionAndCountsHelpsAndFalls) {
    interact::Interaction layer(*session_);
    // The long wait keeps the run alive while the test changes the hero between frames.
    Pilot run({route("r", "protect on\nwait 100")});
    run.view.state = 5;
    run.view.game_session = session_.get();
    run.view.layer = &layer;
    run.frame();
    run.frame();
    game::CreatureAi& ai = *session_->creature_ai;
    EXPECT_TRUE(ai.death_help);
    // Stands for two deaths prevented by the game. The runner adds the count to its own and sets
    // this one back to 0, so that the next frame does not count the same helps again.
    ai.death_helps = 2;
    run.frame();
    EXPECT_EQ(run.pilot.helps(), 2);
    EXPECT_EQ(ai.death_helps, 0);
    EXPECT_TRUE(run.reported("Hilfe: Unverwundbarkeit hat den Tod verhindert (2)"));
    // State 4 is the fallen hero. Two frames see it, yet the fall is counted once, on the change
    // into the state.
    ai.hero.state = 4;
    run.frame();
    run.frame();
    EXPECT_EQ(run.pilot.deaths(), 1);  // one fall, however long the hero lies
    EXPECT_TRUE(run.reported("der Held ist gefallen"));
    ai.hero.state = 0;
}

TEST_F(SampleGame, EquipOpensTheInventoryAndNeedsAnItemToPutOn) {
    interact::Interaction layer(*session_);
    Pilot run({route("r", "equip")});
    run.view.state = 5;
    run.view.game_session = session_.get();
    run.view.layer = &layer;
    EXPECT_FALSE(run.frame().i);
    EXPECT_TRUE(run.frame().i);  // pressed on the frame after the line queued it
    // Plays the program's part: the runner's key press opens nothing here, and it learns of the
    // open inventory through the view.
    run.view.inventory_shown = true;
    game::Inventory& inventory = session_->hero->inventory;
    // The ids are gathered first and removed afterwards, since removing inside the loop would
    // change the container it is walking over.
    std::vector<std::uint32_t> backpack;
    for (const auto& [id, item] : inventory.items) {
        if (inventory.place_of(id) == 1) backpack.push_back(id);
    }
    for (const std::uint32_t id : backpack) inventory.remove(id);
    run_until_finished(run, 200);
    EXPECT_EQ(run.pilot.failure_reason(), "kein anlegbarer Gegenstand im Rucksack");
}

TEST_F(SampleGame, TraceWritesChangesOnly) {
    test::TempDir dir;
    StateTrace trace;
    ASSERT_TRUE(trace.open(dir.str("trace.txt"), -1));
    trace.frame(*session_, 100, 0, 10.0, 20.0);
    trace.frame(*session_, 116, 0, 10.0, 20.0);  // nothing changed: no line
    trace.frame(*session_, 133, 0, 11.0, 20.0);  // the camera moved
    trace.close();
    const std::string text = test::read_text_lf(dir.path() / "trace.txt");
    // The last field counts calls, not lines: the silent second call still moves it on, so the
    // second line carries fr=3.
    EXPECT_EQ(text,
              "100 1 p=173474,173474 f=0 l=0 a=0/0 g=0 s=40 t=0,0 w=0/0 v=0 m=0/0 cam=10,20 fr=1\n"
              "133 1 p=173474,173474 f=0 l=0 a=0/0 g=0 s=40 t=0,0 w=0/0 v=0 m=0/0 cam=11,20 fr=3\n");
    // Opening again empties the file and starts the frames anew.
    ASSERT_TRUE(trace.open(dir.str("trace.txt"), -1));
    // The camera is where the last written line left it, so a line at this point also shows that
    // opening forgets the previous state.
    trace.frame(*session_, 200, 0, 11.0, 20.0);
    trace.close();
    EXPECT_NE(test::read_text_lf(dir.path() / "trace.txt").find(" fr=1\n"), std::string::npos);
    EXPECT_FALSE(trace.open(dir.str("missing/folder/trace.txt"), -1));
}

TEST_F(SampleGame, HangReportNamesWhatLiesAroundAndWhatTheHeroCarries) {
    interact::Interaction layer(*session_);
    const game::HeroMotion& walker = *session_->hero_motion;
    interact::LootItem sword;
    sword.type_id = 100;  // "Short Sword" in the sample game's texts
    interact::LootItem gold;
    gold.type_id = 5132;
    gold.amount = 25;
    // The items lie 60 units from the hero, a little more than a cell of 53.67, along one axis
    // each, so they fall into different cells.
    layer.place_ground_item(sword, walker.x + 60.0, walker.y, walker.level, {0.0f, 0.0f, 0.0f});
    layer.place_ground_item(gold, walker.x, walker.y + 60.0, walker.level, {0.0f, 0.0f, 0.0f});
    game::InventoryItem carried;
    carried.type_id = 102;  // "Yew Bow"
    carried.kind = 5;
    const std::uint32_t bow = session_->hero->inventory.add_to_backpack(carried);
    ASSERT_NE(bow, 0u);

    Pilot run({route("r", "walk 6000 6000 0")});
    run.view.state = 5;
    run.view.game_session = session_.get();
    run.view.layer = &layer;
    // Asks for the report directly, without running the route into its time limit.
    run.pilot.report_situation(run.view);
    const auto reported_like = [&](const std::string& pattern) {
        // Item ids and cells are matched as any digits, but the pattern has to cover the whole
        // line, the leading spaces included.
        const std::regex re(pattern);
        return std::any_of(run.reports.begin(), run.reports.end(),
                           [&](const std::string& l) { return std::regex_match(l, re); });
    };
    const struct {
        const char* pattern;
    } cases[] = {
        {"  liegt [0-9]+: Short Sword bei [0-9]+,[0-9]+"},
        {"  liegt [0-9]+: 25 Gold bei [0-9]+,[0-9]+"},
        {"    Yew Bow \\(Typ 102, Rucksack\\)"},
    };
    for (const auto& c : cases) EXPECT_TRUE(reported_like(c.pattern)) << c.pattern;
    // Both items on the ground have to be listed by name or amount, not by their type number.
    EXPECT_FALSE(reported_like("  liegt [0-9]+: Typ .*"));
}

TEST_F(SampleGame, TraceTakesTheHerosMotionSetFromTheFightPose) {
    game::CreatureAi& ai = *session_->creature_ai;
    const std::int32_t held = ai.hero.motion_set;
    struct Case {
        std::int32_t motion_set;
        const char* motion;
    };
    // The hero last ran (gait 2): 40 above the motion set.
    const Case cases[] = {{0, " s=40 "}, {3, " s=43 "}, {7, " s=47 "}};
    test::TempDir dir;
    for (const Case& c : cases) {
        ai.hero.motion_set = c.motion_set;
        EXPECT_EQ(hero_motion_set(*session_), c.motion_set);
        StateTrace trace;
        ASSERT_TRUE(trace.open(dir.str("trace.txt"), -1));
        trace.frame(*session_, 100, hero_motion_set(*session_), 0.0, 0.0);
        trace.close();
        EXPECT_NE(test::read_text_lf(dir.path() / "trace.txt").find(c.motion), std::string::npos) << c.motion_set;
    }
    ai.hero.motion_set = held;
    // Takes the creature part out of the session to show that the motion set is then 0. Moving the
    // pointer leaves the object where it is, so `ai` stays valid, and it is handed back before the
    // fixture takes the session down.
    std::unique_ptr<game::CreatureAi> ai_owned = std::move(session_->creature_ai);
    EXPECT_EQ(hero_motion_set(*session_), 0);
    session_->creature_ai = std::move(ai_owned);
}

}  // namespace
}  // namespace orvane
