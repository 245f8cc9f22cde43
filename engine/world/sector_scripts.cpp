/*
 * Keeps script calls in step with the sectors around the hero. set_hero_sector compares the 3 x 3
 * neighbourhood with the previous one, owes a call for each sector that came in and clears those
 * that left. run_queued later serves these calls from the runtime's owed calls, running Init once
 * per sector and then Enter. A call whose sector is not in the store is parked, and the store's
 * on_arrival callback wakes it. Sectors travel as one key, y * 100 + x, in the queue and in both
 * sets.
 */
#include "world/sector_scripts.hpp"

#include <algorithm>
#include <cstdio>

#include "data/log.hpp"

namespace orvane::game {

SectorScripts::SectorScripts(script::QuestRuntime& r, script::ScriptTree& t, GameScriptHost& h, Population& p,
                             SectorStore& s)
    : runtime(r), tree(t), host(h), population(p), store(s) {
    // A sector call that waits for its sector is parked until the sector arrives, so that what
    // waits for far sectors costs a frame nothing.
    store.on_arrival = [this](std::int32_t x, std::int32_t y) {
        runtime.owed_calls().wake(script::OwedKind::sector, y * 100 + x);
    };
}

// The callback holds this object's address, so it must be gone before the object is, or the next
// sector arrival would call into freed memory.
SectorScripts::~SectorScripts() { store.on_arrival = nullptr; }

void log_dropped_sector_calls(std::size_t count) {
    if (count > 0)
        log_line("Spielstand: %zu geschuldete Aufrufe für Sektoren, die die Welt nicht hat, verworfen", count);
}

// The range test comes first because key 10000 would split into sector 0,100 and a negative key
// into negative coordinates.
bool SectorScripts::has_sector(std::int32_t key) const {
    return key >= 0 && key < 100 * 100 && store.index.entry(key % 100, key / 100) != nullptr;
}

bool SectorScripts::is_loaded(std::int32_t key) const { return store.find(key % 100, key / 100) != nullptr; }

std::size_t SectorScripts::queued_count() const { return runtime.owed_calls().count(script::OwedKind::sector); }

// Only y is padded: x 12, y 34 and "Init" give "Sector12034Init". Callers treat a result of 0 or
// less as no such function.
int SectorScripts::function_of(std::int32_t x, std::int32_t y, const char* word) {
    char name[64];
    std::snprintf(name, sizeof name, "Sector%d%03d%s", x, y, word);
    return tree.tables.find_function(name);
}

void SectorScripts::run_function(int index, std::int32_t phase, std::int32_t x, std::int32_t y) {
    host.set_script_phase(phase, x, y);
    runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
    host.set_script_phase(4, -1, -1);
}

namespace {

constexpr std::uint32_t sector_kinds =
    script::owed_mask(script::OwedKind::sector) | script::owed_mask(script::OwedKind::sector_init);

}  // namespace

// A step from 10,10 to 11,10 drops the three sectors with x 9 and owes calls for the three with x
// 12; the six shared ones are left alone. Sectors that leave stay in initialised, so coming back
// runs Enter again but not Init.
void SectorScripts::set_hero_sector(std::int32_t x, std::int32_t y) {
    if (x == hero_sector_x && y == hero_sector_y) return;
    hero_sector_x = x;
    hero_sector_y = y;
    std::set<std::int32_t> near;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int32_t sx = x + dx;
            const std::int32_t sy = y + dy;
            if (sx >= 0 && sx < 100 && sy >= 0 && sy < 100) near.insert(sy * 100 + sx);
        }
    }
    script::OwedCalls& owed = runtime.owed_calls();
    for (const std::int32_t key : in_range) {
        if (near.count(key)) continue;
        population.remove_sector_spawns(key % 100, key / 100);
        owed.remove(script::OwedCall{script::OwedKind::sector, key, 0, {}});
    }
    for (const std::int32_t key : near) {
        if (!in_range.count(key)) owed.add(script::OwedCall{script::OwedKind::sector, key, 0, {}}, sector_wait_limit);
    }
    // Replaced only now, since both loops above compare against the old neighbourhood.
    in_range = std::move(near);
    population.compact();
}

void SectorScripts::run_init(std::int32_t key) {
    const int init = function_of(key % 100, key / 100, "Init");
    if (init > 0) run_function(init, 1, key % 100, key / 100);
    // Marked even when the sector has no Init function, so the lookup is not repeated.
    initialised.insert(key);
}

// A negative limit means no limit. The limit and the result count sector calls only, not the owed
// Init calls served in the same pass.
int SectorScripts::run_queued(int limit, bool load) {
    int ran = 0;
    // Loading serves every sector: what waited for its sector is due now.
    if (load) runtime.owed_calls().wake_all(script::owed_mask(script::OwedKind::sector));
    // A sector leaves the queue, and counts as initialised, only once its functions ran: a call
    // that a spent frame would refuse waits for a frame with room.
    runtime.serve_owed(sector_kinds, [&](const script::OwedCall& call) {
        const std::int32_t key = call.id;
        const std::int32_t x = key % 100;
        const std::int32_t y = key / 100;
        if (call.kind == script::OwedKind::sector_init) {
            // A sector call may have run Init since this one was owed.
            if (initialised.count(key) == 0) run_init(key);
            return script::Served::done;
        }
        if (limit >= 0 && ran >= limit) return script::Served::hold;
        if (load) {
            store.sector(x, y);
        } else if (!store.find(x, y)) {
            return script::Served::park;  // woken when the sector arrives in the store
        }
        // Init precedes Enter. If Enter is then held for lack of room, the retry finds the key in
        // initialised and goes straight to Enter.
        if (initialised.count(key) == 0) run_init(key);
        const int enter = function_of(x, y, "Enter");
        if (enter > 0) {
            if (!runtime.frame_has_room()) return script::Served::hold;  // Enter in a later frame
            host.spawn_groups.clear();
            run_function(enter, 2, x, y);
        }
        ++ran;
        return script::Served::done;
    });
    return ran;
}

void SectorScripts::init_sector(std::int32_t x, std::int32_t y) {
    const std::int32_t key = y * 100 + x;
    if (initialised.count(key) != 0) return;
    if (runtime.frame_has_room()) {
        run_init(key);
    } else {
        runtime.owed_calls().add(script::OwedCall{script::OwedKind::sector_init, key, 0, {}}, sector_wait_limit);
    }
}

std::vector<std::int32_t> SectorScripts::queue() const {
    std::vector<std::int32_t> keys;
    for (const script::OwedCall& c : runtime.owed_calls().waiting(script::owed_mask(script::OwedKind::sector))) {
        keys.push_back(c.id);
    }
    return keys;
}

void SectorScripts::set_queue(const std::vector<std::int32_t>& keys) {
    script::OwedCalls& owed = runtime.owed_calls();
    owed.remove(script::owed_mask(script::OwedKind::sector));
    std::size_t dropped = 0;
    for (const std::int32_t key : keys) {
        if (has_sector(key)) {
            // Parked only when absent: a sector already in the store causes no arrival that would
            // wake its call.
            owed.add(script::OwedCall{script::OwedKind::sector, key, 0, {}}, sector_wait_limit, !is_loaded(key));
        } else {
            ++dropped;
        }
    }
    if (log_dropped) log_dropped_sector_calls(dropped);
}

SectorScriptState SectorScripts::snapshot() const {
    SectorScriptState s;
    s.hero_sector_x = hero_sector_x;
    s.hero_sector_y = hero_sector_y;
    s.in_range.assign(in_range.begin(), in_range.end());
    // A sector the world does not have never runs here and is dropped by a load: it is not saved.
    for (const std::int32_t key : queue()) {
        if (has_sector(key)) s.queue.push_back(key);
    }
    s.initialised.assign(initialised.begin(), initialised.end());
    return s;
}

// Sets in_range directly, so the restored neighbourhood owes no new calls; only the saved queue
// does.
void SectorScripts::restore(const SectorScriptState& s) {
    hero_sector_x = s.hero_sector_x;
    hero_sector_y = s.hero_sector_y;
    in_range = std::set<std::int32_t>(s.in_range.begin(), s.in_range.end());
    set_queue(s.queue);
    initialised = std::set<std::int32_t>(s.initialised.begin(), s.initialised.end());
}

}  // namespace orvane::game
