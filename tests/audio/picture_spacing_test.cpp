#include "audio/picture_spacing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "audio/movie_frames.hpp"

namespace orvane {
namespace {

// A header's frame rate is only the first guess at a picture's length, and a bounded one: a claim
// of hours or of 100 ns gives a second or a millisecond; no rate gives nothing.
TEST(PictureSpacing, AHeadersRateIsHeldWithinTheBounds) {
    struct Case {
        double frames_per_second, length;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c :
         {Case{25.0, 0.04}, Case{1.0 / 36000, 1.0}, Case{1.0 / 3600, 1.0}, Case{0.5, 1.0}, Case{1.0, 1.0},
          Case{1000.0, 0.001}, Case{1e7, 0.001}, Case{inf, 0.001}, Case{0.0, 0.0}, Case{-25.0, 0.0}, Case{nan, 0.0}}) {
        EXPECT_DOUBLE_EQ(claimed_picture_length(c.frames_per_second), c.length) << c.frames_per_second << "/s";
        PictureSpacing spacing;
        spacing.open(c.frames_per_second);
        EXPECT_DOUBLE_EQ(spacing.length(), c.length) << c.frames_per_second << "/s";
    }
}

// Once two pictures are timed their spacing counts, whatever the header claimed, within the same
// bounds; times that stand still or go back (pictures out of order) teach nothing, and after a
// seek the first picture is not compared with the last one before it.
TEST(PictureSpacing, ThePicturesOwnSpacingReplacesTheHeadersClaim) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double frames_per_second;
        std::vector<double> times;
        double length;
    };
    const Case cases[] = {
        {1.0 / 3600, {0.0, 0.04, 0.08}, 0.04},  // a header of hours over pictures 40 ms apart
        {1e7, {0.0, 0.04}, 0.04},               // a header of 100 ns over the same
        {25.0, {0.0, 3600.0}, 1.0},             // pictures hours apart
        {25.0, {0.0, 1e-7, 2e-7}, 0.001},       // pictures 100 ns apart
        {0.0, {0.0, 0.1, 0.1, 0.05}, 0.1},      // standing still and going back
        {0.0, {0.5}, 0.0},                      // one picture, no rate: nothing known
        {30.0, {0.0, nan, 0.02}, 0.02},         // a picture without a time is passed over
    };
    for (const Case& c : cases) {
        PictureSpacing spacing;
        spacing.open(c.frames_per_second);
        for (const double t : c.times) spacing.timed(t);
        EXPECT_DOUBLE_EQ(spacing.length(), c.length) << c.frames_per_second << "/s, " << c.times.size() << " times";
    }
    PictureSpacing sought;
    sought.open(25.0);
    sought.timed(10.0);
    sought.restart();
    sought.timed(10.2);
    EXPECT_DOUBLE_EQ(sought.length(), 0.04) << "compared across a seek";
    sought.timed(10.25);
    EXPECT_NEAR(sought.length(), 0.05, 1e-9);
    sought.open(25.0);
    EXPECT_DOUBLE_EQ(sought.length(), 0.04) << "the last movie's spacing carried over";
}

// What the length decides: which pictures count as late. Under a header of hours a picture half a
// second behind 25 pictures a second is late; under one of 100 ns a picture half a millisecond
// behind pictures a millisecond apart is not.
TEST(PictureSpacing, LatenessFollowsTheBoundedLength) {
    struct Case {
        double frames_per_second;
        double spacing;  // of the pictures' times; 0: only one picture timed
        double behind;
        MovieSkip skip;
    };
    for (const Case c :
         {Case{1.0 / 3600, 0.0, 1.5, MovieSkip::far_behind}, Case{1.0 / 3600, 0.04, 0.1, MovieSkip::unreferenced},
          Case{1e7, 0.0, 0.0005, MovieSkip::nothing}, Case{1e7, 1e-7, 0.0005, MovieSkip::nothing},
          Case{1e7, 1e-7, 0.002, MovieSkip::unreferenced}, Case{25.0, 0.04, 0.03, MovieSkip::nothing}}) {
        PictureSpacing spacing;
        spacing.open(c.frames_per_second);
        spacing.timed(1.0);
        if (c.spacing > 0.0) spacing.timed(1.0 + c.spacing);
        EXPECT_EQ(movie_skip(c.behind, spacing.length()), c.skip)
            << c.frames_per_second << "/s, pictures " << c.spacing << " s apart, " << c.behind << " s behind";
    }
}

}  // namespace
}  // namespace orvane
