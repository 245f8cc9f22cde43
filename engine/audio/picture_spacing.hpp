#pragma once

namespace orvane {

// The length of one picture of a movie comes from the pictures' own times, the header's frame rate
// being only the first guess, and stays within these bounds: a header claiming a picture every few
// hours would count no picture as late (and hold the end that long), one claiming a picture every
// 100 ns would count every picture as late.
inline constexpr double shortest_picture_length = 1.0 / 1000;
inline constexpr double longest_picture_length = 1.0;

// A header's frame rate as the length of a picture, within the bounds; 0 when it gives no rate.
double claimed_picture_length(double frames_per_second);

// The length of one picture as a player judges lateness and times pictures without a time of their
// own by: the spacing of the last two pictures timed, in the order they are shown, else the
// header's claim; 0 while neither is known. Both players hold their pictures to it.
class PictureSpacing {
public:
    // A new movie: its header's frame rate (0 when it states none); nothing measured yet.
    void open(double frames_per_second);
    // After a seek: the next picture's time is not compared with the last one before it.
    void restart();
    // The time of the next picture shown, as the file states it; a time that does not move forward
    // teaches nothing.
    void timed(double stated);
    double length() const;

private:
    double claimed_ = 0.0;
    double measured_ = 0.0;
    double last_ = 0.0;
    bool timed_one_ = false;
};

}  // namespace orvane
