/*
 * Chooses the track to play and drives its volume. Script orders, menu tracks and the sector
 * handed to update end in two slots, current_ fading in and previous_ fading out, while jingles
 * and one-shot sounds run beside them. The flag ambience_turn_ says which half of the alternation
 * is running, ambience or area music. on_flow_event opens and closes the game state, and update
 * does nothing until game_running has arrived. Slots keep name and volume even with voice 0, so
 * the choice of track goes on while silenced or without an output.
 */
#include "audio/music_director.hpp"

#include <algorithm>
#include <initializer_list>

#include "audio/sound_bank.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"

namespace orvane {
namespace {

constexpr double fade_seconds = 7.0;
constexpr double swap_seconds = 180.0;
constexpr double swap_postpone = 20.0;
constexpr double hold_seconds = 300.0;
constexpr double swap_soon = 200.0;  // above swap_seconds: the next swap is due at once

bool in_range(std::uint32_t n, std::uint32_t first, std::uint32_t last) { return n >= first && n <= last; }

}  // namespace

// The first group holding the cue decides. Cue 6535 gives 0.8, and with the default music volume
// of 0.8 its track heads for 0.64.
float cue_gain(std::uint32_t cue) {
    struct Gain {
        float gain;
        std::initializer_list<std::uint32_t> cues;
    };
    static const Gain gains[] = {
        {0.9f, {6500}},
        {0.85f, {6512, 6560}},
        {0.8f, {6530, 6535, 6536, 6537, 6564, 6565, 6569, 6701, 6702, 6705}},
        {0.75f, {6602}},
        {0.7f, {6509, 6510, 6531, 6550, 6562, 6708, 6709}},
        {0.65f, {6532, 6533}},
        {0.6f, {6504, 6703, 6706, 6707}},
        {0.5f, {6518, 6549, 6704, 6714, 6716}},
        {0.35f, {6715}},
    };
    if (in_range(cue, 6570, 6585)) return 0.7f;
    for (const Gain& g : gains) {
        if (std::find(g.cues.begin(), g.cues.end(), cue) != g.cues.end()) return g.gain;
    }
    return 1.0f;
}

bool is_atmospot(std::uint32_t area) { return area == 6504 || area == 6508 || area == 6509; }

// The nature byte decides first and the area number is the fallback. Area 6520 with nature 16
// gives 6500, with nature 0 it gives 6511; area 6701 with nature 32 still gives 6712.
std::uint32_t area_track_cue(std::uint32_t area, std::uint8_t nature) {
    // These areas have an ambience of their own whatever their nature byte says.
    const bool by_area_only = area == 6701 || area == 6704 || area == 6706 || area == 6707 || area == 6715;
    if (!by_area_only) {
        if (nature == 16 || nature == 240) return 6500;
        if (nature == 32) return 6501;
        if (nature == 48 || nature == 64 || nature == 80) return 6503;
        if (nature == 96) return 6502;
        if (nature == 128) return 6511;
    }
    struct AreaCue {
        std::uint32_t cue;
        std::initializer_list<std::uint32_t> areas;
    };
    static const AreaCue by_area[] = {
        {6503, {6504, 6509, 6544, 6550, 6560, 6561, 6562, 6705}},
        {6511, {6508, 6520, 6521, 6522, 6523}},
        {6500, {6510}},
        {6502, {6540}},
        {6501, {6563}},
        {6712, {6701}},
        {6711, {6704, 6715}},
        {6713, {6706, 6707}},
    };
    for (const AreaCue& a : by_area) {
        if (std::find(a.areas.begin(), a.areas.end(), area) != a.areas.end()) return a.cue;
    }
    return 0;
}

// A name without a cue number has cue 0 and so gain 1.0. The prefix test is case-sensitive and
// also takes in the "ATMOSPOT_" names.
float MusicDirector::track_gain(const std::string& name) const {
    const bool ambience = name.compare(0, 4, "ATMO") == 0;
    return cue_gain(cue_number(name)) * (ambience ? ambience_volume_ : music_volume_);
}

// A current track whose gain is 0 does not count as fading, since its volume cannot lie below
// that.
bool MusicDirector::is_fading() const {
    return !previous_.name.empty() || (!current_.name.empty() && current_.volume < track_gain(current_.name));
}

// jingle_ keeps its voice number after the jingle has run out, so the output has to be asked.
bool MusicDirector::jingle_playing() const {
    return jingle_ != 0 && output_ != nullptr && output_->is_playing(jingle_);
}

void MusicDirector::stop_track(MusicTrack& track) {
    if (output_ != nullptr && track.voice != 0) output_->stop(track.voice);
    track = MusicTrack{};
}

// The volume is stored even when nothing can be played, so fade can go on counting for a track
// with voice 0.
void MusicDirector::start_track(MusicTrack& track, float volume) {
    track.volume = volume;
    track.voice =
        output_ != nullptr && !silenced_ && !track.name.empty() ? output_->play_music(track.name, volume, true) : 0;
}

void MusicDirector::switch_to(const std::string& name) {
    // Ordering the running track again must not restart it. play_cue still reports success in that
    // case, so the swap in update counts as done.
    if (name.empty() || name == current_.name) return;
    if (name == previous_.name) {
        // The track that was fading out fades in again from where it was.
        std::swap(current_, previous_);
    } else {
        // There is room for one outgoing track only: if a fade is still running, the older track
        // is cut off here and the current one fades out from the volume it has reached.
        stop_track(previous_);
        previous_ = std::move(current_);
        current_ = MusicTrack{};
        current_.name = name;
        start_track(current_, 0.0f);
    }
    log_line("Musik: %s (Gebiet %u, Natur 0x%02X)", shown_name(name).c_str(), area_, static_cast<unsigned>(nature_));
}

// False means that the number has no track and nothing changed; update relies on this to keep a
// swap pending.
bool MusicDirector::play_cue(std::uint32_t cue) {
    const char* name = cue == 0 ? nullptr : cue_name(cue);
    if (name == nullptr) return false;
    switch_to(name);
    return true;
}

bool MusicDirector::play_ambience() { return play_cue(area_track_cue(area_, nature_)); }

// Area numbers are cue numbers at the same time, so the area goes in directly; area 0 yields
// false.
bool MusicDirector::play_area_music() { return play_cue(area_); }

void MusicDirector::stop_one_shots_and_jingle() {
    if (output_ != nullptr) {
        for (std::uint32_t id : one_shots_) output_->stop(id);
        if (jingle_ != 0) output_->stop(jingle_);
    }
    one_shots_.clear();
    jingle_ = 0;
}

void MusicDirector::stop_all() {
    stop_one_shots_and_jingle();
    stop_track(previous_);
    // The current track keeps its name and volume so that it can start again.
    if (output_ != nullptr && current_.voice != 0) output_->stop(current_.voice);
    current_.voice = 0;
}

// Leaves the track slots alone, so callers stop those themselves. Sector key -1 makes the first
// real sector count as a change, which picks the first track.
void MusicDirector::reset_game_state() {
    nature_ = 0;
    area_ = 0;
    sector_key_ = -1;
    swap_timer_ = 0.0;
    hold_timer_ = 0.0;
    in_game_ = false;
    ambience_turn_ = true;
}

void MusicDirector::fade(double dt) {
    // The step is a share of the full gain, so a fade over the whole range takes 7 seconds at any
    // loudness. At gain 0.56 and dt 0.035 the step is 0.005 and the volume moves by 0.0028.
    const double step = dt / fade_seconds;
    if (!current_.name.empty()) {
        const float gain = track_gain(current_.name);
        // The upper bound also pulls the volume down at once when the gain was lowered during the
        // fade.
        current_.volume = std::min(static_cast<float>(gain * step + current_.volume), gain);
        if (output_ != nullptr && current_.voice != 0) output_->set_volume(current_.voice, current_.volume);
    }
    if (!previous_.name.empty()) {
        const float gain = track_gain(previous_.name);
        const float v = static_cast<float>(previous_.volume - gain * step);
        // A gain of 0 (volume turned down to nothing) would never finish the fade.
        if (v <= 0.0f || gain <= 0.0f) {
            stop_track(previous_);
        } else {
            previous_.volume = v;
            if (output_ != nullptr && previous_.voice != 0) output_->set_volume(previous_.voice, v);
        }
    }
}

void MusicDirector::update(double dt, const MusicSector* sector) {
    if (!in_game_) return;
    if (hold_timer_ > 0.0) hold_timer_ = std::max(0.0, hold_timer_ - dt);

    // With x below 100 each sector gets a key of its own: x 7, y 12 gives 1207. No sector gives
    // -1.
    const std::int32_t key = sector != nullptr ? sector->y * 100 + sector->x : -1;
    if (key != sector_key_) {
        sector_key_ = key;
        // A sector without an area cue keeps the last area and nature. They are recorded during a
        // hold as well, so the next choice after it uses the newest area.
        if (sector != nullptr && sector->area_cue != 0) {
            area_ = sector->area_cue;
            nature_ = sector->nature;
            if (is_atmospot(area_)) ambience_turn_ = true;
        }
        if (!(hold_timer_ > 0.0)) {
            if (ambience_turn_) {
                play_ambience();
            } else if (!is_fading() && !jingle_playing()) {
                play_area_music();
            }
        }
    }

    swap_timer_ += dt;
    if (area_ != 0 && !is_atmospot(area_)) {
        if (swap_timer_ > swap_seconds && is_fading()) swap_timer_ -= swap_postpone;
        if (swap_timer_ > swap_seconds && !(hold_timer_ > 0.0)) {
            // The flag names the half now running, so the other one is started. Without a track
            // for it, timer and flag stay as they are and the swap is tried again later.
            const bool done = ambience_turn_ ? play_area_music() : play_ambience();
            if (done) {
                swap_timer_ = 0.0;
                ambience_turn_ = !ambience_turn_;
            }
        }
    }
    // Comes after the choice, so a track started in this call already gets its first step.
    fade(dt);
}

void MusicDirector::on_flow_event(std::uint32_t kind) {
    switch (kind) {
        case play_movies:
            // A game interrupted by a movie keeps its track to continue with.
            stop_all();
            if (!in_game_) current_ = MusicTrack{};
            break;
        case start_game:
            stop_one_shots_and_jingle();
            // Outside the game the current track, such as menu music, plays on until game_running
            // stops it.
            if (in_game_) {
                stop_track(previous_);
                stop_track(current_);
            }
            reset_game_state();
            break;
        case game_running:
            log_line("Sprung: Spiel");
            if (!in_game_) {
                stop_all();
                current_ = MusicTrack{};
                in_game_ = true;
            } else if (!current_.name.empty() && current_.voice == 0) {
                start_track(current_, current_.volume);
            }
            break;
        case back_to_menu:
        case quit:
            stop_all();
            current_ = MusicTrack{};
            reset_game_state();
            break;
        default:
            break;
    }
}

void MusicDirector::play_track(const std::string& name) {
    // Keeps update from fading or replacing this track until the game runs again.
    in_game_ = false;
    stop_track(previous_);
    stop_track(current_);
    current_.name = name;
    start_track(current_, track_gain(name));
}

void MusicDirector::on_script_sound(const MusicRequest& request) {
    if (request.control >= 0) {
        log_line("Skript: Tonsteuerung %d", request.control);
        hold_timer_ = request.control != 0 ? hold_seconds : 0.0;
        if (request.control != 0) {
            // The hold blocks swaps for 300 seconds; the raised timer makes the change from area
            // music to ambience due once it allows them.
            if (!ambience_turn_) swap_timer_ = swap_soon;
        } else if (area_ != 0) {
            if (ambience_turn_) {
                play_ambience();
            } else {
                play_area_music();
            }
        }
        return;
    }

    std::uint32_t n = request.cue_number;
    // A known name overrides the number; the number counts only when the name is empty or has no
    // cue.
    if (!request.name.empty()) {
        if (const std::uint16_t cue = cue_number(request.name); cue != 0) n = cue;
    }
    std::string track;
    // Inside the cue range the table decides alone: number 6519 with an unknown name has no entry
    // and is refused. Outside it the name itself is taken as the track.
    if (in_range(n, 6500, 6717)) {
        if (const char* name = cue_name(n)) track = name;
    } else {
        track = request.name;
    }
    if (track.empty()) {
        log_line("Skript: Musik %s (%u) unbekannt", shown_name(request.name).c_str(), request.cue_number);
        return;
    }
    log_line("Skript: %s %s (%u)", request.jingle ? "Jingle" : "Musik", shown_name(track).c_str(), request.cue_number);
    if (!request.jingle) {
        switch_to(track);
        return;
    }
    if (!ambience_turn_) swap_timer_ = swap_soon;
    if (output_ != nullptr && !silenced_) {
        // One jingle at a time: a new one cuts off the last. Its volume is set here and
        // volume_changed does not touch it.
        if (jingle_ != 0) output_->stop(jingle_);
        jingle_ = output_->play_music(track, track_gain(track), false);
    }
}

std::uint32_t MusicDirector::play_sound(std::uint32_t number, float volume, float pan) {
    if (output_ == nullptr || silenced_) return 0;
    const std::uint32_t id = output_->play_sound(number, volume, pan);
    // Finished voices are dropped whenever a sound starts, which keeps the list short without work
    // per frame.
    std::erase_if(one_shots_, [this](std::uint32_t v) { return !output_->is_playing(v); });
    if (id != 0) one_shots_.push_back(id);
    return id;
}

void MusicDirector::stop_voice(std::uint32_t voice) {
    if (output_ != nullptr && voice != 0) output_->stop(voice);
}

void MusicDirector::volume_changed(bool was_fading) {
    // A running fade heads for the new gain by itself; a jump would cut it short.
    if (current_.name.empty() || was_fading) return;
    current_.volume = track_gain(current_.name);
    if (output_ != nullptr && current_.voice != 0) output_->set_volume(current_.voice, current_.volume);
}

void MusicDirector::set_music_volume(float volume) {
    // Must be asked before the new volume is stored. A track resting at 0.56 would look like a
    // running fade once its gain had risen to 0.7.
    const bool fading = is_fading();
    music_volume_ = volume;
    volume_changed(fading);
}

void MusicDirector::set_ambience_volume(float volume) {
    const bool fading = is_fading();
    ambience_volume_ = volume;
    volume_changed(fading);
}

void MusicDirector::set_silenced(bool on) {
    if (on == silenced_) return;
    silenced_ = on;
    if (on) {
        stop_all();
    } else if (!current_.name.empty()) {
        // The track chosen last during the silence starts at full gain, without a fade.
        start_track(current_, track_gain(current_.name));
    }
}

}  // namespace orvane
