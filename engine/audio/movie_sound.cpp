#include "audio/movie_sound.hpp"

#include <algorithm>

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

bool MovieSound::push(const std::int16_t* samples, std::size_t frames, std::int64_t at) {
    std::unique_lock guard(lock_);
    // No stream reaches 2^62 frames (a hundred thousand years at any rate); hostile times stop there.
    constexpr std::int64_t far = std::int64_t{1} << 62;
    at = std::clamp(at, -far, far);
    // Pieces of a quarter of the limit fit beside each other in the queue.
    const std::size_t piece = limit_ / 4;
    for (std::size_t done = 0; done < frames; done += piece) {
        const std::size_t n = std::min(piece, frames - done);
        if (!push_piece(guard, samples + done * 2, n, at + static_cast<std::int64_t>(done))) return false;
    }
    return !cancelled_;
}

bool MovieSound::push_piece(std::unique_lock<std::mutex>& guard, const std::int16_t* samples, std::size_t frames,
                            std::int64_t at) {
    for (;;) {
        if (cancelled_) return false;
        const auto end = static_cast<std::int64_t>(played_ + queue_.size() / 2);
        const auto late = static_cast<std::uint64_t>(std::max<std::int64_t>(end - at, 0));
        if (late >= frames) return true;
        const std::int64_t start = std::max(at, end);
        const auto last = static_cast<std::uint64_t>(start) + (frames - late);
        if (last - played_ <= limit_) {
            queue_.insert(queue_.end(), static_cast<std::size_t>(start - end) * 2, std::int16_t{0});
            queue_.insert(queue_.end(), samples + late * 2, samples + frames * 2);
            return true;
        }
        room_.wait(guard);
    }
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
