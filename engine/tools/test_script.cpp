/*
 * Turns the text of a test script into timed steps and hands them out as time passes.
 * parse_test_script cuts the text at semicolons, reads an optional time, looks the command up in a
 * table and checks its values, throwing at the first piece it cannot read. TestScript::due then
 * takes a clock value and moves the script's next index past the steps it returns. Steps keep
 * their script order and are not sorted by time, so a step behind a later-timed one waits for it.
 */
#include "tools/test_script.hpp"

#include <cmath>
#include <limits>

#include "data/saturate_cast.hpp"
#include "drive/script_text.hpp"

namespace orvane {

namespace {

// min and max bound the number of values after the command word. No max may exceed 3, the size of
// TestStep::values, since the parser writes into that array by position. No name may begin with t
// or +, which mark a time.
struct TestCommand {
    const char* name;
    std::int32_t kind;
    std::size_t min;
    std::size_t max;
};

constexpr TestCommand test_commands[] = {
    {"click", TestStep::click, 2, 2}, {"cell", TestStep::cell, 2, 2}, {"walk", TestStep::walk, 2, 3},
    {"hero", TestStep::hero, 2, 3},   {"cam", TestStep::cam, 2, 2},   {"follow", TestStep::follow, 0, 0},
    {"zoom", TestStep::zoom, 1, 1},   {"shot", TestStep::shot, 1, 1}, {"quit", TestStep::quit, 0, 0},
};

// Commas part words just as blanks do, and a run of either counts as one break, so "click 100,200"
// gives three words.
std::vector<std::string> split_command(const std::string& s) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : s) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Times are kept in 32 bits; a time outside them is as unreadable as one that is no number.
bool in_time_range(double t) {
    // Both comparisons fail for a NaN, which is thus out of range too.
    return t >= std::numeric_limits<std::int32_t>::min() && t <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

std::runtime_error test_script_error(std::size_t n, const std::string& piece, const std::string& message) {
    return std::runtime_error("Testskript, Schritt " + std::to_string(n) + " (\"" + piece + "\"): " + message);
}

TestScript parse_test_script(const std::string& text) {
    TestScript script;
    std::int64_t running = 0;
    std::size_t n = 0;
    for (const std::string& raw : flow::split_at(text, ';')) {
        // Blank pieces are counted before they are skipped, so the number in an error is the
        // piece's place between the semicolons: in "; ;foo" it is 3.
        ++n;
        const std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        const std::string piece = raw.substr(start);
        auto fail = [&](const std::string& message) { return test_script_error(n, piece, message); };

        std::string command = piece;
        if (piece[0] == 't' || piece[0] == '+') {
            const std::size_t colon = piece.find(':');
            if (colon == std::string::npos) throw fail("Doppelpunkt nach der Zeit fehlt");
            const std::string time = piece.substr(0, colon);
            double t = 0.0;
            if (time.size() >= 3 && time.compare(0, 2, "t=") == 0 && flow::parse_number(time.substr(2), t) &&
                in_time_range(t)) {
                running = saturate_cast<std::int32_t>(t);
            } else if (time.size() >= 2 && time[0] == '+' && flow::parse_number(time.substr(1), t) &&
                       in_time_range(t) &&
                       in_time_range(static_cast<double>(running + saturate_cast<std::int32_t>(t)))) {
                // With the running time at 500, "+250:" gives 750, and a following piece without a
                // time of its own keeps 750.
                running += saturate_cast<std::int32_t>(t);
            } else {
                throw fail("Zeit nicht lesbar");
            }
            command = piece.substr(colon + 1);
        }

        const std::vector<std::string> words = split_command(command);
        if (words.empty()) throw fail("Befehl fehlt");
        const TestCommand* found = nullptr;
        for (const TestCommand& c : test_commands)
            if (words[0] == c.name) found = &c;
        if (!found) throw fail("unbekannter Befehl \"" + words[0] + "\"");

        TestStep step;
        step.time = static_cast<std::int32_t>(running);
        step.kind = found->kind;
        const std::size_t count = words.size() - 1;
        if (found->kind == TestStep::shot) {
            if (count != 1) throw fail("shot braucht genau einen Dateinamen");
            step.text = words[1];
        } else {
            // A value left out keeps its default, so walk with two numbers leaves the third at -1.
            if (count < found->min || count > found->max) throw fail("falsche Anzahl Werte");
            for (std::size_t i = 0; i < count; ++i)
                if (!flow::parse_number(words[i + 1], step.values[i]))
                    throw fail("Wert \"" + words[i + 1] + "\" ist keine Zahl");
        }
        step.value_count = static_cast<std::int32_t>(count);
        script.steps.push_back(std::move(step));
    }
    return script;
}

// Stops at the first step still to come: after "t=500: follow; t=100: quit" a call with 100
// returns nothing and one with 500 returns both.
std::vector<TestStep> TestScript::due(std::int64_t now) {
    std::vector<TestStep> out;
    while (next < steps.size() && steps[next].time <= now) out.push_back(steps[next++]);
    return out;
}

}  // namespace orvane
