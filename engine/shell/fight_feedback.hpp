#pragma once
// What the fight shows and sounds like around the hero: the creature a click attacks, the damage
// numbers rising over the fighters and the fight events' sounds, placed by distance and side.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/world_camera.hpp"
#include "world/actor_scene.hpp"

namespace orvane::game {
class GameSession;
struct DamageNumber;
struct FightEvent;
}  // namespace orvane::game

namespace orvane {

class GuiPainter;
class MusicDirector;
class SoundBank;

// The creature to attack under a frame point, or 0.
std::uint32_t attack_target_at(game::GameSession& game, const std::vector<scene::ActorHit>& hits,
                               const WorldCamera& camera, float x, float y);
// The creature hit whose rectangle holds the point and that accepts: the front-most (greatest
// anchor y) wins, the earlier one on a tie; 0 when none.
std::uint32_t front_creature_hit(const std::vector<scene::ActorHit>& hits, float x, float y,
                                 const std::function<bool(std::uint32_t)>& accepts);

// A damage number is fully visible up to 0.7 s, then fades out until 1.8 s.
float damage_number_fade(double age);
// Where and how one damage number shows: frame pixels, fade and colour (yellow for a creature's
// loss, red for the hero's). The number rises 30 world screen units a second.
struct DamageNumberLook {
    double x = 0.0;
    double y = 0.0;
    float fade = 0.0f;
    std::uint32_t colour = 0;
};
DamageNumberLook damage_number_look(const game::DamageNumber& entry, const WorldCamera& camera);
// Draws the live damage numbers on the hero's level; the number of them drawn.
std::size_t draw_damage_numbers(GuiPainter& painter, game::GameSession& game, const WorldCamera& camera);

// How a fight event's sound is heard from the hero: not at all beyond 1500 world units, else
// fading with distance from 0.8 and panned by the event's side of the view.
inline constexpr double event_sound_range = 1500.0;
struct EventSoundPlacement {
    bool heard = false;
    float volume = 0.0f;
    float pan = 0.0f;
};
EventSoundPlacement event_sound_placement(double event_x, double event_y, double hero_x, double hero_y,
                                          const WorldCamera& camera);

struct FightFeedback {
    std::uint32_t seed = 1;
    // Sounds handed to the music director since the Session was built, and the last of them.
    std::uint64_t sounds_played = 0;
    std::uint32_t last_sound = 0;
    EventSoundPlacement last_placement;

    // The number of sounds played.
    std::size_t play_event_sounds(game::GameSession& game, const std::vector<game::FightEvent>& events,
                                  const WorldCamera& camera, MusicDirector& music, const SoundBank* bank);
};

}  // namespace orvane
