#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "data/image.hpp"

namespace orvane {

struct LaunchArgs;
class GameFiles;
class SoundBank;
class SoundMixer;
struct SoundClip;

// Where the audio preview starts: the page and its position, from the view's switches.
struct AudioPreviewStart {
    std::int32_t page = 0;  // 0 sounds, 1 profiles, 2 music
    std::size_t sound_index = 0;
    std::size_t profile_index = 0;
    std::uint32_t cue = 6560;
    std::string music_name;  // played first when set
};

// Reads -sound, -profile and -music against the bank's lists; the last page given wins in that order.
AudioPreviewStart parse_audio_preview_switches(const SoundBank& bank);

// The frame logic of the audio preview: one page of sounds, sound profiles or music cues played
// through the mixer, with level meters, a level history and a page panel drawn into the frame.
class AudioPreview {
public:
    using MixerFactory = std::function<std::unique_ptr<SoundMixer>()>;
    using KeyDown = std::function<bool(std::uint8_t)>;
    using VariantPicker = std::function<std::uint32_t()>;

    // The mixer is made on the first frame. variant picks a profile group's variant (0..7);
    // by default the C library's generator.
    AudioPreview(SoundBank& bank, const AudioPreviewStart& start, MixerFactory make_mixer, VariantPicker variant = {});
    ~AudioPreview();
    AudioPreview(const AudioPreview&) = delete;
    AudioPreview& operator=(const AudioPreview&) = delete;

    // One frame: plays on key presses, follows the mixer's levels and draws the whole frame.
    void frame(Image& frame, const KeyDown& key_down, double dt);
    // The window title set since the last call, then empty.
    std::string take_title();

    std::int32_t page() const { return page_; }
    std::size_t sound_index() const { return sound_index_; }
    std::size_t profile_index() const { return profile_index_; }
    std::uint32_t cue() const { return cue_; }
    const std::string& music_name() const { return music_name_; }
    std::int32_t group() const { return group_; }
    const std::deque<std::int32_t>& queue() const { return queue_; }
    std::uint32_t sound_voice() const { return sound_voice_; }
    std::uint32_t music_voice() const { return music_voice_; }
    float left_level() const { return left_level_; }
    float right_level() const { return right_level_; }
    const std::deque<float>& history() const { return history_; }
    SoundMixer* mixer() { return mixer_.get(); }

private:
    void start_page();
    void sounds_keys(const std::array<bool, 256>& pressed);
    void profiles_keys(const std::array<bool, 256>& pressed);
    void music_keys(const std::array<bool, 256>& pressed);
    void play_sound();
    void play_group(std::int32_t group);
    void play_music();
    void queue_all_groups();
    std::string describe_sound(std::uint32_t number, const std::shared_ptr<SoundClip>& clip) const;
    void set_title(const std::string& title, bool logged = true);
    void update_meters(const Image& frame, double dt);
    void draw(Image& frame);

    SoundBank& bank_;
    MixerFactory make_mixer_;
    VariantPicker variant_;
    std::unique_ptr<SoundMixer> mixer_;
    bool started_ = false;
    std::int32_t page_ = 0;
    std::size_t sound_index_ = 0;
    std::uint32_t sound_voice_ = 0;
    std::size_t profile_index_ = 0;
    std::int32_t group_ = -1;
    double group_until_ = 0.0;
    std::deque<std::int32_t> queue_;
    std::uint32_t cue_ = 6560;
    std::string music_name_;
    std::uint32_t music_voice_ = 0;
    double time_ = 0.0;
    std::array<bool, 256> was_down_{};
    std::string title_;
    float left_level_ = 0.0f;
    float right_level_ = 0.0f;
    std::deque<float> history_;
};

// The "audio" preview view: sounds, sound profiles and music in the preview host.
int run_audio_preview(LaunchArgs& args, GameFiles& files);

}  // namespace orvane
