/*
 * Keeps a movie's pictures and sound on one clock and corrects times that jump too far. Pictures
 * go through the timeline, which accepts a long gap only while sound plays; sound is measured
 * against the pictures and sound that came before. Each method takes the one lock first, and
 * restart resets both sides for a new start time.
 */
#include "audio/movie_pacing.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

void MoviePacing::restart(double at, bool sound) {
    std::lock_guard guard(lock_);
    start_ = at;
    sound_ = sound;
    sound_end_ = std::numeric_limits<double>::infinity();
    timeline_.restart(at);
    newest_picture_ = unknown;
    sound_next_ = unknown;
    sound_shift_ = 0.0;
    sound_false_ = false;
}

double MoviePacing::place_picture(double stated, double now) {
    std::lock_guard guard(lock_);
    // The stated time is recorded, not the shown one, because place_sound compares it with stated
    // sound times.
    if (!std::isnan(stated)) newest_picture_ = std::max(newest_picture_, stated);
    return timeline_.place(stated, sound_plays_locked(now), now);
}

double MoviePacing::pass_over(double now) {
    std::lock_guard guard(lock_);
    return sound_plays_locked(now) ? timeline_.shown() : timeline_.pass_over(now);
}

double MoviePacing::picture_offset() const {
    std::lock_guard guard(lock_);
    return timeline_.offset();
}

double MoviePacing::place_sound(double stated, double length, double pictures_read) {
    std::lock_guard guard(lock_);
    if (std::isnan(stated)) return stated;
    const double before = std::max({start_, sound_next_, newest_picture_, pictures_read});
    if (stated - sound_shift_ > before + longest_silence) {
        // With everything before ending at 20, sound stamped 200 is past the limit of 80: the
        // shift becomes 180 and it plays at 20. Sound stamped 200.5 then follows at 20.5.
        sound_shift_ = stated - before;
        sound_false_ = true;
    }
    const double placed = stated - sound_shift_;
    if (length > 0.0) sound_next_ = std::max(sound_next_, placed + length);
    return placed;
}

double MoviePacing::sound_shift() const {
    std::lock_guard guard(lock_);
    return sound_shift_;
}

void MoviePacing::sound_ends(double at) {
    std::lock_guard guard(lock_);
    // The earliest end reported wins; infinity stands for sound that has not ended.
    if (!std::isnan(at)) sound_end_ = std::min(sound_end_, at);
}

bool MoviePacing::sound_plays(double now) const {
    std::lock_guard guard(lock_);
    return sound_plays_locked(now);
}

bool MoviePacing::pictures_false() const {
    std::lock_guard guard(lock_);
    return timeline_.proven_false();
}

bool MoviePacing::sound_false() const {
    std::lock_guard guard(lock_);
    return sound_false_;
}

bool MoviePacing::times_false() const {
    std::lock_guard guard(lock_);
    return timeline_.proven_false() || sound_false_;
}

bool MoviePacing::past_end(double shown) const {
    std::lock_guard guard(lock_);
    return sound_end_ < std::numeric_limits<double>::infinity() && timeline_.past_end(shown, sound_end_);
}

double MoviePacing::cut_end(double end) const {
    std::lock_guard guard(lock_);
    if (!(timeline_.proven_false() || sound_false_) || sound_end_ == std::numeric_limits<double>::infinity()) {
        return end;
    }
    // With false times, sound ending at 60 cuts an end of 500 to 63. The start is the lower bound,
    // so a start after the sound's end does not by itself put the cut before it.
    return std::min(end, std::max(sound_end_ + sound_overhang, start_));
}

}  // namespace orvane
