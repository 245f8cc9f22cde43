#pragma once

// The remote heroes of a multiplayer game in the running game's world view: culled, tested
// against the floor the local view shows, and queued as draw items among the world's actors.

#include <cstdint>
#include <vector>

#include "net/net_session.hpp"

namespace orvane {

class ArchiveSet;
class GameFiles;
class ModelCache;
class TextureAtlas;
struct ActorDrawItem;
namespace game {
class GameSession;
}

// Remote heroes drawn with the running game's models, ordered among the world's actors by cell.
class GameRemoteHeroDrawer final : public net::RemoteHeroDrawer {
public:
    GameRemoteHeroDrawer(game::GameSession& game, ModelCache* cache, ArchiveSet* archives, TextureAtlas* atlas,
                         const GameFiles& files)
        : game_(game), cache_(cache), archives_(archives), atlas_(atlas), files_(files) {}

    // The frame's draw list; the views of the next set_heroes go there.
    std::vector<ActorDrawItem>* draw_list = nullptr;
    // What the last set_heroes did with its views.
    std::int32_t drawn = 0;
    std::int32_t culled = 0;
    std::int32_t without_model = 0;

    net::RemoteHeroLook look(std::uint32_t hero_class) override;
    void set_heroes(const WorldCamera& camera, double cache_clock,
                    const std::vector<net::RemoteHeroView>& views) override;
    bool screen_point(const WorldCamera& camera, const net::RemoteHeroView& view, double& x, double& y) override;
    void world_to_screen(double x, double y, std::int32_t level, const WorldCamera& camera, double& sx,
                         double& sy) override;
    // Shown only where the local view shows that floor: the same rule as the own world's floors.
    bool floor_shown(const net::RemoteHeroView& view) const;

private:
    game::GameSession& game_;
    ModelCache* cache_;
    ArchiveSet* archives_;
    TextureAtlas* atlas_;
    const GameFiles& files_;
};

}  // namespace orvane
