/*
 * Plays sounds, sound profiles and music cues through a mixer and shows their levels, drawing with
 * nothing but filled rectangles. run_audio_preview opens the bank, reads the start switches and
 * gives the preview host a callback that runs AudioPreview::frame for each picture. The first
 * frame makes the mixer and starts the page's first entry; from then on key states become presses,
 * the page's key handler starts and stops voices, the mixer's peaks feed the meters and the
 * picture is drawn anew. The handlers share the two voice numbers, the clock time_ and the profile
 * queue, and leave their text in title_ for the callback to fetch.
 */
#include "tools/audio_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "audio/mp3_converter.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_clip.hpp"
#include "audio/sound_mixer.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "shell/launch_args.hpp"
#include "shell/preview_host.hpp"
#include "shell/window.hpp"

namespace orvane {
namespace {

// Both ends are part of the range: music_keys wraps from one to the other, over 218 numbers.
constexpr std::uint32_t first_cue = 6500;
constexpr std::uint32_t last_cue = 6717;

// Formats in two passes: the first only measures the text, the second writes it into a string of
// that size. A failed measurement gives an empty string.
std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list copy;
    // Reading a va_list uses it up, so the measuring pass gets a copy and the writing pass the
    // original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size counts the closing null, which std::string has room for behind its text; without
    // the + 1 the last character would be cut off.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    va_end(args);
    return text;
}

// Fills rows y0..y1 and columns x0..x1 (ends exclusive), cut to the frame.
void fill_rect(Image& frame, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint32_t argb) {
    // 64-bit corners let callers pass rectangles that lie partly or wholly outside the frame.
    // Columns -10 to 30 become 0 to 30.
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, frame.width);
    y1 = std::min<std::int64_t>(y1, frame.height);
    // An empty row range just ends the loop below, but std::fill with its start behind its end
    // would run out of the row, so empty columns have to leave here.
    if (x0 >= x1) return;
    for (std::int64_t y = y0; y < y1; ++y) {
        auto row = frame.pixels.begin() + static_cast<std::ptrdiff_t>(y * frame.width);
        std::fill(row + static_cast<std::ptrdiff_t>(x0), row + static_cast<std::ptrdiff_t>(x1), argb);
    }
}

std::uint32_t meter_colour(float level) {
    // The limits themselves belong to the lower colour: exactly 0.9 is still yellow and exactly
    // 0.6 still green.
    if (level > 0.9f) return 0xffe04040u;
    if (level > 0.6f) return 0xffe0c040u;
    return 0xff40c060u;
}

// History entries the panel holds for a frame width.
std::size_t history_capacity(std::int32_t width) { return static_cast<std::size_t>(std::max(width - 220, 1) / 2); }

float peak_level(std::int32_t peak) {
    // -32768 would read a hair above full scale.
    return std::min(static_cast<float>(peak) / 32767.0f, 1.0f);
}

}  // namespace

// Each switch sets its own position as well as the page, so with -sound and -music both given the
// page is 2 while sound_index keeps the place found for -sound.
AudioPreviewStart parse_audio_preview_switches(const SoundBank& bank) {
    AudioPreviewStart start;
    if (const char* value = switch_value("-sound")) {
        const unsigned long wanted = std::strtoul(value, nullptr, 10);
        const auto& numbers = bank.sounds().numbers();
        start.page = 0;
        // Takes the first number not below the wanted one. With sounds 10, 20 and 30, -sound 15
        // gives index 1; -sound 99 finds none and falls back to the last. Text that is no number
        // reads as 0 and gives the first.
        const auto it = std::find_if(numbers.begin(), numbers.end(), [wanted](std::uint32_t n) { return n >= wanted; });
        if (it != numbers.end())
            start.sound_index = static_cast<std::size_t>(it - numbers.begin());
        else
            start.sound_index = numbers.empty() ? 0 : numbers.size() - 1;
    }
    if (const char* value = switch_value("-profile")) {
        const unsigned long wanted = std::strtoul(value, nullptr, 10);
        const auto& profiles = bank.profiles().profiles();
        start.page = 1;
        start.profile_index = 0;
        // There is no break, so the last profile with an id at or below the wanted one stays. With
        // ids 1, 5 and 9, -profile 7 gives index 1, rounding down where -sound rounds up.
        for (std::size_t i = 0; i < profiles.size(); ++i)
            if (profiles[i].id <= wanted) start.profile_index = i;
    }
    if (const char* value = switch_value("-music")) {
        start.page = 2;
        start.music_name = value;
        const std::uint16_t cue = cue_number(start.music_name);
        // The named track plays first; the cue is the place the arrow keys step on from, with 6560
        // when the name yields no number.
        start.cue = cue != 0 ? cue : 6560;
    }
    return start;
}

// Only stores its arguments. The bank is kept by reference and has to outlive the preview.
AudioPreview::AudioPreview(SoundBank& bank, const AudioPreviewStart& start, MixerFactory make_mixer,
                           VariantPicker variant)
    : bank_(bank),
      make_mixer_(std::move(make_mixer)),
      variant_(variant ? std::move(variant)
                       : VariantPicker([] { return static_cast<std::uint32_t>(std::rand()) & 7u; })),
      page_(start.page),
      sound_index_(start.sound_index),
      profile_index_(start.profile_index),
      cue_(start.cue),
      music_name_(start.music_name) {}

// Defined here because the header only declares SoundMixer, and deleting it through the unique_ptr
// needs the full type.
AudioPreview::~AudioPreview() = default;

// Hands each title out once. Of several titles set between two calls only the last is seen, and an
// empty string means there is nothing new.
std::string AudioPreview::take_title() { return std::exchange(title_, std::string()); }

void AudioPreview::set_title(const std::string& title, bool logged) {
    title_ = title;
    // The title goes in as an argument and not as the pattern, so a percent sign in a profile or
    // file name does no harm.
    if (logged) log_line("%s", title.c_str());
}

// time_ moves on first, so the key handlers stamp group_until_ with this frame's time. The
// handlers use mixer_ without a null test, which means the factory has to deliver a mixer.
void AudioPreview::frame(Image& frame, const KeyDown& key_down, double dt) {
    time_ += dt;
    if (!started_) {
        started_ = true;
        mixer_ = make_mixer_();
        start_page();
    }
    std::array<bool, 256> pressed{};
    // Reads all 256 keys, also those the page has no use for, to keep was_down_ current. A held
    // key counts as pressed in one frame only; one already down in the first frame counts there.
    for (std::size_t k = 0; k < pressed.size(); ++k) {
        const bool down = key_down(static_cast<std::uint8_t>(k));
        pressed[k] = down && !was_down_[k];
        was_down_[k] = down;
    }
    if (page_ == 0)
        sounds_keys(pressed);
    else if (page_ == 1)
        profiles_keys(pressed);
    else
        music_keys(pressed);
    update_meters(frame, dt);
    draw(frame);
}

void AudioPreview::start_page() {
    if (page_ == 0) {
        if (!bank_.sounds().numbers().empty()) play_sound();
    } else if (page_ == 1) {
        // Only fills the queue. profiles_keys runs later in the same frame and plays the first
        // group from it.
        queue_all_groups();
    } else {
        play_music();
    }
}

void AudioPreview::sounds_keys(const std::array<bool, 256>& pressed) {
    const auto& numbers = bank_.sounds().numbers();
    if (numbers.empty()) return;
    std::int64_t step = 0;
    if (pressed[keys::down])
        step = -100;
    else if (pressed[keys::up])
        step = 100;
    else if (pressed[keys::left])
        step = -1;
    else if (pressed[keys::right])
        step = 1;
    if (step != 0) {
        const std::int64_t last = static_cast<std::int64_t>(numbers.size()) - 1;
        // The step is added in signed 64 bits, as an unsigned index would wrap below zero: 30 -
        // 100 is -70 and becomes 0. At either end the step changes nothing and the sound plays
        // again.
        sound_index_ =
            static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(sound_index_) + step, 0, last));
        play_sound();
    }
    if (pressed[keys::space]) play_sound();
}

void AudioPreview::profiles_keys(const std::array<bool, 256>& pressed) {
    const auto& profiles = bank_.profiles().profiles();
    if (profiles.empty()) return;
    std::int64_t step = 0;
    if (pressed[keys::left])
        step = -1;
    else if (pressed[keys::right])
        step = 1;
    if (step != 0) {
        const std::int64_t count = static_cast<std::int64_t>(profiles.size());
        // Adding count keeps the left side from going negative. With 40 profiles, left from 0
        // gives (40 + 0 - 1) % 40 = 39 and right from 39 gives 80 % 40 = 0.
        profile_index_ = static_cast<std::size_t>((count + static_cast<std::int64_t>(profile_index_) + step) % count);
        // The queue holds bare group numbers and play_group reads the current profile, so entries
        // left over would play from the new profile.
        queue_.clear();
        const SoundProfile& p = profiles[profile_index_];
        set_title(format("Profil %u \"%s\" (%s)  |  1-8 Gruppe, Leertaste alle", p.id, p.name.c_str(),
                         sound_profile_kind_name(sound_profile_kind(p.id))),
                  false);
    }
    // Key 1 is group 0 and key 8 group 7. Playing one by hand leaves the queue alone, and its
    // remaining groups follow afterwards.
    for (std::int32_t g = 0; g < 8; ++g)
        if (pressed[static_cast<std::size_t>('1' + g)]) play_group(g);
    if (pressed[keys::space]) queue_all_groups();
    // The next group waits for the sound to end and for 0.4 s to pass since the last one. Without
    // the time, empty groups would flash by at one a frame. Music runs on the other voice and is
    // not waited for.
    if (!queue_.empty() && !mixer_->is_playing(sound_voice_) && time_ >= group_until_) {
        const std::int32_t g = queue_.front();
        queue_.pop_front();
        play_group(g);
    }
}

void AudioPreview::music_keys(const std::array<bool, 256>& pressed) {
    std::int32_t step = 0;
    if (pressed[keys::left])
        step = -1;
    else if (pressed[keys::right])
        step = 1;
    if (step == 0) return;
    // play_music prefers a name to a cue, so the name given by -music has to go before stepping
    // has an effect.
    music_name_.clear();
    // The table has gaps: step on until a number with a track.
    do {
        // Left from 6500 gives 6499, which wraps to 6717. The loop ends only at a number with a
        // name, so the range has to hold at least one.
        std::int64_t next = static_cast<std::int64_t>(cue_) + step;
        if (next > last_cue) next = first_cue;
        if (next < first_cue) next = last_cue;
        cue_ = static_cast<std::uint32_t>(next);
    } while (cue_name(cue_) == nullptr);
    play_music();
}

void AudioPreview::queue_all_groups() {
    queue_.clear();
    const auto& profiles = bank_.profiles().profiles();
    if (profiles.empty()) return;
    const SoundProfile& p = profiles[profile_index_];
    for (std::uint32_t g = 0; g < 8; ++g)
        if (!p.event_empty(g)) queue_.push_back(static_cast<std::int32_t>(g));
}

std::string AudioPreview::describe_sound(std::uint32_t number, const std::shared_ptr<SoundClip>& clip) const {
    const char* kind = bank_.sounds().kind(number) == sound_mp3 ? "MP3" : "WAV";
    if (!clip) return format("Ton %u (%s, nicht abspielbar)", number, kind);
    // A clip with rate 0 shows 0 s instead of dividing by zero; 44100 frames at 22050 Hz show 2.00
    // s.
    const double seconds = clip->sample_rate == 0
                               ? 0.0
                               : static_cast<double>(clip->frame_count()) / static_cast<double>(clip->sample_rate);
    return format("Ton %u (%s, %.2f s, %u Hz %s)", number, kind, seconds, clip->sample_rate,
                  clip->channels == 1 ? "mono" : "stereo");
}

void AudioPreview::play_sound() {
    const auto& numbers = bank_.sounds().numbers();
    if (numbers.empty()) return;
    // Stops the previous sound first, so quick paging does not pile up voices. The voice number is
    // 0 when the clip cannot be played.
    mixer_->stop(sound_voice_);
    const std::uint32_t number = numbers[sound_index_];
    const std::shared_ptr<SoundClip> clip = bank_.clip(number);
    sound_voice_ = clip ? mixer_->play_clip(clip, 1.0f, false, 0.0f) : 0;
    set_title(describe_sound(number, clip) + "  |  Pfeile blättern, Leertaste wiederholt");
}

void AudioPreview::play_group(std::int32_t g) {
    const auto& profiles = bank_.profiles().profiles();
    if (profiles.empty()) return;
    const SoundProfile& p = profiles[profile_index_];
    const std::uint32_t kind = sound_profile_kind(p.id);
    const std::uint32_t event = static_cast<std::uint32_t>(g);
    // The mask keeps any picker's value inside the eight variants: 11 becomes 3.
    const std::uint32_t variant = variant_() & 7u;
    const std::uint32_t number = p.sounds[event][variant];
    group_ = g;
    // Set for empty groups too: the panel lights the group for 0.4 s and the queue waits as long.
    group_until_ = time_ + 0.4;
    const char* event_name = sound_event_name(kind, event);
    std::string text;
    if (number == 0) {
        text = format("Profil %u \"%s\" (%s): Gruppe %d %s ist leer", p.id, p.name.c_str(),
                      sound_profile_kind_name(kind), g + 1, event_name);
    } else if (const char* cue = cue_name(number)) {
        // A slot can name a music cue instead of a sound. It replaces the music voice only, and a
        // sound still playing goes on.
        mixer_->stop(music_voice_);
        music_voice_ = mixer_->play_stream(bank_.open_cue(number), 0.8f, false, 0.0f);
        text = format("Profil %u \"%s\": Gruppe %d %s -> Musik %u %s", p.id, p.name.c_str(), g + 1, event_name, number,
                      cue);
    } else {
        mixer_->stop(sound_voice_);
        const std::shared_ptr<SoundClip> clip = bank_.clip(number);
        sound_voice_ = clip ? mixer_->play_clip(clip, 1.0f, false, 0.0f) : 0;
        text = format("Profil %u \"%s\": Gruppe %d %s -> %s", p.id, p.name.c_str(), g + 1, event_name,
                      describe_sound(number, clip).c_str());
    }
    set_title(text + "  |  1-8 Gruppe, Leertaste alle, Pfeile Profil");
}

void AudioPreview::play_music() {
    mixer_->stop(music_voice_);
    // Cleared before the track is opened, so a missing one leaves voice 0 and draw shows the red
    // bar.
    music_voice_ = 0;
    const std::shared_ptr<PcmStream> stream =
        music_name_.empty() ? bank_.open_cue(cue_) : bank_.open_music(music_name_);
    if (stream) music_voice_ = mixer_->play_stream(stream, 1.0f, true, 0.0f);
    const char* cue = cue_name(cue_);
    const std::string label = !music_name_.empty() ? music_name_ : (cue != nullptr ? cue : "");
    const char* suffix = !stream ? " (fehlt)" : mp3_codec_available() ? " (Schleife)" : " (kein MP3-Codec, still)";
    set_title(format("Musik %s%s  |  Pfeile wechseln das Stück", label.c_str(), suffix));
}

void AudioPreview::update_meters(const Image& frame, double dt) {
    std::int32_t left = 0;
    std::int32_t right = 0;
    mixer_->take_peaks(left, right);
    // At 60 frames a second the level keeps 1 - 3/60 = 0.95 of itself per frame. Frames longer
    // than a third of a second would turn the factor negative, hence the floor at 0.
    const float decay = static_cast<float>(std::max(0.0, 1.0 - 3.0 * dt));
    left_level_ = std::max(peak_level(left), left_level_ * decay);
    right_level_ = std::max(peak_level(right), right_level_ * decay);
    // The history takes the raw peak, not the slowly falling meter level.
    history_.push_back(std::max(peak_level(left), peak_level(right)));
    // Worked out each frame because the width can change: 1024 gives (1024 - 220) / 2 = 402
    // entries, 221 or less gives none. A narrower frame drops the oldest.
    const std::size_t capacity = history_capacity(frame.width);
    while (history_.size() > capacity) history_.pop_front();
}

void AudioPreview::draw(Image& frame) {
    const std::int64_t w = frame.width;
    const std::int64_t h = frame.height;
    // The history graph takes half the height between the margins and the page panel lies below
    // it. With h = 720, g is 320: the graph covers rows 40 to 360 and the panel starts at 390.
    // Each history entry is two pixels wide, which makes span.
    const std::int64_t g = (h - 80) / 2;
    const std::int64_t span = 2 * static_cast<std::int64_t>(history_capacity(frame.width));
    fill_rect(frame, 0, 0, w, h, 0xff181818u);

    fill_rect(frame, 40, 40, 100, h - 40, 0xff303030u);
    fill_rect(frame, 110, 40, 170, h - 40, 0xff303030u);
    const std::int64_t pl = saturate_cast<std::int64_t>(left_level_ * static_cast<float>(h - 80));
    const std::int64_t pr = saturate_cast<std::int64_t>(right_level_ * static_cast<float>(h - 80));
    fill_rect(frame, 40, h - 40 - pl, 100, h - 40, meter_colour(left_level_));
    fill_rect(frame, 110, h - 40 - pr, 170, h - 40, meter_colour(right_level_));

    fill_rect(frame, 200, 40, 200 + span, 40 + g, 0xff202830u);
    std::int64_t n = 0;
    for (const float v : history_) {
        const std::int64_t q = saturate_cast<std::int64_t>(v * static_cast<float>(g));
        // Centres the bar in the graph: with g = 320, a value of 100 rows starts at 40 + 110 =
        // 150. Silence still draws one row, so the line never breaks off.
        const std::int64_t top = 40 + (g - q) / 2;
        fill_rect(frame, 200 + 2 * n, top, 202 + 2 * n, top + std::max<std::int64_t>(q, 1), 0xff60a0e0u);
        ++n;
    }

    if (page_ == 0) {
        const auto& numbers = bank_.sounds().numbers();
        fill_rect(frame, 200, 70 + g, 200 + span, 86 + g, 0xff303030u);
        if (!numbers.empty()) {
            const std::int64_t m = saturate_cast<std::int64_t>(
                static_cast<double>(sound_index_) / static_cast<double>(numbers.size()) * static_cast<double>(span));
            fill_rect(frame, 200 + m, 66 + g, 204 + m, 90 + g, 0xffe0e0e0u);
            const bool mp3 = bank_.sounds().kind(numbers[sound_index_]) == sound_mp3;
            fill_rect(frame, 200, 100 + g, 240, 116 + g, mp3 ? 0xffc08040u : 0xff4080c0u);
        }
    } else if (page_ == 1) {
        const auto& profiles = bank_.profiles().profiles();
        if (!profiles.empty()) {
            const SoundProfile& p = profiles[profile_index_];
            // Eight boxes share the span. 800 gives a step of 100 and a width of 92; 160 would
            // give only 20, so the step stays at 28 and the boxes run past the span.
            const std::int64_t a = span / 8;
            const std::int64_t width = a < 29 ? 20 : a - 8;
            const std::int64_t step = a < 29 ? 28 : a;
            for (std::uint32_t i = 0; i < 8; ++i) {
                const std::int64_t x = 200 + static_cast<std::int64_t>(i) * step;
                std::uint32_t colour = p.event_empty(i) ? 0xff282828u : 0xff406080u;
                if (group_ == static_cast<std::int32_t>(i) && time_ < group_until_) colour = 0xffe0c040u;
                fill_rect(frame, x, 70 + g, x + width, 110 + g, colour);
                const auto sounds = p.event_sounds(i);
                for (std::int64_t j = 0; j < static_cast<std::int64_t>(sounds.size()); ++j)
                    fill_rect(frame, x + 4 + 6 * j, 116 + g, x + 8 + 6 * j, 126 + g, 0xffa0a0a0u);
            }
        }
    } else {
        fill_rect(frame, 200, 70 + g, 200 + span, 86 + g, 0xff303030u);
        // Shows that time passes, not the place in the track: the bar fills every four seconds,
        // and at 3 s it covers three quarters of the span.
        const std::int64_t bar = saturate_cast<std::int64_t>(std::fmod(time_, 4.0) * 0.25 * static_cast<double>(span));
        const bool playing = music_voice_ != 0 && mixer_->is_playing(music_voice_);
        fill_rect(frame, 200, 70 + g, 200 + bar, 86 + g, playing ? 0xff40c060u : 0xff803030u);
    }
}

int run_audio_preview(LaunchArgs& args, GameFiles& files) {
    SoundBank bank(files);
    log_line("sound.pak: %zu Töne, sndProfiles.pak: %zu Profile, MP3-Codec (ACM): %s", bank.sounds().numbers().size(),
             bank.profiles().profiles().size(), mp3_codec_available() ? "ja" : "nein");
    const AudioPreviewStart start = parse_audio_preview_switches(bank);
    Window* window_seen = nullptr;
    // The mixer wants the window's handle, but the window is first seen in the host's callback.
    // The factory therefore holds window_seen by reference and reads it when the first frame calls
    // it.
    AudioPreview preview(bank, start, [&window_seen]() -> std::unique_ptr<SoundMixer> {
        try {
            return std::make_unique<SoundMixer>(window_seen ? window_seen->native_handle() : nullptr, 44100, false);
        } catch (const std::exception& e) {
            // Sound never stops the view: without its thread the mixer still takes and drops voices.
            log_line(LogLevel::error, "Ton: %s", e.what());
            return std::make_unique<SoundMixer>(44100);
        }
    });
    return run_preview_host(args, "Orvane Prime (re-orvaneprime): Ton",
                            [&preview, &window_seen](Image& frame, Window& window, double dt) {
                                // Has to be set before preview.frame, whose first call makes the
                                // mixer from it.
                                window_seen = &window;
                                preview.frame(
                                    frame, [&window](std::uint8_t k) { return window.key_down(k); }, dt);
                                const std::string title = preview.take_title();
                                if (!title.empty()) window.set_title(title);
                                return true;
                            });
}

}  // namespace orvane
