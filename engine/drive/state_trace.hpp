#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace orvane::game {
class GameSession;
}

namespace orvane {

// The motion set of the hero's fight pose (the weapon the hero holds); 0 without a creature AI.
std::int32_t hero_motion_set(const game::GameSession& game);

// Writes one line for every change of the hero walker's state and of the walking state of the
// creatures of one type, so that two runs can be compared line by line.
class StateTrace {
public:
    StateTrace() = default;
    ~StateTrace();
    StateTrace(const StateTrace&) = delete;
    StateTrace& operator=(const StateTrace&) = delete;

    // Empties and opens the file; type -1 traces the hero alone.
    bool open(const std::string& path, std::int32_t type);
    void close();
    bool is_open() const { return file_ != nullptr; }
    // Once a frame while open: now is the run clock in milliseconds.
    void frame(const game::GameSession& game, std::int64_t now, std::int32_t motion_set, double camera_x,
               double camera_y);

private:
    void write_if_changed(std::uint32_t id, const std::string& text, std::int64_t now);

    std::FILE* file_ = nullptr;
    std::int32_t tracked_type_ = -1;
    std::uint64_t frame_counter_ = 0;
    std::map<std::uint32_t, std::string> last_text_;
};

}  // namespace orvane
