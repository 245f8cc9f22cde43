// Saving a running game of the sample game and loading it into a fresh one; payloads that must be
// refused without touching the game; the save slots.

#include "save/save_game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/weapon_table.hpp"
#include "interact/interaction.hpp"
#include "interact/interaction_state.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/script_writer.hpp"
#include "save/game_state.hpp"
#include "save/save_slots.hpp"
#include "savefile/save_slot_file.hpp"
#include "support/log_capture.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "ui/hero_item_sink.hpp"
#include "world/game_session.hpp"
#include "world/path_search.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a session and steps its start until advance_start reports the end. Class and seed have
// fixed defaults because a save is refused by a session with another class or start value; two
// calls without arguments therefore give games that can load each other's payloads.
std::unique_ptr<game::GameSession> running_game(std::uint32_t hero_class = 1, std::uint32_t seed = 1) {
    game::GameSessionOptions o;
    o.start.hero_class = hero_class;
    o.start.hero_name = "Speicherheld";
    o.seed = seed;
    // Static, so that the files are opened once and outlive the sessions of the tests that use
    // them.
    static const GameFiles files = test::shared_sample_game().files();
    auto s = std::make_unique<game::GameSession>(files, o);
    // The limit of 100 steps keeps a start that never finishes from hanging the test; the check of
    // the phase below then reports it.
    for (int i = 0; i < 100 && !s->advance_start(); ++i) {
    }
    EXPECT_EQ(s->phase, 6);
    return s;
}

// A game that was played a while: the hero walks and is halfway, a creature follows a path, an
// object lies about, the hero carries gold and an item, the scripts hold a variable and totals.
std::unique_ptr<game::GameSession> played_game() {
    auto s = running_game();
    game::HeroMotion& hero = *s->hero_motion;
    // place_at takes cells, walk_to takes world units, and one cell is 53.66563 units wide. The
    // hero starts in cell 3236, 3236 and heads for 3244, 3238, eight cells along x and two along
    // y.
    hero.place_at({3236, 3236, 0});
    EXPECT_TRUE(hero.walk_to(3244 * 53.66563, 3238 * 53.66563, 0, game::walk_running));
    // Twenty frames are two thirds of a second, too short to arrive. The check below makes sure
    // the walk is still under way, because a finished walk would leave path and target untested.
    for (int i = 0; i < 20; ++i) s->update(1.0 / 30.0);
    EXPECT_NE(hero.walk_mode, game::walk_standing);

    game::CreatureRecord c;
    c.name = "Wolf";
    c.type = 2;
    c.equipment = {7, 9};
    c.origin = 2;
    c.origin_sector_x = 50;
    c.origin_sector_y = 50;
    c.hostile = true;
    c.dialog_function = "wolf_talk";
    // The fractions .5 and .25 are exact in binary, and the fields get values different from one
    // another, so a field that is lost or written in another's place shows in the comparison.
    c.x = 173000.5;
    c.y = 173100.25;
    c.home_x = 172000.0;
    c.home_y = 172500.0;
    c.walk_mode = 2;
    c.path = {{173010.0, 173110.0}, {173020.0, 173120.0}};
    c.path_levels = {0, 0};
    // With two path points, index 1 means that the second is still ahead. The index may go up to
    // the length of the path: 2 still loads, 3 is refused.
    c.path_index = 1;
    c.target_level = 0;  // wandering
    c.since_plan = 0.5;
    c.plan_origin_x = 172999.0;
    c.following = true;
    // Added last, so population.creatures.back() is this wolf. The tests below change and check it
    // through back(), and an addition after this one would break them. The same holds for the
    // chest and objects.back().
    s->population.add_creature(c);
    game::WorldObject o;
    o.name = "Truhe";
    o.type = 5100;
    o.cell_x = 3237;
    o.cell_y = 3237;
    // 3237.5 cells is the middle of cell 3237, which keeps the world position in agreement with
    // cell_x and cell_y.
    o.x = 3237.5 * 53.66563;
    o.y = 3237.5 * 53.66563;
    o.trigger = "truhe_auf";
    o.contents = "gold";
    o.motion = 3;
    s->population.add_object(o);

    s->hero->inventory.add_gold(1234);
    game::InventoryItem item;
    item.type_id = 17;
    item.kind = 3;
    // The low byte is the width and the high byte the height: 0x0201 is one cell wide and two
    // high.
    item.size = 0x0201;
    item.attributes.price = 99;
    item.attributes.bonus_value[2] = -5;
    // Copies the attributes as they are now, so it has to follow the price and the bonus; the
    // inserted block then carries 99 and -5 too.
    item.inserted.push_back(item.attributes);
    item.name_text = 0x80000012;
    EXPECT_NE(s->hero->inventory.add_to_backpack(item), 0u);
    s->hero->add_experience(500);
    // Half of the maximum, so that a load which merely filled the hero up to full life would be
    // noticed.
    s->hero->set_life(s->hero->profile.max_life / 2);
    if (s->quest_runtime) s->quest_runtime->set_variable("gespeichert", 42);
    s->script_host->gold_total = 777;
    s->script_host->experience_total = 888;
    s->script_host->seed = 4242;
    return s;
}

// The tags of the sections two payloads differ in, for a readable failure.
std::string differing_sections(const Bytes& a, const Bytes& b) {
    // The core tags do not include the interaction layer, so its tag is added by hand. The header
    // is not compared here; an empty result speaks for the sections alone.
    std::vector<std::uint32_t> tags(std::begin(save_core_tags), std::end(save_core_tags));
    tags.push_back(save_tag("INTR"));
    std::string out;
    for (std::uint32_t tag : tags) {
        const ByteView x = find_save_section(a.data(), a.size(), tag);
        const ByteView y = find_save_section(b.data(), b.size(), tag);
        // The sizes are compared first, because std::equal takes the length from the first view
        // and would run past the end of a shorter second one.
        if (x.size != y.size || !std::equal(x.data, x.data + x.size, y.data)) {
            out += std::string(reinterpret_cast<const char*>(&tag), 4) + " ";
        }
    }
    return out;
}

// The sample game as the Session runs it: the game with its interaction layer and scripts, the
// fight AI, loot handed to the hero, the sectors around the hero loaded.
struct SampleRun {
    std::unique_ptr<game::GameSession> game;
    std::unique_ptr<interact::Interaction> interaction;
    // The lambda looks the hero up at the moment of a call, so the sink can be built while game is
    // still null. It holds this, so a SampleRun has to stay where it was built.
    hud::HeroItemSink sink{[this]() { return game->hero.get(); }};

    // The interaction layer is built on the game, and its sink is set, before the start is
    // stepped, so both are in place for whatever the start does.
    SampleRun() {
        game::GameSessionOptions o;
        o.start.hero_class = 1;
        o.start.hero_name = "Speicherheld";
        static const GameFiles files = test::shared_sample_game().files();
        game = std::make_unique<game::GameSession>(files, o);
        interaction = std::make_unique<interact::Interaction>(*game);
        interaction->item_sink = &sink;
        for (int i = 0; i < 100 && !game->advance_start(); ++i) {
        }
        EXPECT_EQ(game->phase, 6);
        EXPECT_NE(game->creature_ai, nullptr);
        // The answers are thrown away; the calls are made because asking for a cell loads its
        // sector. Steps of 64 give 3150, 3214 and 3278 on both axes, nine cells around the hero.
        for (std::int32_t y = 3150; y <= 3300; y += 64) {
            for (std::int32_t x = 3150; x <= 3300; x += 64) game->cell_grid.is_walkable(x, y, 0);
        }
    }
    // Frames as the Session runs them: the game, then the interaction layer.
    void play(double seconds) {
        // A positive time gives at least one frame, and play(1.0 / 30.0) gives exactly one, since
        // t then equals the limit. The fight loop below relies on this to stop right after the
        // first blow.
        for (double t = 0.0; t < seconds; t += 1.0 / 30.0) {
            game->update(1.0 / 30.0);
            interaction->update(1.0 / 30.0);
        }
    }
    // Finds the first living creature of that name, or null. The pointer goes into the
    // population's own list, so look the creature up again after the list has changed.
    game::CreatureRecord* creature(const std::string& name) {
        for (game::CreatureRecord& c : game->population.creatures) {
            if (c.name == name && !c.dead) return &c;
        }
        return nullptr;
    }
    // Like creature, but passes over objects already marked as removed, which can still stand in
    // the list.
    game::WorldObject* object(const std::string& name) {
        for (game::WorldObject& o : game->population.objects) {
            if (o.name == name && !o.removed) return &o;
        }
        return nullptr;
    }
    // Puts the hero on the first walkable cell of level 0 around a point. The square grows from
    // one to three cells in each direction and is scanned from its lowest corner, so for r = 1 the
    // first cell tried is cx - 1, cy - 1. Where no cell is walkable the hero stays where he was.
    void hero_near(double x, double y) {
        const std::int32_t cx = game::cell_of(x);
        const std::int32_t cy = game::cell_of(y);
        for (std::int32_t r = 1; r < 4; ++r) {
            for (std::int32_t dy = -r; dy <= r; ++dy) {
                for (std::int32_t dx = -r; dx <= r; ++dx) {
                    if (game->cell_grid.is_walkable(cx + dx, cy + dy, 0)) {
                        game->hero_motion->place_at(game::CellPos{cx + dx, cy + dy, 0});
                        return;
                    }
                }
            }
        }
    }
    // Saves the core sections together with the interaction layer, unlike write_save_payload with
    // an empty list, which leaves INTR out.
    Bytes save() const { return save_game_state(*game, *interaction); }
};

// Brings the game into a state with a quest, loot, a fight and a walk at once, loads it into a
// second game, compares both and then plays both on. The asserts along the way make sure that each
// part of that state really exists, since a comparison of empty lists would prove nothing.
TEST(SaveGame, PlayedSampleGameComesBackWhole) {
    SampleRun played;
    interact::Interaction& in = *played.interaction;
    game::CreatureAi& ai = *played.game->creature_ai;

    // The quest: the trader's request accepted (quest book, quest state, the hunt's music).
    game::CreatureRecord* trader = played.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    played.hero_near(trader->x, trader->y);
    ASSERT_TRUE(in.talk_to(static_cast<std::int32_t>(trader->id)));
    // Button 0 is the accepting answer; the quest's entry in the quest book, asserted next, is the
    // sign that it was taken.
    in.press_button(0);
    ASSERT_NE(in.quest_log.find(sample::sample_quest_id), nullptr);

    // Loot: the chest opened, one thing picked up, the rest left on the ground.
    game::WorldObject* chest = played.object("Truhe");
    ASSERT_NE(chest, nullptr);
    played.hero_near(chest->x, chest->y);
    ASSERT_TRUE(in.use_object(static_cast<std::int32_t>(chest->id)));
    // Two are needed at least: one to be picked up, and one that still lies on the ground when the
    // game is saved.
    ASSERT_GE(in.ground_items.size(), 2u);
    const std::size_t carried = played.game->hero->inventory.items.size();
    const std::int64_t gold = played.game->hero->inventory.gold;
    ASSERT_TRUE(in.pick_up(static_cast<std::int32_t>(in.ground_items.front().object_id)));
    // The thing picked up may be gold, which raises only the amount, or an item, which raises only
    // the count, so either change will do.
    EXPECT_TRUE(played.game->hero->inventory.items.size() > carried || played.game->hero->inventory.gold > gold);

    // A fight: the hero beside the pack, attacking the nearest wolf until blows were exchanged.
    game::CreatureRecord* wolf = played.creature("Leitwolf");
    ASSERT_NE(wolf, nullptr);
    played.hero_near(wolf->x, wolf->y);
    played.play(0.5);
    // Returns 0 when no enemy is in range. The range is in world units, so 1500 is about 28 cells,
    // and the target need not be the wolf the hero was placed beside.
    const std::int32_t target = ai.nearest_enemy(1500.0);
    ASSERT_NE(target, 0);
    ASSERT_TRUE(ai.set_hero_target(target));
    // One frame per turn, at most 300 or ten seconds, so the loop ends in the frame that counts
    // the hero's first attack. The 0.7 seconds after it carry the fight further before the save.
    for (int i = 0; i < 300 && ai.statistics[game::stat_hero_attacks] == 0; ++i) played.play(1.0 / 30.0);
    played.play(0.7);
    ASSERT_GT(ai.statistics[game::stat_hero_attacks], 0u);
    ASSERT_FALSE(ai.states.empty());

    // A walk in progress.
    game::HeroMotion& walker = *played.game->hero_motion;
    // Four cells along x with only 0.2 seconds to walk them, so the save catches the hero between
    // start and target.
    ASSERT_TRUE(walker.walk_to(walker.x + 4 * 53.66563, walker.y, walker.level, game::walk_running));
    played.play(0.2);

    const Bytes payload = played.save();
    SampleRun loaded;
    // The new game has to differ from the payload before the load; otherwise the equality below
    // would hold even if loading did nothing.
    ASSERT_NE(loaded.save(), payload);
    std::string error;
    ASSERT_TRUE(load_game_state(*loaded.game, *loaded.interaction, payload.data(), payload.size(), &error)) << error;

    // Everything the game holds is collected again unchanged: hero, inventory, population, fights,
    // scripts, quests, interaction layer and music.
    EXPECT_EQ(differing_sections(loaded.save(), payload), "");
    EXPECT_TRUE(loaded.save() == payload);
    // The lists and seeds are compared once more by themselves. The payloads above would also be
    // equal if the writer left a value out on both sides, and these checks do not go through the
    // writer.
    const game::CreatureAiSnapshot fights = loaded.game->creature_ai->snapshot();
    EXPECT_EQ(fights.states.size(), ai.states.size());
    EXPECT_EQ(fights.hero.target, ai.hero.target);
    EXPECT_EQ(fights.statistics, ai.statistics);
    EXPECT_EQ(fights.seed, ai.seed);
    EXPECT_EQ(loaded.game->script_host->quest_states, played.game->script_host->quest_states);
    EXPECT_EQ(loaded.game->script_host->quest_texts, played.game->script_host->quest_texts);
    EXPECT_EQ(loaded.interaction->quest_log.find(sample::sample_quest_id)->lines,
              in.quest_log.find(sample::sample_quest_id)->lines);
    EXPECT_EQ(loaded.interaction->ground_items.size(), in.ground_items.size());
    EXPECT_EQ(loaded.interaction->emptied_containers, in.emptied_containers);
    EXPECT_EQ(loaded.game->hero->inventory.gold, played.game->hero->inventory.gold);
    EXPECT_EQ(loaded.game->npc_mover->state().seed, played.game->npc_mover->state().seed);
    EXPECT_EQ(loaded.game->script_host->current_music.name, sample::sample_quest_music);
    // The music director is asked again for the music the saved game played.
    const std::vector<MusicRequest> music = loaded.game->script_host->take_music_requests();
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].cue_number, static_cast<std::uint32_t>(sample::sample_quest_music_cue));

    // Both games go on alike: the fight and the walk continue from the same state and generators.
    played.play(1.0);
    // Both games are played for the same time, so they get the same number of frames. The
    // positions are compared exactly: a random seed or timer lost in the save would make the two
    // games drift apart.
    loaded.play(1.0);
    EXPECT_EQ(loaded.game->creature_ai->statistics, ai.statistics);
    EXPECT_EQ(loaded.game->hero_motion->x, walker.x);
    EXPECT_EQ(loaded.game->hero->life, played.game->hero->life);
}

// The payload split into its sections, to be put together again with one changed.
struct SplitPayload {
    // Kept as read, so that a test can change a field such as heroClass and have the payload put
    // together again around it.
    SaveHeader header;
    std::vector<SaveSection> core;

    // Expects a whole payload from the writer and does not check the lengths it reads. Sections it
    // finds go into core whatever their tag, so the payload should be one written without extra
    // sections.
    explicit SplitPayload(const Bytes& payload) {
        std::size_t pos = read_save_header(payload.data(), payload.size(), header);
        // The last 12 bytes are the trailer with the checksum and not a section. Before it, a
        // section is a four-byte tag, a four-byte length and the body: one at 100 with length 20
        // has its body at 108 to 127, and the next begins at 128.
        while (pos < payload.size() - 12) {
            SaveSection s;
            s.tag = ByteView(payload).read<std::uint32_t>(pos);
            std::uint32_t length = ByteView(payload).read<std::uint32_t>(pos + 4);
            s.body.assign(payload.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                          payload.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
            core.push_back(std::move(s));
            pos += 8 + length;
        }
    }
    // Replaces the body of one section and leaves this object unchanged. The payload is assembled
    // anew with a checksum that fits, so the reader gets as far as the changed section. A tag that
    // core does not hold gives back the payload unchanged.
    Bytes with(std::uint32_t tag, const Bytes& body) const {
        std::vector<SaveSection> changed = core;
        for (SaveSection& s : changed) {
            if (s.tag == tag) s.body = body;
        }
        return assemble_save_payload(header, changed, {});
    }
};

// Covers the core sections alone, without an interaction layer, which is why load_save_payload
// gets a null pointer for the part it would hand over.
TEST(SaveGame, LoadedGameIsTheSavedGame) {
    auto played = played_game();
    const Bytes payload = write_save_payload(*played, {});
    EXPECT_EQ(verify_save_payload(payload.data(), payload.size()), "");

    auto fresh = running_game();
    std::string error;
    ASSERT_TRUE(load_save_payload(*fresh, payload.data(), payload.size(), &error, nullptr)) << error;

    // Everything the payload collects is collected again unchanged.
    EXPECT_EQ(write_save_payload(*fresh, {}), payload);
    const game::HeroMotion& hero = *fresh->hero_motion;
    EXPECT_EQ(hero.x, played->hero_motion->x);
    EXPECT_EQ(hero.path, played->hero_motion->path);
    EXPECT_EQ(hero.walk_mode, played->hero_motion->walk_mode);
    EXPECT_EQ(fresh->game_seconds, played->game_seconds);
    EXPECT_EQ(fresh->hero->inventory.gold, played->hero->inventory.gold);
    EXPECT_EQ(fresh->hero->life, played->hero->life);
    EXPECT_EQ(fresh->hero->stats.experience, played->hero->stats.experience);
    ASSERT_EQ(fresh->population.creatures.size(), played->population.creatures.size());
    EXPECT_EQ(fresh->population.creatures.back().target_level, 0);
    EXPECT_EQ(fresh->population.creatures.back().path.size(), 2u);
    // The creature was added as "Wolf" and is looked up as "wolf": the name index has to be
    // rebuilt by the load, and its keys disregard case.
    EXPECT_NE(fresh->population.creature_names.count(script::NameKey("wolf")), 0u);
    EXPECT_EQ(fresh->script_host->gold_total, 777);

    // The walk goes on where it stopped.
    for (int i = 0; i < 300 && fresh->hero_motion->walk_mode != game::walk_standing; ++i) fresh->update(1.0 / 30.0);
    EXPECT_EQ(std::floor(fresh->hero_motion->x / 53.66563), 3244);
}

// A sector's Init that a frame without time left refused is still owed in the saved game, and
// runs in the loaded one.
TEST(SaveGame, ASectorCallAFrameRefusedRunsInTheLoadedGame) {
    std::uint64_t now = 0;  // the clock of the played game's runtime
    auto played = running_game();
    // Counts the living traders only, because dead creatures stay in the list until compact
    // removes them.
    const auto traders = [](const game::GameSession& s) {
        std::size_t n = 0;
        for (const game::CreatureRecord& c : s.population.creatures) n += !c.dead && c.name == "Haendler" ? 1 : 0;
        return n;
    };
    // With the population emptied, a trader can only come from the sector's Init. A trader found
    // after the load is therefore proof that the call ran.
    for (game::CreatureRecord& c : played->population.creatures) c.dead = true;
    played->population.compact();
    // Sector 5050 was initialised during the start. It has to be forgotten here, or its Init would
    // count as done and the queued sector would not call it.
    played->sector_scripts->initialised.erase(5050);
    played->sector_scripts->set_queue({5050});  // Sector50050Init makes the trader
    // Each look at this clock moves it on by a whole frame limit, so from the second look on the
    // frame has no time left. The lambda holds now by reference, which is why now is declared
    // before the game and outlives it.
    played->quest_runtime->set_clock([&now] { return now += script::frame_time_limit_ns; });
    played->quest_runtime->begin_frame();
    // A call made before the update, so that the frame's time is already used when the update
    // comes to the sector. No trader afterwards shows that the Init was refused and did not just
    // run late.
    played->quest_runtime->call_function(played->script_tree->tables.find_function("Wolfsjagd_Ablehnen"), {});
    played->update(0.02);
    ASSERT_EQ(traders(*played), 0u);
    const Bytes payload = write_save_payload(*played, {});

    auto fresh = running_game();
    std::string error;
    ASSERT_TRUE(load_save_payload(*fresh, payload.data(), payload.size(), &error, nullptr)) << error;
    // This session keeps its ordinary clock, so the owed call finds time. The load has replaced
    // the trader of its own start by the empty population, and the one counted below is new.
    fresh->quest_runtime->begin_frame();
    fresh->update(0.02);
    EXPECT_EQ(traders(*fresh), 1u);
}

// Each case damages one thing in a payload that is otherwise sound and names the exact message
// expected, so a payload refused for another reason fails the test as well. The writers of single
// sections accept bad values, which makes it possible to build these bodies with them.
TEST(SaveGame, RefusedPayloadsLeaveTheGameAsItWas) {
    auto played = played_game();
    const Bytes payload = write_save_payload(*played, {});
    const SplitPayload split(payload);

    // Lets a section writer append to an empty buffer and returns it, so a body can be made inside
    // an expression.
    auto body = [](const std::function<void(Bytes&)>& write) {
        Bytes b;
        write(b);
        return b;
    };
    auto population_with = [&](const std::function<void(game::Population&)>& change) {
        // A copy is changed, because the cases share the played game and one bad value must not
        // reach the next case. The helpers for hero and fights do the same.
        game::Population p = played->population;
        change(p);
        return split.with(save_tag("POPU"), body([&](Bytes& b) { write_population_section(b, p); }));
    };
    auto hero_with = [&](const std::function<void(game::Hero&)>& change) {
        game::Hero h = *played->hero;
        change(h);
        return split.with(save_tag("CHAR"), body([&](Bytes& b) { write_char_section(b, h); }));
    };
    auto fights_with = [&](const std::function<void(game::CreatureAiSnapshot&)>& change) {
        game::CreatureAiSnapshot ai = collect_creature_ai(*played);
        game::FightState state;
        state.id = 5;
        // Whatever fights the played game had are replaced by one with identifier 5, so the cases
        // can rely on states[0].
        ai.states = {state};
        change(ai);
        return split.with(save_tag("COMB"), body([&](Bytes& b) { write_combat_section(b, ai); }));
    };
    // The hero walker where it stands, with one change; levels beyond 15 and points that are not
    // finite numbers inside the world are refused.
    auto walker_with = [&](std::uint32_t tag, const std::function<void(WalkerSnapshot&)>& change) {
        // Starts from the hero's real position with the other fields at their defaults, so the
        // value set by change is the one that gets the payload refused.
        WalkerSnapshot w;
        w.x = played->hero_motion->x;
        w.y = played->hero_motion->y;
        w.level = played->hero_motion->level;
        change(w);
        return split.with(tag, body([&](Bytes& b) {
                              if (tag == save_tag("HERO")) {
                                  write_hero_section(b, w, {});
                              } else {
                                  write_walk_section(b, w, {});
                              }
                          }));
    };
    const SavePoint far{1e300, 100.0};
    const SavePoint nan_point{std::nan(""), 100.0};
    // A quest state the writer never writes: the state byte sits before the two empty lists.
    game::HostState host = collect_host_state(*played);
    host.quest_states = {{1, 3}};
    host.spawn_values.clear();
    host.spawn_groups.clear();
    Bytes host_body = body([&](Bytes& b) { write_host_section(b, host); });
    // The two empty lists at the end take only their four-byte counts, eight bytes together, so
    // the state is the ninth byte from the end: in a body of 100 bytes the lists fill 92 to 99 and
    // the state is at 91. The value 3 written there becomes 4. A change to the end of the HOST
    // layout moves this byte.
    host_body[host_body.size() - 9] = 4;
    game::HostState rich = collect_host_state(*played);
    rich.gold_total = std::numeric_limits<std::int64_t>::max();
    const Bytes rich_body = body([&](Bytes& b) { write_host_section(b, rich); });
    Bytes flipped = payload;
    // One flipped bit without a new checksum. The expected message shows that the checksum is
    // tested before the contents are looked at.
    flipped[45] ^= 0x40;
    Bytes cut = payload;
    cut.resize(cut.size() / 2);
    SplitPayload other_class(payload);
    // Only the header changes, while CHAR still holds class 1. The "char class" case is the
    // opposite: a fitting header with another class in CHAR.
    other_class.header.heroClass = 2;

    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"flipped", flipped, "Prüfsumme des Spielstands stimmt nicht (beschädigt)"},
        {"cut", cut, "Spielstand ist abgeschnitten (Prüfsumme fehlt)"},
        {"class", assemble_save_payload(other_class.header, other_class.core, {}),
         "Der Spielstand gehört zu einer anderen Heldenwahl (Klasse, Feldzug, Schwierigkeit oder Startwert)"},
        {"nan", population_with([](game::Population& p) { p.creatures.back().x = std::nan(""); }),
         "Position außerhalb der Welt"},
        {"far", population_with([](game::Population& p) { p.creatures.back().home_y = 1e300; }),
         "Position außerhalb der Welt"},
        {"cell", population_with([](game::Population& p) { p.objects.back().cell_x = 6400; }),
         "Position außerhalb der Welt"},
        {"next id", population_with([](game::Population& p) { p.next_id = 0x80000000u; }),
         "Nächste Kennung außerhalb des Bereichs"},
        {"same id", population_with([](game::Population& p) { p.creatures.push_back(p.creatures.back()); }),
         "Kreaturenkennungen nicht aufsteigend"},
        {"id at next", population_with([](game::Population& p) { p.next_id = p.creatures.back().id; }),
         "Kreaturenkennung über der nächsten Kennung"},
        {"path index", population_with([](game::Population& p) { p.creatures.back().path_index = 3; }),
         "Wegposition einer Kreatur außerhalb des Wegs"},
        {"level 0", hero_with([](game::Hero& h) { h.stats.level = 0; }), "Stufe des Helden außerhalb des Bereichs"},
        {"level 217", hero_with([](game::Hero& h) { h.stats.level = 217; }), "Stufe des Helden außerhalb des Bereichs"},
        {"skill", hero_with([](game::Hero& h) {
             // Replaces the whole skill list, so this entry is the only one the reader has to
             // judge.
             h.stats.skills = {{256, 1}};
         }),
         "Ungültige Fertigkeit des Helden"},
        {"wide item", hero_with([](game::Hero& h) { h.inventory.items.begin()->second.size = 0x0109; }),
         "Ungültige Größe eines Gegenstands"},
        {"char class", hero_with([](game::Hero& h) { h.stats.hero_class = 2; }),
         "Heldenklasse im Charakter passt nicht"},
        {"huge count", split.with(save_tag("SCRP"), Bytes{0xFF, 0xFF, 0xFF, 0x7F}),
         "Listenlänge über das Ende des Spielstands"},
        {"quests", split.with(save_tag("SCRP"), body([](Bytes& b) { write_quest_section(b, {}); })),
         "Der Skriptzustand passt nicht zum Skriptbaum der Sitzung (andere Spieldaten?)"},
        {"hero fight phase", fights_with([](game::CreatureAiSnapshot& ai) { ai.hero.state = 5; }),
         "Ungültiger Wert für Phase des Helden im Kampf"},
        {"fight phase", fights_with([](game::CreatureAiSnapshot& ai) { ai.states[0].kind = 6; }),
         "Ungültiger Wert für Phase einer Kreatur im Kampf"},
        {"fight twice", fights_with([](game::CreatureAiSnapshot& ai) { ai.states.push_back(ai.states[0]); }),
         "Kampfzustände nicht nach Kennung geordnet"},
        {"start cell", fights_with([](game::CreatureAiSnapshot& ai) { ai.start_cell.y = 6400; }),
         "Position außerhalb der Welt"},
        {"fight count",
         split.with(save_tag("COMB"),
                    [&] {
                        Bytes b = body([&](Bytes& out) { write_combat_section(out, collect_creature_ai(*played)); });
                        // Found by counting back from the end of the section: 96 + 4 + 24 + 12 + 4
                        // = 140 bytes. A field added behind this count makes the offset wrong.
                        const std::size_t count_at = b.size() - 12 * 8 - 4 - 3 * 8 - 3 * 4 - 4;
                        // The fourth byte is the highest of a little-endian count. With 0x7F there
                        // the list claims more than two thousand million entries, which must be
                        // refused by the bytes that remain, before memory is reserved for them.
                        b[count_at + 3] = 0x7F;
                        return b;
                    }()),
         "Listenlänge über das Ende des Spielstands"},
        {"quest state", split.with(save_tag("HOST"), host_body), "Ungültiger Wert für Questzustand"},
        {"host gold", split.with(save_tag("HOST"), rich_body),
         "Gold oder Erfahrung des Skript-Hosts außerhalb des Bereichs"},
        {"hero level 40", walker_with(save_tag("HERO"), [](WalkerSnapshot& w) { w.level = 40; }),
         "Position außerhalb der Welt"},
        {"hero facing", walker_with(save_tag("HERO"), [](WalkerSnapshot& w) { w.factor2 = std::nan(""); }),
         "Position außerhalb der Welt"},
        {"hero path", walker_with(save_tag("HERO"), [&](WalkerSnapshot& w) { w.path = {nan_point}; }),
         "Position außerhalb der Welt"},
        {"walk target", walker_with(save_tag("WALK"), [&](WalkerSnapshot& w) { w.target = far; }),
         "Position außerhalb der Welt"},
        {"walk target level", walker_with(save_tag("WALK"), [](WalkerSnapshot& w) { w.targetLevel = 40; }),
         "Position außerhalb der Welt"},
        {"walk point pair", walker_with(save_tag("WALK"), [&](WalkerSnapshot& w) { w.pointBeforeTarget = nan_point; }),
         "Position außerhalb der Welt"},
        {"walk reference", walker_with(save_tag("WALK"), [&](WalkerSnapshot& w) { w.referencePoint = far; }),
         "Position außerhalb der Welt"},
        {"creature path", population_with([](game::Population& p) {
             // The path shrinks to one point while path_index stays 1. That is still within the
             // path, so the point itself is what gets refused.
             p.creatures.back().path = {{std::nan(""), 1.0}};
         }),
         "Position außerhalb der Welt"},
        {"creature facing", population_with([](game::Population& p) {
             // Infinity is a value of its own beside NaN: it passes a test for NaN, so the reader
             // has to ask for finite numbers.
             p.creatures.back().facing_x = std::numeric_limits<double>::infinity();
         }),
         "Position außerhalb der Welt"},
        {"object pair", population_with([](game::Population& p) { p.objects.back().y = 1e300; }),
         "Position außerhalb der Welt"},
        {"object facing", population_with([](game::Population& p) { p.objects.back().facing = std::nan(""); }),
         "Position außerhalb der Welt"},
    };
    // One game serves the whole table. A load that changed something before it failed would be
    // seen at once, because the game is written again after each case and compared with the bytes
    // from before the first.
    auto fresh = running_game();
    const Bytes before = write_save_payload(*fresh, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(load_save_payload(*fresh, c.bytes.data(), c.bytes.size(), &error, nullptr));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(write_save_payload(*fresh, {}), before);
    }
}

// A game loaded from a save, then a payload whose core sections are sound and whose INTR section
// is hostile: the load fails with the reader's message and nothing of the loaded game changes.
TEST(SaveGame, AHostileInteractionSectionLeavesTheLoadedGameAsItWas) {
    SampleRun saved;
    interact::Interaction& in = *saved.interaction;
    // The quest and the coins are there to be spoiled: the cases below look up quest 4 and ground
    // item 0 and would have nothing to change otherwise.
    in.quest_log.set_state(4, 0);
    in.quest_log.set_text(4, 0, "Titel");
    interact::LootItem coins;
    coins.type_id = 5132;
    coins.amount = 250;
    in.place_ground_item(coins, saved.game->hero_motion->x, saved.game->hero_motion->y, 0, {0.0f, 0.0f, 0.0f});
    ASSERT_EQ(in.ground_items.size(), 1u);
    const Bytes good = saved.save();

    SampleRun loaded;
    std::string error;
    ASSERT_TRUE(load_game_state(*loaded.game, *loaded.interaction, good.data(), good.size(), &error)) << error;
    ASSERT_EQ(loaded.interaction->ground_items.size(), 1u);
    ASSERT_NE(loaded.interaction->quest_log.find(4), nullptr);
    // Two pictures of the game, because the core sections and the interaction layer are written
    // separately and a failed load could have changed either.
    const Bytes core_before = write_save_payload(*loaded.game, {});
    const Bytes interaction_before = interact::write_interaction_state(*loaded.interaction);

    // The saved game's own layer, changed for one body and then put back.
    const auto hostile = [&](const std::function<void(interact::Interaction&)>& change) {
        // The quest book and the ground items are the only parts the cases change, and only these
        // are put back. A case that changes something else in the layer has to save and restore it
        // here too, or it leaks into the next one.
        const interact::QuestLog book = in.quest_log;
        const std::vector<interact::GroundItem> items = in.ground_items;
        change(in);
        const Bytes body = interact::write_interaction_state(in);
        in.quest_log = book;
        in.ground_items = items;
        // Written from the saved game's untouched core, so the load gets past those sections and
        // fails on INTR alone.
        return write_save_payload(*saved.game, {SaveSection{interact::interaction_section_tag, body}});
    };
    game::WorldObject* chest = saved.object("Truhe");
    ASSERT_NE(chest, nullptr);
    // The chest is an existing object, so a reader that only asked whether the identifier is known
    // would accept it as a ground item.
    const std::uint32_t chest_id = chest->id;
    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"quest state", hostile([](interact::Interaction& i) { i.quest_log.find(4)->state = 3; }),
         "Ungültiger Zustand im Questbuch"},
        {"ground item on a chest", hostile([&](interact::Interaction& i) { i.ground_items[0].object_id = chest_id; }),
         "Bodengegenstand verweist auf ein Objekt, das kein Bodengegenstand ist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(load_game_state(*loaded.game, *loaded.interaction, c.bytes.data(), c.bytes.size(), &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(write_save_payload(*loaded.game, {}), core_before);
        EXPECT_EQ(interact::write_interaction_state(*loaded.interaction), interaction_before);
    }
}

// The trader greets the hero, and the greeting Popups a second dialog, which waits while the
// greeting is shown.
struct Greeted : SampleRun {
    Greeted() {
        game::CreatureRecord* trader = creature("Haendler");
        EXPECT_NE(trader, nullptr);
        // A constructor cannot use the ASSERT macros, since they return from the function. The
        // expectation records the failure, and this return keeps the null pointer from being used.
        if (trader == nullptr) return;
        hero_near(trader->x, trader->y);
        EXPECT_TRUE(interaction->start_dialog(static_cast<std::int32_t>(trader->id), sample::sample_greeting_dialog));
        play(0.2);
        EXPECT_TRUE(interaction->shown_dialog.shown);
        // The second dialog is queued but not begun. The tests that use Greeted need it in exactly
        // this state, as a call the save still owes.
        EXPECT_EQ(interaction->dialog_queue(), std::vector<std::string>{sample::sample_second_dialog});
    }
};

// How often the second dialog ran, and how often its line stands in the quest book.
std::int32_t second_dialog_runs(const SampleRun& run) {
    // The script counts its runs in a variable named like the dialog. Starting at 0 covers the
    // case that nothing is written to runs.
    std::int32_t runs = 0;
    run.game->quest_runtime->get_variable(sample::sample_second_dialog, runs);
    return runs;
}
// A quest without an entry in the book counts as no lines. Counting equal lines, instead of
// looking for one, lets a dialog that ran twice be noticed.
std::size_t second_dialog_lines(const SampleRun& run) {
    const interact::QuestEntry* entry = run.interaction->quest_log.find(sample::sample_quest_id);
    return entry == nullptr ? 0
                            : static_cast<std::size_t>(std::count(entry->lines.begin(), entry->lines.end(),
                                                                  std::string(sample::sample_second_line)));
}

// The bytes of the owed calls at the end of an INTR body written now.
std::size_t owed_calls_size(const SampleRun& run) {
    // Four bytes for the count, then 13 for each call, made of one for the kind, eight for two
    // numbers and four for the length of the name, and the name itself. One call with a name of
    // ten letters gives 4 + 13 + 10 = 27. Only right for a body written in the same state of the
    // game, as the calls are counted now.
    std::size_t n = 4;
    for (const script::OwedCall& c : run.game->quest_runtime->owed_calls().waiting(script::owed_all_kinds)) {
        n += 13 + c.name.size();
    }
    return n;
}

TEST(SaveGame, APopupWaitingAtASaveRunsOnceInTheLoadedGame) {
    Greeted saved;
    ASSERT_EQ(second_dialog_runs(saved), 0);
    const Bytes payload = saved.save();

    SampleRun loaded;
    std::string error;
    ASSERT_TRUE(load_game_state(*loaded.game, *loaded.interaction, payload.data(), payload.size(), &error)) << error;
    EXPECT_EQ(loaded.interaction->dialog_queue(), std::vector<std::string>{sample::sample_second_dialog});
    EXPECT_FALSE(loaded.interaction->shown_dialog.shown);  // the greeting is not saved
    // With no greeting on show, the queued dialog can open in the first frames after the load.
    loaded.play(0.1);
    EXPECT_TRUE(loaded.interaction->shown_dialog.shown);
    EXPECT_EQ(loaded.interaction->shown_dialog.name, sample::sample_second_dialog);
    EXPECT_EQ(second_dialog_runs(loaded), 1);
    EXPECT_EQ(second_dialog_lines(loaded), 1u);
    // Closing the dialog lets the queue move on. The half second after it would show a second run
    // if the call were still owed once it had been made.
    loaded.interaction->close_if_no_buttons();
    loaded.play(0.5);
    EXPECT_EQ(second_dialog_runs(loaded), 1);
    EXPECT_EQ(second_dialog_lines(loaded), 1u);
    EXPECT_TRUE(loaded.interaction->dialog_queue().empty());
}

// A save of the version before the owed calls loads, owing no call but its sectors.
TEST(SaveGame, ASaveOfThePreviousVersionLoadsOwingNothing) {
    Greeted saved;
    const std::vector<std::int32_t> sectors = saved.game->sector_scripts->queue();
    Bytes body = interact::write_interaction_state(*saved.interaction);
    // The owed calls are the last block of the body, so cutting their bytes off the end gives the
    // body of the older version.
    body.resize(body.size() - owed_calls_size(saved));
    Bytes payload = write_save_payload(*saved.game, {SaveSection{interact::interaction_section_tag, body}});
    const auto set_u32 = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) payload[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The version is the second word of the payload, at byte 4. It has to be set before the
    // checksum is computed, because the checksum covers it.
    set_u32(4, 1);
    // The checksum stands in the last four bytes and covers everything before the 12-byte trailer.
    // Without a new one the load would be refused as damaged before the version mattered.
    set_u32(payload.size() - 4, save_crc32(payload.data(), payload.size() - 12));

    SampleRun loaded;
    std::string error;
    ASSERT_TRUE(load_game_state(*loaded.game, *loaded.interaction, payload.data(), payload.size(), &error)) << error;
    // Sector calls are left out of the check, because the queue of SECT, which the older version
    // already had, can bring them back. The queue itself is compared below.
    const std::uint32_t not_sectors = script::owed_all_kinds & ~script::owed_mask(script::OwedKind::sector) &
                                      ~script::owed_mask(script::OwedKind::sector_init);
    EXPECT_TRUE(loaded.game->quest_runtime->owed_calls().waiting(not_sectors).empty());
    EXPECT_EQ(loaded.game->sector_scripts->queue(), sectors);
    loaded.play(0.5);
    EXPECT_EQ(second_dialog_runs(loaded), 0);
    // Saved again, it is a save of this version, and its body has the owed calls again.
    const Bytes again = loaded.save();
    EXPECT_EQ(peek_save_header(again.data(), again.size()).version, save_format_version);
    EXPECT_EQ(find_save_section(again.data(), again.size(), interact::interaction_section_tag).size,
              interact::write_interaction_state(*loaded.interaction).size());
}

// Calls for sectors the world does not have are dropped by a load, with one log line that counts
// them, whether the owed calls of INTR or the queue of SECT bring them.
TEST(SaveGame, CallsForSectorsTheWorldLacksAreDroppedAtLoad) {
    SampleRun saved;
    std::vector<std::int32_t> absent;
    // Sector keys run from 0 to 9999. The world of the sample game has few of them, so well over
    // nine thousand are left to be dropped.
    for (std::int32_t key = 0; key < 100 * 100; ++key) {
        if (!saved.game->sector_scripts->has_sector(key)) absent.push_back(key);
    }
    ASSERT_GE(absent.size(), 9000u);
    Bytes body = interact::write_interaction_state(*saved.interaction);
    // The block of owed calls is cut off and written by hand below: the count, then for each call
    // the kind, the key, a zero and an empty name.
    body.resize(body.size() - owed_calls_size(saved));
    append_u32(body, static_cast<std::uint32_t>(absent.size()));
    for (const std::int32_t key : absent) {
        append_u8(body, static_cast<std::uint8_t>(script::OwedKind::sector));
        append_i32(body, key);
        append_i32(body, 0);
        append_string(body, {});
    }
    const Bytes payload = write_save_payload(*saved.game, {SaveSection{interact::interaction_section_tag, body}});

    test::TempDir dir;
    const std::string dropped =
        "Spielstand: " + std::to_string(absent.size()) + " geschuldete Aufrufe für Sektoren, die die Welt nicht hat";
    // Counts how often a text occurs. A single search would not tell one summary line from
    // thousands of equal ones.
    const auto lines_with = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    {
        // Begins after the saved game has been built, so the log holds only what the load and the
        // queue below write.
        test::LogCapture log(dir);
        SampleRun loaded;
        std::string error;
        ASSERT_TRUE(load_game_state(*loaded.game, *loaded.interaction, payload.data(), payload.size(), &error))
            << error;
        EXPECT_EQ(loaded.game->quest_runtime->owed_calls().count(script::OwedKind::sector), 0u);
        EXPECT_EQ(lines_with(log.text(), dropped), 1u);

        // The queue of SECT goes the same way, and the sectors the world has stay in their order.
        std::vector<std::int32_t> keys = absent;
        // The two existing sectors stand among the absent ones, 5151 first and 4949 last. They are
        // not in ascending order, so a queue that was sorted on the way would fail the check.
        keys.insert(keys.begin() + 100, 5151);
        keys.push_back(4949);
        loaded.game->sector_scripts->set_queue(keys);
        EXPECT_EQ(loaded.game->sector_scripts->queue(), (std::vector<std::int32_t>{5151, 4949}));
        // The same keys are dropped again, so the second line has the same text and the count goes
        // from one to two.
        EXPECT_EQ(lines_with(log.text(), dropped), 2u);
    }
}

// A broken block of owed calls fails the load with the reader's message, and the game loaded
// before keeps everything, its owed calls too.
TEST(SaveGame, ABrokenOwedCallsBlockLeavesTheLoadedGameAsItWas) {
    Greeted saved;
    const Bytes good = saved.save();
    SampleRun loaded;
    std::string error;
    ASSERT_TRUE(load_game_state(*loaded.game, *loaded.interaction, good.data(), good.size(), &error)) << error;
    const Bytes core_before = write_save_payload(*loaded.game, {});
    const Bytes interaction_before = interact::write_interaction_state(*loaded.interaction);
    const std::vector<script::OwedCall> owed_before =
        loaded.game->quest_runtime->owed_calls().waiting(script::owed_all_kinds);
    // There has to be a call owed before the bad loads, or the comparison with owed_before would
    // only compare empty lists.
    ASSERT_FALSE(owed_before.empty());

    const Bytes body = interact::write_interaction_state(*saved.interaction);
    const std::size_t at = body.size() - owed_calls_size(saved);  // the count; the first call behind it
    // Overwrites bytes in a copy and keeps its length, so the blocks before the owed calls still
    // read as before and the error arises in the changed place.
    const auto changed = [&](std::size_t offset, std::vector<std::uint8_t> values) {
        Bytes b = body;
        std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
        return b;
    };
    const auto cut = [&](std::size_t size) {
        return Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(size));
    };
    Bytes longer = body;
    longer.push_back(0);
    // Offset at + 4 is the kind of the first call, and its sector key follows in four bytes, low
    // byte first. 0x10, 0x27, 0, 0 is 10000, the first number above the last key 9999, and four
    // times 0xFF is -1. The count 0xFF, 0xFF, 0, 0 claims 65535 calls, far more than the body has
    // bytes for.
    const struct {
        const char* what;
        Bytes body;
        const char* error;
    } cases[] = {
        {"no owed calls", cut(at), "Spielstand ist abgeschnitten"},
        {"cut after the count", cut(at + 4), "Listenlänge über das Ende des Spielstands"},
        {"cut in a name", cut(body.size() - 1), "Zeichenkette über das Ende des Spielstands"},
        {"count past the end", changed(at, {0xFF, 0xFF, 0, 0}), "Listenlänge über das Ende des Spielstands"},
        {"kind 7", changed(at + 4, {7}), "Ungültiger Wert für Art eines geschuldeten Aufrufs"},
        {"sector key 10000", changed(at + 4, {0, 0x10, 0x27, 0, 0}), "Sektorkennung außerhalb des Bereichs"},
        {"sector key -1", changed(at + 4, {1, 0xFF, 0xFF, 0xFF, 0xFF}), "Sektorkennung außerhalb des Bereichs"},
        {"a byte more", longer, "Überzählige Bytes am Ende eines Abschnitts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The payload is written anew around the bad body and gets a checksum that fits, so the
        // reader of the block is what refuses it.
        const Bytes payload = write_save_payload(*saved.game, {SaveSection{interact::interaction_section_tag, c.body}});
        EXPECT_FALSE(load_game_state(*loaded.game, *loaded.interaction, payload.data(), payload.size(), &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(write_save_payload(*loaded.game, {}), core_before);
        EXPECT_EQ(interact::write_interaction_state(*loaded.interaction), interaction_before);
        EXPECT_EQ(loaded.game->quest_runtime->owed_calls().waiting(script::owed_all_kinds), owed_before);
    }
}

// A game loaded over another talks with the loaded game's dialog table: its names are found with
// their functions and pictures, and the other game's names are gone, even when both tables are
// equally long.
TEST(SaveGame, ALoadedGameTalksWithItsOwnDialogTable) {
    SampleRun a;
    SampleRun b;
    const script::VectorenTables& tables = a.game->script_tree->tables;
    const int talk = tables.find_function(sample::sample_quest_dialog);
    ASSERT_GT(talk, 0);
    // Adds one entry to the runtime's state and puts the state back. Used once for each game, it
    // leaves both tables equally long and different only in name and picture, so a length
    // comparison cannot tell them apart.
    const auto give_table = [&](SampleRun& run, const std::string& name, std::int32_t picture) {
        script::QuestRuntimeState state = run.game->quest_runtime->save_state();
        const sample::ScriptBytes entry = sample::dialog_entry(name, talk, picture);
        state.dialog_entries.emplace_back(entry.begin(), entry.end());
        ASSERT_TRUE(run.game->quest_runtime->restore_state(std::move(state)));
    };
    give_table(a, "Tafel_A", 3);
    give_table(b, "Tafel_B", 5);
    ASSERT_EQ(a.game->quest_runtime->dialog_entries().size(), b.game->quest_runtime->dialog_entries().size());
    interact::Interaction& in = *a.interaction;
    // Looked up before the load on purpose: the layer has then worked with the old table, and the
    // null after the load shows that it does not go on using it.
    ASSERT_NE(in.dialog_table_entry("Tafel_A"), nullptr);

    const Bytes payload = b.save();
    std::string error;
    ASSERT_TRUE(load_game_state(*a.game, in, payload.data(), payload.size(), &error)) << error;
    EXPECT_EQ(in.dialog_table_entry("Tafel_A"), nullptr);
    const interact::DialogTableEntry* entry = in.dialog_table_entry("Tafel_B");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->picture, 5);
    // NPC_TalkTo takes the loaded game's dialog, and the dialog opens with its picture.
    script::ScriptRecord talk_to;
    // Builds the script command as bytes and decodes it, so it takes the way of a command from a
    // script file. The first text names the creature, the second its dialog.
    const sample::ScriptBytes record = sample::script_record(
        71, sample::concat({sample::operand_text(0x01, "Haendler"), sample::operand_text(0x09, "Tafel_B")}));
    script::decode_script_record(record.data(), record.size(), 0, talk_to);
    EXPECT_TRUE(in.game_command(talk_to, script::CallContext{}));
    ASSERT_NE(a.creature("Haendler"), nullptr);
    EXPECT_EQ(a.creature("Haendler")->dialog_function, "Tafel_B");
    ASSERT_TRUE(in.start_dialog(0, "Tafel_B"));
    EXPECT_EQ(in.shown_dialog.picture, 5);
}

// A loaded game counts its script memory from what it loaded, not from what the game it replaced
// had counted; and a save of a game at the budget loads again.
TEST(SaveGame, ALoadedGameCountsItsScriptMemoryAgain) {
    SampleRun full;
    const std::string text(60000, 't');
    script::ScriptMemory& memory = full.game->script_host->memory();
    // Fills the quest book with texts of 60000 letters until one is refused, which shows in a
    // count that no longer grows. The upper bound ends the loop if nothing is ever refused.
    for (std::int32_t quest = 1; quest < 2000; ++quest) {
        const std::uint64_t before = memory.used();
        full.game->script_host->quest_book(quest, 1, text);
        if (memory.used() == before) break;
    }
    // Without this check the loop could have stopped for another reason, with plenty of room left.
    // Within 200000 of the budget means at most a few such texts short of it.
    ASSERT_GT(memory.used(), script::script_memory_budget - 200000);
    ASSERT_LE(memory.used(), script::script_memory_budget);
    const Bytes payload = full.save();

    SampleRun fresh;
    const std::uint64_t fresh_used = fresh.game->script_host->memory().used();
    EXPECT_LT(fresh_used, 1000000u);
    std::string error;
    ASSERT_TRUE(load_game_state(*fresh.game, *fresh.interaction, payload.data(), payload.size(), &error)) << error;
    // The new count has to cover what was loaded, so it cannot stay at the small value of the
    // fresh game, and it has to remain within the budget.
    EXPECT_GE(fresh.game->script_host->memory().used(), memory.used());
    EXPECT_LE(fresh.game->script_host->memory().used(), script::script_memory_budget);
    // Full: one more line does not fit.
    const std::size_t quests = fresh.game->script_host->quest_texts.size();
    // Quest 5000 is not in use, so an accepted text would add an entry. The unchanged size shows
    // that the loaded count is really used to refuse.
    fresh.game->script_host->quest_book(5000, 1, text);
    EXPECT_EQ(fresh.game->script_host->quest_texts.size(), quests);
}

// An item record: four words, width and height, the item's values and each inserted block as the
// 130 bytes of an item-table row, the count of blocks before them, the name text. The rows are read
// by the item table's own parser from runs of distinct bytes, so that a value written out of place
// shows in the bytes; the record reads back to the same record.
TEST(SaveGame, AnItemRecordKeepsItsLayout) {
    Bytes values(ItemAttributeBlock::disk_size);
    Bytes inserted(ItemAttributeBlock::disk_size);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // One row rises from 0 to 129, the other falls from 255 to 126. At the same position the
        // two always differ, so exchanged blocks show as well as shifted values.
        values[i] = static_cast<std::uint8_t>(i);
        inserted[i] = static_cast<std::uint8_t>(255 - i);
    }
    game::InventoryItem item;
    // The four words have different bytes throughout, so both a wrong order of words and a wrong
    // byte order show.
    item.id = 0x11223344;
    item.type_id = 0x55667788;
    item.kind = 0x0A0B0C0D;
    item.weapon_kind = 0x01020304;
    item.size = 0x0302;
    item.attributes = read_item_values(values);
    item.inserted = {read_item_values(inserted)};
    item.name_text = 0x80000012;

    Bytes expected;
    for (std::uint32_t v : {item.id, item.type_id, item.kind, item.weapon_kind}) append_u32(expected, v);
    // Width 2 comes first and height 3 second, the low and the high byte of 0x0302. The whole
    // record has 16 + 2 + 130 + 4 + 130 + 4 = 286 bytes.
    expected.insert(expected.end(), {0x02, 0x03});
    expected.insert(expected.end(), values.begin(), values.end());
    append_u32(expected, 1);
    expected.insert(expected.end(), inserted.begin(), inserted.end());
    append_u32(expected, item.name_text);

    Bytes written;
    write_save_item(written, item);
    EXPECT_EQ(written, expected);
    SaveReader reader(written);
    Bytes again;
    // Writing the item that was read compares the whole record at once. That no bytes remain shows
    // that the reader takes exactly as many as the writer gives, which matters because items
    // follow one another without a gap.
    write_save_item(again, read_save_item(reader));
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(again, expected);
}

// A game that its own reader would refuse is not written: the save fails with the reader's
// message instead of reporting success and never loading again.
TEST(SaveGame, AGameTheReaderRefusesIsNotSaved) {
    auto played = played_game();
    // Gives the message of the exception, or an empty text when the payload was written. It looks
    // at the played game anew with each call, so the changes between the calls take effect.
    const auto error_of = [&] {
        try {
            write_save_payload(*played, {});
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    ASSERT_EQ(error_of(), "");
    game::CreatureRecord& c = played->population.creatures.back();
    const std::int32_t level = c.level;
    // Levels go up to 15, so 16 is the first one refused. It is put back before the next change,
    // because otherwise the same message could still come from the creature instead of the object.
    c.level = 16;
    EXPECT_EQ(error_of(), "Position außerhalb der Welt");
    c.level = level;
    played->population.objects.back().cell_x = 99999;
    EXPECT_EQ(error_of(), "Position außerhalb der Welt");
}

TEST(SaveGame, EdgesThatLoad) {
    auto played = played_game();
    const SplitPayload split(write_save_payload(*played, {}));
    // Without "WALK" and "MUSI", at level 216, with a path index at the path's end and too much life.
    std::vector<SaveSection> core;
    // Leaves out two sections that a payload may lack, to see what the load puts in their place.
    for (const SaveSection& s : split.core) {
        if (s.tag != save_tag("WALK") && s.tag != save_tag("MUSI")) core.push_back(s);
    }
    game::Hero h = *played->hero;
    // These are the outermost values that still load: level 216, where 217 is refused, and path
    // index 2 for a path of two points, where 3 is refused.
    h.stats.level = 216;
    h.life = 1 << 30;
    game::Population p = played->population;
    p.creatures.back().path_index = 2;
    for (SaveSection& s : core) {
        if (s.tag == save_tag("CHAR")) {
            // The section writers append, so the old body has to go first or the new one would
            // stand behind it.
            s.body.clear();
            write_char_section(s.body, h);
        }
        if (s.tag == save_tag("POPU")) {
            s.body.clear();
            write_population_section(s.body, p);
        }
    }
    const Bytes payload = assemble_save_payload(split.header, core, {});
    auto fresh = running_game();
    std::string error;
    ASSERT_TRUE(load_save_payload(*fresh, payload.data(), payload.size(), &error, nullptr)) << error;
    EXPECT_EQ(fresh->hero->stats.level, 216);
    // Life above the maximum is no error; it is lowered to the maximum. The payload asks for
    // 1073741824.
    EXPECT_EQ(fresh->hero->life, fresh->hero->profile.max_life);
    const game::HeroMotion& m = *fresh->hero_motion;
    // Without WALK the walker takes its position from the hero and its target from the last point
    // of the path.
    EXPECT_EQ(m.walker_x, m.x);
    EXPECT_EQ(m.target_x, m.path.back().x);
    EXPECT_EQ(fresh->population.creatures.back().target_level, -1);  // no wander entry without "WALK"
}

// Runs the slots through a whole round: save, list, load and apply, then the cases that must fail,
// with the log as witness of each.
TEST(SaveSlots, SaveListLoadAndApply) {
    test::TempDir dir;
    test::LogCapture log(dir);
    SaveSlots slots;
    slots.ownFolder = dir.str("own");
    slots.set_original_folder(dir.str("native"));
    auto played = played_game();

    // Slot -1 asks for a free slot and gets 1, since 0 is kept for the quick save. The number 150
    // is also given a free one and ends up in slot 2.
    slots.save(-1, "Erster", played.get(), nullptr);
    slots.save(0, "QUICKSAVE", played.get(), nullptr);
    slots.save(150, "Zu hoch", played.get(), nullptr);  // listed slots end at 99
    // Without a session nothing is written, which is why only three rows are listed below; the
    // refusal is found in the log.
    slots.save(5, "Nichts", nullptr, nullptr);
    slots.remove(1003);
    const std::vector<SaveSlotEntry> rows = slots.list("Datum", "Zeit");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].slot, 0);
    EXPECT_EQ(rows[1].slot, 1);
    EXPECT_EQ(rows[1].name, "Erster");
    EXPECT_EQ(rows[2].slot, 2);
    EXPECT_EQ(rows[1].file_name, "GAME01.OPX");
    EXPECT_EQ(rows[1].date_text.rfind("Datum ", 0), 0u);

    GameStart start;
    // load only reads the file and keeps the payload; no game is changed yet. The caller builds a
    // session from start and startValue, because the payload fits only a session of the same class
    // and seed, and then hands it to apply_loaded.
    ASSERT_TRUE(slots.load(1, start));
    EXPECT_EQ(start.hero_class, 1u);
    EXPECT_EQ(start.hero_name, "Speicherheld");
    EXPECT_TRUE(slots.load_pending());
    auto fresh = running_game(start.hero_class, slots.startValue);
    EXPECT_TRUE(slots.apply_loaded(*fresh, nullptr));
    // The kept payload is used up by applying it, so it cannot be put into a second game by
    // mistake.
    EXPECT_FALSE(slots.load_pending());
    EXPECT_EQ(fresh->hero->inventory.gold, played->hero->inventory.gold);

    // Three bytes are too few for a header, so the file is there but cannot be read.
    write_file(join_path(dir.str("own"), "GAME07.OPX"), Bytes{1, 2, 3});
    EXPECT_FALSE(slots.load(7, start));
    // Numbers from original_slot_base on mean the original folder, where this test has put no
    // save.
    EXPECT_FALSE(slots.load(0 + original_slot_base, start));
    const std::string text = log.text();
    EXPECT_NE(text.find("Spielstand: Platz 1 \"Erster\" geschrieben"), std::string::npos);
    EXPECT_NE(text.find("Spielstand: Platz 2 \"Zu hoch\" geschrieben"), std::string::npos);
    EXPECT_NE(text.find("Spielstand: keine laufende Sitzung"), std::string::npos);
    EXPECT_EQ(text.find("Platz 1003"), std::string::npos);
    EXPECT_NE(text.find("Spielstand: Platz 1 laden (Klasse 1, Tharnia)"), std::string::npos);
    EXPECT_NE(text.find("Spielstand: geladen, Spielzeit"), std::string::npos);
    EXPECT_NE(text.find("Spielstand: Platz 7 nicht lesbar"), std::string::npos);
}

}  // namespace
}  // namespace orvane
