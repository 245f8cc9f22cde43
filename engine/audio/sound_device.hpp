#pragma once

// The platform half of the sound output: one looping 16-bit stereo ring buffer that the mixing
// thread keeps filled ahead of the play cursor. DirectSound on Windows, a null device elsewhere.

#include <cstdint>
#include <memory>
#include <string>

namespace orvane {

class SoundMixer;

// Where the next write goes and how many bytes it may write, from the cursors of one wake-up.
struct DeviceFillPlan {
    std::uint32_t write_position = 0;
    std::uint32_t bytes = 0;  // whole frames; 0 when the lead is already there
    bool resynced = false;    // the own position had fallen behind or run away
};

// size: ring bytes; lead: wanted distance ahead of the play cursor; play and write cursor as the
// device reports them; write_position: where the previous fill stopped.
DeviceFillPlan plan_device_fill(std::uint32_t size, std::uint32_t lead, std::uint32_t play, std::uint32_t write_cursor,
                                std::uint32_t write_position);

// "<operation> fehlgeschlagen (HRESULT 0x%08X)".
std::string device_failure_text(const char* operation, std::uint32_t code);

class SoundDevice {
public:
    struct Fill {
        std::uint32_t bytes = 0;
        bool resynced = false;
    };

    virtual ~SoundDevice() = default;
    // Runs on the mixing thread: mixes what the buffer lacks through SoundMixer::mix.
    // Throws std::runtime_error when the device can no longer be used.
    virtual Fill fill(SoundMixer& mixer) = 0;
    virtual void stop() = 0;
    // The device's name in the start line.
    virtual const char* name() const = 0;
};

// Opens the default device (window: the native window handle, or null). Throws on failure.
std::unique_ptr<SoundDevice> open_sound_device(void* window, std::uint32_t rate, std::uint32_t buffer_bytes,
                                               std::uint32_t lead_bytes);

// Called by the mixing thread at its start so that it keeps the buffer filled while the
// main thread is busy.
void raise_mixing_thread_priority();

}  // namespace orvane
