#pragma once

#include <limits>
#include <mutex>

#include "audio/movie_frames.hpp"

namespace orvane {

// Where a movie's pictures and sound fall on its clock: the one set of rules both players pace a
// movie by, fed the same way by each. The pictures go through the picture timeline, each placed
// with whether a sound plays at the clock (a sound plays from the start until its end is known and
// reached); the sound's pieces are placed after all that came before them (the sound before, the
// pictures placed or read), so that sound stamped past the longest silence follows on at once. Its
// members are called from a player's threads (the pictures', the sound's and the player's user),
// each under the one lock.
class MoviePacing {
public:
    static constexpr double unknown = -std::numeric_limits<double>::infinity();

    // A new start at `at` on the clock the times are given in; `sound` whether a sound plays along.
    void restart(double at, bool sound);

    // The time the next picture shown, stated `stated`, is shown at; `now` is the clock (unknown
    // when the movie runs without one), which a picture passed over is never placed before.
    double place_picture(double stated, double now = unknown);
    // Once no sound plays at `now`, a gap longer than the longest silent still before the picture
    // placed last is passed over. Answers where that picture is shown.
    double pass_over(double now);
    // What is added to the stated times of the pictures from the last one placed on.
    double picture_offset() const;

    // The time a piece of sound stated `stated`, lasting `length`, is played at. `pictures_read` is
    // the newest picture time the player has read besides those it placed (unknown: none).
    double place_sound(double stated, double length, double pictures_read = unknown);
    // How much earlier than stated the sound is played from its last piece on.
    double sound_shift() const;

    // The sound's end on the clock, once known: from there on no sound covers the pictures.
    void sound_ends(double at);
    bool sound_plays(double now) const;
    // Whether the pictures' times, or the sound's, proved false since the last start.
    bool pictures_false() const;
    bool sound_false() const;
    bool times_false() const;
    // Whether a picture shown at `shown` is past the end: only once the pictures' times proved false
    // and the sound's end is known.
    bool past_end(double shown) const;
    // Where a movie whose streams end at `end` ends: once times proved false and the sound's end is
    // known, at most the overhang after the sound.
    double cut_end(double end) const;

private:
    bool sound_plays_locked(double now) const { return sound_ && now < sound_end_; }

    mutable std::mutex lock_;
    double start_ = 0.0;
    bool sound_ = false;
    double sound_end_ = std::numeric_limits<double>::infinity();
    PictureTimeline timeline_;
    double newest_picture_ = unknown;  // the newest picture stated, placed
    double sound_next_ = unknown;      // where the sound placed last ends
    double sound_shift_ = 0.0;
    bool sound_false_ = false;
};

}  // namespace orvane
