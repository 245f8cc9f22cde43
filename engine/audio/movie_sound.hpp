#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "audio/sound_clip.hpp"

namespace orvane {

// A movie's sound on its way from the decoding thread to the mixing thread: interleaved 16-bit
// stereo at the mixer's rate. Each piece goes where the caller places it in the stream (the player
// places a piece straight after the one before unless its time shows a real gap), so that the
// sound keeps step with the pictures whatever the decoder delivers: a gap before a piece plays as
// silence, and the part of a piece that falls on sound already queued or played (sound that comes
// after the mixer played silence in its place) is dropped. At most `limit` frames wait in the
// queue; what does not fit is left to the caller, who never has to wait here.
class MovieSound final : public PcmStream {
public:
    MovieSound(std::uint32_t rate, std::uint32_t limit);

    std::uint32_t sample_rate() override { return rate_; }
    std::uint16_t channels() override { return 2; }
    // Silence while nothing is queued and more may come; silence counts as played.
    std::uint32_t read(std::int16_t* out, std::uint32_t frames) override;
    bool rewind() override { return false; }

    // Queues what fits of frames that belong at frame `at` of the stream (0 is where it started)
    // and answers how many of them are done with, the dropped ones included; the rest is still to
    // come at `at` + that count.
    std::size_t offer(const std::int16_t* samples, std::size_t frames, std::int64_t at);
    // Waits at most ms for the mixer to take something, or for a cancel.
    void wait_for_room(std::uint32_t ms);
    // Nothing follows what is queued: the voice ends once it has played.
    void finish();
    // Ends every wait for room, now and later: playback is stopping.
    void cancel();

    // Frames handed to the mixer, silence included, and frames waiting.
    std::uint64_t played();
    std::size_t queued();

private:
    std::uint32_t rate_;
    std::uint32_t limit_;
    std::mutex lock_;
    std::condition_variable room_;
    std::deque<std::int16_t> queue_;
    std::uint64_t played_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
};

}  // namespace orvane
