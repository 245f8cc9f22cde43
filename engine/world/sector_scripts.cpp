#include "world/sector_scripts.hpp"

#include <algorithm>
#include <cstdio>

namespace orvane::game {

SectorScripts::SectorScripts(script::QuestRuntime& r, script::ScriptTree& t, GameScriptHost& h, Population& p,
                             SectorStore& s)
    : runtime(r), tree(t), host(h), population(p), store(s) {}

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
    for (const std::int32_t key : in_range) {
        if (near.count(key)) continue;
        population.remove_sector_spawns(key % 100, key / 100);
        std::erase(queue, key);
    }
    for (const std::int32_t key : near) {
        if (!in_range.count(key)) queue.push_back(key);
    }
    in_range = std::move(near);
    population.compact();
}

int SectorScripts::run_queued(int limit, bool load) {
    int ran = 0;
    std::size_t i = 0;
    while (i < queue.size() && !(limit >= 0 && ran >= limit)) {
        const std::int32_t key = queue[i];
        const std::int32_t x = key % 100;
        const std::int32_t y = key / 100;
        if (load) {
            store.sector(x, y);
        } else if (!store.find(x, y)) {
            ++i;
            continue;
        }
        // A call that the spent frame would refuse must not count as run: the sector stays
        // queued (and not initialised) until a frame has room for it.
        const int init = initialised.count(key) != 0 ? 0 : function_of(x, y, "Init");
        const int enter = function_of(x, y, "Enter");
        if ((init > 0 || enter > 0) && !runtime.frame_has_room()) break;
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
        initialised.insert(key);
        if (init > 0) run_function(init, 1, x, y);
        if (enter > 0) {
            if (!runtime.frame_has_room()) {
                queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(i), key);  // Enter in a later frame
                break;
            }
            host.spawn_groups.clear();
            run_function(enter, 2, x, y);
        }
        ++ran;
    }
    return ran;
}

void SectorScripts::init_sector(std::int32_t x, std::int32_t y) {
    // Refused now, the Init runs when the sector comes near the hero.
    if (initialised.count(y * 100 + x) != 0 || !runtime.frame_has_room()) return;
    initialised.insert(y * 100 + x);
    const int init = function_of(x, y, "Init");
    if (init > 0) run_function(init, 1, x, y);
}

SectorScriptState SectorScripts::snapshot() const {
    SectorScriptState s;
    s.hero_sector_x = hero_sector_x;
    s.hero_sector_y = hero_sector_y;
    s.in_range.assign(in_range.begin(), in_range.end());
    s.queue = queue;
    s.initialised.assign(initialised.begin(), initialised.end());
    return s;
}

void SectorScripts::restore(const SectorScriptState& s) {
    hero_sector_x = s.hero_sector_x;
    hero_sector_y = s.hero_sector_y;
    in_range = std::set<std::int32_t>(s.in_range.begin(), s.in_range.end());
    queue = s.queue;
    initialised = std::set<std::int32_t>(s.initialised.begin(), s.initialised.end());
}

}  // namespace orvane::game
