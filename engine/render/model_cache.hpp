#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/keyed_hash.hpp"
#include "data/motion_table.hpp"
#include "render/grn_file.hpp"
#include "render/model_archive.hpp"
#include "render/motion_timing.hpp"
#include "render/skinned_model.hpp"

namespace orvane {

// One model of the cache with the motions loaded for it.
struct ModelCacheEntry {
    std::unique_ptr<SkinnedModel> model;                          // null when the load failed
    std::array<std::shared_ptr<const GrnFile>, 3> set_motions;    // default motion of sets 0, 1, 2
    std::array<std::shared_ptr<const GrnFile>, 2> extra_motions;  // slots 170 and 171
    std::uint32_t bytes = 0;                                      // memory estimate
    double last_use = 0.0;                                        // seconds
    bool failed = false;
    bool rest_pose_shown = false;  // kept by the actor drawing; the cache never reads it
    std::int32_t entry_index = -1;
    std::unordered_map<std::int32_t, std::shared_ptr<const GrnFile>, KeyedIntHash> slot_motions;
};

// The upper-cased name without one trailing ".GRN" (names of more than 4 characters).
std::string model_cache_key(const std::string& name);

// The slot of a model's motion for a fight motion, through the fallback lists; -1 for none.
std::int32_t choose_motion_slot(const MdlEntry& model, std::uint8_t fight_motion, std::int32_t kind,
                                std::int32_t index);
// The first attack slot of a kind.
std::int32_t attack_slot_base(std::int32_t kind);

// The models of a running game, loaded on demand (at most loads_per_frame a frame through get)
// and evicted by least recent use once the estimated memory passes the limit. Parsed motions are
// shared between models while anyone holds them. Main thread only.
class ModelCache {
public:
    using TimingFunction =
        std::function<game::MotionTiming(std::int32_t, game::FightMotion, std::int32_t, std::int32_t)>;

    ModelCache(ModelArchive* archive, std::uint32_t byte_limit);
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;

    // Start of a drawn frame: resets the load budget and evicts when over the limit.
    void begin_frame(double now);
    // Null for an empty name, a failed model, or while the frame's load budget is spent.
    ModelCacheEntry* get(const std::string& name, double now);
    // Loads at once, outside the frame budget; true when the model is there.
    bool ensure(const std::string& name, double now);

    std::shared_ptr<const GrnFile> motion(ModelCacheEntry& entry, std::uint8_t set, std::int32_t kind);
    std::shared_ptr<const GrnFile> chosen_motion(ModelCacheEntry& entry, std::uint8_t fight_motion, std::int32_t kind,
                                                 std::int32_t index);
    // Computed once per model, fight motion, kind and index; never fails.
    game::MotionTiming motion_timing(const std::string& name, std::uint8_t fight_motion, std::int32_t kind,
                                     std::int32_t index);

    // Bound to this cache and a creature type table: the type id's name is the model name.
    // Both must outlive the function.
    template <typename CreatureTypesT>
    TimingFunction motion_timing_function(const CreatureTypesT& types) {
        return [this, &types](std::int32_t type_id, game::FightMotion f, std::int32_t kind, std::int32_t index) {
            return motion_timing(types.info(static_cast<std::uint32_t>(type_id)).name, static_cast<std::uint8_t>(f),
                                 kind, index);
        };
    }

    ModelArchive* archive = nullptr;
    std::uint32_t byte_limit = 0;
    std::int32_t loads_per_frame = 2;
    std::int32_t loads_this_frame = 0;
    // Model names and motion numbers come from the game and its mods: the indexes hash them with
    // the run's secret.
    std::unordered_map<std::string, ModelCacheEntry, KeyedStringHash> entries;
    std::unordered_map<std::int32_t, std::weak_ptr<const GrnFile>, KeyedIntHash> motion_files;
    const std::vector<MotionRecord>* motion_table = nullptr;
    std::unordered_map<std::string, game::MotionTiming, KeyedStringHash> timings;
    // Motion entries that did not parse: reported once, then treated as missing.
    std::unordered_set<std::int32_t, KeyedIntHash> broken_motions;

    std::uint32_t model_count = 0;
    std::uint32_t bytes_used = 0;
    std::uint64_t loads = 0;
    std::uint64_t evictions = 0;
    std::uint64_t failures = 0;
    std::uint64_t deferred = 0;
    double load_ms = 0.0;

private:
    ModelCacheEntry* load(const std::string& key, const std::string& name, double now);
    std::shared_ptr<const GrnFile> load_motion(const MdlEntry& model, std::initializer_list<std::int32_t> slots);
    std::shared_ptr<const GrnFile> load_motion(const MdlEntry& model, const std::vector<std::int32_t>& slots);
    void add_motion_bytes(ModelCacheEntry& entry, const std::shared_ptr<const GrnFile>& file);
};

}  // namespace orvane
