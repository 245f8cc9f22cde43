/*
 * Checks the sizes and times a movie states, picks the late pictures that can go undecoded, places
 * pictures on the movie's clock and hands decoded pixels from one thread to another.
 * PictureTimeline remembers the last two pictures, so that it can take one back or move it. In
 * MovieFrames, deliver copies pixels into a queue and take_due swaps the due picture out, while
 * the buffers circulate between queue, pool and caller. Between begin_grab and end_grab, delivered
 * frames serve the grab and bypass the queue.
 */
#include "audio/movie_frames.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "data/byte_view.hpp"

namespace orvane {

bool movie_frame_size(std::int32_t width, std::int32_t height, MovieFrameSize& out) {
    // In 64 bits: the absolute value of INT32_MIN does not fit 32.
    const std::int64_t w = width;
    const std::int64_t h = std::llabs(static_cast<std::int64_t>(height));
    if (w < 1 || w > max_movie_side || h < 1 || h > max_movie_side) return false;
    out.width = static_cast<std::int32_t>(w);
    out.height = static_cast<std::int32_t>(h);
    out.bottom_up = height > 0;
    return true;
}

double movie_seek_time(double seconds, double duration) {
    if (std::isnan(seconds) || seconds <= 0.0) return 0.0;
    // Infinity ends here too and is cut to the duration, or to one day of 86400 seconds when the
    // duration is not positive.
    return std::min(seconds, duration > 0.0 ? duration : 86400.0);
}

MovieSkip movie_skip(double behind, double frame) {
    // NaN (a time the stream does not give) skips nothing.
    if (!(behind > frame)) return MovieSkip::nothing;
    // The larger limit keeps one long picture from counting as far behind. With 0.04 s pictures,
    // 0.1 s behind skips unreferenced ones and 0.3 s is far behind; with 0.5 s pictures, 0.4 s
    // still skips nothing.
    return behind > std::max(frame, movie_far_behind) ? MovieSkip::far_behind : MovieSkip::unreferenced;
}

VideoFormatFacts read_video_format(const std::uint8_t* block, std::size_t length, bool video_info2) {
    // rcSource, rcTarget, bit rate, bit error rate, then the average time per frame;
    // VideoInfo2 puts 24 bytes of flags before its bitmap header.
    constexpr std::size_t frame_time_at = 40;
    // 16 + 16 + 4 + 4 + 8 bytes come before the VideoInfo bitmap header. In it, width and height
    // follow a 4-byte size field, hence + 4 and + 8 below.
    constexpr std::size_t bitmap_at = 48;
    constexpr std::size_t video_info_size = 88;
    constexpr std::size_t video_info2_size = 112;
    VideoFormatFacts facts;
    if (!block) return facts;
    const ByteView view(block, length);
    if (length < (video_info2 ? video_info2_size : video_info_size)) return facts;
    if (!video_info2) {
        const auto width = view.read<std::int32_t>(bitmap_at + 4);
        const auto height = view.read<std::int32_t>(bitmap_at + 8);
        facts.has_size = movie_frame_size(width, height, facts.size);
    }
    const auto lo = view.read<std::uint32_t>(frame_time_at);
    const auto hi = view.read<std::uint32_t>(frame_time_at + 4);
    const auto frame_time = static_cast<std::int64_t>(static_cast<std::uint64_t>(hi) << 32 | lo);
    // The frame time counts units of 100 ns: 400000 gives 25 frames per second. Zero or a negative
    // time leaves the rate at 0.
    if (frame_time > 0) facts.frames_per_second = 10000000.0 / static_cast<double>(frame_time);
    return facts;
}

namespace {

// A NAL unit's header byte: 1 for a slice no picture refers to, -1 for one referred to, 0 for
// anything else.
int slice_reference(std::uint8_t header) {
    // The low five bits are the unit's type (1 and 5 are slices), the two above them the reference
    // index. 0x41 is a slice with index 2 and gives -1, 0x01 has index 0 and gives 1, and 0x67 is
    // no slice and gives 0.
    const int type = header & 0x1F;
    if (type != 1 && type != 5) return 0;
    return (header >> 5 & 3) != 0 ? -1 : 1;
}

}  // namespace

bool picture_unreferenced(PictureCodec codec, const std::uint8_t* data, std::size_t size, int nal_length_size) {
    if (!data) return false;
    bool unreferenced = false;
    if (codec == PictureCodec::h264 && nal_length_size >= 1 && nal_length_size <= 4) {
        const auto prefix = static_cast<std::size_t>(nal_length_size);
        for (std::size_t at = 0; at + prefix <= size;) {
            std::size_t length = 0;
            // The length is big-endian: 00 00 01 02 gives 258.
            for (std::size_t i = 0; i < prefix; ++i) length = length << 8 | data[at + i];
            at += prefix;
            // The loop condition keeps `at` within size, so the subtraction cannot wrap. An empty
            // or overlong unit makes the whole picture count as referenced.
            if (length == 0 || length > size - at) return false;
            const int reference = slice_reference(data[at]);
            if (reference < 0) return false;
            unreferenced = unreferenced || reference > 0;
            at += length;
        }
        return unreferenced;
    }
    // Start codes: 00 00 01, then the unit's first byte.
    for (std::size_t at = 0; at + 3 < size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) continue;
        const std::uint8_t next = data[at + 3];
        if (codec == PictureCodec::h264) {
            const int reference = slice_reference(next);
            if (reference < 0) return false;
            unreferenced = unreferenced || reference > 0;
        } else if (codec == PictureCodec::mpeg4 && next == 0xB6) {
            // A picture's header: its coding type in the two bits after the start code (2: B).
            if (at + 4 >= size || data[at + 4] >> 6 != 2) return false;
            unreferenced = true;
        }
        // With the loop's own step this passes the three bytes of the start code and goes on at
        // the unit's first byte.
        at += 2;
    }
    return unreferenced;
}

void PictureTimeline::restart(double at) {
    start_ = at;
    step_ = longest_picture_step;
    offset_ = 0.0;
    false_ = false;
    dropped_ = false;
    placed_ = 0;
    held_ = -std::numeric_limits<double>::infinity();
}

double PictureTimeline::place(double stated, bool sound_plays, double now) {
    // A picture without a time takes the stated time of the one before, so it neither counts as
    // going back nor changes the spacing.
    if (std::isnan(stated)) stated = placed_ > 0 ? last_.stated : start_;
    dropped_ = false;
    if (placed_ > 0 && stated < last_.stated) {
        // Shown in order, pictures never go back in time: the one before lied, or the times came
        // back after a jump.
        dropped_ = true;
        false_ = true;
        offset_ = 0.0;
        // Takes the last picture back, so the new one is measured against the one before it. When
        // only one was placed, the count falls to 0 and the start serves as reference instead.
        last_ = before_;
        placed_ -= 1;
    }
    const double reference = placed_ > 0 ? last_.shown : start_;
    double shown = stated + offset_;
    if (shown - reference > longest_silent_still) {
        if (sound_plays) {
            held_ = shown;
        } else {
            // With the last picture shown at 5.0, a step of 0.04 and the clock at 5.0, a silent
            // picture stamped 100 is shown at 5.04 and the offset becomes -94.96. The next,
            // stamped 100.04, then falls at 5.08.
            offset_ = std::max(placed_ > 0 ? reference + step_ : reference, now) - stated;
            shown = stated + offset_;
            false_ = true;
        }
    }
    if (placed_ > 0) {
        const double spacing = stated - last_.stated;
        // A gap or a repeated time is no spacing to go by, so the step keeps its last plausible
        // value.
        if (spacing > 0.0 && spacing <= longest_picture_step) step_ = spacing;
    }
    before_ = last_;
    last_ = {stated, shown};
    placed_ = std::min(placed_ + 1, 2);
    return shown;
}

double PictureTimeline::pass_over(double now) {
    if (placed_ == 0) return start_;
    // The last picture is already placed, so its gap is measured from the picture before it, or
    // from the start when it is the only one.
    const double reference = placed_ > 1 ? before_.shown : start_;
    if (last_.shown - reference <= longest_silent_still) {
        if (held_ > now) false_ = true;
        return last_.shown;
    }
    held_ = -std::numeric_limits<double>::infinity();
    const double shown = std::max(placed_ > 1 ? reference + step_ : reference, now);
    // Moving the offset by the same amount as the last picture keeps the spacing of those that
    // follow.
    offset_ += shown - last_.shown;
    last_.shown = shown;
    false_ = true;
    return shown;
}

void MovieFrames::set_size(const MovieFrameSize& size) {
    std::lock_guard guard(lock_);
    size_ = size;
}

MovieFrameSize MovieFrames::size() const {
    std::lock_guard guard(lock_);
    return size_;
}

void MovieFrames::restart_at(double seconds) {
    std::lock_guard guard(lock_);
    offset_ = seconds;
    for (auto& q : queue_) pool_.push_back(std::move(q.picture));
    queue_.clear();
}

void MovieFrames::set_offset(double seconds) {
    std::lock_guard guard(lock_);
    offset_ = seconds;
}

void MovieFrames::clear() {
    std::lock_guard guard(lock_);
    for (auto& q : queue_) pool_.push_back(std::move(q.picture));
    queue_.clear();
}

void MovieFrames::copy_frame(Image& picture, const std::uint8_t* data) const {
    const std::int32_t w = size_.width;
    const std::int32_t h = size_.height;
    const auto count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A recycled buffer of the right size is kept as it is, since the loop below overwrites each
    // of its pixels.
    if (picture.width != w || picture.height != h || picture.pixels.size() != count) {
        picture.width = w;
        picture.height = h;
        picture.pixels.resize(count);
    }
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    for (std::int32_t i = 0; i < h; ++i) {
        // For a bottom-up picture of 3 rows, row 0 is read from source row 2, so the result is
        // always top row first.
        const std::int32_t source_row = size_.bottom_up ? h - 1 - i : i;
        const std::uint8_t* s = data + static_cast<std::size_t>(source_row) * stride;
        std::uint32_t* d = picture.pixels.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(w);
        for (std::int32_t x = 0; x < w; ++x, s += 4) {
            // The top byte is forced to 255, whatever the decoder left there.
            d[x] = ByteView::decode<std::uint32_t>(s) | 0xFF000000u;
        }
    }
}

void MovieFrames::deliver(const std::uint8_t* data, std::size_t length, double sample_time) {
    std::unique_lock guard(lock_);
    if (!data || size_.width <= 0 || size_.height <= 0) return;
    const std::uint64_t needed =
        static_cast<std::uint64_t>(size_.width) * 4u * static_cast<std::uint64_t>(size_.height);
    if (static_cast<std::uint64_t>(length) < needed) return;
    const double time = sample_time + offset_;
    if (grab_pending_) {
        // Only the first frame that reaches the target is kept; later ones are dropped until
        // end_grab.
        if (!grab_done_ && time >= grab_target_) {
            copy_frame(grab_picture_, data);
            grab_time_ = time;
            grab_done_ = true;
            // Unlocked first, so that the woken waiter does not run straight into a held lock.
            guard.unlock();
            grab_signal_.notify_all();
        }
        return;
    }
    Image picture;
    if (!pool_.empty()) {
        picture = std::move(pool_.back());
        pool_.pop_back();
    }
    copy_frame(picture, data);
    // A full queue gives up its oldest picture, so a slow reader loses old frames and the decoder
    // never waits for room.
    if (queue_.size() >= max_queued) {
        pool_.push_back(std::move(queue_.front().picture));
        queue_.pop_front();
    }
    queue_.push_back({std::move(picture), time});
}

bool MovieFrames::take_due(Image& out, double now, double* time) {
    std::lock_guard guard(lock_);
    bool taken = false;
    while (!queue_.empty() && queue_.front().time <= now) {
        // The swap puts the caller's old buffer in the queue entry, from where it goes to the
        // pool. With frames at 1.00, 1.04 and 1.08 and now at 1.05, the caller ends with 1.04 and
        // the buffer of 1.00 is pooled. Only the front is tested, so this relies on frames
        // arriving in time order.
        std::swap(queue_.front().picture, out);
        if (time) *time = queue_.front().time;
        if (!queue_.front().picture.empty()) pool_.push_back(std::move(queue_.front().picture));
        queue_.pop_front();
        taken = true;
    }
    return taken;
}

void MovieFrames::begin_grab(double target) {
    std::lock_guard guard(lock_);
    grab_pending_ = true;
    grab_done_ = false;
    grab_target_ = target;
}

bool MovieFrames::wait_grab(std::uint32_t ms) {
    std::unique_lock guard(lock_);
    // The condition is tested before waiting, so a frame grabbed before this call is not missed,
    // and a spurious wake-up does not end the wait.
    return grab_signal_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return grab_done_; });
}

bool MovieFrames::end_grab(bool got, Image& out, double* time) {
    std::lock_guard guard(lock_);
    grab_pending_ = false;
    if (!got || !grab_done_) return false;
    // Copied rather than moved, so the grab buffer keeps its memory for the next request.
    out = grab_picture_;
    if (time) *time = grab_time_;
    return true;
}

std::size_t MovieFrames::queued() const {
    std::lock_guard guard(lock_);
    return queue_.size();
}

std::size_t MovieFrames::pooled() const {
    std::lock_guard guard(lock_);
    return pool_.size();
}

}  // namespace orvane
