/*
 * Turns the walking state of the hero and of the living creatures of one type into short texts,
 * and writes a line whenever a text differs from the last one written under the same id. Opening
 * resets the remembered texts and the frame count; after that each frame builds the texts and
 * hands them on to be compared. Hero and creature lines share one field layout, with zeros where a
 * creature has nothing to show.
 */
#include "drive/state_trace.hpp"

#include <cmath>

#include "data/platform_files.hpp"
#include "data/saturate_cast.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

namespace {

// Floors rather than truncates, so -0.5 becomes -1 and not 0.
int floor_int(double v) { return saturate_cast<int>(std::floor(v)); }

std::string hero_text(const game::HeroMotion& w, std::int32_t motion_set, double camera_x, double camera_y) {
    const int gait = w.walk_mode;
    // The offset follows last_walk_mode, not the walk_mode printed as g: with a motion_set of 100,
    // a last mode of 2 gives 140, 1 gives 127 and anything else 101.
    const std::int32_t motion = motion_set + (w.last_walk_mode == 2 ? 40 : w.last_walk_mode == 1 ? 27 : 1);
    const double speed = gait == 0 ? 0.0 : gait == 1 ? w.walk_speed : w.run_speed;
    char text[256];
    std::snprintf(text, sizeof text, "p=%d,%d f=%d l=%u a=%d/0 g=%d s=%d t=%d,%d w=%u/%u v=%d m=%d/0 cam=%d,%d",
                  floor_int(w.x), floor_int(w.y), w.level, w.building, gait != 0 ? 1 : 0, gait, motion,
                  floor_int(w.target_x), floor_int(w.target_y), w.path_index, static_cast<unsigned>(w.path.size()),
                  static_cast<int>(speed), w.straight_walk ? 1 : 0, saturate_cast<int>(camera_x),
                  saturate_cast<int>(camera_y));
    return text;
}

std::string creature_text(const game::CreatureRecord& c) {
    char text[256];
    std::snprintf(text, sizeof text, "p=%d,%d f=%d l=0 a=%d/0 g=%d s=0 t=%d,%d w=%u/%u v=0 m=0/0", floor_int(c.x),
                  floor_int(c.y), c.level, c.path_index < c.path.size() ? 1 : 0, c.walk_mode,
                  static_cast<int>(c.target_x), saturate_cast<int>(c.target_y), c.path_index,
                  static_cast<unsigned>(c.path.size()));
    return text;
}

}  // namespace

std::int32_t hero_motion_set(const game::GameSession& game) {
    return game.creature_ai != nullptr ? game.creature_ai->hero_pose().motion_set : 0;
}

StateTrace::~StateTrace() { close(); }

bool StateTrace::open(const std::string& path, std::int32_t type) {
    close();
    tracked_type_ = type;
    // Forgetting the old texts makes the first frame after opening write a line for everything
    // traced.
    last_text_.clear();
    frame_counter_ = 0;
    file_ = platform::open_stream(path, "w");
    return file_ != nullptr;
}

void StateTrace::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

void StateTrace::frame(const game::GameSession& game, std::int64_t now, std::int32_t motion_set, double camera_x,
                       double camera_y) {
    if (file_ == nullptr) return;
    // Counted also on frames that write nothing, so fr= shows how many frames lie between two
    // changes.
    ++frame_counter_;
    if (game.hero_motion != nullptr)
        write_if_changed(1, hero_text(*game.hero_motion, motion_set, camera_x, camera_y), now);
    if (tracked_type_ < 0) return;
    for (const game::CreatureRecord& c : game.population.creatures) {
        if (!c.dead && c.type == tracked_type_) write_if_changed(c.id, creature_text(c), now);
    }
}

// Time and frame number stay out of the compared text; with them in it, every frame would count as
// a change.
void StateTrace::write_if_changed(std::uint32_t id, const std::string& text, std::int64_t now) {
    auto found = last_text_.find(id);
    if (found != last_text_.end() && found->second == text) return;
    last_text_[id] = text;
    std::fprintf(file_, "%lld %u %s fr=%lld\n", static_cast<long long>(now), id, text.c_str(),
                 static_cast<long long>(frame_counter_));
}

}  // namespace orvane
