#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
// late: the pictures no later one depends on are skipped. A quarter second behind, everything up
// to the next key picture is skipped, as is, at any lateness, everything before a key picture that
// is already due.
enum class MovieSkip { nothing, unreferenced, up_to_key };
inline constexpr double movie_far_behind = 0.25;
MovieSkip movie_skip(double behind, double frame);

// No picture of a movie is shown more than this after the one before it.
inline constexpr double longest_picture_gap = 1.0;
// Once a movie's picture times have proven false, no picture is shown later than this after its
// sound's end; sound stamped this far past the pictures is cut as well.
inline constexpr double sound_overhang = 3.0;

// Where a movie's pictures fall on its clock, given their times in the order the file holds them.
// Each picture is shown at its own time plus an offset that is 0 while the times hold: a jump of
// more than the longest gap either way from the one before (hours ahead, or back) is passed over
// at the pictures' last spacing, so that the clock never waits on it, the pictures after it keep
// their own spacing, and the times count as false from then on; once the times come back within
// the gap the offset is 0 again. A first picture stamped more than the overhang after the start
// counts as false as well, though it keeps its time (sound may well come first). Both players
// place their pictures through it.
class PictureTimeline {
public:
    // From the start or a seek to `at`. Until two pictures have given a spacing that holds, a jump
    // is passed over at the longest gap: a header's frame rate is no more to be trusted than the
    // times.
    void restart(double at);
    // The time the picture stamped `stated` is shown at.
    double place(double stated);
    bool proven_false() const { return false_; }
    // Whether a picture shown at `shown` is past the end of a movie whose sound ended at
    // `sound_end` (known once the sound has ended): only where the times proved false.
    bool past_end(double shown, double sound_end) const { return false_ && shown >= sound_end + sound_overhang; }

private:
    double start_ = 0.0;
    double step_ = longest_picture_gap;
    bool placed_ = false;
    bool false_ = false;
    double offset_ = 0.0;
    double last_stated_ = 0.0;
    double last_shown_ = 0.0;
};

// The frames between the decoder's thread and the player's user: the frame queue of at most
// four pictures, the pool their buffers are recycled through, and the grab request. Every
// member is guarded by the one lock; nothing else is done while it is held.
class MovieFrames {
public:
    static constexpr std::size_t max_queued = 4;

    void set_size(const MovieFrameSize& size);
    MovieFrameSize size() const;
    // After a seek: sample times start again at 0, the queue is emptied into the pool, and the
    // pictures' timeline starts again.
    void restart_at(double seconds);
    void set_offset(double seconds);
    // Moves every queued frame into the pool.
    void clear();

    // The sample time (relative to the last restart) a picture stamped sample_time is shown at,
    // on the pictures' timeline; for a player whose pictures come with the times the file states.
    double place(double sample_time);
    // Whether the pictures' times proved false since the last restart.
    bool times_false() const;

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
    PictureTimeline timeline_;
    std::deque<Queued> queue_;
    std::vector<Image> pool_;
    bool grab_pending_ = false;
    bool grab_done_ = false;
    double grab_target_ = 0.0;
    double grab_time_ = 0.0;
    Image grab_picture_;
};

}  // namespace orvane
