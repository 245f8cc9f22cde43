#pragma once

// A game started on the sample game, for the interaction tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "data/mod_set.hpp"
#include "interact/interaction.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "world/game_session.hpp"
#include "world/path_search.hpp"

namespace orvane::interact {

// A running game with its interaction layer.
struct RunningGame {
    RunningGame() : RunningGame(test::shared_sample_game().files()) {}
    explicit RunningGame(GameFiles game) : files(std::move(game)), session(files, options()), interaction(session) {
        for (int i = 0; i < 100 && !session.advance_start(); ++i) {
        }
    }
    static game::GameSessionOptions options() {
        game::GameSessionOptions o;
        o.start.hero_class = 1;
        o.start.hero_name = "Testheld";
        return o;
    }
    game::CreatureRecord* creature(const std::string& name) {
        for (game::CreatureRecord& c : session.population.creatures) {
            if (c.name == name && !c.dead) return &c;
        }
        return nullptr;
    }
    game::WorldObject* object(const std::string& name) {
        for (game::WorldObject& o : session.population.objects) {
            if (o.name == name && !o.removed) return &o;
        }
        return nullptr;
    }
    // Fills the population to its limits with creatures of forty names in eight groups (the
    // creatures of dead_group, if any, dead) and objects of forty names.
    void fill_population(int dead_group = -1) {
        game::Population& p = session.population;
        for (std::size_t i = p.creatures.size(); i < game::creature_limit; ++i) {
            game::CreatureRecord c;
            c.name = "Kreatur " + std::to_string(i % 40);
            c.type = 5;
            c.group = static_cast<std::int32_t>(i % 8);
            c.dead = c.group == dead_group;
            p.add_creature(std::move(c));
        }
        for (std::size_t i = p.objects.size(); i < game::object_limit; ++i) {
            game::WorldObject o;
            o.name = "Ding " + std::to_string(i % 40);
            o.type = 7;
            p.add_object(std::move(o));
        }
    }
    // Places the hero on a walkable cell next to the point.
    void hero_near(double x, double y) {
        const std::int32_t cx = game::cell_of(x);
        const std::int32_t cy = game::cell_of(y);
        for (std::int32_t r = 1; r < 4; ++r) {
            for (std::int32_t dy = -r; dy <= r; ++dy) {
                for (std::int32_t dx = -r; dx <= r; ++dx) {
                    if (session.cell_grid.is_walkable(cx + dx, cy + dy, 0)) {
                        session.hero_motion->place_at(game::CellPos{cx + dx, cy + dy, 0});
                        return;
                    }
                }
            }
        }
        session.hero_motion->place_at(game::CellPos{cx, cy, 0});
    }

    GameFiles files;
    game::GameSession session;
    Interaction interaction;
};

}  // namespace orvane::interact
