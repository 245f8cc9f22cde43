#pragma once

#include <cstdio>
#include <functional>
#include <utility>

namespace orvane::test {

// A movie played beside its control, the same content without what the case tests, so that what
// the case shows and sounds is judged as a share of what this machine gave the control in the same
// run. A control that falls short of what an idle machine gives it was starved of turns and judges
// nothing: it is played again before the case. A case that falls short of its shares (`holds`) is
// followed by its control once more; when that one was starved too, the machine starved the case,
// and the pair is played again. After `attempts` pairs the last is judged whatever its control
// gave (every share then shrinks with it, so a machine busy throughout still passes, and a rule
// broken fails in every pair).
template <class Played>
std::pair<Played, Played> play_beside_control(const std::function<Played()>& control,
                                              const std::function<Played()>& subject,
                                              const std::function<bool(const Played&)>& starved,
                                              const std::function<bool(const Played&, const Played&)>& holds,
                                              int attempts = 3) {
    Played c = control();
    int replays = 0;  // of starved controls, over every pair
    for (int attempt = 1;; ++attempt) {
        for (; replays < attempts && starved(c); ++replays) {
            std::printf("[ movie    ] the control fell short of an idle machine's: played again\n");
            c = control();
        }
        Played s = subject();
        if (attempt >= attempts || holds(c, s)) return {std::move(c), std::move(s)};
        Played after = control();
        if (!starved(after)) return {std::move(c), std::move(s)};
        std::printf("[ movie    ] the machine starved the case and its control: the pair is played again\n");
        c = std::move(after);
    }
}

}  // namespace orvane::test
