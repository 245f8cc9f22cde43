#include "audio/movie_frames.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

namespace orvane {
namespace {

// A VideoInfo format block with the given frame time and bitmap size; VideoInfo2 has 24 more
// bytes before its bitmap header.
std::vector<std::uint8_t> video_format(std::int64_t frame_time, std::int32_t width, std::int32_t height,
                                       std::size_t length) {
    std::vector<std::uint8_t> block(length, 0);
    auto put = [&](std::size_t at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes && at + static_cast<std::size_t>(i) < block.size(); ++i) {
            block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    put(40, static_cast<std::uint64_t>(frame_time), 8);
    put(52, static_cast<std::uint32_t>(width), 4);
    put(56, static_cast<std::uint32_t>(height), 4);
    return block;
}

TEST(MovieFrameSize, AcceptsOnlyOneTo8192PixelsASide) {
    struct Case {
        std::int32_t width, height;
        bool ok;
        std::int32_t out_height;
        bool bottom_up;
    };
    const Case cases[] = {
        {640, 480, true, 480, true},
        {640, -480, true, 480, false},
        {1, 1, true, 1, true},
        {8192, -8192, true, 8192, false},
        {8193, 10, false, 0, false},
        {10, 8193, false, 0, false},
        {0, 10, false, 0, false},
        {10, 0, false, 0, false},
        {-640, 480, false, 0, false},
        {10, INT_MIN, false, 0, false},
        {INT_MAX, INT_MAX, false, 0, false},
    };
    for (const Case& c : cases) {
        MovieFrameSize size;
        EXPECT_EQ(movie_frame_size(c.width, c.height, size), c.ok) << c.width << " x " << c.height;
        if (c.ok) {
            EXPECT_EQ(size.height, c.out_height);
            EXPECT_EQ(size.bottom_up, c.bottom_up);
        }
    }
}

TEST(MovieFrameSize, HostileVideoFormatBlocksGiveNoSize) {
    // A frame time of 40 ms: 25 frames a second.
    auto good = video_format(400000, 320, 240, 88);
    VideoFormatFacts facts = read_video_format(good.data(), good.size(), false);
    EXPECT_TRUE(facts.has_size);
    EXPECT_EQ(facts.size.width, 320);
    EXPECT_DOUBLE_EQ(facts.frames_per_second, 25.0);

    for (const auto& hostile : {video_format(400000, 320, INT_MIN, 88), video_format(400000, INT_MAX, 2, 88),
                                video_format(400000, 2, 0x10000000, 88)}) {
        facts = read_video_format(hostile.data(), hostile.size(), false);
        EXPECT_FALSE(facts.has_size);
        EXPECT_DOUBLE_EQ(facts.frames_per_second, 25.0);
    }
    // Too short for a VideoInfo, a negative frame time, no block at all.
    const auto short_block = video_format(400000, 320, 240, 87);
    EXPECT_FALSE(read_video_format(short_block.data(), short_block.size(), false).has_size);
    EXPECT_EQ(read_video_format(short_block.data(), short_block.size(), false).frames_per_second, 0.0);
    const auto negative = video_format(-1, 320, 240, 88);
    EXPECT_EQ(read_video_format(negative.data(), negative.size(), false).frames_per_second, 0.0);
    EXPECT_FALSE(read_video_format(nullptr, 200, false).has_size);
    // VideoInfo2 gives the frame rate only, and needs 112 bytes.
    const auto info2 = video_format(333667, 320, 240, 112);
    facts = read_video_format(info2.data(), info2.size(), true);
    EXPECT_FALSE(facts.has_size);
    EXPECT_NEAR(facts.frames_per_second, 29.97, 0.001);
    EXPECT_EQ(read_video_format(info2.data(), 111, true).frames_per_second, 0.0);
}

std::vector<std::uint8_t> frame_bytes(std::int32_t w, std::int32_t h, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

TEST(MovieSeekTime, StaysBetweenTheStartAndTheEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double at, duration, want;
    };
    const Case cases[] = {
        {0.6, 2.0, 0.6},  {nan, 2.0, 0.0},       {1e300, 2.0, 2.0}, {inf, 2.0, 2.0}, {-inf, 2.0, 0.0},
        {-1.0, 2.0, 0.0}, {1e300, 0.0, 86400.0}, {nan, 0.0, 0.0},   {5.0, nan, 5.0},
    };
    for (const Case& c : cases) EXPECT_EQ(movie_seek_time(c.at, c.duration), c.want) << c.at << " " << c.duration;
}

// The rule both players take for pictures behind the clock: nothing within a picture's own
// interval (however long a picture lasts), the pictures nothing depends on once a newer one is due,
// everything up to a key picture a quarter second behind; a time the stream does not give skips
// nothing.
TEST(MovieSkip, SkipsMoreTheFurtherThePicturesFallBehind) {
    struct Case {
        double behind, frame;
        MovieSkip skip;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : {Case{-1.0, 0.04, MovieSkip::nothing}, Case{0.04, 0.04, MovieSkip::nothing},
                         Case{0.05, 0.04, MovieSkip::unreferenced}, Case{0.25, 0.001, MovieSkip::unreferenced},
                         Case{0.26, 0.001, MovieSkip::far_behind}, Case{0.9, 1.0, MovieSkip::nothing},
                         Case{1.1, 1.0, MovieSkip::far_behind}, Case{nan, 0.04, MovieSkip::nothing}}) {
        EXPECT_EQ(movie_skip(c.behind, c.frame), c.skip) << c.behind << " behind, frames of " << c.frame;
    }
}

TEST(MovieFrames, CopiesRowsInDisplayOrderWithOpaqueAlpha) {
    for (bool bottom_up : {true, false}) {
        MovieFrames frames;
        frames.set_size({2, 2, bottom_up});
        const auto bytes = frame_bytes(2, 2, 1);
        frames.deliver(bytes.data(), bytes.size(), 0.0);
        Image out;
        double time = -1;
        ASSERT_TRUE(frames.take_due(out, 1.0, &time));
        ASSERT_EQ(out.width, 2);
        ASSERT_EQ(out.height, 2);
        // Source pixel 0 is 04 03 02 01 little-endian: 0x04030201 with alpha forced.
        const std::uint32_t first_row_first = bottom_up ? 0xFF0B0A09u : 0xFF030201u;
        EXPECT_EQ(out.pixels[0], first_row_first);
        EXPECT_EQ(out.pixels[3], bottom_up ? 0xFF070605u : 0xFF0F0E0Du);
    }
}

TEST(MovieFrames, IgnoresShortDataAndUnknownSize) {
    MovieFrames frames;
    const auto bytes = frame_bytes(4, 4, 0);
    frames.deliver(bytes.data(), bytes.size(), 0.0);  // no size yet
    frames.set_size({4, 4, false});
    frames.deliver(bytes.data(), bytes.size() - 1, 0.0);
    frames.deliver(nullptr, bytes.size(), 0.0);
    EXPECT_EQ(frames.queued(), 0u);
    // A size whose byte count only 64 bits can hold must not wrap into a small one.
    frames.set_size({8192, 8192, false});
    frames.deliver(bytes.data(), bytes.size(), 0.0);
    EXPECT_EQ(frames.queued(), 0u);
}

TEST(MovieFrames, KeepsFourFramesAndHandsOutTheNewestDue) {
    MovieFrames frames;
    frames.set_size({1, 1, false});
    frames.set_offset(10.0);
    for (int i = 0; i < 6; ++i) {
        const auto bytes = frame_bytes(1, 1, static_cast<std::uint8_t>(i));
        frames.deliver(bytes.data(), bytes.size(), i * 0.04);
    }
    // The two oldest went into the pool, and the sixth frame reused one of them.
    EXPECT_EQ(frames.queued(), 4u);
    EXPECT_EQ(frames.pooled(), 1u);
    Image out;
    double time = 0;
    EXPECT_FALSE(frames.take_due(out, 10.05, &time));  // frame 2 at 10.08 is the oldest
    ASSERT_TRUE(frames.take_due(out, 10.13, &time));   // frames 2 and 3 are due
    EXPECT_NEAR(time, 10.12, 1e-9);
    EXPECT_EQ(out.pixels[0] & 0xFFu, 3u);
    EXPECT_EQ(frames.queued(), 2u);
    // The picture out held before frame 3 went back to the pool; an empty one does not.
    EXPECT_EQ(frames.pooled(), 2u);
    frames.restart_at(2.0);
    EXPECT_EQ(frames.queued(), 0u);
    EXPECT_EQ(frames.pooled(), 4u);
}

TEST(MovieFrames, AGrabTakesTheFirstFrameAtItsTargetAndQueuesNothing) {
    MovieFrames frames;
    frames.set_size({1, 1, false});
    frames.begin_grab(0.1);
    EXPECT_FALSE(frames.wait_grab(0));
    for (int i = 0; i < 5; ++i) {
        const auto bytes = frame_bytes(1, 1, static_cast<std::uint8_t>(i));
        frames.deliver(bytes.data(), bytes.size(), i * 0.04);
    }
    EXPECT_TRUE(frames.wait_grab(0));
    EXPECT_EQ(frames.queued(), 0u);
    Image out;
    double time = 0;
    ASSERT_TRUE(frames.end_grab(true, out, &time));
    EXPECT_NEAR(time, 0.12, 1e-9);
    EXPECT_EQ(out.pixels[0] & 0xFFu, 3u);
    // A new request does not return the old picture.
    frames.begin_grab(1.0);
    EXPECT_FALSE(frames.end_grab(true, out, &time));
}

// A picture no other refers to is told from its packet: H.264 slices with a reference index of 0,
// length-prefixed or after start codes, and MPEG-4 B pictures. What cannot be read counts as
// referenced.
TEST(PictureUnreferenced, ReadsTheReferenceFromThePacket) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        PictureCodec codec;
        int nal_length_size;
        Bytes bytes;
        bool unreferenced;
    };
    const Case cases[] = {
        {"H.264 slice, index 0", PictureCodec::h264, 4, {0, 0, 0, 2, 0x01, 0x88}, true},
        {"H.264 slice, index 2", PictureCodec::h264, 4, {0, 0, 0, 2, 0x41, 0x88}, false},
        {"H.264 key picture", PictureCodec::h264, 4, {0, 0, 0, 2, 0x65, 0x88}, false},
        {"H.264 SEI, then a slice of index 0", PictureCodec::h264, 2, {0, 1, 0x06, 0, 2, 0x01, 0x88}, true},
        {"H.264 SEI only", PictureCodec::h264, 2, {0, 1, 0x06}, false},
        {"H.264 length past the packet", PictureCodec::h264, 4, {0, 0, 0, 9, 0x01, 0x88}, false},
        {"H.264 length of 0", PictureCodec::h264, 1, {0, 1, 0x01}, false},
        {"H.264 start codes, index 0", PictureCodec::h264, 0, {0, 0, 0, 1, 0x01, 0x88}, true},
        {"H.264 start codes, a slice of index 0 and one of 3",
         PictureCodec::h264,
         0,
         {0, 0, 1, 0x01, 0x88, 0, 0, 1, 0x61, 0x88},
         false},
        {"MPEG-4 B picture", PictureCodec::mpeg4, 0, {0, 0, 1, 0xB6, 0x80, 0x12}, true},
        {"MPEG-4 P picture", PictureCodec::mpeg4, 0, {0, 0, 1, 0xB6, 0x40, 0x12}, false},
        {"MPEG-4 header cut off", PictureCodec::mpeg4, 0, {0, 0, 1, 0xB6}, false},
        {"another codec", PictureCodec::other, 0, {0, 0, 1, 0xB6, 0x80}, false},
        {"nothing", PictureCodec::h264, 4, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(picture_unreferenced(c.codec, c.bytes.data(), c.bytes.size(), c.nal_length_size), c.unreferenced);
    }
}

// Pictures keep their own times whatever the gaps while the sound plays; a picture stamped before
// the one placed last proves that one false, and without sound a gap over 10 s is passed over at
// the last spacing, never before the clock. Both mark the times as false.
TEST(PictureTimeline, KeepsTheTimesTheSoundCoversAndPassesOverFalseOnes) {
    constexpr double h = 36000.0;  // 10 hours
    constexpr double never = -1.0;
    struct Case {
        const char* what;
        double start;
        bool sound_plays;
        std::vector<double> stated;
        std::vector<double> shown;  // never: dropped when the next one is placed
        bool proven_false;
        double now = -1e30;  // the clock while placing
    };
    const Case cases[] = {
        {"truthful", 0.0, true, {0.0, 0.04, 0.08, 0.12}, {0.0, 0.04, 0.08, 0.12}, false},
        {"after a seek", 5.0, false, {5.0, 5.04, 5.08}, {5.0, 5.04, 5.08}, false},
        {"a late start, sound first", 0.0, true, {4.0, 4.04}, {4.0, 4.04}, false},
        {"a still of 2.96 s, no sound", 0.0, false, {0.0, 0.04, 3.0, 3.04}, {0.0, 0.04, 3.0, 3.04}, false},
        {"a still of 60 s under sound", 0.0, true, {0.0, 0.04, 60.04, 60.08}, {0.0, 0.04, 60.04, 60.08}, false},
        {"a still of 10.5 s, no sound", 0.0, false, {0.0, 0.04, 10.54, 10.58}, {0.0, 0.04, 0.08, 0.12}, true},
        {"one picture 10 h later", 0.0, true, {0.0, 0.04, 0.08 + h, 0.12, 0.16}, {0.0, 0.04, never, 0.12, 0.16}, true},
        {"the rest 10 h later, no sound", 0.0, false, {0.0, 0.04, 0.08 + h, 0.12 + h}, {0.0, 0.04, 0.08, 0.12}, true},
        {"every picture 10 h apart, no sound", 0.0, false, {0.0, h, 2 * h, 3 * h}, {0.0, 1.0, 2.0, 3.0}, true},
        {"passed over, not before the clock", 0.0, false, {0.0, h, 2 * h}, {0.0, 7.0, 8.0}, true, 7.0},
        {"times that start again", 0.0, true, {3.0, 3.04, 0.0, 0.04}, {3.0, never, 0.0, 0.04}, true},
        {"the first picture 10 h in, no sound", 0.0, false, {h, h + 0.04}, {0.0, 0.04}, true},
        {"the first picture 10 h in, under sound", 0.0, true, {h, h + 0.04}, {h, h + 0.04}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureTimeline timeline;
        timeline.restart(c.start);
        for (std::size_t i = 0; i < c.stated.size(); ++i) {
            const double shown = timeline.place(c.stated[i], c.sound_plays, c.now);
            if (c.shown[i] != never) {
                EXPECT_NEAR(shown, c.shown[i], 1e-9) << i;
            }
            // A picture is dropped when the one after it proves it false.
            EXPECT_EQ(timeline.dropped_last(), i > 0 && c.shown[i - 1] == never) << i;
        }
        EXPECT_EQ(timeline.proven_false(), c.proven_false);
        // Only false times end with the sound (plus 3 s).
        EXPECT_EQ(timeline.past_end(13.0, 10.0), c.proven_false);
        EXPECT_FALSE(timeline.past_end(12.99, 10.0));
        timeline.restart(c.start);
        EXPECT_FALSE(timeline.proven_false());
    }
}

// A gap the sound covered is passed over once the sound has ended: at the last spacing after the
// picture before, not before the clock; a gap within the bound stays.
TEST(PictureTimeline, PassesOverAGapOnceTheSoundHasEnded) {
    constexpr double h = 36000.0;
    PictureTimeline timeline;
    timeline.restart(0.0);
    EXPECT_EQ(timeline.place(0.0, true), 0.0);
    EXPECT_EQ(timeline.place(0.04, true), 0.04);
    EXPECT_EQ(timeline.place(h, true), h);
    EXPECT_FALSE(timeline.proven_false());
    EXPECT_NEAR(timeline.pass_over(10.0), 10.0, 1e-9);
    EXPECT_TRUE(timeline.proven_false());
    EXPECT_NEAR(timeline.place(h + 0.04, false), 10.04, 1e-9);
    EXPECT_NEAR(timeline.offset(), 10.0 - h, 1e-9);

    timeline.restart(0.0);
    timeline.place(0.0, true);
    EXPECT_EQ(timeline.place(9.0, true), 9.0);
    EXPECT_EQ(timeline.pass_over(20.0), 9.0);
    EXPECT_FALSE(timeline.proven_false());
}

}  // namespace
}  // namespace orvane
