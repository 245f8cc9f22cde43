/*
 * Mixes clips and streams into 16-bit stereo and drives the output from one thread. play_clip and
 * play_stream turn a source into a MixerVoice, which add_voice puts into voices_. About every 10
 * ms thread_loop lets the device pull frames through mix(); without a device a clock decides how
 * many frames to mix and discard, so voices still advance and end. A device failure switches to
 * that clock for good. lock_ guards the voices and peaks, stop_mutex_ only the stop request.
 */
#include "audio/sound_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "audio/sound_device.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"

namespace orvane {
namespace {

constexpr std::uint32_t stream_chunk_frames = 2048;

// Id 0 means "no voice" to callers, so the counter wraps from 0xFFFFFFFF to 1.
std::uint32_t advance_id(std::uint32_t id) { return id == 0xFFFFFFFFu ? 1u : id + 1u; }

// Unset, empty and "0" mean off; any other value turns the mode on.
bool background_mode() {
    const auto value = platform::get_env("ORVANE_BACKGROUND");
    return value && !value->empty() && *value != "0";
}

}  // namespace

void MixerVoice::set_gains() {
    // The first test also catches a NaN pan.
    if (!(pan < 1.0f)) {
        pan = 1.0f;
    } else if (!(pan > -1.0f)) {
        pan = -1.0f;
    }
    left_gain = std::min(1.0f - pan, 1.0f) * volume;
    right_gain = std::min(1.0f + pan, 1.0f) * volume;
}

// Compares the frames due since the clock started with those already counted. At 44100 Hz, 3 s
// after a count of 0, 132300 are due: 44100 are mixed and the count still moves to 132300.
SilentClockStep silent_clock_step(std::uint32_t rate, double elapsed_seconds, std::uint64_t silent_frames) {
    SilentClockStep step;
    step.silent_frames = silent_frames;
    if (!(elapsed_seconds > 0.0)) return step;
    const auto target = saturate_cast<std::uint64_t>(static_cast<double>(rate) * elapsed_seconds);
    if (target > silent_frames) {
        step.mix_frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(target - silent_frames, rate));
        // A backlog beyond one second is skipped, not caught up.
        step.silent_frames = target;
    }
    return step;
}

// Both sizes are computed in frames and then multiplied by 4 bytes, so they hold whole frames:
// 44100 Hz gives a ring of 88200 bytes and a lead of 17640.
SoundMixer::SoundMixer(std::uint32_t rate) : rate_(rate == 0 ? 44100 : rate) {
    buffer_bytes_ = static_cast<std::uint32_t>(std::uint64_t{rate_} * 500 / 1000 * 4);
    lead_bytes_ = static_cast<std::uint32_t>(std::uint64_t{rate_} * 100 / 1000 * 4);
}

SoundMixer::SoundMixer(void* window, std::uint32_t rate, bool silent) : SoundMixer(rate) {
    std::unique_ptr<SoundDevice> device;
    if (silent) {
        log_line("Ton: ohne Gerät (still)");
    } else if (background_mode()) {
        log_line("Ton: ohne Gerät (Hintergrundmodus, core/background.h)");
    } else {
        // A device that cannot be opened is no error for the caller: device stays null and start()
        // runs the silent clock.
        try {
            device = open_sound_device(window, rate_, buffer_bytes_, lead_bytes_);
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Ton aus (läuft still weiter): %s", e.what());
        }
    }
    start(std::move(device));
}

SoundMixer::SoundMixer(std::unique_ptr<SoundDevice> device, std::uint32_t rate) : SoundMixer(rate) {
    start(std::move(device));
}

void SoundMixer::start(std::unique_ptr<SoundDevice> device) {
    if (device) {
        device_ = std::move(device);
        device_active_.exchange(true);
        log_line("Ton: %s %u Hz 16 Bit Stereo, Puffer %u ms, Vorlauf %u ms", device_->name(), rate_, 500u, 100u);
    }
    clock_start_ = platform::clock_seconds();
    try {
        // The thread starts after the device and the clock start are set, because thread_loop uses
        // both without a lock.
        thread_ = std::thread([this] { thread_loop(); });
    } catch (const std::system_error&) {
        throw std::runtime_error("Ton: Faden nicht startbar");
    }
    // Set only once the thread runs; the destructor logs its totals only then.
    has_output_ = true;
}

// The thread is joined before the device is stopped and destroyed, so no fill() can be running on
// it.
SoundMixer::~SoundMixer() {
    if (thread_.joinable()) {
        {
            // Setting the flag under the mutex keeps the notification from falling between the
            // thread's test of the flag and its going to sleep.
            std::lock_guard<std::mutex> hold(stop_mutex_);
            stop_requested_ = true;
        }
        stop_signal_.notify_all();
        thread_.join();
    }
    if (device_) device_->stop();
    stop_all();
    if (has_output_) {
        log_line("Ton: %.1f s ausgegeben, %u Aussetzer",
                 static_cast<double>(frames_written_.load()) / static_cast<double>(rate_), underruns_.load());
    }
    device_.reset();
}

// Returns the voice id, or 0 when the clip cannot be played. Only mono and stereo pass, since
// mix_voice reads at most two channels per frame.
std::uint32_t SoundMixer::play_clip(std::shared_ptr<SoundClip> clip, float volume, bool loop, float pan) {
    if (!clip || clip->channels == 0 || clip->channels > 2 || clip->sample_rate == 0) return 0;
    const std::uint64_t frames = clip->frame_count();
    // Positions are 32.32 fixed point: the frame index must fit in 32 bits.
    if (frames == 0 || frames > 0xFFFFFFFFu) return 0;
    MixerVoice voice;
    voice.channels = clip->channels;
    voice.source_rate = clip->sample_rate;
    voice.clip = std::move(clip);
    voice.volume = volume;
    voice.pan = pan;
    voice.loop = loop;
    voice.set_gains();
    return add_voice(std::move(voice));
}

std::uint32_t SoundMixer::play_stream(std::shared_ptr<PcmStream> stream, float volume, bool loop, float pan) {
    if (!stream) return 0;
    // Rate and channels are read here, before the stream passes to the mixing thread.
    const std::uint32_t source_rate = stream->sample_rate();
    const std::uint16_t channels = stream->channels();
    if (source_rate == 0 || channels == 0 || channels > 2) return 0;
    MixerVoice voice;
    voice.channels = channels;
    voice.source_rate = source_rate;
    voice.stream = std::move(stream);
    voice.volume = volume;
    voice.pan = pan;
    voice.loop = loop;
    voice.set_gains();
    return add_voice(std::move(voice));
}

// When all slots are taken, the first voice that does not loop gives way; new voices are appended,
// so that is the oldest one. If every voice loops, the new one is refused with 0.
std::uint32_t SoundMixer::add_voice(MixerVoice voice) {
    MixerVoice replaced;  // released after the lock is left
    std::lock_guard<std::mutex> hold(lock_);
    if (voices_.size() >= max_voices) {
        auto it = std::find_if(voices_.begin(), voices_.end(), [](const MixerVoice& v) { return !v.loop; });
        if (it == voices_.end()) return 0;
        replaced = std::move(*it);
        voices_.erase(it);
    }
    voice.id = next_id_;
    next_id_ = advance_id(next_id_);
    // Source frames per output frame in 32.32 fixed point: a 22050 Hz source at 44100 Hz output
    // gives 0x80000000, half a frame.
    voice.step = (std::uint64_t{voice.source_rate} << 32) / rate_;
    const std::uint32_t id = voice.id;
    voices_.push_back(std::move(voice));
    return id;
}

void SoundMixer::stop(std::uint32_t id) {
    // Declared outside the locked block, so the clip or stream is released without holding up the
    // mixing thread.
    MixerVoice removed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = std::find_if(voices_.begin(), voices_.end(), [id](const MixerVoice& v) { return v.id == id; });
        if (it == voices_.end()) return;
        removed = std::move(*it);
        voices_.erase(it);
    }
}

void SoundMixer::stop_all() {
    std::vector<MixerVoice> removed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        removed.swap(voices_);
    }
}

bool SoundMixer::is_playing(std::uint32_t id) {
    if (id == 0) return false;
    std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(voices_.begin(), voices_.end(), [id](const MixerVoice& v) { return v.id == id; });
}

// An id whose voice has already ended is ignored.
void SoundMixer::set_volume(std::uint32_t id, float volume) {
    std::lock_guard<std::mutex> hold(lock_);
    for (MixerVoice& v : voices_) {
        if (v.id == id) {
            v.volume = volume;
            v.set_gains();
            return;
        }
    }
}

// Hands out the highest levels since the previous call and starts measuring anew, so two callers
// would take peaks from each other.
void SoundMixer::take_peaks(std::int32_t& left, std::int32_t& right) {
    std::lock_guard<std::mutex> hold(lock_);
    left = peak_left_;
    right = peak_right_;
    peak_left_ = 0;
    peak_right_ = 0;
}

std::size_t SoundMixer::voice_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return voices_.size();
}

// Makes frames index and index + 1 available, because interpolation reads both. Returns whether
// frame index exists; after the end the last frame may stand alone. It may move the buffer and
// lower voice.position, so callers must read both again afterwards.
bool SoundMixer::fill_stream(MixerVoice& voice, std::uint64_t index) {
    const std::size_t ch = voice.channels;
    std::uint64_t f = voice.stream_buffer.size() / ch;
    if (index + 1 < f) return true;
    if (voice.ended) return index < f;

    // Drops the frames already played and shifts position and index by the same count. With 2048
    // frames buffered and index 2047, 2047 go and the last one stays as the left neighbour for
    // interpolation. When a large step has jumped past the buffer, index stays above 0 and the
    // loop below reads on to it.
    const std::uint64_t k = std::min(f, index);
    voice.stream_buffer.erase(voice.stream_buffer.begin(),
                              voice.stream_buffer.begin() + static_cast<std::ptrdiff_t>(k * ch));
    voice.position -= k << 32;
    index -= k;

    for (;;) {
        f = voice.stream_buffer.size() / ch;
        if (f >= index + 2 || voice.ended) return index < f;
        const std::size_t old = voice.stream_buffer.size();
        // Makes room for a full chunk first; the buffer is cut back to the frames really read
        // afterwards.
        voice.stream_buffer.resize(old + stream_chunk_frames * ch);
        std::uint32_t got = 0;
        try {
            got = std::min(voice.stream->read(voice.stream_buffer.data() + old, stream_chunk_frames),
                           stream_chunk_frames);
        } catch (const std::exception& e) {
            // A decoder failure must not end the mixing thread; the voice ends instead.
            log_line(LogLevel::error, "Ton: Strom abgebrochen: %s", e.what());
            voice.stream_buffer.resize(old);
            voice.ended = true;
            continue;
        }
        voice.stream_buffer.resize(old + std::size_t{got} * ch);
        if (got > 0) {
            voice.rewound = false;
            continue;
        }
        // The rewound flag is cleared only by a read that delivers frames. A looping stream that
        // is still empty after a rewind therefore ends instead of spinning here forever.
        if (voice.loop && !voice.rewound) {
            voice.rewound = true;
            bool again = false;
            try {
                again = voice.stream->rewind();
            } catch (const std::exception& e) {
                log_line(LogLevel::error, "Ton: Strom abgebrochen: %s", e.what());
            }
            if (again) continue;
        }
        voice.ended = true;
    }
}

// Adds the voice to the mix buffer; false when it has finished.
bool SoundMixer::mix_voice(MixerVoice& voice, std::uint32_t frames) {
    float* mix = mix_buffer_.data();
    const bool stereo = voice.channels == 2;
    constexpr float fraction_scale = 1.0f / 4294967296.0f;

    if (voice.stream) {
        for (std::uint32_t k = 0; k < frames; ++k) {
            if (!fill_stream(voice, voice.position >> 32)) return false;
            const std::int16_t* s = voice.stream_buffer.data();
            const std::uint64_t f = voice.stream_buffer.size() / voice.channels;
            const std::uint64_t i = voice.position >> 32;
            // The very last frame has no successor and is interpolated with itself.
            const std::uint64_t p = i + 1 < f ? i + 1 : i;
            const float frac = static_cast<float>(voice.position & 0xFFFFFFFFu) * fraction_scale;
            const std::size_t a = i * voice.channels;
            const std::size_t b = p * voice.channels;
            const float l = s[a] + (s[b] - s[a]) * frac;
            const float r = stereo ? s[a + 1] + (s[b + 1] - s[a + 1]) * frac : l;
            mix[2 * k] += voice.left_gain * l;
            mix[2 * k + 1] += voice.right_gain * r;
            voice.position += voice.step;
        }
        // Testing the next frame now lets a finished voice be removed in this mix rather than the
        // next one.
        return fill_stream(voice, voice.position >> 32);
    }

    const std::int16_t* s = voice.clip->samples.data();
    const std::uint64_t c = voice.clip->frame_count();
    for (std::uint32_t k = 0; k < frames; ++k) {
        std::uint64_t i = voice.position >> 32;
        if (i >= c) {
            if (!voice.loop) return false;
            // The modulo keeps the fraction, so the loop has no timing jump: in a clip of 1000
            // frames, position 1000.25 becomes 0.25.
            voice.position %= (c << 32);
            i = voice.position >> 32;
        }
        std::uint64_t p = i + 1;
        // A looping clip blends its last frame into its first, which smooths the seam; otherwise
        // the last frame is held.
        if (p >= c) p = voice.loop ? 0 : i;
        const float frac = static_cast<float>(voice.position & 0xFFFFFFFFu) * fraction_scale;
        const std::size_t a = i * voice.channels;
        const std::size_t b = p * voice.channels;
        const float l = s[a] + (s[b] - s[a]) * frac;
        const float r = stereo ? s[a + 1] + (s[b + 1] - s[a + 1]) * frac : l;
        mix[2 * k] += voice.left_gain * l;
        mix[2 * k + 1] += voice.right_gain * r;
        voice.position += voice.step;
    }
    return (voice.position >> 32) < c || voice.loop;
}

// Writes exactly the requested number of stereo frames, silence included when no voice plays.
// lock_ is held throughout, so the play and stop calls wait meanwhile.
void SoundMixer::mix(std::int16_t* out, std::uint32_t frames) {
    std::vector<MixerVoice> finished;  // destroyed after the lock is left
    {
        std::lock_guard<std::mutex> hold(lock_);
        mix_buffer_.assign(std::size_t{frames} * 2, 0.0f);
        // After an erase the next voice moves into the same slot, so slot advances only when a
        // voice stays.
        for (std::size_t slot = 0; slot < voices_.size();) {
            if (mix_voice(voices_[slot], frames)) {
                ++slot;
            } else {
                finished.push_back(std::move(voices_[slot]));
                voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(slot));
            }
        }
        for (std::size_t n = 0; n < std::size_t{frames} * 2; ++n) {
            // Adding 0.5 and flooring rounds to the nearest integer. Clipping comes after all
            // voices are summed, so a sum of 40000 becomes 32767 instead of wrapping.
            const double v = std::floor(static_cast<double>(mix_buffer_[n] * master_volume_ + 0.5f));
            const std::int16_t sample = v > 32767.0    ? std::int16_t{32767}
                                        : v < -32768.0 ? std::int16_t{-32768}
                                                       : saturate_cast<std::int16_t>(v);
            out[n] = sample;
            // The magnitude of -32768 is 32768, so the level is limited to 32767.
            const std::int32_t level = std::min(std::abs(std::int32_t{sample}), 32767);
            std::int32_t& peak = (n % 2 == 0) ? peak_left_ : peak_right_;
            peak = std::max(peak, level);
        }
    }
}

void SoundMixer::thread_loop() {
    raise_mixing_thread_priority();
    std::vector<std::int16_t> scratch;
    for (;;) {
        {
            std::unique_lock<std::mutex> wait(stop_mutex_);
            // Sleeps up to 10 ms but returns at once when a stop is requested.
            if (stop_signal_.wait_for(wait, std::chrono::milliseconds(10), [this] { return stop_requested_; })) {
                return;
            }
        }
        if (device_active_.load()) {
            try {
                fill_device();
            } catch (const std::exception& e) {
                log_line(LogLevel::error, "Ton: Ausgabe beendet, läuft still weiter: %s", e.what());
                // The device is stopped before anyone can see it inactive.
                try {
                    device_->stop();
                } catch (const std::exception&) {
                }
                device_active_.exchange(false);
                // The silent clock starts from now; otherwise the time the device had been playing
                // would count as a backlog.
                clock_start_ = platform::clock_seconds();
                silent_frames_ = 0;
            }
        }
        // Tested afresh rather than as an else, so the wake-up in which the device fails already
        // continues silently.
        if (!device_active_.load()) {
            try {
                run_silent_clock(scratch);
            } catch (const std::exception& e) {
                log_line(LogLevel::error, "Ton: stiller Takt: %s", e.what());
            }
        }
    }
}

void SoundMixer::fill_device() {
    const SoundDevice::Fill fill = device_->fill(*this);
    // A resync before anything has been written belongs to the start and is not counted as an
    // underrun.
    if (fill.resynced && frames_written_.load() != 0) underruns_.fetch_add(1);
    frames_written_.fetch_add(fill.bytes / 4);
}

void SoundMixer::run_silent_clock(std::vector<std::int16_t>& scratch) {
    const SilentClockStep step = silent_clock_step(rate_, platform::clock_seconds() - clock_start_, silent_frames_);
    if (step.mix_frames > 0) {
        scratch.resize(std::size_t{step.mix_frames} * 2);
        mix(scratch.data(), step.mix_frames);
    }
    // Stored only after mixing, so frames whose mix threw remain due at the next wake-up.
    silent_frames_ = step.silent_frames;
}

}  // namespace orvane
