#pragma once
// What the fight shows and sounds like around the hero: the creature a click attacks, the damage
// numbers rising over the fighters and the fight events' sounds, placed by distance and side.
#include <cstdint>
#include <vector>

#include "render/world_camera.hpp"
#include "world/actor_scene.hpp"

namespace orvane::game {
class GameSession;
struct FightEvent;
}

namespace orvane {

class GuiPainter;
class MusicDirector;
class SoundBank;

// The creature to attack under a frame point, or 0.
std::uint32_t attack_target_at(game::GameSession& game, const std::vector<scene::ActorHit>& hits,
                               const WorldCamera& camera, float x, float y);

void draw_damage_numbers(GuiPainter& painter, game::GameSession& game, const WorldCamera& camera);

struct FightFeedback {
    std::uint32_t seed = 1;

    void play_event_sounds(game::GameSession& game, const std::vector<game::FightEvent>& events,
                           const WorldCamera& camera, MusicDirector& music, const SoundBank* bank);
};

}  // namespace orvane
