/*
 * Covers the way mixed sound reaches a device: how much to write into the ring buffer, how a
 * silent clock paces mixing without a device, and how the mixer carries on when a device fails.
 * The first two are plain calculations tested with fixed numbers; the other tests build a
 * SoundMixer that mixes on its own thread. Destroying the mixer writes its closing log line, so
 * mixers live in an inner block and the complete log is read after it.
 */
#include "audio/sound_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/sound_mixer.hpp"
#include "data/platform_system.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Mono at 44100 Hz, so the frame count sets the length: 22050 frames last 0.5 s.
std::shared_ptr<SoundClip> constant_clip(std::uint32_t frames, std::int16_t value) {
    auto clip = std::make_shared<SoundClip>();
    clip->sample_rate = 44100;
    clip->channels = 1;
    clip->samples.assign(frames, value);
    return clip;
}

// Sets ORVANE_BACKGROUND for one test and puts the old value back.
class BackgroundVariable {
public:
    explicit BackgroundVariable(const std::string& value) : old_(platform::get_env("ORVANE_BACKGROUND")) {
        platform::set_env("ORVANE_BACKGROUND", value);
    }
    // A variable that was not set comes back as an empty one, which the mixer treats like "0".
    ~BackgroundVariable() { platform::set_env("ORVANE_BACKGROUND", old_.value_or("")); }

private:
    std::optional<std::string> old_;
};

const std::regex device_line("Ton: (DirectSound|Nullgerät) 44100 Hz 16 Bit Stereo, Puffer 500 ms, Vorlauf 100 ms\n");

TEST(SoundDevice, FillPlanKeepsTheLeadAheadOfThePlayCursor) {
    struct Case {
        const char* name;
        std::uint32_t play, write_cursor, write_position;
        DeviceFillPlan expected;
    };
    // 44100 Hz: 88200-byte ring, 17640-byte lead.
    const Case cases[] = {
        {"start", 0, 0, 0, {0, 17640, false}},
        {"lead reached", 1000, 2000, 18640, {18640, 0, false}},
        {"partly played", 1000, 2000, 10000, {10000, 8640, false}},
        {"fallen behind the write cursor", 5000, 6000, 5500, {6000, 16640, true}},
        {"run away", 0, 0, 40000, {0, 17640, true}},
        {"wrapped", 88000, 100, 10000, {10000, 7440, false}},
        {"write cursor far ahead: quarter lead beyond it, whole frames", 0, 20000, 20000, {20000, 4408, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceFillPlan plan = plan_device_fill(88200, 17640, c.play, c.write_cursor, c.write_position);
        EXPECT_EQ(plan.write_position, c.expected.write_position);
        EXPECT_EQ(plan.bytes, c.expected.bytes);
        EXPECT_EQ(plan.resynced, c.expected.resynced);
    }
    EXPECT_EQ(device_failure_text("CreateSoundBuffer", 0x88780078u),
              "CreateSoundBuffer fehlgeschlagen (HRESULT 0x88780078)");
}

TEST(SoundDevice, BufferSizesAndSilentClock) {
    // A rate of 0 falls back to 44100. Half a second of 4-byte frames is 88200 bytes, a tenth of a
    // second 17640.
    SoundMixer at_zero(0);
    EXPECT_EQ(at_zero.buffer_bytes(), 88200u);
    EXPECT_EQ(at_zero.lead_bytes(), 17640u);
    SoundMixer half(22050);
    EXPECT_EQ(half.buffer_bytes(), 44100u);
    EXPECT_EQ(half.lead_bytes(), 8820u);

    // After a 3 s stall one second is mixed and the other two are skipped.
    const SilentClockStep stalled = silent_clock_step(44100, 3.0, 0);
    EXPECT_EQ(stalled.mix_frames, 44100u);
    EXPECT_EQ(stalled.silent_frames, 132300u);
    // 0.51 s makes 22491 frames due; less the 22050 already counted, 441 are left to mix.
    const SilentClockStep tick = silent_clock_step(44100, 0.51, 22050);
    EXPECT_EQ(tick.mix_frames, 441u);
    EXPECT_EQ(tick.silent_frames, 22491u);
    EXPECT_EQ(silent_clock_step(44100, 0.5, 22050).mix_frames, 0u);
}

TEST(SoundDevice, SilentMixerEndsVoicesOnTime) {
    test::TempDir dir;
    test::LogCapture log(dir);
    {
        SoundMixer mixer(nullptr, 44100, true);
        EXPECT_FALSE(mixer.device_active());
        const double start = platform::clock_seconds();
        const std::uint32_t id = mixer.play_clip(constant_clip(22050, 100), 1.0f, false, 0.0f);
        while (mixer.is_playing(id) && platform::clock_seconds() - start < 20.0) std::this_thread::sleep_for(5ms);
        const double took = platform::clock_seconds() - start;
        // Never early; late only by how long a busy machine keeps the thread waiting.
        EXPECT_GE(took, 0.45);
        EXPECT_LT(took, 10.0);
    }
    // Half a second was mixed, yet 0.0 s is reported: frames mixed without a device do not count
    // as output.
    EXPECT_EQ(log.text(), "Ton: ohne Gerät (still)\nTon: 0.0 s ausgegeben, 0 Aussetzer\n");
}

// Takes a few blocks and then fails, as a device does that goes away in the middle of output.
class FailingDevice : public SoundDevice {
public:
    // The counter belongs to the test because the mixer owns the device, and it is atomic because
    // stop may run on the mixing thread.
    FailingDevice(int good_fills, std::atomic<int>& stops) : good_fills_(good_fills), stops_(stops) {}
    Fill fill(SoundMixer& mixer) override {
        // Checked before counting, so exactly `good_fills_` blocks succeed and each later call
        // throws.
        if (fills_ >= good_fills_) {
            throw std::runtime_error(device_failure_text("IDirectSoundBuffer::Lock", 0x88780096u));
        }
        ++fills_;
        std::vector<std::int16_t> block(2 * 441);
        mixer.mix(block.data(), 441);
        return {441 * 4, false};
    }
    void stop() override { ++stops_; }
    const char* name() const override { return "Testgerät"; }

private:
    int good_fills_;
    int fills_ = 0;
    std::atomic<int>& stops_;
};

TEST(SoundDevice, ADeviceFailingMidOutputFallsBackToSilentRunning) {
    test::TempDir dir;
    test::LogCapture log(dir);
    std::atomic<int> stops{0};
    {
        SoundMixer mixer(std::make_unique<FailingDevice>(3, stops), 44100);
        const std::uint32_t id = mixer.play_clip(constant_clip(8820, 100), 1.0f, false, 0.0f);  // 0.2 s
        ASSERT_NE(id, 0u);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (mixer.device_active() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(mixer.device_active());
        // Three fills of 441 frames are 1323, far short of the clip's 8820, so part of the clip is
        // left for the silent clock.
        EXPECT_EQ(mixer.frames_written(), 3u * 441u);
        EXPECT_EQ(stops.load(), 1);
        // The silent clock plays the rest of the clip through in about real time.
        while (mixer.is_playing(id) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(mixer.is_playing(id));
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("Ton: Testgerät 44100 Hz 16 Bit Stereo, Puffer 500 ms, Vorlauf 100 ms\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Ton: Ausgabe beendet, läuft still weiter: IDirectSoundBuffer::Lock fehlgeschlagen "
                        "(HRESULT 0x88780096)\n"),
              std::string::npos)
        << text;
}

TEST(SoundDevice, BackgroundModeRunsSilentUnlessTheValueIsZeroOrEmpty) {
    struct Case {
        const char* value;
        bool silent_flag;
        const char* first_line;  // null: the device opens
    };
    // The silent flag wins over the variable: with both set, the log names the flag as the reason.
    // A word such as "ja" counts like "1".
    const Case cases[] = {
        {"1", false, "Ton: ohne Gerät (Hintergrundmodus, core/background.h)\n"},
        {"ja", false, "Ton: ohne Gerät (Hintergrundmodus, core/background.h)\n"},
        {"1", true, "Ton: ohne Gerät (still)\n"},
        {"0", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        test::TempDir dir;
        BackgroundVariable background(c.value);
        std::string text;
        {
            test::LogCapture log(dir);
            { SoundMixer mixer(nullptr, 44100, c.silent_flag); }
            text = log.text();
        }
        // Without a line break npos + 1 is 0, so `first` is empty and neither comparison below
        // passes.
        const std::string first = text.substr(0, text.find('\n') + 1);
        if (c.first_line) {
            EXPECT_EQ(first, c.first_line);
        } else {
            EXPECT_TRUE(std::regex_match(first, device_line)) << first;
        }
    }
}

TEST(SoundDevice, MixingThreadFillsTheDeviceAndStopsCleanly) {
    test::TempDir dir;
    test::LogCapture log(dir);
    std::uint64_t written = 0;
    {
        // Lets the device open even where the environment asks for background mode. It has to be
        // set before the mixer is built, since the choice is made there.
        BackgroundVariable background("0");
        SoundMixer mixer(nullptr, 44100, false);
        ASSERT_TRUE(mixer.device_active()) << log.text();
        const std::uint32_t id = mixer.play_clip(constant_clip(4410, 1000), 1.0f, false, 0.0f);
        // Until the clip has played out, however slowly a busy machine runs the thread.
        const double start = platform::clock_seconds();
        while ((mixer.is_playing(id) || mixer.frames_written() < 4410u) && platform::clock_seconds() - start < 20.0) {
            std::this_thread::sleep_for(10ms);
        }
        written = mixer.frames_written();
        // The lead alone is 4410 frames. A silent device may consume faster than real time
        // (wine's null sound card does), so the upper bound is loose.
        EXPECT_GE(written, 4410u);
        EXPECT_LT(written, 10u * 44100);
        EXPECT_FALSE(mixer.is_playing(id));
        EXPECT_TRUE(mixer.device_active());
    }
    const std::string text = log.text();
    const std::size_t first_end = text.find('\n') + 1;
    EXPECT_TRUE(std::regex_match(text.substr(0, first_end), device_line)) << text;
    // The rest of the log must be the closing line alone, so a fallback message during the run
    // fails the test.
    EXPECT_TRUE(
        std::regex_match(text.substr(first_end), std::regex("Ton: [0-9]+\\.[0-9] s ausgegeben, [0-9]+ Aussetzer\n")))
        << text;
}

}  // namespace
}  // namespace orvane
