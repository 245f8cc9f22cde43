#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/sound_clip.hpp"

namespace orvane {

class SoundDevice;

// One playing voice: a clip in memory or a stream decoded while it plays.
struct MixerVoice {
    std::uint32_t id = 0;
    std::shared_ptr<SoundClip> clip;
    std::shared_ptr<PcmStream> stream;
    std::vector<std::int16_t> stream_buffer;  // frames of a stream voice not yet passed
    bool ended = false;                       // the stream gave no more frames
    bool rewound = false;                     // rewound since the last successful read
    std::uint16_t channels = 0;
    std::uint32_t source_rate = 0;
    std::uint64_t position = 0;  // 32.32 fixed point, in source frames
    std::uint64_t step = 0;      // 32.32 fixed point
    float volume = 1.0f;
    float pan = 0.0f;
    float left_gain = 1.0f;
    float right_gain = 1.0f;
    bool loop = false;

    void set_gains();
};

// What the silent clock does on one wake-up.
struct SilentClockStep {
    std::uint32_t mix_frames = 0;     // frames to mix and throw away (at most one second)
    std::uint64_t silent_frames = 0;  // the new count of frames since the clock start
};
SilentClockStep silent_clock_step(std::uint32_t rate, double elapsed_seconds, std::uint64_t silent_frames);

// Up to 32 voices mixed to interleaved 16-bit stereo, with a mixing thread that feeds the sound
// device or, without one, keeps a silent clock so that voices still end on time.
class SoundMixer {
public:
    static constexpr std::size_t max_voices = 32;

    // Opens the device unless silent (or in background mode) and starts the mixing thread.
    // Throws std::runtime_error only when the thread cannot start; a device failure runs silent.
    SoundMixer(void* window, std::uint32_t rate, bool silent);
    // Runs the mixing thread on a device opened by the caller (null: silent); the seam through
    // which tests hand in a device of their own.
    SoundMixer(std::unique_ptr<SoundDevice> device, std::uint32_t rate);
    // A mixer without device and thread: the caller pulls frames with mix.
    explicit SoundMixer(std::uint32_t rate);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    std::uint32_t play_clip(std::shared_ptr<SoundClip> clip, float volume, bool loop, float pan);
    std::uint32_t play_stream(std::shared_ptr<PcmStream> stream, float volume, bool loop, float pan);
    void stop(std::uint32_t id);
    void stop_all();
    bool is_playing(std::uint32_t id);
    void set_volume(std::uint32_t id, float volume);
    void take_peaks(std::int32_t& left, std::int32_t& right);
    // Produces that many interleaved stereo frames; run by the mixing thread.
    void mix(std::int16_t* out, std::uint32_t frames);

    std::uint32_t rate() const { return rate_; }
    std::size_t voice_count();
    std::uint32_t buffer_bytes() const { return buffer_bytes_; }
    std::uint32_t lead_bytes() const { return lead_bytes_; }
    bool device_active() const { return device_active_.load(); }
    std::uint64_t frames_written() const { return frames_written_.load(); }
    std::uint32_t underruns() const { return underruns_.load(); }

private:
    std::uint32_t add_voice(MixerVoice voice);
    bool fill_stream(MixerVoice& voice, std::uint64_t index);
    bool mix_voice(MixerVoice& voice, std::uint32_t frames);
    // Takes the device (may be null) and starts the mixing thread.
    void start(std::unique_ptr<SoundDevice> device);
    void thread_loop();
    void fill_device();
    void run_silent_clock(std::vector<std::int16_t>& scratch);

    // Mixer part.
    std::uint32_t rate_ = 44100;
    float master_volume_ = 1.0f;
    std::uint32_t next_id_ = 1;
    std::mutex lock_;
    std::vector<MixerVoice> voices_;  // oldest first
    std::vector<float> mix_buffer_;
    std::int32_t peak_left_ = 0;
    std::int32_t peak_right_ = 0;

    // Device part.
    std::unique_ptr<SoundDevice> device_;
    std::uint32_t buffer_bytes_ = 0;
    std::uint32_t lead_bytes_ = 0;
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    bool stop_requested_ = false;
    std::thread thread_;
    bool has_output_ = false;
    double clock_start_ = 0.0;
    std::uint64_t silent_frames_ = 0;
    std::atomic<bool> device_active_{false};
    std::atomic<std::uint64_t> frames_written_{0};
    std::atomic<std::uint32_t> underruns_{0};
};

}  // namespace orvane
