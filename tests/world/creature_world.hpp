#pragma once

// A game started on the sample game without its sector scripts, around the hero's start, for the
// tests of the creatures' fights and walks: they place their own creatures.

#include <gtest/gtest.h>

#include <memory>

#include "sample_game/sample_textures.hpp"
#include "support/sample_game_dir.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/npc_mover.hpp"

namespace orvane::game {

struct CreatureWorld : testing::Test {
    GameFiles files = test::shared_sample_game().files();
    std::unique_ptr<GameSession> s;

    CreatureWorld() {
        GameSessionOptions o;
        o.start.hero_class = 1;
        o.start.hero_name = "Testheld";
        o.run_scripts = false;
        o.seed = 1234;
        s = std::make_unique<GameSession>(files, o);
        for (int i = 0; i < 20 && !s->advance_start(); ++i) {
        }
        // The sectors around the start, loaded as the world streamer would.
        for (std::int32_t y = 3150; y <= 3300; y += 64) {
            for (std::int32_t x = 3150; x <= 3300; x += 64) s->cell_grid.is_walkable(x, y, 0);
        }
    }
    HeroMotion& hero() { return *s->hero_motion; }
    CreatureAi& ai() { return *s->creature_ai; }
    NpcMover& mover() { return *s->npc_mover; }

    CreatureRecord& add(std::int32_t type, double dx, double dy, bool hostile = true, std::uint32_t behaviour = 0) {
        CreatureRecord c;
        c.type = type;
        c.x = c.home_x = hero().x + dx;
        c.y = c.home_y = hero().y + dy;
        c.level = hero().level;
        c.hostile = hostile;
        c.behaviour = behaviour;
        c.behaviour_set = true;
        return *s->population.add_creature(c);
    }
    // A creature engaged in a fight with the hero, as the aggression test leaves it.
    CreatureRecord& engaged(std::int32_t type, double dx, double dy) {
        CreatureRecord& c = add(type, dx, dy);
        FightState& st = *ai().fight_state(static_cast<std::int32_t>(c.id));
        st.kind = 1;
        c.stay_put = true;
        return c;
    }
    FightState& state(const CreatureRecord& c) { return *ai().fight_state(static_cast<std::int32_t>(c.id)); }
    // add() may move the population's records: the tests hold ids and look them up again.
    CreatureRecord& find(std::uint32_t id) {
        for (CreatureRecord& c : s->population.creatures) {
            if (c.id == id) return c;
        }
        ADD_FAILURE() << "no creature " << id;
        return s->population.creatures.front();
    }
};

}  // namespace orvane::game
