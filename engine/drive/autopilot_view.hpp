#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/world_camera.hpp"
#include "world/actor_scene.hpp"

namespace orvane::game {
class GameSession;
}
namespace orvane::interact {
class Interaction;
}

namespace orvane::flow {

// What lies under a frame point; 0 means none.
struct PickResult {
    std::uint32_t creature_id = 0;
    std::uint32_t object_id = 0;
    std::uint32_t attack_target_id = 0;
};

// How the route runner sees the running program: it only reads, it never changes the game.
class AutopilotView {
public:
    virtual ~AutopilotView() = default;
    virtual std::uint32_t flow_state() const = 0;
    // The running game (start phase 6), else null.
    virtual game::GameSession* game() = 0;
    // Null while there is no running game.
    virtual interact::Interaction* interaction() = 0;
    virtual const WorldCamera& camera() = 0;
    virtual std::int32_t frame_width() const = 0;
    virtual std::int32_t frame_height() const = 0;
    virtual bool target_point(const std::string& name, float& x, float& y) = 0;
    virtual PickResult pick_at(float x, float y) = 0;
    virtual const std::vector<scene::ActorHit>& actor_hits() = 0;
    virtual bool key_point(std::uint32_t key, float& x, float& y) = 0;
    virtual bool row_point(int row, float& x, float& y) = 0;
    virtual bool inventory_open() = 0;
};

}  // namespace orvane::flow
