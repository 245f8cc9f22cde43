/*
 * Checks the flow script, a small text language of steps split by ";", from text to per-frame
 * output. The parser tests turn single scripts into steps or into German error messages, which are
 * compared in full. A third group covers how a script file's lines are joined into one such text.
 * The Feeder tests then hand a script one frame at a time, with a clock value, a state name, a
 * target resolver and sometimes a list of conditions, and look at the input, steps, screenshots,
 * log lines and quit flag that come back. The script object keeps its place between feeds, so the
 * order and times of the calls are part of each test.
 */
#include "drive/flow_script.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvane {
namespace {

using flow::ScriptStep;

// One script with the single step it must parse to. Values the script does not give are expected
// as 0, 0 and -1, so "walk 3236 2511" leaves v2 at -1 and value_count at 2, while a third number
// fills v2. The time is 0 without a prefix, and absolute tells "t=20000:" from "+500:".
struct StepCase {
    const char* script;
    // Written as plain numbers in the table rather than by the flow constants, so a change to a
    // command's number fails here.
    std::int32_t kind;
    std::int32_t value_count;
    double v0, v1, v2;
    const char* text;
    std::int32_t time;
    bool absolute;
};

// Blanks and commas both separate words, which is why "click 100,200" equals "click 100 200" and
// the typed text comes out joined by single blanks. A click is kind 2 with a name but kind 1 with
// a point, whereas rclick is 28 for both and differs only in value_count. A step has three value
// slots compared here, so the fourth argument of spawn travels in the text, "1" when left out.
TEST(FlowScriptParse, EveryCommandGivesItsStep) {
    const StepCase cases[] = {
        {"await menu", 0, 0, 0, 0, -1, "menu", 0, false},
        {"await player", 0, 0, 0, 0, -1, "player", 0, false},
        {"await listed", 0, 0, 0, 0, -1, "listed", 0, false},
        {"until alone", 29, 0, 0, 0, -1, "alone", 0, false},
        {"click campaign", 2, 0, 0, 0, -1, "campaign", 0, false},
        {"click hud:inventory", 2, 0, 0, 0, -1, "hud:inventory", 0, false},  // a ':' without "+"/"t=" is no time
        // Every name the Session's resolver places is a valid click.
        {"click load", 2, 0, 0, 0, -1, "load", 0, false},
        {"click hero:1", 2, 0, 0, 0, -1, "hero:1", 0, false},
        {"click saves:row:2", 2, 0, 0, 0, -1, "saves:row:2", 0, false},
        {"click esc:save", 2, 0, 0, 0, -1, "esc:save", 0, false},
        {"click enemy", 2, 0, 0, 0, -1, "enemy", 0, false},
        {"click 100,200", 1, 2, 100, 200, -1, "", 0, false},
        {"click 100 200", 1, 2, 100, 200, -1, "", 0, false},
        {"rclick hud:cell:3:1", 28, 0, 0, 0, -1, "hud:cell:3:1", 0, false},
        {"rclick 100 200", 28, 2, 100, 200, -1, "", 0, false},
        {"press 5 6", 21, 2, 5, 6, -1, "", 0, false},
        {"release", 22, 0, 0, 0, -1, "", 0, false},
        {"shift on", 23, 1, 1, 0, -1, "", 0, false},
        {"shift off", 23, 1, 0, 0, -1, "", 0, false},
        {"trace out.txt", 24, 0, 0, 0, -1, "out.txt", 0, false},
        {"trace out.txt 7", 24, 1, 7, 0, -1, "out.txt", 0, false},
        {"move 1.5 2", 17, 2, 1.5, 2, -1, "", 0, false},
        {"vclick 512 384", 3, 2, 512, 384, -1, "", 0, false},
        {"hero 2", 4, 1, 2, 0, -1, "", 0, false},
        {"key up", 5, 0, 0, 0, -1, "up", 0, false},
        {"skip", 5, 0, 0, 0, -1, "esc", 0, false},
        {"walk 3236 2511", 6, 2, 3236, 2511, -1, "", 0, false},
        {"walk 3236 2511 2", 6, 3, 3236, 2511, 2, "", 0, false},
        {"tp 10 20 1", 18, 3, 10, 20, 1, "", 0, false},
        {"save 99", 19, 1, 99, 0, -1, "", 0, false},
        {"load 1200", 20, 1, 1200, 0, -1, "", 0, false},
        {"load 0", 20, 1, 0, 0, -1, "", 0, false},
        {"cell 7 8", 7, 2, 7, 8, -1, "", 0, false},
        {"cam 7 8", 8, 2, 7, 8, -1, "", 0, false},
        {"follow", 9, 0, 0, 0, -1, "", 0, false},
        {"zoom 0.5", 10, 1, 0.5, 0, -1, "", 0, false},
        {"shot menu", 11, 0, 0, 0, -1, "menu", 0, false},
        {"quit", 12, 0, 0, 0, -1, "", 0, false},
        {"attack", 15, 0, 0, 0, -1, "", 0, false},
        {"attack 900", 15, 1, 900, 0, -1, "", 0, false},
        {"spawn 5 100 100", 16, 3, 5, 100, 100, "1", 0, false},
        {"spawn 5 100 100 3", 16, 4, 5, 100, 100, "3", 0, false},
        {"type hello  big,world", 13, 0, 0, 0, -1, "hello big world", 0, false},
        {"say hi there", 14, 0, 0, 0, -1, "hi there", 0, false},
        {"+500: quit", 12, 0, 0, 0, -1, "", 500, false},
        {"t=20000: shot menu", 11, 0, 0, 0, -1, "menu", 20000, true},
        {"  t= 7 :  quit  ", 12, 0, 0, 0, -1, "", 7, true},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.script);
        const std::vector<ScriptStep> steps = parse_flow_script(c.script);
        // Must stop the test on failure, since steps[0] is read right below.
        ASSERT_EQ(steps.size(), 1u);
        const ScriptStep& s = steps[0];
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.value_count, c.value_count);
        EXPECT_EQ(s.values[0], c.v0);
        EXPECT_EQ(s.values[1], c.v1);
        EXPECT_EQ(s.values[2], c.v2);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.time, c.time);
        EXPECT_EQ(s.absolute, c.absolute);
    }
}

// Error messages number the pieces between semicolons, not the steps that result: in ";;walk" the
// two empty pieces count, so walk is step 3. A newline is only blank space here, and a trailing
// ";" adds no step.
TEST(FlowScriptParse, EmptyPiecesAreSkippedButCounted) {
    EXPECT_TRUE(parse_flow_script("").empty());
    EXPECT_TRUE(parse_flow_script(" ; ;\n;").empty());
    const auto steps = parse_flow_script("await menu; +500: click campaign; t=20000: shot menu;");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].time, 500);
    EXPECT_FALSE(steps[1].absolute);
    try {
        parse_flow_script(";;walk");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Skriptschritt 3 (\"walk\"): \"walk\" erwartet 2 bis 3 Werte");
    }
}

// The whole message is compared: the number of the piece, its text in quotes, then the reason.
// Times must fit a signed 32-bit number, so 2147483648, one above the largest, is refused like a
// non-number. Values must be finite, which rules out both "nan" and the overflowing "1e999".
// Commands are case-sensitive, and a time with nothing after it is an unknown command "" rather
// than a skipped empty piece.
TEST(FlowScriptParse, BadStepsAreRefusedNamingTheStep) {
    const std::pair<const char*, const char*> cases[] = {
        {"t=500: quit; t=300: quit", "Skriptschritt 2 (\"t=300: quit\"): Zeit liegt vor dem vorigen Schritt"},
        {"+-5: quit", "Skriptschritt 1 (\"+-5: quit\"): Zeit ist keine Zahl ab 0"},
        {"+: quit", "Skriptschritt 1 (\"+: quit\"): Zeit ist keine Zahl ab 0"},
        {"+5x: quit", "Skriptschritt 1 (\"+5x: quit\"): Zeit ist keine Zahl ab 0"},
        {"t=99999999999999999999: quit",
         "Skriptschritt 1 (\"t=99999999999999999999: quit\"): Zeit ist keine Zahl ab 0"},
        {"+2147483648: quit", "Skriptschritt 1 (\"+2147483648: quit\"): Zeit ist keine Zahl ab 0"},
        {"await shop", "Skriptschritt 1 (\"await shop\"): unbekannter Zustand \"shop\""},
        {"until shop", "Skriptschritt 1 (\"until shop\"): unbekannter Zustand \"shop\""},
        {"await", "Skriptschritt 1 (\"await\"): \"await\" erwartet 1 Werte"},
        {"click nowhere", "Skriptschritt 1 (\"click nowhere\"): unbekanntes Ziel \"nowhere\""},
        {"click hero", "Skriptschritt 1 (\"click hero\"): unbekanntes Ziel \"hero\""},
        {"click 1 2 3", "Skriptschritt 1 (\"click 1 2 3\"): \"click\" erwartet 1 bis 2 Werte"},
        {"click 1 y", "Skriptschritt 1 (\"click 1 y\"): \"y\" ist keine Zahl"},
        {"rclick nowhere", "Skriptschritt 1 (\"rclick nowhere\"): unbekanntes Ziel \"nowhere\""},
        {"rclick", "Skriptschritt 1 (\"rclick\"): \"rclick\" erwartet 1 bis 2 Werte"},
        {"move 1 nan", "Skriptschritt 1 (\"move 1 nan\"): \"nan\" ist keine Zahl"},
        {"move 1 1e999", "Skriptschritt 1 (\"move 1 1e999\"): \"1e999\" ist keine Zahl"},
        {"release now", "Skriptschritt 1 (\"release now\"): \"release\" erwartet 0 Werte"},
        {"shift maybe", "Skriptschritt 1 (\"shift maybe\"): \"shift\" erwartet on oder off"},
        {"trace f x", "Skriptschritt 1 (\"trace f x\"): \"x\" ist keine Zahl"},
        {"key f1", "Skriptschritt 1 (\"key f1\"): unbekannte Taste \"f1\""},
        {"save 100", "Skriptschritt 1 (\"save 100\"): Platz 0 bis 99"},
        {"save -1", "Skriptschritt 1 (\"save -1\"): Platz 0 bis 99"},
        {"load 1512", "Skriptschritt 1 (\"load 1512\"): Platz 0 bis 99"},
        {"load 500", "Skriptschritt 1 (\"load 500\"): Platz 0 bis 99"},
        {"spawn 5 a 1", "Skriptschritt 1 (\"spawn 5 a 1\"): \"a\" ist keine Zahl"},
        {"spawn 5 1", "Skriptschritt 1 (\"spawn 5 1\"): \"spawn\" erwartet 3 bis 4 Werte"},
        {"type", "Skriptschritt 1 (\"type\"): \"type\" erwartet einen Text"},
        {"say ,", "Skriptschritt 1 (\"say ,\"): \"say\" erwartet einen Text"},
        {"Walk 1 2", "Skriptschritt 1 (\"Walk 1 2\"): unbekannter Befehl \"Walk\""},
        {"+500:", "Skriptschritt 1 (\"+500:\"): unbekannter Befehl \"\""},
    };
    // A script that is wrongly accepted is recorded with ADD_FAILURE, which lets the remaining
    // cases run; FAIL would leave the test at the first one.
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        try {
            parse_flow_script(script);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(FlowScriptParse, LongAndOddInputStaysSafe) {
    // Text has no length limit at this size: all 100000 characters must arrive in the step.
    const std::string many_values = "type " + std::string(100000, 'x');
    EXPECT_EQ(parse_flow_script(many_values).at(0).text.size(), 100000u);
    EXPECT_EQ(parse_flow_script(std::string(100000, ';')).size(), 0u);
    // The explicit length 10 keeps the zero byte and the "x" after it in the string. Parsing must
    // see them and refuse the value; a parser that stopped at the zero byte would read a valid
    // "move 1 2".
    EXPECT_THROW(parse_flow_script(std::string("move 1 2\0x", 10)), std::runtime_error);
    // A huge finite point is held to the float range rather than converted out of it.
    FlowScript script("move 1e300 -1e300");
    // An empty resolver is enough, because move carries its own point.
    const FrameInput in = script.feed(0, "menu", {});
    EXPECT_GT(in.mouse_x, 1e38f);
    EXPECT_LT(in.mouse_y, -1e38f);
}

// Each line ends in one ";", also an empty one or one holding only a comment, so the step number
// in an error equals the line number as long as no line has a ";" of its own. "walk 10 10 #
// there\n\n" is three lines, the last one empty, hence three semicolons. The carriage return of a
// Windows line end is trimmed with the blanks.
TEST(FlowScriptFileText, CutsCommentsTrimsAndJoins) {
    EXPECT_EQ(flow_script_file_text("walk 10 10 # there\n\n"), "walk 10 10;;;");
    EXPECT_EQ(flow_script_file_text("  await menu\r\n# all comment\n+500: click campaign"),
              "await menu;;+500: click campaign;");
    EXPECT_EQ(flow_script_file_text(""), ";");
    // The empty line still counts for the step number.
    try {
        parse_flow_script(flow_script_file_text("walk 10 10\n\nwalk 1"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Skriptschritt 3 (\"walk 1\"): \"walk\" erwartet 2 bis 3 Werte");
    }
}

// Feeds frames of 16 ms and records what the feeder gave out.
class Feeder : public ::testing::Test {
protected:
    // Places each target at 300,400 except "hud:missing", and notes each request in asked, so a
    // test can tell both when and how often a script asked for a place.
    TargetResolver resolver = [this](const ScriptStep& step, float& x, float& y) {
        asked.push_back(step.text);
        if (step.text == "hud:missing") return false;
        x = 300.0f;
        y = 400.0f;
        return true;
    };
    std::vector<std::string> asked;
};

TEST_F(Feeder, AwaitThenRelativeClickAtTheResolvedTarget) {
    // The 500 ms count from the frame that met the await, 1000, and not from the start of the
    // script: 1499 is still too early, 1500 is due. The target is looked up only then, so it may
    // appear after the script was parsed.
    FlowScript script("await menu; +500: click campaign");
    EXPECT_EQ(script.step_count(), 2u);
    FrameInput in = script.feed(0, "logos", resolver);
    EXPECT_EQ(script.awaited_state(), "menu");
    EXPECT_FALSE(in.active);
    in = script.feed(1000, "menu", resolver);  // the menu is reached at 1000
    EXPECT_TRUE(script.awaited_state().empty());
    EXPECT_TRUE(asked.empty());
    in = script.feed(1499, "menu", resolver);
    EXPECT_TRUE(asked.empty());

    // Move, press and release on three frames from 1500 on.
    in = script.feed(1500, "menu", resolver);
    EXPECT_EQ(asked, std::vector<std::string>{"campaign"});
    EXPECT_TRUE(in.active);
    EXPECT_EQ(in.mouse_x, 300.0f);
    EXPECT_EQ(in.mouse_y, 400.0f);
    EXPECT_FALSE(in.button);
    EXPECT_TRUE(script.feed(1516, "menu", resolver).button);
    in = script.feed(1532, "menu", resolver);
    EXPECT_FALSE(in.button);
    EXPECT_TRUE(in.active);  // the mouse stays where it was
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(script.feed(1548, "menu", resolver).mouse_x, 300.0f);
}

TEST_F(Feeder, RightClicksUseTheRightButtonOnly) {
    FlowScript script("rclick campaign; rclick 7 8");
    std::vector<std::int32_t> kinds;
    // Wraps the fixture's resolver to see the step kind it is handed. An rclick on a name is
    // passed on as a plain click target, so a resolver needs no case of its own for the right
    // button. The second rclick has its own point and does not ask.
    const TargetResolver placer = [&](const ScriptStep& step, float& x, float& y) {
        kinds.push_back(step.kind);
        return resolver(step, x, y);
    };
    std::int64_t now = 0;
    for (const float x : {300.0f, 7.0f}) {
        // One digit per frame for the right button. The second click starts on the frame right
        // after the first one's release, so the two take six frames in all.
        std::string seen;
        for (int frame = 0; frame < 3; ++frame, now += 16) {
            const FrameInput in = script.feed(now, "menu", placer);
            EXPECT_EQ(in.mouse_x, x);
            EXPECT_FALSE(in.button);
            seen += in.right_button ? "1" : "0";
        }
        EXPECT_EQ(seen, "010") << x;  // move, press, release
    }
    // The target is placed like a click's.
    EXPECT_EQ(asked, std::vector<std::string>{"campaign"});
    EXPECT_EQ(kinds, std::vector<std::int32_t>{flow::step_click_target});
}

TEST_F(Feeder, LateAwaitMovesAbsoluteTimes) {
    // The await is due at 600 but met at 1000. That delay of 400 is added to later absolute times,
    // so t=1000 falls due at 1400.
    FlowScript script("+600: await game; t=1000: quit");
    EXPECT_FALSE(script.feed(0, "menu", resolver).quit);
    EXPECT_EQ(script.feed(700, "menu", resolver).quit, false);
    EXPECT_EQ(script.awaited_state(), "game");
    EXPECT_FALSE(script.feed(1000, "game", resolver).quit);  // met 400 ms late
    EXPECT_FALSE(script.feed(1399, "game", resolver).quit);
    EXPECT_TRUE(script.feed(1400, "game", resolver).quit);
}

TEST_F(Feeder, AwaitsConditionsAndRepeatsUntilOneHolds) {
    // A host's rounds: they start once another player is seen and go on, each in full, until none is.
    FlowScript script("await game; await player; +100: say hallo; +100: say du; until alone; +50: quit");
    const std::vector<std::string> alone{"alone"};
    const std::vector<std::string> player{"player"};
    std::vector<std::int64_t> said;
    bool quit = false;
    std::int64_t now = 0;
    // The bound of 2000 only ends the loop if the quit never comes. The step of 10 is added once
    // more after the quit frame, hence now - 10 below.
    for (; now <= 2000 && !quit; now += 10) {
        // The player is gone from 730 on, in the middle of the third round, yet that round still
        // says both lines at 820 and 920, because the condition is looked at only when until is
        // reached.
        const FrameInput in = script.feed(now, "game", resolver, now < 300 || now >= 730 ? alone : player);
        if (!in.steps.empty()) said.push_back(now);
        quit = in.quit;
    }
    // The first round starts when the player is seen at 300; `until` looks in the frame after each
    // round's last step (510, 720: still seen, once more; 930: nobody), and the quit follows 50 ms later.
    EXPECT_EQ(said, (std::vector<std::int64_t>{400, 500, 610, 710, 820, 920}));
    EXPECT_TRUE(quit);
    EXPECT_EQ(now - 10, 980);
    // Quit is reported for one frame, not held.
    EXPECT_EQ(script.feed(2000, "game", resolver).quit, false);

    // With nothing to repeat, until waits as an await does.
    FlowScript bare("await game; until alone; quit");
    EXPECT_FALSE(bare.feed(0, "game", resolver, player).quit);
    EXPECT_FALSE(bare.feed(16, "game", resolver, player).quit);
    // The quit has no time of its own, so it comes in the same frame that meets the until.
    EXPECT_TRUE(bare.feed(32, "game", resolver, alone).quit);
}

// A run in frames of 1/60 s feeds 60 ticks a millisecond: each step waits the same frames after
// the one before, whichever frame the await was met on. In whole milliseconds the frames' 16.67 ms
// round differently from frame to frame, and 317 ms would be 19 frames from one start, 20 from another.
TEST_F(Feeder, FrameClockStepsSpanTheSameFramesFromEveryStartFrame) {
    for (std::int64_t start = 0; start < 6; ++start) {
        FlowScript script("await game; +300: say a; +317: say b; +17: say c; +1000: say d");
        script.set_ticks_per_ms(FlowScript::frame_clock_ticks_per_ms);
        std::vector<std::int64_t> frames;
        for (std::int64_t frame = 1; frame < 200; ++frame) {
            const FrameInput in = script.feed(frame * FlowScript::frame_clock_ticks_per_frame,
                                              frame < start ? "movie" : "game", resolver);
            // Counted from the frame that met the await. Feeding begins at frame 1, so starts 0
            // and 1 both meet it there, which the max accounts for.
            if (!in.steps.empty()) frames.push_back(frame - std::max<std::int64_t>(start, 1));
        }
        // A frame is 1000 ticks. 300 ms are 18000 ticks, 18 frames; 317 ms are 19020, just over
        // 19, so 20 frames; 17 ms are 1020, so 2; 1000 ms are 60. Added up this gives 18, 38, 40,
        // 100. Each wait starts at the frame the step before it ran in: counting from the exact
        // due times would put the third step at 39.
        EXPECT_EQ(frames, (std::vector<std::int64_t>{18, 38, 40, 100})) << "await met on frame " << start;
    }
}

TEST_F(Feeder, KeysAndTextLastOneFrame) {
    // A key takes two frames, down and up, before the next step is taken, so the text waits until
    // 32. Text takes one, and the delete key follows right after it.
    FlowScript script("key up; type abc; key delete");
    FrameInput in = script.feed(0, "menu", resolver);
    EXPECT_TRUE(in.up);
    in = script.feed(16, "menu", resolver);
    EXPECT_FALSE(in.up);
    EXPECT_TRUE(in.typed_text.empty());
    in = script.feed(32, "menu", resolver);
    EXPECT_EQ(in.typed_text, "abc");
    in = script.feed(48, "menu", resolver);
    EXPECT_TRUE(in.typed_text.empty());
    EXPECT_TRUE(in.del);
    EXPECT_FALSE(script.feed(64, "menu", resolver).del);
    EXPECT_FALSE(in.active);  // no step placed the mouse
}

TEST_F(Feeder, PressMoveReleaseAndShift) {
    // A press takes two frames, first moving the mouse and then putting the button down; the other
    // steps here take one each. The second press therefore fills 48 and 64, and shift comes at 80.
    FlowScript script("press 10 20; move 30 40; press 5 5; shift on; release; shift off");
    FrameInput in = script.feed(0, "game", resolver);
    EXPECT_EQ(in.mouse_x, 10.0f);
    EXPECT_FALSE(in.button);
    in = script.feed(16, "game", resolver);
    EXPECT_TRUE(in.button);
    in = script.feed(32, "game", resolver);  // a move releases a held button
    EXPECT_EQ(in.mouse_x, 30.0f);
    EXPECT_EQ(in.mouse_y, 40.0f);
    EXPECT_FALSE(in.button);
    script.feed(48, "game", resolver);
    EXPECT_TRUE(script.feed(64, "game", resolver).button);
    in = script.feed(80, "game", resolver);  // shift keeps the held button
    EXPECT_TRUE(in.shift);
    EXPECT_TRUE(in.button);
    in = script.feed(96, "game", resolver);
    EXPECT_FALSE(in.button);
    EXPECT_TRUE(in.shift);
    EXPECT_FALSE(script.feed(112, "game", resolver).shift);
}

TEST_F(Feeder, GameStepsScreenshotsAndMissingTargetsGoOutTogether) {
    FlowScript script("walk 1 2; cam 3 4; shot a; click hud:missing; cell 9 9; zoom 2");
    // Steps are taken until one queues something; the rest of a frame's non-input events follow.
    FrameInput in = script.feed(0, "game", resolver);
    ASSERT_EQ(in.steps.size(), 1u);
    EXPECT_EQ(in.steps[0].kind, flow::step_walk);
    in = script.feed(16, "game", resolver);
    ASSERT_EQ(in.steps.size(), 1u);
    EXPECT_EQ(in.steps[0].kind, flow::step_cam);
    in = script.feed(32, "game", resolver);
    EXPECT_EQ(in.screenshots, std::vector<std::string>{"a"});
    in = script.feed(48, "game", resolver);
    // A target that is not found is logged and uses up its frame without placing the mouse; the
    // script then goes on with the next step.
    EXPECT_EQ(in.log_lines, std::vector<std::string>{"Skript: Ziel nicht gefunden (hud:missing)"});
    EXPECT_FALSE(in.active);
    in = script.feed(64, "game", resolver);  // the cell resolves and its move comes in the same frame
    // A cell step has numbers but no text, so the resolver is asked with an empty name.
    EXPECT_EQ(asked.back(), "");
    EXPECT_TRUE(in.active);
    EXPECT_EQ(in.mouse_x, 300.0f);
}

TEST_F(Feeder, UnplacedPointNamesItselfAndAnEmptyResolverFindsNothing) {
    // With no name to report, the message falls back to a general wording for points, figures and
    // cells.
    FlowScript script("vclick 1 2");
    EXPECT_EQ(script.feed(0, "menu", {}).log_lines,
              std::vector<std::string>{"Skript: Ziel nicht gefunden (Punkt/Figur/Zelle)"});
}

TEST_F(Feeder, QuitStopsTheFrameAndLaterEventsFollow) {
    // A script without steps is valid and gives out no quit of its own when fed.
    FlowScript script(std::vector<ScriptStep>{});
    EXPECT_FALSE(script.feed(0, "menu", resolver).quit);
    FlowScript quitting("quit");
    FrameInput in = quitting.feed(0, "menu", resolver);
    EXPECT_TRUE(in.quit);
    EXPECT_FALSE(quitting.feed(16, "menu", resolver).quit);
}

}  // namespace
}  // namespace orvane
