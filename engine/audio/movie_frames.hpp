#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "data/image.hpp"

namespace orvane {

// Pictures of a movie side larger than this, or below 1, are refused.
inline constexpr std::int64_t max_movie_side = 8192;
// The most pixels of a picture the player decodes: a 4K screen's. A movie larger than the screen
// it plays on gains nothing, and a header's claim costs no more than this.
inline constexpr std::int64_t max_movie_pixels = std::int64_t{3840} * 2160;

// The frame size a media type states, checked.
struct MovieFrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottom_up = true;  // a positive bitmap height: the rows arrive bottom row first
};

// From a bitmap header's width and signed height; false unless both sides are 1..8192.
bool movie_frame_size(std::int32_t width, std::int32_t height, MovieFrameSize& out);

// What a video format block (VideoInfo: 88 bytes and more, VideoInfo2: 112 and more) says.
struct VideoFormatFacts {
    bool has_size = false;  // a VideoInfo block with an acceptable bitmap size
    MovieFrameSize size;
    double frames_per_second = 0.0;  // 0 when the block gives no positive frame time
};
VideoFormatFacts read_video_format(const std::uint8_t* block, std::size_t length, bool video_info2);

// The time a seek goes to: NaN and times before the start go to the start, times past the end
// to the end. A movie whose length is unknown (0) still keeps the time within a day, so that the
// platform's integer clock holds it.
double movie_seek_time(double seconds, double duration);

// What a player leaves undecoded of pictures that fall behind its clock, so that a machine that
// decodes slower than the movie runs shows fewer pictures instead of a longer movie, and its sound
// never waits for them. `behind` is how far the clock is past the time of the next picture to
// decode, `frame` the length of one picture. A picture whose time is over when it is decoded is
// late: the pictures no later one depends on are skipped. A quarter second behind, the decoder also
// does its cheaper work (no loop filter), and everything up to the next key picture is skipped when
// that key picture is near (due within `movie_near_key`); a key picture seconds away, or none,
// would freeze the picture that long, so the pictures keep moving instead. At any lateness
// everything before a key picture that is already due is skipped.
enum class MovieSkip { nothing, unreferenced, far_behind };
inline constexpr double movie_far_behind = 0.25;
inline constexpr double movie_near_key = 0.5;
MovieSkip movie_skip(double behind, double frame);

// Whether a compressed picture is one that no other picture refers to (an H.264 picture whose
// slices all have a reference index of 0, an MPEG-4 B picture), so that a player behind its clock
// drops it undecoded. H.264 comes in NAL units prefixed by their length in `nal_length_size` bytes
// (1 to 4, as Matroska and MP4 keep them) or, with 0, after start codes. Anything it cannot read
// counts as referenced.
enum class PictureCodec { other, h264, mpeg4 };
bool picture_unreferenced(PictureCodec codec, const std::uint8_t* data, std::size_t size, int nal_length_size);

// While a movie's sound plays, its pictures keep their own times whatever the gaps between them
// (a title card, a held picture, a late start). Once no sound plays, a picture more than this after
// the one before it (or after the start) is taken for a false time and passed over: no real movie
// holds a silent still this long.
inline constexpr double longest_silent_still = 10.0;
// Sound stamped more than this after all that came before it (the sound before, the pictures read)
// is taken for a false time as well, and follows on at once.
inline constexpr double longest_silence = 60.0;
// Pictures passed over follow the one before at the pictures' last spacing, at most this.
inline constexpr double longest_picture_step = 1.0;
// Once a movie's times have proven false, no picture is shown later than this after its sound's
// end.
inline constexpr double sound_overhang = 3.0;

// Where a movie's pictures fall on its clock, given their times in the order they are shown. Each
// picture is shown at its own time plus an offset, which is 0 while the times hold. A picture
// stamped before the one placed last proves that one false: the player drops it, and the offset is
// 0 again. A gap longer than the longest silent still that no sound covers is passed over: the
// picture after it follows at the last spacing (never before the clock), the pictures after it
// keep their own spacing, and the times count as false from then on. Both players place their
// pictures through it, by way of the movie's pacing.
class PictureTimeline {
public:
    void restart(double at);
    // The time the next picture shown, stamped `stated`, is shown at; `now` is the clock, which a
    // picture passed over is never placed before.
    double place(double stated, bool sound_plays, double now = -std::numeric_limits<double>::infinity());
    // Once no sound plays: passes over the gap before the picture placed last when it is longer than
    // the longest silent still, and answers the time that picture is shown at. A gap further back
    // whose picture is not yet due at `now` (a player that placed pictures after it already) cannot
    // be passed over; it proves the times false all the same.
    double pass_over(double now);
    // Where the picture placed last is shown (the start while none is).
    double shown() const { return placed_ > 0 ? last_.shown : start_; }
    // Whether the last place proved the picture placed before it false.
    bool dropped_last() const { return dropped_; }
    bool proven_false() const { return false_; }
    // What is added to the stated times of the pictures from the last one placed on.
    double offset() const { return offset_; }
    // Whether a picture shown at `shown` is past the end of a movie whose sound ended at
    // `sound_end` (known once the sound has ended): only where the times proved false.
    bool past_end(double shown, double sound_end) const { return false_ && shown >= sound_end + sound_overhang; }

private:
    struct Placed {
        double stated = 0.0;
        double shown = 0.0;
    };
    double start_ = 0.0;
    double step_ = longest_picture_step;
    double offset_ = 0.0;
    bool false_ = false;
    bool dropped_ = false;
    int placed_ = 0;  // pictures placed, counted up to 2
    // Where the newest picture after a gap longer than the longest silent still, kept because a
    // sound played, is shown.
    double held_ = -std::numeric_limits<double>::infinity();
    Placed before_;  // the picture before the last one
    Placed last_;
};

// The frames between the decoder's thread and the player's user: the frame queue of at most
// four pictures, the pool their buffers are recycled through, and the grab request. Every
// member is guarded by the one lock; nothing else is done while it is held.
class MovieFrames {
public:
    static constexpr std::size_t max_queued = 4;

    void set_size(const MovieFrameSize& size);
    MovieFrameSize size() const;
    // After a seek: sample times start again at 0, and the queue is emptied into the pool.
    void restart_at(double seconds);
    void set_offset(double seconds);
    // Moves every queued frame into the pool.
    void clear();

    // One decoded picture of 32-bit pixels, rows width x 4 bytes apart; time relative to the
    // last restart. Ignored when the size is unknown or the data is too short.
    void deliver(const std::uint8_t* data, std::size_t length, double sample_time);

    // The newest queued frame whose time is at most now.
    bool take_due(Image& out, double now, double* time);

    // The grab request: the first frame at or after target is kept and signalled.
    void begin_grab(double target);
    // Waits at most ms for the grabbed frame; true when it came.
    bool wait_grab(std::uint32_t ms);
    // Ends the request; true with the picture when one was grabbed and got is set.
    bool end_grab(bool got, Image& out, double* time);

    // For tests: queued frames and pooled buffers.
    std::size_t queued() const;
    std::size_t pooled() const;

private:
    struct Queued {
        Image picture;
        double time = 0.0;
    };
    void copy_frame(Image& picture, const std::uint8_t* data) const;

    mutable std::mutex lock_;
    std::condition_variable grab_signal_;
    MovieFrameSize size_{0, 0, true};
    double offset_ = 0.0;
    std::deque<Queued> queue_;
    std::vector<Image> pool_;
    bool grab_pending_ = false;
    bool grab_done_ = false;
    double grab_target_ = 0.0;
    double grab_time_ = 0.0;
    Image grab_picture_;
};

}  // namespace orvane
