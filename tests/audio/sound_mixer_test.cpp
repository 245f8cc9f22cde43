#include "audio/sound_mixer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvane {
namespace {

using Samples = std::vector<std::int16_t>;

std::shared_ptr<SoundClip> make_clip(std::uint32_t rate, std::uint16_t channels, Samples samples) {
    auto clip = std::make_shared<SoundClip>();
    clip->sample_rate = rate;
    clip->channels = channels;
    clip->samples = std::move(samples);
    return clip;
}

Samples mix(SoundMixer& mixer, std::uint32_t frames) {
    Samples out(frames * 2, 777);
    mixer.mix(out.data(), frames);
    return out;
}

// Left and right samples of each frame as two lists.
std::pair<Samples, Samples> split(const Samples& out) {
    std::pair<Samples, Samples> lr;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        lr.first.push_back(out[i]);
        lr.second.push_back(out[i + 1]);
    }
    return lr;
}

// A stream that counts up from its first value; rewind optional.
class RampStream : public PcmStream {
public:
    RampStream(std::uint32_t rate, std::uint32_t frames, bool can_rewind)
        : rate_(rate), frames_(frames), can_rewind_(can_rewind) {}
    std::uint32_t sample_rate() override { return rate_; }
    std::uint16_t channels() override { return 1; }
    std::uint32_t read(std::int16_t* out, std::uint32_t frames) override {
        ++reads;
        std::uint32_t n = 0;
        while (n < frames && next_ < frames_) out[n++] = static_cast<std::int16_t>(next_++);
        return n;
    }
    bool rewind() override {
        ++rewinds;
        next_ = 0;
        return can_rewind_;
    }
    int reads = 0;
    int rewinds = 0;

private:
    std::uint32_t rate_;
    std::uint32_t frames_;
    bool can_rewind_;
    std::uint32_t next_ = 0;
};

TEST(SoundMixer, ClipAtOutputRatePlaysUnchangedThenEnds) {
    SoundMixer mixer(0);
    EXPECT_EQ(mixer.rate(), 44100u);
    const std::uint32_t id = mixer.play_clip(make_clip(44100, 1, {1000, -2000, 3}), 1.0f, false, 0.0f);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(mixer.is_playing(id));
    EXPECT_EQ(mix(mixer, 5), (Samples{1000, 1000, -2000, -2000, 3, 3, 0, 0, 0, 0}));
    EXPECT_FALSE(mixer.is_playing(id));
    EXPECT_FALSE(mixer.is_playing(0));
    EXPECT_EQ(mixer.play_clip(make_clip(44100, 2, {5, 6}), 1.0f, false, 0.0f), 2u);
}

TEST(SoundMixer, ResamplesByLinearInterpolation) {
    SoundMixer mixer(44100);
    // Half rate: every source frame and one frame between neighbours; the last frame meets itself.
    mixer.play_clip(make_clip(22050, 1, {0, 100, 200}), 1.0f, false, 0.0f);
    EXPECT_EQ(split(mix(mixer, 8)).first, (Samples{0, 50, 100, 150, 200, 200, 0, 0}));

    // A looping clip interpolates its last frame towards frame 0 and wraps without a gap.
    mixer.play_clip(make_clip(22050, 2, {0, -10, 100, -110}), 1.0f, true, 0.0f);
    const auto [left, right] = split(mix(mixer, 8));
    EXPECT_EQ(left, (Samples{0, 50, 100, 50, 0, 50, 100, 50}));
    EXPECT_EQ(right, (Samples{-10, -60, -110, -60, -10, -60, -110, -60}));
}

TEST(SoundMixer, VolumePanRoundingAndClipping) {
    struct Case {
        const char* name;
        float volume;
        float pan;
        std::int16_t left;
        std::int16_t right;
    };
    // Source sample 1001.
    const Case cases[] = {
        {"centre", 1.0f, 0.0f, 1001, 1001},
        {"half left", 1.0f, -0.5f, 1001, 501},  // 500.5 rounds up
        {"pan 2 is 1", 1.0f, 2.0f, 0, 1001},
        {"pan -7 is -1", 0.5f, -7.0f, 501, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMixer mixer(44100);
        mixer.play_clip(make_clip(44100, 1, {1001}), c.volume, false, c.pan);
        EXPECT_EQ(mix(mixer, 1), (Samples{c.left, c.right}));
    }

    SoundMixer mixer(44100);
    // -500.5 rounds up to -500; set_volume keeps the pan.
    const std::uint32_t id = mixer.play_clip(make_clip(44100, 1, {-1001, -1001}), 1.0f, false, 1.0f);
    EXPECT_EQ(mix(mixer, 1), (Samples{0, -1001}));
    mixer.set_volume(id, 0.5f);
    EXPECT_EQ(mix(mixer, 1), (Samples{0, -500}));

    // Two full-scale voices in phase clip at the limits; the peaks stop at 32767.
    mixer.play_clip(make_clip(44100, 2, {30000, -30000}), 1.0f, false, 0.0f);
    mixer.play_clip(make_clip(44100, 2, {30000, -30000}), 1.0f, false, 0.0f);
    EXPECT_EQ(mix(mixer, 1), (Samples{32767, -32768}));
    std::int32_t left = -1;
    std::int32_t right = -1;
    mixer.take_peaks(left, right);
    EXPECT_EQ(left, 32767);
    EXPECT_EQ(right, 32767);
    mix(mixer, 4);
    mixer.take_peaks(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

TEST(SoundMixer, RefusesUnplayableClipsAndStreams) {
    SoundMixer mixer(44100);
    EXPECT_EQ(mixer.play_clip(nullptr, 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.play_clip(make_clip(44100, 0, {1, 2}), 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.play_clip(make_clip(44100, 3, {1, 2, 3}), 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.play_clip(make_clip(0, 1, {1}), 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.play_clip(make_clip(44100, 2, {1}), 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.play_stream(nullptr, 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.play_stream(std::make_shared<RampStream>(0, 10, true), 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.voice_count(), 0u);
    // Nothing was handed out, so the first real voice still gets id 1.
    EXPECT_EQ(mixer.play_clip(make_clip(44100, 1, {1}), 1.0f, false, 0.0f), 1u);
}

TEST(SoundMixer, ThirtyThirdVoiceReplacesTheOldestOneShotOrIsRefused) {
    const auto clip = make_clip(44100, 1, {10, 10, 10, 10});
    SoundMixer mixer(44100);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 32; ++i) ids.push_back(mixer.play_clip(clip, 1.0f, true, 0.0f));
    EXPECT_EQ(mixer.play_clip(clip, 1.0f, false, 0.0f), 0u);
    EXPECT_EQ(mixer.voice_count(), 32u);

    // Make voice 6 a one-shot: the next sound takes its place and gets id 33.
    mixer.stop(ids[5]);
    const std::uint32_t one_shot = mixer.play_clip(clip, 1.0f, false, 0.0f);
    EXPECT_EQ(one_shot, 33u);
    EXPECT_EQ(mixer.play_clip(clip, 1.0f, false, 0.0f), 34u);
    EXPECT_FALSE(mixer.is_playing(one_shot));
    EXPECT_TRUE(mixer.is_playing(34));
    EXPECT_EQ(mixer.voice_count(), 32u);
    // 32 voices of 10 sum to 320 on both sides.
    EXPECT_EQ(mix(mixer, 1), (Samples{320, 320}));

    mixer.stop_all();
    EXPECT_EQ(mixer.voice_count(), 0u);
}

TEST(SoundMixer, StreamsAreReadInChunksAndEndOrLoop) {
    SoundMixer mixer(44100);
    // 5000 frames cross two 2048-frame reads; at the output rate the ramp comes out unchanged.
    auto once = std::make_shared<RampStream>(44100, 5000, true);
    const std::uint32_t id = mixer.play_stream(once, 1.0f, false, 0.0f);
    EXPECT_EQ(once->reads, 0);
    const Samples left = split(mix(mixer, 5003)).first;
    for (std::int16_t i = 0; i < 5000; ++i) ASSERT_EQ(left[i], i);
    EXPECT_EQ(left[5000], 0);
    EXPECT_FALSE(mixer.is_playing(id));
    EXPECT_EQ(once->rewinds, 0);

    // Half rate across a chunk border: interpolation carries on over the refill.
    auto slow = std::make_shared<RampStream>(22050, 3000, true);
    const std::uint32_t slow_id = mixer.play_stream(slow, 1.0f, false, 0.0f);
    const Samples interpolated = split(mix(mixer, 6001)).first;
    EXPECT_EQ(interpolated[4094], 2047);
    EXPECT_EQ(interpolated[4095], 2048);  // 2047.5 rounds up
    EXPECT_EQ(interpolated[4096], 2048);
    EXPECT_EQ(interpolated[5998], 2999);
    EXPECT_EQ(interpolated[5999], 2999);  // the last frame meets itself
    EXPECT_EQ(interpolated[6000], 0);
    EXPECT_FALSE(mixer.is_playing(slow_id));

    // A looping stream rewinds at its end and plays on without a gap.
    auto looping = std::make_shared<RampStream>(44100, 3, true);
    const std::uint32_t loop_id = mixer.play_stream(looping, 1.0f, true, 0.0f);
    EXPECT_EQ(split(mix(mixer, 7)).first, (Samples{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_TRUE(mixer.is_playing(loop_id));
    mixer.stop(loop_id);

    // A looping stream that gives nothing even after a rewind ends within the same mix.
    auto dead = std::make_shared<RampStream>(44100, 0, true);
    const std::uint32_t dead_id = mixer.play_stream(dead, 1.0f, true, 0.0f);
    EXPECT_EQ(mix(mixer, 2), (Samples{0, 0, 0, 0}));
    EXPECT_FALSE(mixer.is_playing(dead_id));
    EXPECT_EQ(dead->rewinds, 1);
}

TEST(SoundMixer, FailingStreamEndsItsVoiceOnly) {
    class Broken : public PcmStream {
        std::uint32_t sample_rate() override { return 44100; }
        std::uint16_t channels() override { return 2; }
        std::uint32_t read(std::int16_t*, std::uint32_t) override { throw std::runtime_error("Lesefehler"); }
        bool rewind() override { return true; }
    };
    SoundMixer mixer(44100);
    const std::uint32_t broken = mixer.play_stream(std::make_shared<Broken>(), 1.0f, true, 0.0f);
    mixer.play_clip(make_clip(44100, 1, {7, 8}), 1.0f, false, 0.0f);
    EXPECT_EQ(mix(mixer, 2), (Samples{7, 7, 8, 8}));
    EXPECT_FALSE(mixer.is_playing(broken));
}

}  // namespace
}  // namespace orvane
