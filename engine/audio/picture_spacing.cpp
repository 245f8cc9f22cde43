/*
 * Estimates how long one picture lasts: open takes the header's claim, timed replaces it with
 * measured spacings, and length prefers the measurement.
 */
#include "audio/picture_spacing.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

double claimed_picture_length(double frames_per_second) {
    if (!(frames_per_second > 0.0)) return 0.0;  // NaN included
    return std::clamp(1.0 / frames_per_second, shortest_picture_length, longest_picture_length);
}

void PictureSpacing::open(double frames_per_second) {
    claimed_ = claimed_picture_length(frames_per_second);
    measured_ = 0.0;
    timed_one_ = false;
}

// The spacing measured before the seek stays in use until two new times give another.
void PictureSpacing::restart() { timed_one_ = false; }

void PictureSpacing::timed(double stated) {
    if (std::isnan(stated)) return;
    if (timed_one_ && stated > last_) measured_ = stated - last_;
    // Also follows a time that went back, so the next spacing starts there.
    last_ = stated;
    timed_one_ = true;
}

double PictureSpacing::length() const {
    const double guess = measured_ > 0.0 ? measured_ : claimed_;
    return guess > 0.0 ? std::clamp(guess, shortest_picture_length, longest_picture_length) : 0.0;
}

}  // namespace orvane
