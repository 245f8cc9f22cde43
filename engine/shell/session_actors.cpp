// The actors of the in-game frame: the hero, the creatures and the animated objects.
#include <cmath>
#include <memory>
#include <vector>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "render/model_cache.hpp"
#include "shell/session.hpp"
#include "world/actor_draw_item.hpp"
#include "world/actor_scene.hpp"
#include "world/game_session.hpp"

namespace orvane {

void Session::collect_actors(std::vector<ActorDrawItem>& out) {
    // The scene is built with the game's view (loading phase 2).
    if (game_ == nullptr || model_cache_ == nullptr || actor_scene_ == nullptr) return;
    model_cache_->begin_frame(model_clock_);
    actor_scene_->build(camera_, model_clock_, out);
}

}  // namespace orvane
