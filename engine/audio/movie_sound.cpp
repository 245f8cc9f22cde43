/*
 * Keeps one timeline for the decoding and the mixing side, where played_ plus the queued frames is
 * the position the next sound joins. offer appends there, and read takes from the front and moves
 * played_ on by what it hands out. Both work under lock_, so the position holds still while a
 * piece is placed. A reader that took something signals room_, which ends a wait_for_room early.
 */
#include "audio/movie_sound.hpp"

#include <algorithm>
#include <chrono>

namespace orvane {

MovieSound::MovieSound(std::uint32_t rate, std::uint32_t limit)
    : rate_(rate), limit_(std::max<std::uint32_t>(limit, 4)) {}

std::uint32_t MovieSound::read(std::int16_t* out, std::uint32_t frames) {
    std::lock_guard guard(lock_);
    const std::size_t have = queue_.size() / 2;
    std::uint32_t n = frames;
    if (have == 0) {
        if (finished_) return 0;
        std::fill(out, out + std::size_t{frames} * 2, std::int16_t{0});
    } else {
        n = static_cast<std::uint32_t>(std::min<std::size_t>(have, frames));
        const auto end = queue_.begin() + static_cast<std::ptrdiff_t>(std::size_t{n} * 2);
        std::copy(queue_.begin(), end, out);
        queue_.erase(queue_.begin(), end);
    }
    played_ += n;
    room_.notify_all();
    return n;
}

std::size_t MovieSound::offer(const std::int16_t* samples, std::size_t frames, std::int64_t at) {
    std::lock_guard guard(lock_);
    // No stream reaches 2^62 frames (a hundred thousand years at any rate); hostile times stop there.
    constexpr std::int64_t far = std::int64_t{1} << 62;
    at = std::clamp(at, -far, far);
    const auto end = static_cast<std::int64_t>(played_ + queue_.size() / 2);
    // With limit_ 100, 50 played and 30 queued, end is 80. A 40-frame piece at 70 loses 10 late
    // frames and queues 30, answering 40. A 100-frame piece at 90 gets 10 frames of silence first,
    // which use up room too, so 60 fit.
    const auto late = static_cast<std::uint64_t>(std::max<std::int64_t>(end - at, 0));
    if (late >= frames) return frames;
    const std::int64_t start = std::max(at, end);
    const auto room = static_cast<std::int64_t>(played_ + limit_) - start;
    if (room <= 0) return static_cast<std::size_t>(late);
    const std::size_t fit = std::min<std::size_t>(frames - late, static_cast<std::size_t>(room));
    queue_.insert(queue_.end(), static_cast<std::size_t>(start - end) * 2, std::int16_t{0});
    queue_.insert(queue_.end(), samples + late * 2, samples + (late + fit) * 2);
    return static_cast<std::size_t>(late) + fit;
}

void MovieSound::wait_for_room(std::uint32_t ms) {
    std::unique_lock guard(lock_);
    if (cancelled_) return;
    // There is no condition to recheck: a wake may come early, so the caller has to offer again to
    // learn whether anything fits.
    room_.wait_for(guard, std::chrono::milliseconds(ms));
}

void MovieSound::finish() {
    std::lock_guard guard(lock_);
    finished_ = true;
}

void MovieSound::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    room_.notify_all();
}

std::uint64_t MovieSound::played() {
    std::lock_guard guard(lock_);
    return played_;
}

std::size_t MovieSound::queued() {
    std::lock_guard guard(lock_);
    return queue_.size() / 2;
}

}  // namespace orvane
