/*
 * Stands in for a sound card: the play cursor is computed from elapsed time, and each fill() mixes
 * the frames needed to restore the lead into a scratch buffer instead of hardware. A function set
 * through set_null_sound_capture sees those frames, on the thread that calls fill().
 */
#include <mutex>
#include <vector>

#include "audio/null_sound_device.hpp"
#include "audio/sound_device.hpp"
#include "audio/sound_mixer.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"

namespace orvane {
namespace {

// Guards capture_function, which is also called with this lock held, so a capture must not call
// set_null_sound_capture itself.
std::mutex capture_lock;
std::function<void(const std::int16_t*, std::uint32_t)> capture_function;

// A ring buffer that nobody plays: its play cursor runs with the clock, as a sound card's would,
// so the mixing thread fills it exactly as it fills a real one.
class NullSoundDevice final : public SoundDevice {
public:
    NullSoundDevice(std::uint32_t rate, std::uint32_t buffer_bytes, std::uint32_t lead_bytes)
        : rate_(rate), size_(buffer_bytes), lead_(lead_bytes), start_(platform::clock_seconds()) {
        // Starting at the play cursor means the first fill begins with no lead and writes all of
        // it.
        write_position_ = play_cursor();
    }

    Fill fill(SoundMixer& mixer) override {
        const std::uint32_t play = play_cursor();
        // No hardware reads ahead here, so the play cursor also serves as the write cursor and the
        // minimum distance is 0.
        const DeviceFillPlan plan = plan_device_fill(size_, lead_, play, play, write_position_);
        write_position_ = plan.write_position;
        Fill fill;
        fill.resynced = plan.resynced;
        if (plan.bytes == 0) return fill;
        const std::uint32_t frames = plan.bytes / 4;
        scratch_.resize(std::size_t{frames} * 2);
        mixer.mix(scratch_.data(), frames);
        {
            std::lock_guard<std::mutex> hold(capture_lock);
            if (capture_function) capture_function(scratch_.data(), frames);
        }
        write_position_ = static_cast<std::uint32_t>((std::uint64_t{write_position_} + plan.bytes) % size_);
        fill.bytes = plan.bytes;
        return fill;
    }

    void stop() override {}
    const char* name() const override { return "Nullgerät"; }

private:
    std::uint32_t play_cursor() const {
        const double elapsed = platform::clock_seconds() - start_;
        const auto frames = saturate_cast<std::uint64_t>(elapsed * rate_);
        // The modulo works in whole frames, so the cursor stays a multiple of 4: at 44100 Hz with
        // 88200 bytes, 0.75 s is 33075 frames, which wraps to 11025, byte 44100.
        return static_cast<std::uint32_t>(frames % (size_ / 4) * 4);
    }

    std::uint32_t rate_;
    std::uint32_t size_;
    std::uint32_t lead_;
    double start_;
    std::uint32_t write_position_ = 0;
    std::vector<std::int16_t> scratch_;
};

}  // namespace

void set_null_sound_capture(std::function<void(const std::int16_t*, std::uint32_t)> capture) {
    std::lock_guard<std::mutex> hold(capture_lock);
    capture_function = std::move(capture);
}

std::unique_ptr<SoundDevice> open_sound_device(void*, std::uint32_t rate, std::uint32_t buffer_bytes,
                                               std::uint32_t lead_bytes) {
    return std::make_unique<NullSoundDevice>(rate, buffer_bytes, lead_bytes);
}

void raise_mixing_thread_priority() {}

}  // namespace orvane
