/*
 * Loads models from the archive on demand, keeps them with their motions under a byte limit, and
 * picks the motion slot for a given action. begin_frame starts a frame by resetting the load count
 * and evicting old entries; get then loads within the per-frame allowance, while ensure loads at
 * once. Both go through load, which records failures as entries too. motion and chosen_motion add
 * further motions to a loaded entry as they are asked for, and load_motion shares one parsed file
 * between models. motion_timing keeps its own results by name and does not need the model to be
 * loaded.
 */
#include "render/model_cache.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <utility>

#include "data/byte_view.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

// Weights for the memory estimate, not measured sizes: a model counts its GRN file size, 72 bytes
// per mesh position and 4096 per motion track.
constexpr std::uint32_t bytes_per_track = 4096;
constexpr std::uint32_t bytes_per_position = 72;
constexpr double keep_seconds = 5.0;

// Saturates instead of wrapping, so that a huge estimate does not look small to the eviction.
std::uint32_t clamp_u32(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t add_u32(std::uint32_t a, std::uint64_t b) { return clamp_u32(std::uint64_t{a} + b); }

// Slot 0 is rejected even if it is filled, and motion number 0 means an empty slot. A slot past
// the end of the list, as in a motion's empty one, counts as not filled.
bool has_motion_slot(const MdlEntry& model, std::int32_t slot) {
    return slot > 0 && static_cast<std::size_t>(slot) < model.motion_slots.size() &&
           model.motion_slots[static_cast<std::size_t>(slot)] != 0;
}

// Kind 14 is read as 12.
std::int32_t fold_kind(std::int32_t kind) { return kind == 14 ? 12 : kind; }

std::vector<std::int32_t> slot_range(std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> out;
    for (std::int32_t s = first; s <= last; ++s) out.push_back(s);
    return out;
}

const std::vector<std::int32_t>& set_one_slots() {
    static const std::vector<std::int32_t> slots = slot_range(27, 42);
    return slots;
}

// The order is the order of preference: 40 to 52 first, then 27 to 29 as a last resort.
const std::vector<std::int32_t>& set_two_slots() {
    static const std::vector<std::int32_t> slots = [] {
        std::vector<std::int32_t> s = slot_range(40, 52);
        s.insert(s.end(), {27, 28, 29});
        return s;
    }();
    return slots;
}

std::int32_t first_filled(const MdlEntry& model, const std::vector<std::int32_t>& slots) {
    for (std::int32_t s : slots) {
        if (has_motion_slot(model, s)) return s;
    }
    return -1;
}

}  // namespace

// "wolf.grn" and "Wolf" both give "WOLF", so they share one cache entry. A name that is just
// ".GRN" keeps its text, since stripping it would leave an empty key.
std::string model_cache_key(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".GRN") == 0) key.resize(key.size() - 4);
    return key;
}

// Five slots belong to each kind: kind 0 starts at 79, kind 2 at 89, and kind 14, read as 12, at
// 139. Kind 13 lies outside that row at 241. The unsigned compare sends negative kinds to 0 along
// with those that are too large.
std::int32_t attack_slot_base(std::int32_t kind) {
    if (kind == 13) return 241;
    std::int32_t k = fold_kind(kind);
    if (static_cast<std::uint32_t>(k) >= 14u) k = 0;
    return 79 + 5 * k;
}

// Returns the first filled slot from a list of candidates that runs from the exact match to
// general fallbacks, or -1. It looks at the slot table alone, so a slot returned here may still
// hold a motion that fails to load.
std::int32_t choose_motion_slot(const MdlEntry& model, std::uint8_t fight_motion, std::int32_t kind,
                                std::int32_t index) {
    std::int32_t k = fold_kind(kind);
    if (k < 0 || k > 13) k = 0;
    switch (fight_motion) {
        case 0: {
            // Kind 3 tries slot 17 and then 14.
            const std::int32_t first = k == 13 ? 236 : k + 14;
            return first_filled(model, {first, 14});
        }
        case 1: {
            const std::int32_t b = attack_slot_base(kind);
            std::vector<std::int32_t> order;
            // Index 1 to 4 asks for a variant, which comes before the kind's base slot. Kind 4
            // with index 2 tries 101, 99, 89, 84, 79; any other index starts at 99.
            if (index >= 1 && index <= 4) order.push_back(b + index);
            order.insert(order.end(), {b, 89, 84, 79});
            return first_filled(model, order);
        }
        case 2:
            return first_filled(model, {175});
        case 3:
            // Here index is itself a slot number, not a variant. Slot 228 has no substitute: when
            // it is empty the answer is -1 instead of 174 or 173.
            if (has_motion_slot(model, index)) return index;
            if (index == 228) return -1;
            return first_filled(model, {174, 173});
        case 4: {
            // The kind's own slot goes first, then the shared list; that list may name it again,
            // which costs one more test and changes nothing.
            std::vector<std::int32_t> order{k + 40};
            order.insert(order.end(), set_two_slots().begin(), set_two_slots().end());
            return first_filled(model, order);
        }
        case 5: {
            std::vector<std::int32_t> order{k + 27};
            order.insert(order.end(), set_one_slots().begin(), set_one_slots().end());
            return first_filled(model, order);
        }
        default:
            return -1;
    }
}

ModelCache::ModelCache(ModelArchive* archive_in, std::uint32_t limit) : archive(archive_in), byte_limit(limit) {}

// Eviction starts above the limit but runs down to three quarters of it, so that the next load
// does not set it off again. With a limit of 400 MB it stops at 300 MB, or earlier when the
// remaining entries were used within the last five seconds.
void ModelCache::begin_frame(double now) {
    loads_this_frame = 0;
    if (bytes_used > byte_limit) {
        std::vector<std::pair<double, const std::string*>> candidates;
        for (const auto& [key, entry] : entries) {
            // Failed entries are passed over: load added no bytes for them, and dropping one would
            // make the next request try the broken model again.
            if (!entry.failed && now - entry.last_use > keep_seconds) candidates.emplace_back(entry.last_use, &key);
        }
        // Least recently used first; the key breaks ties so that the order is fixed.
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return *a.second < *b.second;
        });
        // 64-bit, so that limits above 1.4 GB do not wrap.
        const std::uint64_t target = std::uint64_t{byte_limit} * 3 / 4;
        for (const auto& candidate : candidates) {
            if (bytes_used <= target) break;
            const auto it = entries.find(*candidate.second);
            // The minimum keeps the unsigned total from wrapping below zero.
            bytes_used -= std::min(it->second.bytes, bytes_used);
            // Pointers that get returned for this entry end here, so a caller must ask again
            // rather than hold one over frames. Motions handed out as shared pointers live on.
            entries.erase(it);
            ++evictions;
        }
    }
    model_count = static_cast<std::uint32_t>(entries.size());
}

// Null can mean an empty name, a failed model or a load put off. A load put off leaves no entry
// behind, so asking again in a later frame can still succeed.
ModelCacheEntry* ModelCache::get(const std::string& name, double now) {
    if (name.empty()) return nullptr;
    const std::string key = model_cache_key(name);
    const auto it = entries.find(key);
    if (it != entries.end()) {
        it->second.last_use = now;
        return it->second.failed ? nullptr : &it->second;
    }
    if (loads_this_frame < loads_per_frame) {
        ++loads_this_frame;
        return load(key, name, now);
    }
    ++deferred;
    return nullptr;
}

bool ModelCache::ensure(const std::string& name, double now) {
    if (name.empty()) return false;
    const std::string key = model_cache_key(name);
    const auto it = entries.find(key);
    if (it != entries.end()) {
        it->second.last_use = now;
        return !it->second.failed;
    }
    // Does not count against loads_this_frame, so a call can stall the frame for a whole load.
    return load(key, name, now) != nullptr;
}

// Expects that the key has no entry yet, as get and ensure check. The entry is inserted before any
// work is done, so each failure path leaves a marker that stops further attempts.
ModelCacheEntry* ModelCache::load(const std::string& key, const std::string& name, double now) {
    const double started = platform::clock_seconds();
    ModelCacheEntry& entry = entries[key];
    entry.last_use = now;
    model_count = static_cast<std::uint32_t>(entries.size());
    const int index = archive != nullptr ? archive->find(name, true) : -1;
    if (index < 0) {
        entry.failed = true;
        ++failures;
        return nullptr;
    }
    try {
        const MdlEntry& mdl = archive->entry(static_cast<std::uint32_t>(index));
        const std::vector<std::uint8_t> bytes = archive->read_entry(static_cast<std::uint32_t>(index));
        GrnFile file = parse_grn(ByteView(bytes));
        std::uint64_t estimate = bytes.size();
        // Must run before the file is moved into the model below, which takes the meshes with it.
        for (const GrnMesh& mesh : file.meshes) estimate += std::uint64_t{bytes_per_position} * mesh.positions.size();

        entry.model = std::make_unique<SkinnedModel>(std::move(file), mdl.scale);
        entry.model->world_depth = true;
        entry.entry_index = index;

        // Each set gets one motion, the first in its slot list that loads. These are the fallbacks
        // motion uses when the exact slot has nothing.
        entry.set_motions[0] = load_motion(mdl, slot_range(1, 13));
        entry.set_motions[1] = load_motion(mdl, set_one_slots());
        entry.set_motions[2] = load_motion(mdl, set_two_slots());
        entry.extra_motions[0] = load_motion(mdl, {170});
        entry.extra_motions[1] = load_motion(mdl, {171});

        for (const auto& m : entry.set_motions) {
            if (m) estimate += std::uint64_t{bytes_per_track} * m->tracks.size();
        }
        entry.bytes = clamp_u32(estimate);
    } catch (const std::exception& error) {
        // The failure stays in the cache, so the model is reported once and drawn without.
        log_line(LogLevel::error, "Modell %s: %s", shown_name(name).c_str(), error.what());
        // Clears whatever was built before the exception. bytes_used needs no correction, because
        // it is raised only after the try block has succeeded.
        entry.model.reset();
        entry.set_motions = {};
        entry.extra_motions = {};
        entry.entry_index = -1;
        entry.failed = true;
        ++failures;
        return nullptr;
    }
    ++loads;
    bytes_used = add_u32(bytes_used, entry.bytes);
    load_ms += (platform::clock_seconds() - started) * 1000.0;
    return &entry;
}

std::shared_ptr<const GrnFile> ModelCache::load_motion(const MdlEntry& model,
                                                       std::initializer_list<std::int32_t> slots) {
    return load_motion(model, std::vector<std::int32_t>(slots));
}

// Walks the slots in order and returns the first motion that can be had, or null. Empty slots,
// numbers outside the archive, entries without data and files known to be broken are skipped, so
// one bad motion does not end the search.
std::shared_ptr<const GrnFile> ModelCache::load_motion(const MdlEntry& model, const std::vector<std::int32_t>& slots) {
    if (archive == nullptr) return nullptr;
    for (std::int32_t s : slots) {
        if (!has_motion_slot(model, s)) continue;
        const std::int32_t number = model.motion_slots[static_cast<std::size_t>(s)];
        if (number < 0) continue;
        const int n = archive->motion_entry_index(static_cast<std::uint32_t>(number));
        if (n <= 0) continue;
        const auto known = motion_files.find(n);
        if (known != motion_files.end()) {
            // motion_files does not keep a file alive. While some holder still has it, other
            // models get the same object; after that the lock fails and the file is parsed again.
            if (auto alive = known->second.lock()) return alive;
        }
        if (broken_motions.count(n) != 0) continue;
        std::shared_ptr<const GrnFile> file;
        try {
            const std::vector<std::uint8_t> bytes = archive->read_entry(static_cast<std::uint32_t>(n));
            if (bytes.empty()) continue;
            file = std::make_shared<const GrnFile>(parse_grn(ByteView(bytes)));
        } catch (const std::exception& error) {
            // A broken motion falls back like a missing one; its model is drawn without it.
            log_line(LogLevel::error, "Bewegung %s: %s",
                     shown_name(archive->entry(static_cast<std::uint32_t>(n)).name).c_str(), error.what());
            broken_motions.insert(n);
            continue;
        }
        motion_files[n] = file;
        return file;
    }
    return nullptr;
}

// Call it once per newly stored slot, since a second call for the same file would count its tracks
// again.
void ModelCache::add_motion_bytes(ModelCacheEntry& entry, const std::shared_ptr<const GrnFile>& file) {
    if (!file) return;
    const std::uint64_t extra = std::uint64_t{bytes_per_track} * file->tracks.size();
    entry.bytes = add_u32(entry.bytes, extra);
    // Counted in the total as well, so that evicting the entry does not take more than was added.
    bytes_used = add_u32(bytes_used, extra);
}

std::shared_ptr<const GrnFile> ModelCache::motion(ModelCacheEntry& entry, std::uint8_t set, std::int32_t kind) {
    if (entry.entry_index < 0 || archive == nullptr) return nullptr;
    // The kind is an offset from the first slot of the set: kind 3 in set 1 gives slot 30. Unlike
    // in choose_motion_slot, kind 13 falls back to 0 here.
    std::int32_t k = fold_kind(kind);
    if (k < 0 || k > 12) k = 0;
    const std::int32_t slot = k + (set == 0 ? 1 : set == 1 ? 27 : 40);
    const auto known = entry.slot_motions.find(slot);
    if (known != entry.slot_motions.end() && known->second) return known->second;
    const MdlEntry& mdl = archive->entry(static_cast<std::uint32_t>(entry.entry_index));
    // A slot tried before and failed is not read and parsed again.
    if (known == entry.slot_motions.end() && has_motion_slot(mdl, slot)) {
        std::shared_ptr<const GrnFile> file;
        try {
            file = load_motion(mdl, {slot});
        } catch (const std::exception&) {
            file = nullptr;  // a broken motion file falls back like a missing one
        }
        // Null is stored too; that is how a failed slot is recognised on the next call.
        entry.slot_motions[slot] = file;
        if (file) {
            add_motion_bytes(entry, file);
            return file;
        }
    }
    // Sets 1 and 2 stand in for each other when one has no motion of its own; set 0 has no such
    // substitute.
    if (set == 2) return entry.set_motions[2] ? entry.set_motions[2] : entry.set_motions[1];
    if (set == 1) return entry.set_motions[1] ? entry.set_motions[1] : entry.set_motions[2];
    return entry.set_motions[0];
}

// The fallback happens while the slot is chosen, not after loading: if the chosen slot's file is
// broken the result is null, even when a later candidate would load. Results go into the same
// slot_motions as those of motion, so a slot tried by one is not loaded again by the other.
std::shared_ptr<const GrnFile> ModelCache::chosen_motion(ModelCacheEntry& entry, std::uint8_t fight_motion,
                                                         std::int32_t kind, std::int32_t index) {
    if (entry.entry_index < 0 || archive == nullptr) return nullptr;
    const MdlEntry& mdl = archive->entry(static_cast<std::uint32_t>(entry.entry_index));
    const std::int32_t slot = choose_motion_slot(mdl, fight_motion, kind, index);
    if (slot < 0) return nullptr;
    const auto known = entry.slot_motions.find(slot);
    if (known != entry.slot_motions.end()) return known->second;
    std::shared_ptr<const GrnFile> file;
    try {
        file = load_motion(mdl, {slot});
    } catch (const std::exception&) {
        file = nullptr;  // stored as none: a broken motion is not parsed again every frame
    }
    entry.slot_motions[slot] = file;
    add_motion_bytes(entry, file);
    return file;
}

game::MotionTiming ModelCache::motion_timing(const std::string& name, std::uint8_t fight_motion, std::int32_t kind,
                                             std::int32_t index) {
    // The separators keep the numbers apart: without them kind 1 with index 12 and kind 11 with
    // index 2 would give the same key.
    const std::string key = model_cache_key(name) + "/" + std::to_string(fight_motion) + "/" + std::to_string(kind) +
                            "/" + std::to_string(index);
    const auto known = timings.find(key);
    if (known != timings.end()) return known->second;

    game::MotionTiming timing;
    const int t = archive != nullptr ? archive->find(name, true) : -1;
    const std::int32_t slot =
        t >= 0 ? choose_motion_slot(archive->entry(static_cast<std::uint32_t>(t)), fight_motion, kind, index) : -1;
    if (slot < 0) {
        // The default timing is remembered as well, so a missing model or slot is not searched for
        // again.
        timings.emplace(key, timing);
        return timing;
    }
    const MdlEntry& mdl = archive->entry(static_cast<std::uint32_t>(t));
    const std::int32_t number = mdl.motion_slots[static_cast<std::size_t>(slot)];
    try {
        const auto file = load_motion(mdl, {slot});
        // A duration of 0.01 or less is treated as none, and has_duration is left as it was.
        if (file && file->duration > 0.01f) {
            timing.has_duration = true;
            timing.duration = file->duration;
        }
    } catch (const std::exception&) {
        timing.has_duration = false;
    }

    float a0 = 0, a1 = 0, b0 = 0, b1 = 0, b2 = 0;
    // The table is indexed by motion number and takes precedence. Without a row there, the same
    // five values are read from the motion's head in the archive.
    if (motion_table != nullptr && number >= 0 && static_cast<std::size_t>(number) < motion_table->size()) {
        const MotionRecord& r = (*motion_table)[static_cast<std::size_t>(number)];
        a0 = r.block_a_float(0);
        a1 = r.block_a_float(1);
        b0 = r.block_b_float(0);
        b1 = r.block_b_float(1);
        b2 = r.block_b_float(2);
    } else if (number >= 0) {
        const int n = archive->motion_entry_index(static_cast<std::uint32_t>(number));
        if (n > 0) {
            try {
                // read_heads keeps just the first 48 bytes of a motion head, so this part is
                // fetched from disk. The 40 bytes end at 168, inside the 256-byte head.
                const std::uint64_t at = std::uint64_t{archive->pak.entry(static_cast<std::uint32_t>(n)).offset} + 128;
                const std::vector<std::uint8_t> head = archive->pak.file->read(at, 40);
                const ByteView v(head);
                a0 = v.read<float>(0);
                a1 = v.read<float>(4);
                b0 = v.read<float>(28);
                b1 = v.read<float>(32);
                b2 = v.read<float>(36);
            } catch (const std::exception&) {
                a0 = a1 = b0 = b1 = b2 = 0;  // a short file keeps the defaults
            }
        }
    }
    if (fight_motion == 1) {
        const std::int32_t base = attack_slot_base(kind);
        // Counts filled slots from the base without a gap, at most five: with 89, 90 and 92 filled
        // the result is 2. At least 1 is reported, because choose_motion_slot may still have found
        // a fallback slot.
        std::int32_t count = 0;
        while (count < 5 && has_motion_slot(mdl, base + count)) ++count;
        timing.variants = std::max(count, 1);
    }
    timing.block_a0 = a0;
    timing.block_a1 = a1;
    // Zero, negative and NaN values fail the comparison and take the default, which also covers a
    // head that could not be read. The two block_a values are passed on unchecked.
    timing.block_b0 = b0 > 0 ? b0 : 1.0f;
    timing.block_b1 = b1 > 0 ? b1 : 0.5f;
    timing.block_b2 = b2 > 0 ? b2 : 0.0f;
    timings.emplace(key, timing);
    return timing;
}

}  // namespace orvane
