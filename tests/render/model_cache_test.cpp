/*
 * Exercises the cache that turns archive entries into loaded models, motions and motion timings. A
 * fixture writes one archive with good, empty and damaged entries, and the tests pass times in by
 * hand, so ageing needs no waiting. begin_frame renews the load budget and evicts old models; get
 * respects that budget while ensure loads at once. Parsed motions are shared between models, and
 * failures and computed timings are remembered under their keys. A separate table of cases checks
 * how a motion slot is chosen from what a model has filled.
 */
#include "render/model_cache.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/motion_table.hpp"
#include "sample_game/grn_writer.hpp"
#include "sample_game/mdl_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Slots = std::vector<std::int32_t>;

// The values are positions in the motion list that SetUp passes to the archive writer, so both
// must keep the same order. A slot value of 0 means empty, which is why rest is not put in a slot.
enum Motion : std::int32_t { rest = 0, idle = 1, walk = 2, attack = 3, run = 4, bad = 5 };

// Builds a full list of 256 slots from pairs of slot and motion; slots not named stay 0 and so
// empty.
Slots slots_with(std::initializer_list<std::pair<int, std::int32_t>> filled) {
    Slots s(256, 0);
    for (const auto& [slot, motion] : filled) s[static_cast<std::size_t>(slot)] = motion;
    return s;
}

// The same sample figure is stored under each name, so models without motions take the same number
// of bytes in the cache. The eviction tests rely on that.
sample::MdlModel figure(const std::string& name, Slots slots) {
    sample::MdlModel m;
    m.name = name;
    m.grn = sample::grn_model_file(sample::sample_grn_figure("skin"));
    m.motion_slots = std::move(slots);
    return m;
}

// The values are in the order a0, a1, b0, b1, b2 and are stored as raw float bits; those left out
// are 0.
sample::MdlMotion motion(const std::string& name, float seconds, std::array<float, 5> values = {}) {
    sample::MdlMotion m;
    m.name = name;
    m.grn = sample::grn_model_file(sample::sample_grn_motion(seconds));
    // a0, a1 at head bytes 128, 132; b0, b1, b2 at 156, 160, 164
    const std::array<int, 5> words{0, 1, 7, 8, 9};
    for (std::size_t i = 0; i < 5; ++i)
        m.timing[static_cast<std::size_t>(words[i])] = std::bit_cast<std::uint32_t>(values[i]);
    return m;
}

class ModelCacheTest : public ::testing::Test {
protected:
    // EMPTY has no data, BROKEN has data that does not parse, and LAME is a good figure whose
    // slots 1 and 2 name a damaged motion. Each takes a different failure path.
    void SetUp() override {
        sample::MdlModel empty;
        empty.name = "EMPTY.GRN";
        sample::MdlModel broken;
        broken.name = "BROKEN.GRN";
        broken.grn = {1, 2, 3, 4, 5, 6, 7, 8};
        sample::MdlMotion bad_motion;
        bad_motion.name = "BAD.GRN";
        bad_motion.grn = {8, 7, 6, 5, 4, 3, 2, 1};
        const auto file = sample::mdl_archive_file(
            {
                figure(
                    "Hero.grn",
                    slots_with({{1, idle}, {2, walk}, {40, attack}, {79, attack}, {80, walk}, {81, idle}, {170, run}})),
                figure("WOLF.GRN", slots_with({{1, idle}, {40, run}})),
                figure("BARREL.GRN", {}),
                figure("CRATE.GRN", {}),
                empty,
                broken,
                figure("LAME.GRN", slots_with({{1, bad}, {2, bad}, {40, run}})),
            },
            {motion("REST.GRN", 1.0f), motion("IDLE.GRN", 2.0f), motion("WALK.GRN", 1.0f),
             motion("ATTACK.GRN", 0.8f, {0.25f, 0.75f, 2.0f, -1.0f, 0.125f}), motion("RUN.GRN", 0.6f), bad_motion});
        path = (dir.path() / "models.pak").string();
        test::write_bytes(dir.path() / "models.pak", file);
        archive = std::make_unique<ModelArchive>(path);
    }

    // Members are destroyed in reverse order, so the archive goes before the directory that holds
    // its file.
    test::TempDir dir;
    std::string path;
    std::unique_ptr<ModelArchive> archive;
};

TEST_F(ModelCacheTest, KeysFoldCaseAndOneGrnSuffix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hero.grn", "HERO"}, {"Hero", "HERO"}, {"a.grn.GRN", "A.GRN"}, {".grn", ".GRN"}, {"x.grn", "X"}};
    for (const auto& [name, key] : cases) EXPECT_EQ(model_cache_key(name), key) << name;

    // The limit of 0xA000000 bytes is 160 MiB, far above what these small models need, so eviction
    // plays no part in tests that use it.
    ModelCache cache(archive.get(), 0xA000000);
    cache.begin_frame(0.0);
    ModelCacheEntry* a = cache.get("hero.grn", 0.0);
    ASSERT_NE(a, nullptr);
    // The second lookup returns the same entry without loading again and moves its last use to
    // 1.0, the value that eviction goes by.
    EXPECT_EQ(cache.get("HERO", 1.0), a);
    // An empty name is refused before an entry is made, so it adds nothing to model_count.
    EXPECT_EQ(cache.get("", 1.0), nullptr);
    EXPECT_EQ(cache.model_count, 1u);
    EXPECT_EQ(cache.loads, 1u);
    EXPECT_DOUBLE_EQ(a->last_use, 1.0);
    ASSERT_NE(a->model, nullptr);
    EXPECT_TRUE(a->model->world_depth);
    EXPECT_EQ(a->entry_index, 0);
    EXPECT_EQ(cache.bytes_used, a->bytes);
}

TEST_F(ModelCacheTest, LoadsAtMostTwoModelsAFrameThroughGet) {
    ModelCache cache(archive.get(), 0xA000000);
    cache.begin_frame(0.0);
    EXPECT_NE(cache.get("HERO", 0.0), nullptr);
    EXPECT_NE(cache.get("WOLF", 0.0), nullptr);
    // The budget of two is spent, so this returns null without recording a failure. The request is
    // counted as deferred and succeeds after the next begin_frame.
    EXPECT_EQ(cache.get("BARREL", 0.0), nullptr);
    EXPECT_EQ(cache.deferred, 1u);
    EXPECT_NE(cache.get("HERO", 0.0), nullptr);  // loaded models need no budget
    EXPECT_TRUE(cache.ensure("CRATE", 0.0));     // ensure bypasses the budget
    cache.begin_frame(0.1);
    EXPECT_NE(cache.get("BARREL", 0.1), nullptr);
    // HERO, WOLF, CRATE and BARREL were loaded once each; repeated and deferred requests do not
    // count.
    EXPECT_EQ(cache.loads, 4u);
}

TEST_F(ModelCacheTest, FailedModelsAreCountedOnceAndNotRetried) {
    ModelCache cache(archive.get(), 0xA000000);
    for (const std::string name : {"MISSING", "EMPTY", "BROKEN"}) {
        cache.begin_frame(0.0);
        EXPECT_EQ(cache.get(name, 0.0), nullptr) << name;
        EXPECT_EQ(cache.get(name, 0.0), nullptr) << name;
        // A new frame brings a fresh load budget, so a null result here comes from the remembered
        // failure and not from a deferral.
        cache.begin_frame(1.0);
        EXPECT_FALSE(cache.ensure(name, 1.0)) << name;
    }
    EXPECT_EQ(cache.failures, 3u);
    EXPECT_EQ(cache.loads, 0u);
    EXPECT_EQ(cache.bytes_used, 0u);
    // The failed name keeps an entry with a null model, which is what stops another attempt.
    EXPECT_EQ(cache.entries.at("BROKEN").model, nullptr);
}

// A motion that does not parse is reported once and left out; its model still loads and poses.
TEST_F(ModelCacheTest, BrokenMotionIsReportedOnceAndTheModelKept) {
    test::LogCapture log(dir);
    ModelCache cache(archive.get(), 0xA000000);
    cache.begin_frame(0.0);
    ModelCacheEntry* lame = cache.get("LAME", 0.0);
    ASSERT_NE(lame, nullptr);
    ASSERT_NE(lame->model, nullptr);
    // The default of set 0 would come from the damaged motion, while set 2 finds RUN in slot 40.
    EXPECT_EQ(lame->set_motions[0], nullptr);
    EXPECT_NE(lame->set_motions[2], nullptr);
    EXPECT_EQ(cache.motion(*lame, 0, 0), nullptr);
    EXPECT_EQ(cache.motion(*lame, 0, 1), nullptr);
    EXPECT_EQ(cache.motion(*lame, 2, 0), lame->set_motions[2]);
    // The counter is for models; a damaged motion does not make its model fail.
    EXPECT_EQ(cache.failures, 0u);
    const std::string text = log.text();
    const std::size_t first = text.find("Bewegung BAD.GRN: ");
    ASSERT_NE(first, std::string::npos) << text;
    // Slots 1 and 2 both refer to BAD.GRN and were asked for again above, yet it may appear in the
    // log once.
    EXPECT_EQ(text.find("Bewegung BAD.GRN", first + 1), std::string::npos) << text;
}

TEST_F(ModelCacheTest, EvictsLeastRecentlyUsedDownToThreeQuartersAndKeepsRecentOnes) {
    ModelCache probe(archive.get(), 0xA000000);
    ASSERT_TRUE(probe.ensure("BARREL", 0.0));
    // The size is measured rather than written down, so the limits below stay right if the sample
    // figure changes.
    const std::uint32_t one = probe.entries.at("BARREL").bytes;  // figures without motions are alike
    ASSERT_GT(one, 0u);

    // Four models (HERO and WOLF larger for their motions); 3/4 of the limit holds two plain ones.
    ModelCache cache(archive.get(), 3 * one);
    ASSERT_TRUE(cache.ensure("BARREL", 0.0));
    ASSERT_TRUE(cache.ensure("CRATE", 1.0));
    ASSERT_TRUE(cache.ensure("WOLF", 2.0));
    ASSERT_TRUE(cache.ensure("HERO", 3.0));
    EXPECT_FALSE(cache.ensure("MISSING", 0.0));  // failed entries are never evicted
    cache.get("CRATE", 5.0);                     // used exactly 5.0 s before the frame: kept
    cache.get("BARREL", 4.9);                    // used 5.1 s before: a candidate
    const std::uint32_t before = cache.bytes_used;
    // With one as the size of a plain model, the total is above 4 and the limit is 3, so eviction
    // starts. It stops at 3/4 of the limit, 2.25: without WOLF the total is still above 3, without
    // HERO it is 2.
    cache.begin_frame(10.0);
    // Candidates oldest first: WOLF 2.0, HERO 3.0, BARREL 4.9.
    EXPECT_FALSE(cache.entries.contains("WOLF"));
    EXPECT_FALSE(cache.entries.contains("HERO"));
    EXPECT_TRUE(cache.entries.contains("BARREL"));  // 3/4 reached before its turn
    EXPECT_TRUE(cache.entries.contains("CRATE"));
    EXPECT_TRUE(cache.entries.contains("MISSING"));
    EXPECT_EQ(cache.evictions, 2u);
    // The failed MISSING entry counts along with BARREL and CRATE.
    EXPECT_EQ(cache.model_count, 3u);
    EXPECT_LE(cache.bytes_used, before);
    EXPECT_LE(std::uint64_t{cache.bytes_used}, std::uint64_t{cache.byte_limit} * 3 / 4);

    // Within the limit nothing goes, however old.
    cache.begin_frame(100.0);
    EXPECT_EQ(cache.evictions, 2u);
}

TEST_F(ModelCacheTest, EvictionOrderBreaksTiesByKey) {
    ModelCache probe(archive.get(), 0xA000000);
    ASSERT_TRUE(probe.ensure("BARREL", 0.0));
    const std::uint32_t one = probe.entries.at("BARREL").bytes;
    ModelCache cache(archive.get(), one + one / 2);  // 3/4 of it holds one model
    ASSERT_TRUE(cache.ensure("CRATE", 0.0));
    ASSERT_TRUE(cache.ensure("BARREL", 0.0));
    // Two models exceed the limit of 1.5 sizes, and 3/4 of it, 1.125, leaves room for one. Both
    // were last used at 0.0 and are 6 s old, so the smaller key, BARREL, goes first.
    cache.begin_frame(6.0);
    EXPECT_FALSE(cache.entries.contains("BARREL"));
    EXPECT_TRUE(cache.entries.contains("CRATE"));
}

TEST_F(ModelCacheTest, MotionsAreSharedAndFallBackToSetDefaults) {
    ModelCache cache(archive.get(), 0xA000000);
    ASSERT_TRUE(cache.ensure("HERO", 0.0));
    ASSERT_TRUE(cache.ensure("WOLF", 0.0));
    ModelCacheEntry& hero = cache.entries.at("HERO");
    ModelCacheEntry& wolf = cache.entries.at("WOLF");
    ASSERT_NE(hero.set_motions[0], nullptr);
    EXPECT_EQ(hero.set_motions[0], wolf.set_motions[0]);  // one parsed IDLE for both
    EXPECT_FLOAT_EQ(hero.set_motions[0]->duration, 2.0f);
    EXPECT_EQ(hero.set_motions[1], hero.set_motions[2]);  // both lists reach slot 40
    EXPECT_NE(hero.extra_motions[0], nullptr);
    EXPECT_EQ(hero.extra_motions[1], nullptr);

    // Motions beyond the set defaults are loaded on first request and added to the size of the
    // model that asked for them, so the byte count must grow below.
    const std::uint32_t hero_bytes = hero.bytes;
    auto walking = cache.motion(hero, 0, 1);
    ASSERT_NE(walking, nullptr);
    EXPECT_FLOAT_EQ(walking->duration, 1.0f);
    EXPECT_GT(hero.bytes, hero_bytes);
    EXPECT_EQ(cache.motion(hero, 0, 1), walking);
    EXPECT_EQ(cache.motion(hero, 0, 14), cache.motion(hero, 0, 12));  // 14 is read as 12
    EXPECT_EQ(cache.motion(hero, 0, 7), hero.set_motions[0]);         // empty slot: set default

    // WOLF's slots 27..42 are empty apart from 40 (set 2): set 1 ends at the set-2 default.
    EXPECT_FLOAT_EQ(wolf.set_motions[2]->duration, 0.6f);
    EXPECT_EQ(cache.motion(wolf, 1, 3), wolf.set_motions[2]);

    // An entry without a model gives null for either kind of motion request.
    ModelCacheEntry none;
    EXPECT_EQ(cache.motion(none, 0, 0), nullptr);
    EXPECT_EQ(cache.chosen_motion(none, 1, 0, 0), nullptr);

    auto second_attack = cache.chosen_motion(hero, 1, 0, 1);  // slot 80
    ASSERT_NE(second_attack, nullptr);
    EXPECT_EQ(second_attack, walking);                       // slot 80 holds WALK: the same shared file
    EXPECT_EQ(cache.chosen_motion(hero, 2, 0, 0), nullptr);  // slot 175 empty, no fallback
    // The chosen motion is remembered under its slot number.
    EXPECT_TRUE(hero.slot_motions.contains(80));
}

TEST(ModelCacheSlots, ChooseMotionSlotFollowsTheFallbackLists) {
    struct Case {
        std::vector<int> filled;
        int fight;
        int kind;
        int index;
        int slot;
    };
    // Columns are the filled slots, fight, kind, index and the expected slot, with -1 for none.
    // For fight 1 a kind owns five slots: kind 1 starts at 84, so index 1 gives 85, while index 5
    // would be 89, the start of kind 2, and falls back to 84. For kind 13 and index 2 the order is
    // 243, 241, 89, 84, 79, the first filled one winning. Fight 3 takes the index itself as the
    // slot, as in 200.
    const std::vector<Case> cases = {
        {{16, 14}, 0, 2, 0, 16},
        {{14}, 0, 2, 0, 14},
        {{236, 14}, 0, 13, 0, 236},
        {{14}, 0, 99, 0, 14},
        {{}, 0, 0, 0, -1},
        {{26, 14}, 0, 14, 0, 26},
        {{243, 241, 79}, 1, 13, 2, 243},
        {{241, 89, 79}, 1, 13, 2, 241},
        {{89, 84, 79}, 1, 13, 2, 89},
        {{84, 79}, 1, 13, 2, 84},
        {{79}, 1, 13, 2, 79},
        {{}, 1, 13, 2, -1},
        {{85, 84}, 1, 1, 1, 85},
        {{89, 84}, 1, 1, 5, 84},
        {{79, 80}, 1, 99, 0, 79},
        {{175}, 2, 0, 0, 175},
        {{174}, 2, 0, 0, -1},
        {{200, 174}, 3, 0, 200, 200},
        {{173}, 3, 0, 200, 173},
        {{174, 173}, 3, 0, 228, -1},
        {{174}, 3, 0, 0, 174},
        {{174}, 3, 0, 300, 174},
        {{45, 40}, 4, 5, 0, 45},
        {{29}, 4, 5, 0, 29},
        {{42}, 4, 0, 0, 42},
        {{30}, 4, 0, 0, -1},
        {{32, 27}, 5, 5, 0, 32},
        {{42}, 5, 0, 0, 42},
        {{43}, 5, 0, 0, -1},
        {{14}, 6, 0, 0, -1},
        {{14}, 255, 0, 0, -1},
    };
    for (const Case& c : cases) {
        MdlEntry model;
        model.is_model = true;
        model.motion_slots.assign(256, 0);
        // The choice depends on whether a slot is non-zero; 7 is merely a filler and names no real
        // motion.
        for (int s : c.filled) model.motion_slots[static_cast<std::size_t>(s)] = 7;
        EXPECT_EQ(choose_motion_slot(model, static_cast<std::uint8_t>(c.fight), c.kind, c.index), c.slot)
            << "fight " << c.fight << " kind " << c.kind << " index " << c.index;
    }
    EXPECT_EQ(attack_slot_base(13), 241);
    // Kind 14 is treated as 12, so its base is 79 + 5 x 12 = 139 and not 79 + 70.
    EXPECT_EQ(attack_slot_base(14), 79 + 60);
    EXPECT_EQ(attack_slot_base(-1), 79);
    MdlEntry short_list;
    // A list shorter than 256 must not be read past its end; the index 2 is the first one outside
    // it.
    short_list.motion_slots = {0, 5};
    EXPECT_EQ(choose_motion_slot(short_list, 3, 0, 1), 1);
    EXPECT_EQ(choose_motion_slot(short_list, 3, 0, 2), -1);  // past the list
}

TEST_F(ModelCacheTest, MotionTimingReadsHeadsOrTableAndIsStored) {
    ModelCache cache(archive.get(), 0xA000000);
    // Attack of kind 0: slot 79 holds ATTACK; slots 79, 80, 81 filled give three variants.
    game::MotionTiming t = cache.motion_timing("hero.grn", 1, 0, 0);
    // The name is folded like a model key, so "hero.grn" and the "HERO" used further down share
    // one stored timing.
    EXPECT_TRUE(t.has_duration);
    EXPECT_DOUBLE_EQ(t.duration, 0.8f);
    EXPECT_FLOAT_EQ(t.block_a0, 0.25f);
    EXPECT_FLOAT_EQ(t.block_a1, 0.75f);
    EXPECT_FLOAT_EQ(t.block_b0, 2.0f);
    EXPECT_FLOAT_EQ(t.block_b1, 0.5f);  // -1 is not above 0
    EXPECT_FLOAT_EQ(t.block_b2, 0.125f);
    EXPECT_EQ(t.variants, 3);

    // Unknown model or slot: the defaults.
    for (const auto& d : {cache.motion_timing("NOBODY", 1, 0, 0), cache.motion_timing("BARREL", 0, 0, 0)}) {
        // has_duration tells a caller that the 1.0 is a default and not a measured length.
        EXPECT_FALSE(d.has_duration);
        EXPECT_DOUBLE_EQ(d.duration, 1.0);
        EXPECT_FLOAT_EQ(d.block_a1, 0.5f);
        EXPECT_FLOAT_EQ(d.block_b0, 1.0f);
        EXPECT_EQ(d.variants, 1);
    }

    // The motion table wins over the heads once set; keys already computed stay as stored.
    std::vector<MotionRecord> table(4);
    table[attack].block_a[0] = std::bit_cast<std::uint32_t>(1.5f);
    table[attack].block_b[1] = std::bit_cast<std::uint32_t>(0.3f);
    // The cache keeps a pointer to the table, which therefore has to outlive the calls that use
    // it.
    cache.motion_table = &table;
    EXPECT_FLOAT_EQ(cache.motion_timing("HERO", 1, 0, 0).block_a0, 0.25f);
    const game::MotionTiming from_table = cache.motion_timing("HERO", 1, 0, 2);  // slot 81: IDLE
    // The length still comes from the motion itself, 2.0 s for IDLE; the table supplies the block
    // values.
    EXPECT_DOUBLE_EQ(from_table.duration, 2.0);
    EXPECT_FLOAT_EQ(from_table.block_a0, 0.0f);
    EXPECT_FLOAT_EQ(from_table.block_a1, 0.0f);  // found without values
    // Fight 3 takes index 79 as the slot, which again holds ATTACK. It is a new key, so this time
    // the table's 1.5 is used and not the 0.25 from the head.
    const game::MotionTiming attack_row = cache.motion_timing("HERO", 3, 0, 79);
    EXPECT_FLOAT_EQ(attack_row.block_a0, 1.5f);
    EXPECT_FLOAT_EQ(attack_row.block_b1, 0.3f);
    EXPECT_EQ(attack_row.variants, 1);
    // The five keys are HERO with 1/0/0, 1/0/2 and 3/0/79, NOBODY with 1/0/0 and BARREL with
    // 0/0/0. Defaults for unknown names are stored too.
    EXPECT_EQ(cache.timings.size(), 5u);

    // Stored timings outlive the motion files.
    cache.motion_files.clear();
    archive.reset();
    cache.archive = nullptr;
    EXPECT_DOUBLE_EQ(cache.motion_timing("HERO", 1, 0, 0).duration, 0.8f);
}

TEST_F(ModelCacheTest, TimingFunctionResolvesCreatureTypeNames) {
    struct Info {
        std::string name;
    };
    // Stands in for the creature type table: the cache needs nothing but info(id) with a name. Ids
    // out of range give row 0, whose name is empty.
    struct Types {
        std::vector<Info> rows{{""}, {"Hero"}, {"Wolf"}};
        const Info& info(std::uint32_t id) const { return rows.at(id < rows.size() ? id : 0); }
    };
    const Types types;
    ModelCache cache(archive.get(), 0xA000000);
    const auto timing = cache.motion_timing_function(types);
    // Type 1 is "Hero", so this is the same attack timing as HERO with fight 1, kind 0 and index
    // 0.
    EXPECT_DOUBLE_EQ(timing(1, game::FightMotion{1}, 0, 0).duration, 0.8f);
    EXPECT_FALSE(timing(0, game::FightMotion{1}, 0, 0).has_duration);
    // A key is the folded name followed by fight, kind and index. The empty name of type 0 gets a
    // key of its own, which holds the defaults.
    EXPECT_TRUE(cache.timings.contains("HERO/1/0/0"));
    EXPECT_TRUE(cache.timings.contains("/1/0/0"));
}

}  // namespace
}  // namespace orvane
