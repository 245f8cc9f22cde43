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
    if (game_ == nullptr || model_cache_ == nullptr) return;
    if (actor_scene_ == nullptr) {
        actor_scene_ =
            std::make_unique<scene::ActorScene>(game_.get(), model_cache_.get(), archive_set_.get(), atlas_.get());
        if (const game::HeroMotion* hero = game_->hero_motion.get(); hero != nullptr) {
            const std::int32_t ready =
                actor_scene_->preload(saturate_cast<std::int32_t>(std::floor(hero->x / 53.66563)),
                                      saturate_cast<std::int32_t>(std::floor(hero->y / 53.66563)), 32, model_clock_);
            log_line("Sitzung: %d Modelle vorgeladen", ready);
        }
    }
    model_cache_->begin_frame(model_clock_);
    actor_scene_->build(camera_, model_clock_, out);
}

}  // namespace orvane
