#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {

// A step of the game view's test script.
struct TestStep {
    enum Kind : std::int32_t {
        click = 0,
        cell = 1,
        walk = 2,
        hero = 3,
        cam = 4,
        follow = 5,
        zoom = 6,
        shot = 7,
        quit = 8
    };

    std::int32_t time = 0;  // milliseconds
    std::int32_t kind = click;
    std::array<double, 3> values{0.0, 0.0, -1.0};  // -1 for a level not given
    std::int32_t value_count = 0;
    std::string text;  // the file name of shot
};

// The game view's test script ("t=500: click 100 200; cell 10 20; +250: quit").
struct TestScript {
    std::vector<TestStep> steps;  // in script order
    std::size_t next = 0;

    // The steps from the next one on whose time is at most now; each is handed out once.
    std::vector<TestStep> due(std::int64_t now);
};

// The error of step n; piece is the step's text without its leading blanks.
std::runtime_error test_script_error(std::size_t n, const std::string& piece, const std::string& message);

// Throws test_script_error on the first bad step.
TestScript parse_test_script(const std::string& text);

}  // namespace orvane
