/*
 * Turns a script text into timed steps and plays them back as one FrameInput for each call of
 * feed. parse_flow_script cuts the text at ';' and has StepParser check each command;
 * flow_script_file_text first brings the lines of a file into that form. feed walks the steps that
 * are due, convert turns a step into queued events, and feed then drains the queue up to one input
 * event. The mouse position, the buttons and shift are members and last from frame to frame, while
 * keys and typed text go into a single frame's input.
 */
#include "drive/flow_script.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "data/shown_name.hpp"
#include "drive/click_targets.hpp"
#include "drive/script_text.hpp"

namespace orvane {

using flow::ScriptStep;

namespace {

// The first eight are the words flow_state_name returns. The last three are no FlowState values
// and hold only when the caller of feed passes them as the state or among the conditions.
constexpr const char* flow_states[] = {"logos", "startup", "menu", "loading", "movie", "game", "gamemenu", "quit",
                                       // in a network game another player's hero is seen, or none is;
                                       // the game search's list has come from the master
                                       "player", "alone", "listed"};
constexpr const char* key_names[] = {"esc",   "enter", "space", "up",        "down",  "left",
                                     "right", "i",     "c",     "backspace", "delete"};

template <std::size_t N>
bool one_of(const std::string& word, const char* const (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* name) { return word == name; });
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Points may be any finite double; the frame works in floats.
float to_float(double v) {
    constexpr double most = std::numeric_limits<float>::max();
    // Converting a double beyond the range of float is undefined, so 1e300 is first cut to the
    // largest float.
    return static_cast<float>(std::clamp(v, -most, most));
}

// Reads one step's words into its record, or throws with the step's prefix.
class StepParser {
public:
    StepParser(std::string prefix, std::string command, std::vector<std::string> values)
        : prefix_(std::move(prefix)), command_(std::move(command)), values_(std::move(values)) {}

    void parse(ScriptStep& step) {
        const std::size_t n = values_.size();
        const std::string& c = command_;
        if (c == "await" || c == "until") {
            expect(1, 1);
            if (!one_of(values_[0], flow_states)) fail("unbekannter Zustand \"" + shown_name(values_[0]) + "\"");
            step.kind = c == "await" ? flow::step_await : flow::step_until;
            step.text = values_[0];
        } else if (c == "click") {
            expect(1, 2);
            // One word is a target name, two are a point: "click yes" is looked up in the target
            // tables, "click 10,20" is read as numbers.
            if (n == 1) {
                if (!flow::is_click_target(values_[0])) fail("unbekanntes Ziel \"" + shown_name(values_[0]) + "\"");
                step.kind = flow::step_click_target;
                step.text = values_[0];
            } else {
                numbers(step, flow::step_click_point);
            }
        } else if (c == "rclick") {
            expect(1, 2);
            if (n == 1) {
                if (!flow::is_click_target(values_[0])) fail("unbekanntes Ziel \"" + shown_name(values_[0]) + "\"");
                step.kind = flow::step_rclick;
                step.text = values_[0];
            } else {
                numbers(step, flow::step_rclick);
            }
        } else if (c == "press") {
            numbers(step, flow::step_press, 2, 2);
        } else if (c == "release") {
            numbers(step, flow::step_release, 0, 0);
        } else if (c == "shift") {
            expect(1, 1);
            if (values_[0] != "on" && values_[0] != "off") fail("\"shift\" erwartet on oder off");
            step.kind = flow::step_shift;
            step.values[0] = values_[0] == "on" ? 1.0 : 0.0;
            step.value_count = 1;
        } else if (c == "trace") {
            expect(1, 2);
            step.kind = flow::step_trace;
            // The first word stays text and only the optional second is a number, so value_count
            // is 0 or 1 here and does not count the text.
            step.text = values_[0];
            if (n == 2) step.values[0] = number(values_[1]);
            step.value_count = static_cast<std::int32_t>(n - 1);
        } else if (c == "move") {
            numbers(step, flow::step_move, 2, 2);
        } else if (c == "vclick") {
            numbers(step, flow::step_vclick, 2, 2);
        } else if (c == "hero") {
            numbers(step, flow::step_hero, 1, 1);
        } else if (c == "key") {
            expect(1, 1);
            if (!one_of(values_[0], key_names)) fail("unbekannte Taste \"" + shown_name(values_[0]) + "\"");
            step.kind = flow::step_key;
            step.text = values_[0];
        } else if (c == "skip") {
            expect(0, 0);
            step.kind = flow::step_key;
            step.text = "esc";
        } else if (c == "walk") {
            numbers(step, flow::step_walk, 2, 3);
        } else if (c == "tp") {
            numbers(step, flow::step_tp, 2, 3);
        } else if (c == "save") {
            numbers(step, flow::step_save, 1, 1);
            if (step.values[0] < 0.0 || step.values[0] > 99.0) fail("Platz 0 bis 99");
        } else if (c == "load") {
            numbers(step, flow::step_load, 1, 1);
            const double slot = step.values[0];
            // Besides the range that save accepts, load takes 1000 up to but not including 1512;
            // 100 and 1512 are both refused.
            if (!((slot >= 0.0 && slot <= 99.0) || (slot >= 1000.0 && slot < 1512.0))) fail("Platz 0 bis 99");
        } else if (c == "cell") {
            numbers(step, flow::step_cell, 2, 2);
        } else if (c == "cam") {
            numbers(step, flow::step_cam, 2, 2);
        } else if (c == "follow") {
            numbers(step, flow::step_follow, 0, 0);
        } else if (c == "zoom") {
            numbers(step, flow::step_zoom, 1, 1);
        } else if (c == "shot") {
            expect(1, 1);
            step.kind = flow::step_shot;
            step.text = values_[0];
        } else if (c == "quit") {
            numbers(step, flow::step_quit, 0, 0);
        } else if (c == "attack") {
            numbers(step, flow::step_attack, 0, 1);
        } else if (c == "talk" || c == "use") {
            expect(1, 1);
            step.kind = c == "talk" ? flow::step_talk : flow::step_use;
            step.text = values_[0];
        } else if (c == "answer") {
            numbers(step, flow::step_answer, 1, 1);
        } else if (c == "spawn") {
            expect(3, 4);
            // Reads three numbers at most, so a fourth word is never parsed as one. It becomes the
            // step's text, with "1" in its place when it is left out, while value_count still says
            // 4 when it is given.
            numbers(step, flow::step_spawn);
            step.text = n == 4 ? values_[3] : "1";
        } else if (c == "type" || c == "say") {
            if (n == 0) fail("\"" + shown_name(c) + "\" erwartet einen Text");
            step.kind = c == "type" ? flow::step_type : flow::step_say;
            // The words are joined again with one space each. Commas have become spaces before
            // this point, so "say a,b" gives the text "a b".
            for (std::size_t i = 0; i < n; ++i) step.text += (i ? " " : "") + values_[i];
        } else {
            fail("unbekannter Befehl \"" + shown_name(c) + "\"");
        }
    }

private:
    [[noreturn]] void fail(const std::string& message) const { throw std::runtime_error(prefix_ + ": " + message); }

    void expect(std::size_t min, std::size_t max) const {
        if (values_.size() >= min && values_.size() <= max) return;
        std::string counts = std::to_string(min);
        if (max != min) counts += " bis " + std::to_string(max);
        fail("\"" + command_ + "\" erwartet " + counts + " Werte");
    }

    double number(const std::string& word) const {
        double v = 0.0;
        if (!flow::parse_number(word, v)) fail("\"" + word + "\" ist keine Zahl");
        return v;
    }

    // The first three values as numbers; the count is every value given.
    void numbers(ScriptStep& step, std::int32_t kind) const {
        step.kind = kind;
        for (std::size_t i = 0; i < values_.size() && i < 3; ++i) step.values[i] = number(values_[i]);
        step.value_count = static_cast<std::int32_t>(values_.size());
    }

    void numbers(ScriptStep& step, std::int32_t kind, std::size_t min, std::size_t max) const {
        expect(min, max);
        numbers(step, kind);
    }

    std::string prefix_;
    std::string command_;
    std::vector<std::string> values_;
};

}  // namespace

// The whole text is checked before anything plays: the first bad step throws, and no steps are
// returned.
std::vector<ScriptStep> parse_flow_script(const std::string& text) {
    std::vector<ScriptStep> steps;
    std::int64_t latest_absolute = 0;
    std::size_t n = 0;
    for (const std::string& piece : flow::split_at(text, ';')) {
        // Counted before the blank check, so a blank piece uses up a number and a message gives
        // the place of the piece, not of the command.
        ++n;
        const std::string trimmed = flow::trim_space(piece);
        if (trimmed.empty()) continue;
        const std::string prefix = "Skriptschritt " + std::to_string(n) + " (\"" + shown_name(trimmed) + "\")";

        ScriptStep step;
        std::string command = trimmed;
        const std::size_t colon = trimmed.find(':');
        const bool relative = starts_with(trimmed, "+");
        const bool absolute = !relative && trimmed.size() > 2 && starts_with(trimmed, "t=");
        // A colon separates a time only behind "+" or "t="; in "click hud:x" it stays part of the
        // target. With a time in front only the first colon counts, so "+200: click hud:x" also
        // keeps its target whole.
        if (colon != std::string::npos && (relative || absolute)) {
            const std::size_t skip = relative ? 1 : 2;
            const std::string time_text = flow::trim_space(trimmed.substr(skip, colon - skip));
            char* end = nullptr;
            // strtol sets errno on overflow but never clears it. Where long has 32 bits, the
            // comparison with the int32 maximum cannot catch a number that is too large, so ERANGE
            // has to.
            errno = 0;
            const long value = time_text.empty() ? -1 : std::strtol(time_text.c_str(), &end, 10);
            // Times beyond the 32-bit step time are refused like any other unreadable time.
            if (time_text.empty() || end != time_text.c_str() + time_text.size() || errno == ERANGE || value < 0 ||
                value > std::numeric_limits<std::int32_t>::max())
                throw std::runtime_error(prefix + ": Zeit ist keine Zahl ab 0");
            step.time = static_cast<std::int32_t>(value);
            step.absolute = absolute;
            if (absolute) {
                // Compared with earlier absolute times only. "t=1000", "+5000", "t=2000" is
                // accepted, and the last step then runs as soon as its turn comes because its time
                // has already passed.
                if (value < latest_absolute) throw std::runtime_error(prefix + ": Zeit liegt vor dem vorigen Schritt");
                latest_absolute = value;
            }
            command = flow::trim_space(trimmed.substr(colon + 1));
        }

        std::replace(command.begin(), command.end(), ',', ' ');
        std::vector<std::string> words = flow::split_words(command);
        // Stays empty for a step that is only a time, such as "+100:", which parse then refuses as
        // an unknown command.
        std::string name;
        if (!words.empty()) {
            name = std::move(words.front());
            words.erase(words.begin());
        }
        StepParser(prefix, name, std::move(words)).parse(step);
        steps.push_back(std::move(step));
    }
    return steps;
}

std::string flow_script_file_text(const std::string& bytes) {
    std::string text;
    for (const std::string& line : flow::split_at(bytes, '\n')) {
        // A '#' starts a comment anywhere in the line, even inside a typed text. Without one, find
        // returns npos and substr keeps the whole line.
        text += flow::trim_space(line.substr(0, line.find('#')));
        // Ends a step at every line end, so a command cannot run over two lines, while one line
        // may hold several steps.
        text += ';';
    }
    return text;
}

FlowScript::FlowScript(const std::string& text) : steps_(parse_flow_script(text)) {}

// Takes the steps as they are, without the parser's checks of names, ranges and time order.
FlowScript::FlowScript(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}

FrameInput FlowScript::feed(std::int64_t now, const std::string& state, const TargetResolver& resolver,
                            const std::vector<std::string>& conditions) {
    // Filled again below only while a due await is blocked, so it is empty in every other frame,
    // also while an until waits.
    awaited_state_.clear();
    const auto holds = [&](const std::string& name) {
        return name == state || std::find(conditions.begin(), conditions.end(), name) != conditions.end();
    };
    // No new step is looked at before the previous one has been played out. A time that passes
    // meanwhile makes the next step late but does not drop it.
    if (queue_.empty()) {
        while (next_ < steps_.size()) {
            const ScriptStep& step = steps_[next_];
            // A relative time counts from the moment the previous step really ran, an absolute one
            // from zero plus the delay that awaits have built up.
            const std::int64_t due = (step.absolute ? await_delay_ : last_step_time_) + step.time * ticks_per_ms_;
            if (now < due) break;
            if (step.kind == flow::step_await) {
                if (!holds(step.text)) {
                    awaited_state_ = step.text;
                    break;
                }
                // Moves all later absolute times by the time lost here. With one tick per
                // millisecond, an await due at 2000 and met at 5000 adds 3000, so a step at t=3000
                // is due at 6000.
                if (due < now) await_delay_ += now - due;
                // An unmet until goes back to the step after the last await that was passed.
                loop_from_ = next_ + 1;
            }
            // Set before the until check, so a failed check also restarts the clock: the first
            // repeated step waits its "+" time again, and a lone "+500: until game" is checked
            // again only 500 ms later.
            last_step_time_ = now;
            if (step.kind == flow::step_until && !holds(step.text)) {
                // Every other step queues something, so a repeat ends this frame's walk; with nothing
                // to repeat it waits as an await does. Absolute times of repeated steps are past.
                if (loop_from_ == next_) break;
                next_ = loop_from_;
                continue;
            }
            ++next_;
            convert(step);
            // A passed await or until queues nothing, and the walk goes on in the same frame. Any
            // other step ends it, so a frame handles the events of one step at most.
            if (!queue_.empty()) break;
        }
    }

    FrameInput in;
    while (!queue_.empty()) {
        FlowEvent e = std::move(queue_.front());
        queue_.pop_front();
        if (e.action == FlowEvent::input) {
            // Without a move the pointer stays where it was, as for a key or the press after a
            // move.
            if (e.move) {
                mouse_x_ = e.x;
                mouse_y_ = e.y;
            }
            // Both buttons are overwritten by every input event, even one that only carries a key.
            // An event must bring along a button that is to stay held.
            button_ = e.button;
            right_button_ = e.right_button;
            // A negative value leaves shift as it is.
            if (e.shift >= 0) shift_ = e.shift != 0;
            in.typed_text += e.typed_text;
            const std::string& k = e.key;
            if (k == "esc") in.escape = true;
            if (k == "enter") in.enter = true;
            if (k == "space") in.space = true;
            if (k == "up") in.up = true;
            if (k == "down") in.down = true;
            if (k == "left") in.left = true;
            if (k == "right") in.right = true;
            if (k == "i") in.i = true;
            if (k == "c") in.c = true;
            if (k == "backspace") in.backspace = true;
            if (k == "delete") in.del = true;
            break;  // one input event a frame
        }
        if (e.action == FlowEvent::resolve_click) {
            float x = -1.0f;
            float y = -1.0f;
            if (resolver && resolver(e.step, x, y)) {
                // The point is looked up only when the click starts and then kept for all three
                // events. This same loop goes on to take the first of them, so the pointer moves
                // in this frame, the press follows in the next and the release in the one after.
                // If nothing is found, the click is dropped with a log line and the script goes
                // on.
                queue_click_front(x, y, e.right);
            } else {
                in.log_lines.push_back(
                    "Skript: Ziel nicht gefunden (" +
                    (e.step.text.empty() ? std::string("Punkt/Figur/Zelle") : shown_name(e.step.text)) + ")");
            }
        } else if (e.action == FlowEvent::game_step) {
            in.steps.push_back(std::move(e.step));
        } else if (e.action == FlowEvent::screenshot) {
            in.screenshots.push_back(std::move(e.step.text));
        } else if (e.action == FlowEvent::quit) {
            in.quit = true;
            break;
        }
    }

    // Goes by x alone: a move to a negative x turns it off until a later move brings the pointer
    // back.
    in.active = mouse_x_ >= 0.0f;
    in.mouse_x = mouse_x_;
    in.mouse_y = mouse_y_;
    in.button = button_;
    in.right_button = right_button_;
    in.shift = shift_;
    return in;
}

// Three input events and thus three frames, with the pointer in place one frame before the press.
void FlowScript::queue_click(float x, float y, bool right) {
    for (const bool down : {false, true, false}) {
        FlowEvent e;
        e.move = true;
        e.x = x;
        e.y = y;
        (right ? e.right_button : e.button) = down;
        queue_.push_back(std::move(e));
    }
}

// Goes ahead of anything still queued, so the click takes the place of the resolve event it came
// from.
void FlowScript::queue_click_front(float x, float y, bool right) {
    for (const bool down : {false, true, false}) {  // pushed in reverse: move, press, release
        FlowEvent e;
        e.move = true;
        e.x = x;
        e.y = y;
        (right ? e.right_button : e.button) = down;
        queue_.push_front(std::move(e));
    }
}

void FlowScript::convert(const ScriptStep& step) {
    auto event = [&](std::int32_t action) -> FlowEvent& {
        FlowEvent e;
        e.action = action;
        // The resolver and the game need the step's kind, text and values, so these events carry a
        // copy of it; input events get only the fields set by the cases below.
        if (action != FlowEvent::input) e.step = step;
        queue_.push_back(std::move(e));
        return queue_.back();
    };
    switch (step.kind) {
        case flow::step_await:
        case flow::step_until:
            break;
        case flow::step_click_point:
            queue_click(to_float(step.values[0]), to_float(step.values[1]), false);
            break;
        case flow::step_rclick:
            // The parser uses this kind for both forms of rclick. Two values mean a point; the
            // name form sets only the text and has to be resolved when it is played.
            if (step.value_count == 2) {
                queue_click(to_float(step.values[0]), to_float(step.values[1]), true);
            } else {
                FlowEvent& e = event(FlowEvent::resolve_click);
                e.step.kind = flow::step_click_target;  // resolved like a click's target
                e.right = true;
            }
            break;
        case flow::step_click_target:
        case flow::step_vclick:
        case flow::step_hero:
        case flow::step_cell:
            event(FlowEvent::resolve_click);
            break;
        case flow::step_key:
            event(FlowEvent::input).key = step.text;
            event(FlowEvent::input);  // the key is down for one frame
            break;
        case flow::step_shot:
            event(FlowEvent::screenshot);
            break;
        case flow::step_quit:
            event(FlowEvent::quit);
            break;
        case flow::step_type:
            // The whole text arrives in a single frame.
            event(FlowEvent::input).typed_text = step.text;
            break;
        case flow::step_move: {
            FlowEvent& e = event(FlowEvent::input);
            e.move = true;
            e.x = to_float(step.values[0]);
            e.y = to_float(step.values[1]);
            break;
        }
        case flow::step_press: {
            FlowEvent& e = event(FlowEvent::input);
            e.move = true;
            e.x = to_float(step.values[0]);
            e.y = to_float(step.values[1]);
            // Comes a frame after the move and has no release behind it, so the button stays down
            // until a later input event sets it otherwise.
            event(FlowEvent::input).button = true;
            break;
        }
        case flow::step_release:
            event(FlowEvent::input);
            break;
        case flow::step_shift: {
            FlowEvent& e = event(FlowEvent::input);
            e.shift = step.values[0] != 0.0 ? 1 : 0;
            // Input events overwrite the button, so its present state is carried over; otherwise
            // changing shift would let go of a held left button.
            e.button = button_;
            break;
        }
        default:
            // Kinds without a case above, such as walk, tp, save, load, talk and spawn, are handed
            // on unchanged in the frame's steps. A newly added kind ends up here too unless it
            // gets its own case.
            event(FlowEvent::game_step);
            break;
    }
}

}  // namespace orvane
