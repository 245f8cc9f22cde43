// The state machines that CreatureAi::update runs every frame: the hero's and each creature's
// fight step, attack starts, blows, deaths with their rewards, and regeneration.

#include <algorithm>
#include <cmath>

#include "world/balance_values.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/lcg.hpp"
#include "world/npc_mover.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::game {

namespace {

// Distance on the ground plane only. The step methods compare levels themselves before they let an
// attack start.
double distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// Clears the path and its levels together and rewinds the index, so that later tests of path_index
// against the path size read the creature as having no way left to go.
void stop_creature(CreatureRecord& c) {
    c.path.clear();
    c.path_levels.clear();
    c.path_index = 0;
    c.walk_mode = 0;
}

}  // namespace

// A creature that is dying or dead still has its fight state, so the kind must be tested as well
// as the creature's presence.
bool CreatureAi::target_valid() {
    if (hero.target == 0 || creature_index(hero.target) < 0) return false;
    const FightState* st = fight_state(hero.target);
    return st != nullptr && st->kind != 4 && st->kind != 5;
}

// Runs the hero's states: idle, engaging (walk into reach), attacking, then back to engaging while
// the order lasts, or idle. Timers and walking advance every frame, but blows and new attacks wait
// for a tick. A finished attack falls through to the chase code, so the next one can start in the
// same call.
void CreatureAi::hero_fight_step(double dt, bool tick) {
    refresh_hero_weapon();
    hero.timer += dt;
    HeroMotion& walker = *session.hero_motion;
    const auto hero_class = static_cast<std::int32_t>(session.hero->stats.hero_class);
    if (hero.react >= 0) {
        hero.react += dt;
        // The reaction ends after a third of the motion's duration: a motion of 0.9 s stops at 0.3
        // s. A negative react means that none is running.
        if (motion_timing_of(hero_class, motion_hit, 0, 0).duration <= 3 * hero.react) hero.react = -1;
    }
    if (hero.state == 3 || hero.state == 4) {
        if (hero.state == 3 && motion_rate() * hero.timer >= hero.death_duration) hero.state = 4;
        // The timer runs on from the death through states 3 and 4, so the hero returns to the
        // start cell five seconds after dying, however long the death motion is.
        if (hero.timer >= 5.0) {
            walker.place_at(start_cell);
            hero.state = 0;
            hero.timer = 0.0;
            session.hero->set_life(session.hero->profile.max_life);
            if (session.hero->life >= session.hero->profile.max_life) hero.spared = {};
            hero.regen = 0;
            hero.combat_until = 0.0;
            push_event(6, 0, 0, session.hero->life, walker.x, walker.y, walker.level, 0, -1);
        }
        return;
    }
    const bool valid = target_valid();
    // An attack already under way is left alone when its target is gone; it plays to its end and
    // the order is dropped there.
    if (hero.target == 0 && hero.state != 2) hero.state = 0;

    if (hero.state == 2) {
        if (!tick) return;
        if (hero.hits_done == 0 && hero.timer >= hero.hit_moment) {
            hero.hits_done = 1;
            if (valid) {
                const int i = creature_index(hero.target);
                if (i >= 0) hero_strikes_creature(session.population.creatures[static_cast<std::size_t>(i)]);
            }
        }
        // Tested after the first blow in the same pass, so a long frame can land both. The target
        // is checked again because the first blow may have killed it.
        if (hero.hits_done == 1 && hero.second_hit_moment > 0 && hero.timer >= hero.second_hit_moment) {
            hero.hits_done = 2;
            if (target_valid()) {
                const int i = creature_index(hero.target);
                if (i >= 0) hero_strikes_creature(session.population.creatures[static_cast<std::size_t>(i)]);
            }
        }
        const bool still_valid = target_valid();
        const bool all_hits = hero.hits_done == (hero.second_hit_moment > 0 ? 2 : 1);
        double early = 0.0;
        if (still_valid && (attack_held || hero.held) && all_hits) {
            // A continued attack may skip its tail once all its blows are done: at speed 100 it
            // ends 0.2 s early, at speed 200 only 0.1 s. The lower bound of 0.01 keeps the
            // division finite.
            early = 0.2 / std::max(0.01, session.hero->profile.speed / 100.0);
        }
        if (hero.timer < hero.attack_duration - early) return;
        hero.state = 0;
        hero.timer = 0.0;
        if (!(still_valid && (attack_held || hero.held || hero.attacks_left > 0))) {
            hero.target = 0;
            hero.held = false;
            hero.attacks_left = 0;
            return;
        }
        hero.state = 1;
    }
    if (hero.target == 0) return;
    if (!target_valid()) {
        hero.target = 0;
        hero.held = false;
        hero.attacks_left = 0;
        hero.state = 0;
        return;
    }
    if (hero.state == 0) {
        // A target alone does not start a fight; the order must be held or have attacks left.
        if (!(attack_held || hero.held || hero.attacks_left > 0)) return;
        hero.state = 1;
    }
    const int i = creature_index(hero.target);
    if (i < 0) return;
    CreatureRecord& c = session.population.creatures[static_cast<std::size_t>(i)];
    const double d = distance(c.x, c.y, walker.x, walker.y);
    const std::int32_t m = reach(hero.target);
    // With a reach of 130 the hero walks on until he is within 175 of the creature and on its
    // level.
    if (d > m + 45 || c.level != walker.level) {
        hero.repath_timer -= dt;
        // The path is renewed every 0.3 s because the creature may move, and at once when the hero
        // has come to a stop. If no walk can be started, the order is given up.
        if (hero.repath_timer <= 0.0 || walker.walk_mode == 0) {
            hero.repath_timer = 0.3;
            if (!walker.walk_to(c.x, c.y, c.level, 2)) clear_hero_target();
        }
        return;
    }
    walker.stop();
    walker.face(c.x - walker.x, c.y - walker.y);
    if (tick) start_hero_attack(c);
}

// Draws the variant, scales the motion to the hero's speed and fixes the blow moments for
// hero_fight_step. The draws come from the shared seed, so adding or dropping one changes the
// random results that follow.
void CreatureAi::start_hero_attack(CreatureRecord& c) {
    refresh_hero_weapon();
    const auto hero_class = static_cast<std::int32_t>(session.hero->stats.hero_class);
    MotionTiming t = motion_timing_of(hero_class, motion_attack, hero.motion_set, 0);
    hero.attack_variant = 0;
    if (t.variants > 1) {
        const std::int32_t v = lcg_draw(seed);
        // Another variant is taken on a low draw only: 6553 / 32767 is just under 0.2 and passes,
        // 6554 is just over and keeps variant 0.
        if (v / 32767.0 <= 0.2) {
            const std::int32_t w = lcg_draw(seed);
            hero.attack_variant = saturate_cast<std::int32_t>(w / 32767.0 * (t.variants - 1) + 1);
            t = motion_timing_of(hero_class, motion_attack, hero.motion_set, hero.attack_variant);
        }
    }
    double rate = attack_rate(balance, session.hero->profile.speed, 1.0f, t.block_b0 > 0 ? t.block_b0 : 1.0f);
    // Written as a negated test so that a NaN also falls back to 1; the rate is a divisor below.
    if (!(rate > 0.01)) rate = 1.0;
    hero.attack_rate = rate;
    hero.attack_duration = t.duration / rate;
    // The blow moments are fractions of the scaled duration: a motion of 1.2 s at rate 1.5 lasts
    // 0.8 s, and a fraction of 0.5 strikes at 0.4 s.
    hero.hit_moment = (t.block_b1 > 0 ? t.block_b1 : 0.5) * hero.attack_duration;
    // A value of -1 tells hero_fight_step that the attack has a single blow.
    hero.second_hit_moment = t.block_b2 > 0 ? t.block_b2 * hero.attack_duration : -1.0;
    hero.hits_done = 0;
    hero.state = 2;
    hero.timer = 0.0;
    if (hero.attacks_left > 0) --hero.attacks_left;
    hero.combat_until = clock + 2.0;
    ++statistics[stat_hero_attacks];
    const HeroMotion& w = *session.hero_motion;
    push_event(0, 0, static_cast<std::int32_t>(c.id), 0, w.x, w.y, w.level, 0, -1);
}

void CreatureAi::hero_strikes_creature(CreatureRecord& c) {
    const auto id = static_cast<std::int32_t>(c.id);
    FightState* st = fight_state(id);
    if (st == nullptr) return;
    const HeroMotion& w = *session.hero_motion;
    // The creature may have moved since the attack began, so range is tested again, more loosely
    // than at the start: with a reach of 130 the blow counts up to 195. Beyond that it ends
    // without any event.
    if (distance(c.x, c.y, w.x, w.y) > 1.5 * reach(id)) return;
    push_event(1, 0, id, 0, c.x, c.y, c.level, swing_sound(hero.motion_set), 5);
    AttackOptions o;
    o.difficulty = difficulty;
    o.hero_attacks = true;
    o.armed = hero.weapon > 0 && item_kind_of(*session.game_data, static_cast<std::uint32_t>(hero.weapon)) == 5;
    const AttackResult r = attack_roll(balance, seed, session.hero->profile, st->profile, o);
    st->alert_until = clock + 7.0;
    hero.combat_until = clock + 2.0;
    // A miss draws an idle hostile creature into the fight too, since this comes before the hit
    // test. A creature that is not hostile stays idle.
    if (st->hostile && st->kind == 0) {
        st->kind = 1;
        st->timer = 0.0;
        c.stay_put = true;
        ++statistics[stat_engaged];
    }
    if (!r.hit) {
        push_event(3, 0, id, 0, c.x, c.y, c.level, hero.weapon_sound, 2);
        return;
    }
    ++statistics[stat_hero_hits];
    statistics[stat_life_taken] += static_cast<std::uint64_t>(r.amount);
    // The subtraction is done in double and then saturated, so a huge amount cannot overflow the
    // 32-bit life.
    st->life = saturate_cast<std::int32_t>(static_cast<double>(st->life) - r.amount);
    numbers.push_back({c.x, c.y, session.cell_grid.height_at(c.x, c.y, c.level), c.level, r.amount, 1, 0.0});
    push_event(2, 0, id, r.amount, c.x, c.y, c.level, hero.weapon_sound, 1);
    if (st->life <= 0) {
        kill_creature(c, *st);
        return;
    }
    if (st->voice_sound != 0) {
        // The other flag is used below 26 percent of full life: with a maximum of 200, a life of
        // 51 counts as low and 52 does not.
        const bool low = st->life * 100.0 < 26.0 * st->profile.max_life;
        push_event(2, 0, id, 0, c.x, c.y, c.level, st->voice_sound, low ? 3 : 2);
    }
    // A creature in the middle of an attack shows no hit reaction.
    if (st->kind != 2) st->react = 0.0;
}

// Runs one creature's states. Kind 0 does nothing here; a fight begins elsewhere, for example in
// hero_strikes_creature. Engaging leads to attacking, fleeing or giving up, and attacking and
// fleeing lead back to engaging. Dying and dead only wait on the timer, so they are handled before
// anything that looks at the hero.
void CreatureAi::creature_fight_step(CreatureRecord& c, FightState& st, double dt, bool tick) {
    st.timer += dt;
    if (st.react >= 0) {
        st.react += dt;
        if (motion_timing_of(c.type, motion_hit, 0, 0).duration <= 3 * st.react) st.react = -1;
    }
    const double r = motion_rate();
    switch (st.kind) {
        case 0:
            return;
        case 4:
            if (r * st.timer >= st.death_duration) st.kind = 5;
            return;
        case 5:
            // The timer is not reset between dying and dead. With a death duration of 1.5 and a
            // rate of 1, the record is marked dead 18.5 s after the kill.
            if (st.death_duration / r + st.timer >= 20.0) c.dead = true;
            return;
        default:
            break;
    }
    HeroMotion& w = *session.hero_motion;
    const double d = distance(c.x, c.y, w.x, w.y);
    const std::int32_t m = reach(st.id);
    if (st.kind == 2) {
        if (!tick) return;
        if (!st.hit_done && st.timer >= st.hit_moment) {
            st.hit_done = true;
            creature_strikes_hero(c, st);
            // If the blow killed the hero, kill_hero has already set this state to idle; going on
            // would put it back to engaging.
            if (hero_is_down()) return;
        }
        if (st.timer < st.attack_duration) return;
        // Carrying on an attack allows more distance than starting one, m + 30 against m + 15, so
        // a small step back by the hero does not break the chain.
        if (!hero_is_down() && d < m + 30 && line_of_sight(c)) {
            if (!attack_pauses(c.type)) {
                start_creature_attack(c, st, true);
                return;
            }
            (void)lcg_draw(seed);
            // The draw is made only to advance the seed, whose bits 16 and 17 are then read
            // directly. Both must be zero, one pattern of four, for the next attack to follow at
            // once; otherwise the creature goes back to engaging and starts afresh on a later
            // tick.
            if ((seed & 0x30000u) == 0) {
                start_creature_attack(c, st, true);
                return;
            }
        }
        st.kind = 1;
        st.timer = 0.0;
        return;
    }
    if (st.kind == 3) {
        // Fleeing has no timer: it ends when the path is used up, and fled stays set.
        if (c.path_index >= c.path.size()) {
            st.kind = 1;
            st.timer = 0.0;
        }
        return;
    }
    if (!tick) return;
    NpcMover& mover = *session.npc_mover;
    // The fight is given up when the hero is down, on another level or over 2000 away, or when the
    // creature is over 5000 from home. It is then released from stay_put and sent home.
    if (hero_is_down() || d > 2000.0 || distance(c.x, c.y, c.home_x, c.home_y) > 5000.0 || c.level != w.level) {
        st.kind = 0;
        c.stay_put = false;
        mover.walk(c, c.home_x, c.home_y, 1, false);
        return;
    }
    const CifRecord* row = session.game_data->creatures.find(static_cast<std::uint32_t>(std::max(0, c.type)));
    const std::int32_t cls = row != nullptr ? row->creature_class : 0;
    // Fleeing needs a third of full life or less: with a maximum of 300, a life of 100 qualifies
    // and 101 does not. The draw below is made only when all these tests pass, so their order
    // affects the random sequence.
    if (!st.fled && !st.profile.elite && cls != 1 && cls != 5 && 3.0 * st.life <= st.profile.max_life && d < 199 &&
        hero.state != 2) {
        if ((lcg_draw(seed) & 7) == 0) {
            // Scales the offset from the hero to a length of 700: at a distance of 100, k is 7.
            // The lower bound of 1 avoids a division by zero when both stand on one spot.
            const double k = 700.0 / std::max(1.0, d);
            if (mover.walk(c, c.x + (c.x - w.x) * k, c.y + (c.y - w.y) * k, 2, false)) {
                st.fled = true;
                st.kind = 3;
                st.timer = 0.0;
                ++statistics[stat_fled];
                return;
            }
        }
    }
    if (d > m + 15) {
        const bool on_path = c.path_index < c.path.size();
        // The present path is kept while the hero stays within 20 of the point it was aimed at,
        // which saves a new search on every tick.
        if (on_path && distance(st.chase_x, st.chase_y, w.x, w.y) <= 20.0) return;
        // Remainders 4 to 10 mean running. For classes other than 5 a second draw is always made
        // and can still turn a walk into a run.
        bool run = lcg_draw(seed) % 11 > 3;
        if (cls != 5 && lcg_draw(seed) % 3 != 0) run = true;
        if (mover.walk(c, w.x, w.y, run ? 2 : 1, !on_path)) {
            st.chase_x = w.x;
            st.chase_y = w.y;
        }
        return;
    }
    // Without a clear line the creature stays engaged and tries again on the next tick.
    if (line_of_sight(c)) start_creature_attack(c, st, false);
}

// Plants the creature, turns it to the hero and sets the timing that creature_fight_step reads. A
// chained attack follows directly on another one and skips the extra draw and the voice.
void CreatureAi::start_creature_attack(CreatureRecord& c, FightState& st, bool chained) {
    stop_creature(c);
    const HeroMotion& w = *session.hero_motion;
    const double dx = w.x - c.x;
    const double dy = w.y - c.y;
    const double d = std::hypot(dx, dy);
    // On the same spot there is no direction to normalise, so the old facing is kept.
    if (d > 1e-6) {
        c.facing_x = dx / d;
        c.facing_y = dy / d;
    }
    const std::int32_t weapon = melee_weapon(c);
    const WeaponRecord* record =
        weapon > 0 ? session.game_data->weapons.find(static_cast<std::uint32_t>(weapon)) : nullptr;
    const MotionTiming t =
        motion_timing_of(c.type, motion_attack, record != nullptr ? motion_set_of(record->weapon_kind) : 0, 0);
    double rate = attack_rate(balance, st.profile.speed, 1.0f, t.block_b0 > 0 ? t.block_b0 : 1.0f);
    if (!(rate > 0.01)) rate = 1.0;
    st.attack_rate = rate;
    st.attack_duration = t.duration / rate;
    st.hit_done = false;
    st.chained = chained;
    st.hit_moment = (t.block_b1 > 0 ? t.block_b1 : 0.5) * st.attack_duration;
    // The value is unused, but the draw moves the seed on; without it the later rolls would come
    // out differently.
    if (!chained) (void)lcg_draw(seed);
    st.kind = 2;
    st.timer = 0.0;
    st.react = -1.0;
    ++statistics[stat_creature_attacks];
    if (!chained && st.voice_sound != 0) push_event(0, st.id, 0, 0, c.x, c.y, c.level, st.voice_sound, 1);
}

void CreatureAi::creature_strikes_hero(CreatureRecord& c, FightState& st) {
    if (hero_is_down()) return;
    HeroMotion& w = *session.hero_motion;
    // The limit is three times the reach, 390 for a reach of 130, so stepping back during the
    // swing seldom avoids the blow.
    if (distance(c.x, c.y, w.x, w.y) > 3.0 * reach(st.id)) return;
    const std::int32_t weapon = melee_weapon(c);
    const WeaponRecord* record =
        weapon > 0 ? session.game_data->weapons.find(static_cast<std::uint32_t>(weapon)) : nullptr;
    push_event(1, st.id, 0, 0, w.x, w.y, w.level,
               swing_sound(record != nullptr ? motion_set_of(record->weapon_kind) : 0), 5);
    AttackOptions o;
    o.difficulty = difficulty;
    o.hero_defends = true;
    o.armed = weapon != 0;
    Hero& h = *session.hero;
    const AttackResult r = attack_roll(balance, seed, st.profile, h.profile, o);
    hero.combat_until = std::max(hero.combat_until, clock + 2.0);
    const std::int32_t sound = weapon_sound(c);
    if (!r.hit) {
        push_event(3, st.id, 0, 0, w.x, w.y, w.level, sound, 2);
        return;
    }
    std::int32_t a = r.amount;
    spare_hero(seed, st.level, h.stats.level, r.amount, h.life, hero.spared, a);
    // With the help on, a blow that would take the last life refills it instead and costs nothing.
    // It still counts as a hit, and its number and event carry the amount 0.
    if (death_help && a >= h.life) {
        ++death_helps;
        set_hero_life(h.profile.max_life);
        a = 0;
    }
    ++statistics[stat_creature_hits];
    // The bound at 0 keeps a negative amount from becoming a huge unsigned value in the sum.
    statistics[stat_life_lost] += static_cast<std::uint64_t>(std::max(0, a));
    set_hero_life(saturate_cast<std::int32_t>(static_cast<double>(h.life) - a));
    numbers.push_back({w.x, w.y, w.ground_height(), w.level, a, 0, 0.0});
    push_event(2, st.id, 0, a, w.x, w.y, w.level, sound, 1);
    if (h.life <= 0) {
        kill_hero();
        // Leaves before the hurt sound and the reaction, which would restart the react timer that
        // kill_hero has just cleared.
        return;
    }
    if (hero.hurt_sound != 0 && lcg_draw(seed) % 3 == 0) {
        const bool low = h.life * 100.0 < 26.0 * h.profile.max_life;
        push_event(2, st.id, 0, 0, w.x, w.y, w.level, hero.hurt_sound, low ? 3 : 2);
    }
    if (hero.state != 2) hero.react = 0.0;
}

// Marks the creature as dying before anything else, then gives the rewards and picks the death
// motion. The drops, the motion choice and death_draw share one seed, so their order decides what
// each of them rolls.
void CreatureAi::kill_creature(CreatureRecord& c, FightState& st) {
    st.timer = 0.0;
    st.life = 0;
    st.kind = 4;
    st.react = -1.0;
    c.stay_put = true;
    stop_creature(c);
    ++statistics[stat_kills];
    push_event(4, 0, st.id, 0, c.x, c.y, c.level, st.voice_sound, st.voice_sound != 0 ? 7 : -1);
    // Only the order is dropped here; the hero's running attack is ended by hero_fight_step.
    if (hero.target == st.id) {
        hero.target = 0;
        hero.held = false;
        hero.attacks_left = 0;
    }
    // A type without a table row dies like the others but gives no drops and no experience. The
    // bound at 0 keeps a negative type from turning into a large unsigned number.
    if (const CifRecord* row = session.game_data->creatures.find(static_cast<std::uint32_t>(std::max(0, c.type)))) {
        reward_kill(c, st, *row);
    }
    // motion_timing may be empty, and calling an empty std::function throws, so it is tested
    // first.
    const bool m228 =
        motion_timing && motion_timing(c.type, static_cast<FightMotion>(motion_death), 0, 228).has_duration;
    st.death_motion = choose_death_motion(m228);
    st.death_duration = motion_timing_of(c.type, motion_death, 0, st.death_motion).duration;
    death_draw(c.type);
}

// Drops come first and experience after, so both are worked out from the level the hero had when
// the blow landed.
void CreatureAi::reward_kill(CreatureRecord& c, FightState& st, const CifRecord& row) {
    Hero& h = *session.hero;
    DropRequest req;
    req.type = c.type;
    req.creature_class = row.creature_class;
    req.level = st.level;
    req.hero_level = h.stats.level;
    req.hero_class = static_cast<std::int32_t>(h.stats.hero_class);
    req.exp_b = row.exp_b;
    req.elite = st.profile.elite;
    req.champion = st.profile.champion;
    req.difficulty = difficulty;
    req.creature_id = st.id;
    req.loot_marks = &loot_marks;
    for (const auto& [item_id, item] : h.inventory.items) {
        if (item.kind == 28) ++req.kind28_items;
    }
    for (const OriginalHeroEntry& e : h.abilities) req.ability_sum += e.byte_6;
    for (RolledItem& item : roll_drops(loot, seed, req)) {
        drops.push_back({std::move(item), c.x, c.y, c.level, st.id, clock});
        ++statistics[stat_drops];
        // The event's amount is the drop's index in drops, so it refers to the list as it stands
        // now.
        push_event(9, 0, st.id, static_cast<std::int32_t>(drops.size() - 1), c.x, c.y, c.level, 0, -1);
    }
    const DifficultyValues dv = difficulty_values(balance, difficulty);
    KillInput k;
    // The state holds the level after the difficulty scaling; the experience formula gets the
    // level with that scaling taken out.
    k.creature_level = unscale_level(st.level, dv.level_percent, dv.level_addend);
    k.hero_level = h.stats.level;
    k.exp_a = row.exp_a;
    k.exp_b = row.exp_b;
    k.difficulty = difficulty;
    k.champion = st.profile.champion;
    const std::uint64_t e = kill_experience(balance, k);
    const HeroMotion& w = *session.hero_motion;
    // The event field is signed, so the experience is capped at 0x7FFFFFFF here, while
    // add_experience below may receive up to 0xFFFFFFFF.
    push_event(8, 0, st.id, static_cast<std::int32_t>(std::min<std::uint64_t>(e, 0x7FFFFFFF)), w.x, w.y, w.level, 0,
               -1);
    const std::int32_t before = h.stats.level;
    h.add_experience(static_cast<std::uint32_t>(std::min<std::uint64_t>(e, 0xFFFFFFFFu)));
    if (h.stats.level > before) {
        hero.spared = {};
        // One kill can raise several levels: from 4 to 6 adds 2 to the statistic but sends a
        // single event with the level 6.
        statistics[stat_levels] += static_cast<std::uint64_t>(h.stats.level - before);
        push_event(7, 0, 0, h.stats.level, w.x, w.y, w.level, 0, -1);
    }
}

void CreatureAi::kill_hero() {
    Hero& h = *session.hero;
    HeroMotion& w = *session.hero_motion;
    h.set_life(0);
    hero.timer = 0.0;
    hero.react = -1.0;
    hero.state = 3;
    hero.target = 0;
    hero.attacks_left = 0;
    hero.held = false;
    hero.combat_until = clock;
    const auto hero_class = static_cast<std::int32_t>(h.stats.hero_class);
    const bool m228 =
        motion_timing && motion_timing(hero_class, static_cast<FightMotion>(motion_death), 0, 228).has_duration;
    hero.death_motion = choose_death_motion(m228);
    hero.death_duration = motion_timing_of(hero_class, motion_death, 0, hero.death_motion).duration;
    death_draw(hero_class);
    w.stop();
    const std::uint32_t gold = h.inventory.gold;
    // The loss is rounded down: with 1005 gold and a divisor of 10 the hero loses 100 and keeps
    // 905. The divisor must not be zero.
    h.inventory.set_gold(gold - gold / static_cast<std::uint32_t>(death_gold_divisor(difficulty)));
    ++hero.deaths;
    ++statistics[stat_hero_deaths];
    push_event(5, 0, 0, 0, w.x, w.y, w.level, hero.hurt_sound, 7);
    for (auto& [id, st] : states) {
        // Only engaging, attacking and fleeing creatures go back to idle; dying and dead ones must
        // finish their own course.
        if (st.kind < 1 || st.kind > 3) continue;
        st.kind = 0;
        const int i = creature_index(id);
        if (i < 0) continue;
        CreatureRecord& c = session.population.creatures[static_cast<std::size_t>(i)];
        c.stay_put = false;
        c.path.clear();
        c.path_levels.clear();
        c.path_index = 0;
    }
}

// Picks the motion with one to four draws. The first gives 173 for p below 20, or below 50 without
// motion 228, and 174 otherwise. Where 228 exists, it replaces that pick unless the second draw is
// a multiple of 6.
std::int32_t CreatureAi::choose_death_motion(bool m228) {
    const std::int32_t p = lcg_draw(seed) % 100 + 1;
    std::int32_t pick = p < (m228 ? 20 : 50) ? 173 : 174;
    if (m228 && lcg_draw(seed) % 6 != 0) {
        pick = 228;
        if (lcg_draw(seed) % 2 == 1) (void)lcg_draw(seed);
    }
    return pick;
}

// Its only effect is to advance the seed by one draw, for models that none of the tests exclude.
// The result is thrown away, but changing the exclusions would shift the rolls that follow.
void CreatureAi::death_draw(std::int32_t model) {
    if (model >= 1 && model <= 7) return;
    const GameData& data = *session.game_data;
    if (model > 0 && static_cast<std::uint32_t>(model) < data.items.size()) {
        const std::uint8_t b = data.items.at(static_cast<std::uint32_t>(model)).u8(111);
        if (b == 3 || b == 4) return;
    }
    if (model > 0) {
        const CifRecord* row = data.creatures.find(static_cast<std::uint32_t>(model));
        if (row != nullptr && row->creature_class == 5) return;
    }
    static constexpr std::int32_t quiet[] = {46, 52, 53, 55, 63, 74, 88, 125, 126, 130, 700, 706};
    if ((model >= 100 && model <= 103) || std::find(std::begin(quiet), std::end(quiet), model) != std::end(quiet)) {
        return;
    }
    (void)lcg_draw(seed);
}

// Heals the hero at a rate set by how near the closest hostile creature is, then heals the
// creatures in fights. A hero who is down gets nothing, but the creatures still do.
void CreatureAi::regenerate() {
    Hero& h = *session.hero;
    const HeroMotion& w = *session.hero_motion;
    if (!hero_is_down()) {
        double e = 1e18;
        for (const auto& [id, st] : states) {
            if (!st.hostile || st.kind == 4 || st.kind == 5) continue;
            const int i = creature_index(id);
            if (i < 0) continue;
            const CreatureRecord& c = session.population.creatures[static_cast<std::size_t>(i)];
            e = std::min(e, distance(c.x, c.y, w.x, w.y));
        }
        // The whole population is searched only when no creature in a fight is within 1000,
        // because a nearer one has already ruled out the fastest class.
        if (e > 1000.0) {
            for (const CreatureRecord& c : session.population.creatures) {
                if (c.dead || !is_hostile(c)) continue;
                // A cheap box test that skips far creatures before the exact distance. A corner of
                // the box can lie beyond 1000, which does no harm since the real distance is what
                // counts.
                if (std::fabs(c.x - w.x) >= 1000.0 || std::fabs(c.y - w.y) >= 1000.0) continue;
                const FightState* st = state_of(static_cast<std::int32_t>(c.id));
                if (st != nullptr && (st->kind == 4 || st->kind == 5)) continue;
                e = std::min(e, distance(c.x, c.y, w.x, w.y));
            }
        }
        // Up to 350, or shortly after a blow, the class is 0; up to 1000 it is 1; beyond that it
        // is 2.
        const std::int32_t combat = e <= 350.0 || clock < hero.combat_until ? 0 : e <= 1000.0 ? 1 : 2;
        float factor = 1.0f;
        for (const SkillLevel& s : h.stats.skills) {
            if (s.id == 10 && s.level > 0) factor = balance_curve(balance, 412, s.level) * 0.01f + 1.0f;
        }
        const std::int32_t amount = regeneration_amount(h.profile.attributes[3], factor, 0, false);
        const std::int32_t gain = accumulate_regeneration(hero.regen, amount, regeneration_rate(balance, combat), 0.1f,
                                                          h.life, h.profile.max_life);
        if (gain > 0) {
            h.set_life(saturate_cast<std::int32_t>(static_cast<double>(h.life) + gain));
            if (h.life >= h.profile.max_life) hero.spared = {};
        }
    }
    for (auto& [id, st] : states) {
        if (st.kind == 4 || st.kind == 5) continue;
        const std::int32_t amount = regeneration_amount(st.profile.attributes[3], 1.0f, difficulty, st.hostile);
        const std::int32_t gain = accumulate_regeneration(st.regen, amount, regeneration_rate(balance, 0), 0.1f,
                                                          st.life, st.profile.max_life);
        // Creatures always use rate class 0, and the sum is capped at their full life.
        st.life = std::min(saturate_cast<std::int32_t>(static_cast<double>(st.life) + gain), st.profile.max_life);
    }
}

}  // namespace orvane::game
