#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "audio/null_sound_device.hpp"
#include "audio/sound_mixer.hpp"
#include "data/platform_system.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(NullSoundDevice, HandsTheMixedFramesToTheCapture) {
    std::mutex lock;
    std::vector<std::int16_t> captured;
    set_null_sound_capture([&](const std::int16_t* samples, std::uint32_t frames) {
        std::lock_guard<std::mutex> hold(lock);
        captured.insert(captured.end(), samples, samples + 2 * frames);
    });
    std::uint64_t written = 0;
    std::size_t at_destruction = 0;
    {
        const auto background = platform::get_env("ORVANE_BACKGROUND");
        platform::set_env("ORVANE_BACKGROUND", "");
        SoundMixer mixer(nullptr, 44100, false);
        platform::set_env("ORVANE_BACKGROUND", background.value_or(""));
        auto clip = std::make_shared<SoundClip>();
        clip->sample_rate = 44100;
        clip->channels = 2;
        clip->samples = {1234, -4321};
        mixer.play_clip(clip, 1.0f, true, 0.0f);
        // Waits on what the capture holds rather than for fixed times, which a busy machine
        // can stretch; the voice is the looped frame (1234, -4321).
        const auto wait_for = [&](auto done) {
            const double start = platform::clock_seconds();
            while (platform::clock_seconds() - start < 20.0) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    if (done()) return;
                }
                std::this_thread::sleep_for(10ms);
            }
        };
        const auto voice_count = [&] {
            std::size_t n = 0;
            for (std::size_t i = 0; i < captured.size(); i += 2) n += captured[i] == 1234 ? 1 : 0;
            return n;
        };
        wait_for([&] { return voice_count() >= 4410u; });
        mixer.stop_all();
        // Then a block of silence behind the voice.
        wait_for([&] { return !captured.empty() && captured[captured.size() - 2] == 0 && voice_count() > 0; });
        written = mixer.frames_written();
    }
    // Destruction joins the thread, so nothing reaches the capture afterwards.
    {
        std::lock_guard<std::mutex> hold(lock);
        at_destruction = captured.size();
    }
    std::this_thread::sleep_for(50ms);
    set_null_sound_capture({});
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(captured.size(), at_destruction);
    // The thread may write a last block between the count and the join.
    ASSERT_GE(captured.size(), 2 * written);
    // Perhaps silence before the voice started, the voice, then silence after stop_all; nothing else.
    std::size_t voice_frames = 0;
    std::size_t silent_after = 0;
    for (std::size_t i = 0; i < captured.size(); i += 2) {
        if (captured[i] == 1234 && captured[i + 1] == -4321) {
            ++voice_frames;
            ASSERT_EQ(silent_after, 0u) << "voice after silence at frame " << i / 2;
        } else {
            ASSERT_EQ(captured[i], 0);
            ASSERT_EQ(captured[i + 1], 0);
            if (voice_frames > 0) ++silent_after;
        }
    }
    EXPECT_GE(voice_frames, 4410u);
    EXPECT_GE(silent_after, 1u);
}

}  // namespace
}  // namespace orvane
