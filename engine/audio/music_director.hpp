#pragma once

// Which music and ambience track plays: area music and ambience of the hero's sector taking
// turns every 180 seconds with 7-second cross-fades, jingles, menu music, the quest scripts'
// music orders and the one-shot sounds of the game and the menus.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/music_request.hpp"
#include "audio/sound_output.hpp"

namespace orvane {

// What the director reads of the sector index entry of the hero's sector.
struct MusicSector {
    std::int32_t x = 0;          // 0..99
    std::int32_t y = 0;          // 0..99
    std::uint32_t area_cue = 0;  // 0 = none
    std::uint8_t nature = 0;
};

struct MusicTrack {
    std::string name;         // empty = no track
    std::uint32_t voice = 0;  // 0 = not playing
    float volume = 0.0f;      // the gain it plays at now
};

// Relative loudness of a cue's track; 1.0 for every other number.
float cue_gain(std::uint32_t cue);
// Areas inside which the ambience plays and nothing swaps.
bool is_atmospot(std::uint32_t area);
// The ambience cue of an area with its nature byte; 0 = none.
std::uint32_t area_track_cue(std::uint32_t area, std::uint8_t nature);

class MusicDirector {
public:
    // Flow command kinds the session hands over before acting on them.
    enum FlowEvent : std::uint32_t {
        play_movies = 0,
        start_game = 1,
        game_running = 2,
        back_to_menu = 3,
        quit = 4,
    };

    // null: no sound. The output must outlive the director or be replaced first.
    void set_output(flow::SoundOutput* output) { output_ = output; }

    void on_flow_event(std::uint32_t kind);
    // Once per game frame with the hero's sector, or null outside any sector.
    void update(double dt, const MusicSector* sector);
    // The same with the world's sector index entry (fields x, y, area_cue, nature).
    template <class Entry>
    void update(double dt, const Entry* entry) {
        if (entry == nullptr) return update(dt, static_cast<const MusicSector*>(nullptr));
        const MusicSector sector{static_cast<std::int32_t>(entry->x), static_cast<std::int32_t>(entry->y),
                                 static_cast<std::uint32_t>(entry->area_cue), static_cast<std::uint8_t>(entry->nature)};
        update(dt, &sector);
    }
    void on_script_sound(const MusicRequest& request);
    // Menu music: leaves the game and plays the track at once, without a fade.
    void play_track(const std::string& name);
    std::uint32_t play_sound(std::uint32_t number, float volume, float pan);
    void stop_voice(std::uint32_t voice);
    void set_music_volume(float volume);
    void set_ambience_volume(float volume);
    void set_silenced(bool on);

    // The gain a track heads for: its cue gain times the music or (for "ATMO...") ambience volume.
    float track_gain(const std::string& name) const;
    bool is_fading() const;

    const MusicTrack& current() const { return current_; }
    const MusicTrack& previous() const { return previous_; }
    std::uint32_t jingle_voice() const { return jingle_; }
    const std::vector<std::uint32_t>& one_shots() const { return one_shots_; }
    float music_volume() const { return music_volume_; }
    float ambience_volume() const { return ambience_volume_; }
    bool silenced() const { return silenced_; }
    bool in_game() const { return in_game_; }
    bool ambience_turn() const { return ambience_turn_; }
    double swap_timer() const { return swap_timer_; }
    double hold_timer() const { return hold_timer_; }
    std::int32_t sector_key() const { return sector_key_; }
    std::uint32_t area() const { return area_; }
    std::uint8_t nature() const { return nature_; }

private:
    void stop_track(MusicTrack& track);
    void start_track(MusicTrack& track, float volume);
    void switch_to(const std::string& name);
    bool play_ambience();
    bool play_area_music();
    bool play_cue(std::uint32_t cue);
    void stop_one_shots_and_jingle();
    void stop_all();
    void reset_game_state();
    void fade(double dt);
    bool jingle_playing() const;
    // Applies the stored volumes to the current track unless a fade was running.
    void volume_changed(bool was_fading);

    flow::SoundOutput* output_ = nullptr;
    MusicTrack current_;
    MusicTrack previous_;
    std::uint32_t jingle_ = 0;
    std::vector<std::uint32_t> one_shots_;
    float music_volume_ = 0.8f;
    float ambience_volume_ = 0.5f;
    bool silenced_ = false;
    bool in_game_ = false;
    bool ambience_turn_ = true;
    double swap_timer_ = 0.0;
    double hold_timer_ = 0.0;
    std::int32_t sector_key_ = -1;
    std::uint32_t area_ = 0;
    std::uint8_t nature_ = 0;
};

}  // namespace orvane
