// windows.h first: the other headers build on its types.
#include <windows.h>

#include <mmsystem.h>

#include <mmreg.h>

#include <dsound.h>

#include <stdexcept>
#include <string>

#include "audio/sound_device.hpp"
#include "audio/sound_mixer.hpp"
#include "data/log.hpp"

namespace orvane {
namespace {

// Turns a failed HRESULT into the exception that SoundMixer handles: from the constructor it means
// running without a device, from fill() it ends the device's use.
void check(const char* operation, HRESULT hr) {
    if (FAILED(hr)) {
        throw std::runtime_error("DirectSound: " + device_failure_text(operation, static_cast<std::uint32_t>(hr)));
    }
}

// Nulls the pointer after releasing it, so close() may meet interfaces that were never created or
// are already released.
template <typename T>
void release(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// One looping DirectSound streaming buffer, written ahead of the play cursor.
class DirectSoundDevice final : public SoundDevice {
public:
    DirectSoundDevice(HWND window, std::uint32_t rate, std::uint32_t buffer_bytes, std::uint32_t lead_bytes)
        : size_(buffer_bytes), lead_(lead_bytes) {
        // The destructor does not run for an object whose constructor threw, so whatever open()
        // had created by then is released here.
        try {
            open(window, rate);
        } catch (...) {
            close();
            throw;
        }
    }
    ~DirectSoundDevice() override { close(); }

    Fill fill(SoundMixer& mixer) override {
        DWORD play = 0;
        DWORD write = 0;
        HRESULT hr = secondary_->GetCurrentPosition(&play, &write);
        // When a lost buffer cannot be restored yet, an empty Fill is returned instead of an
        // exception, so the device stays in use and the next wake-up tries again. After a
        // successful restore playback is started again and the cursors are read afresh.
        if (hr == DSERR_BUFFERLOST) {
            if (FAILED(secondary_->Restore())) return {};
            secondary_->Play(0, 0, DSBPLAY_LOOPING);
            hr = secondary_->GetCurrentPosition(&play, &write);
        }
        check("GetCurrentPosition", hr);

        const DeviceFillPlan plan = plan_device_fill(size_, lead_, play, write, write_position_);
        write_position_ = plan.write_position;
        Fill fill;
        fill.resynced = plan.resynced;
        if (plan.bytes == 0) return fill;

        void* part1 = nullptr;
        void* part2 = nullptr;
        DWORD bytes1 = 0;
        DWORD bytes2 = 0;
        // A range that crosses the end of the ring comes back in two parts, the second at the
        // ring's start: 400 bytes from position 88000 in a ring of 88200 give 200 and 200. Mixing
        // part1 before part2 keeps the sound continuous.
        hr = secondary_->Lock(write_position_, plan.bytes, &part1, &bytes1, &part2, &bytes2, 0);
        if (hr == DSERR_BUFFERLOST) {
            if (FAILED(secondary_->Restore())) return fill;
            secondary_->Play(0, 0, DSBPLAY_LOOPING);
            hr = secondary_->Lock(write_position_, plan.bytes, &part1, &bytes1, &part2, &bytes2, 0);
        }
        check("Lock", hr);
        if (part1 && bytes1 >= 4) mixer.mix(static_cast<std::int16_t*>(part1), bytes1 / 4);
        if (part2 && bytes2 >= 4) mixer.mix(static_cast<std::int16_t*>(part2), bytes2 / 4);
        secondary_->Unlock(part1, bytes1, part2, bytes2);
        // Advances by the bytes the lock granted. The sum is taken in 64 bits so that it cannot
        // overflow before the modulo.
        write_position_ = static_cast<std::uint32_t>((std::uint64_t{write_position_} + bytes1 + bytes2) % size_);
        fill.bytes = bytes1 + bytes2;
        return fill;
    }

    void stop() override {
        if (secondary_) secondary_->Stop();
    }

    const char* name() const override { return "DirectSound"; }

private:
    // The order matters: the cooperative level comes before any buffer, and the streaming buffer
    // is silenced before it plays. Every failed check() throws, and the constructor then cleans
    // up.
    void open(HWND window, std::uint32_t rate) {
        check("DirectSoundCreate8", DirectSoundCreate8(nullptr, &device_, nullptr));
        // Setting the primary buffer's format needs the priority level. Without a window of its
        // own the device is tied to the desktop window.
        check("SetCooperativeLevel",
              device_->SetCooperativeLevel(window ? window : GetDesktopWindow(), DSSCL_PRIORITY));

        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = rate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = rate * 4;
        format.cbSize = 0;

        DSBUFFERDESC primary_desc{};
        primary_desc.dwSize = sizeof primary_desc;
        primary_desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        // The primary buffer only sets the output format, so failing here is not fatal: the
        // streaming buffer below carries its own format and DirectSound converts.
        if (SUCCEEDED(device_->CreateSoundBuffer(&primary_desc, &primary_, nullptr))) {
            const HRESULT hr = primary_->SetFormat(&format);
            if (FAILED(hr)) {
                log_line("Ton: %s, Ausgabe läuft trotzdem",
                         device_failure_text("Format des primären Puffers", static_cast<std::uint32_t>(hr)).c_str());
            }
        }

        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        // The first flag asks for a more exact play cursor, on which the fill plan depends; the
        // second keeps the sound audible while another window has the focus.
        desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = size_;
        desc.lpwfxFormat = &format;
        check("CreateSoundBuffer", device_->CreateSoundBuffer(&desc, &secondary_, nullptr));

        void* part1 = nullptr;
        DWORD bytes1 = 0;
        // A new buffer's content is undefined, so all of it is cleared before looping starts;
        // otherwise noise could be heard until the first fill.
        check("Lock", secondary_->Lock(0, 0, &part1, &bytes1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
        if (part1) ZeroMemory(part1, bytes1);
        secondary_->Unlock(part1, bytes1, nullptr, 0);
        check("Play", secondary_->Play(0, 0, DSBPLAY_LOOPING));

        DWORD play = 0;
        DWORD write = 0;
        check("GetCurrentPosition", secondary_->GetCurrentPosition(&play, &write));
        // Starting at the write cursor places the first fill at the earliest position that may be
        // written.
        write_position_ = write;
    }

    // Releases in reverse order of creation, the buffers before the device that made them.
    void close() {
        release(secondary_);
        release(primary_);
        release(device_);
    }

    IDirectSound8* device_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSoundBuffer* secondary_ = nullptr;
    std::uint32_t size_;
    std::uint32_t lead_;
    std::uint32_t write_position_ = 0;
};

}  // namespace

std::unique_ptr<SoundDevice> open_sound_device(void* window, std::uint32_t rate, std::uint32_t buffer_bytes,
                                               std::uint32_t lead_bytes) {
    return std::make_unique<DirectSoundDevice>(static_cast<HWND>(window), rate, buffer_bytes, lead_bytes);
}

void raise_mixing_thread_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }

}  // namespace orvane
