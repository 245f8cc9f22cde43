#include "world/game_script_host.hpp"

#include <cmath>
#include <cstdlib>

#include "world/path_search.hpp"

namespace orvane::game {

namespace {

bool is_hero_name(const std::string& name) { return name.empty() || lower_cased(name) == "hero"; }

// A position's point in world units: a world point as its magnitudes, a cell as its centre.
WorldPoint position_point(const script::ScriptPosition& p) {
    if (p.world_point) return WorldPoint{std::abs(static_cast<double>(p.x)), std::abs(static_cast<double>(p.y))};
    return cell_centre(CellPos{p.x, p.y, 0}, false);
}

}  // namespace

GameScriptHost::GameScriptHost(Population& p, CreatureTypes& t, CellGrid& g) : population(p), types(t), grid(g) {}

std::int32_t GameScriptHost::next_random() {
    seed = seed * 214013u + 2531011u;
    return static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
}

void GameScriptHost::set_script_phase(std::int32_t p, std::int32_t x, std::int32_t y) {
    phase = p;
    sector_x = x;
    sector_y = y;
}

bool GameScriptHost::take_pending_teleport(PendingTeleport& out) {
    if (!teleport_pending) return false;
    out = pending;
    teleport_pending = false;
    return true;
}

void GameScriptHost::create_creature(const script::CreatureRequest& request, const script::CallContext&) {
    if (!request.position.valid || request.type < 1) return;
    CreatureRecord c;
    c.name = request.name;
    c.type = request.type;
    c.equipment = request.equipment;
    c.group = request.group;
    c.origin = static_cast<std::uint8_t>(phase);
    c.origin_sector_x = sector_x;
    c.origin_sector_y = sector_y;
    std::vector<std::int32_t> codes;
    for (const script::ScriptArgument& a : request.record.arguments) {
        if (a.kind == 1) codes.push_back(a.tag);
    }
    int hostile = -1;
    c.behaviour = behaviour_flags(codes, &hostile);
    c.hostile = hostile == 1;
    c.behaviour_set = !(c.behaviour == 0 && (phase == 2 || phase == 3));
    for (const script::ScriptArgument& a : request.record.arguments) {
        if (a.tag == 0x09) {
            c.has_dialog = true;
            c.dialog_function = a.text;
            break;
        }
    }
    const WorldPoint p = position_point(request.position);
    c.x = c.home_x = p.x;
    c.y = c.home_y = p.y;
    c.level = c.home_level = request.position.level > 0 ? request.position.level : 0;
    std::int32_t direction = request.direction;
    if (direction < 0) direction = next_random() % 361;
    facing_from_angle(direction, c.facing_x, c.facing_y);
    c.idle_offset = (next_random() % 1000) / 100.0;
    population.add_creature(std::move(c));
}

void GameScriptHost::create_object(const script::ObjectRequest& request, const script::CallContext&) {
    if (request.give_to_hero) return;
    WorldObject o;
    o.name = request.name;
    o.origin = static_cast<std::uint8_t>(phase);
    o.origin_sector_x = sector_x;
    o.origin_sector_y = sector_y;
    o.trigger = request.trigger;
    o.contents = request.contents;
    if (request.world_position.valid) {
        const WorldPoint p = position_point(request.world_position);
        o.exact = true;
        o.exact_x = p.x;
        o.exact_y = p.y;
    }
    if (request.cell_position.valid && !request.cell_position.world_point) {
        o.cell_x = request.cell_position.x;
        o.cell_y = request.cell_position.y;
        o.level = request.cell_position.level > 0 ? request.cell_position.level : 0;
    } else if (o.exact) {
        o.cell_x = cell_of(o.exact_x);
        o.cell_y = cell_of(o.exact_y);
        o.level = request.world_position.level > 0 ? request.world_position.level : 0;
    } else {
        return;
    }
    if (request.type < 1) return;
    o.type = static_cast<std::uint32_t>(request.type);
    const WorldPoint centre = cell_centre(CellPos{o.cell_x, o.cell_y, o.level}, false);
    o.x = centre.x;
    o.y = centre.y;
    o.facing = request.direction >= 1 ? request.direction : types.info(o.type).angle;
    population.add_object(std::move(o));
}

void GameScriptHost::delete_by_name(const std::string& name, const script::CallContext&) {
    population.remove_by_name(name);
}

void GameScriptHost::teleport(const std::string& name, const script::ScriptPosition& position,
                              const script::CallContext&) {
    if (!position.valid) return;
    const WorldPoint p = position_point(position);
    const std::int32_t level = position.level > 0 ? position.level : 0;
    if (is_hero_name(name)) {
        pending = PendingTeleport{cell_of(p.x), cell_of(p.y), level};
        teleport_pending = true;
        return;
    }
    if (CreatureRecord* c = population.creature_by_name(name)) {
        c->x = p.x;
        c->y = p.y;
        c->level = level;
        c->path.clear();
        c->path_levels.clear();
        c->path_index = 0;
        c->walk_mode = 0;
    }
}

void GameScriptHost::add_experience(std::int32_t amount, const script::CallContext&) { experience_total += amount; }

void GameScriptHost::add_gold(std::int32_t amount, const script::CallContext&) { gold_total += amount; }

void GameScriptHost::set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) {
    start_x = x;
    start_y = y;
    start_level = level > 0 ? level : 0;
    start_set = true;
}

bool GameScriptHost::group_is_dead(std::int32_t group) {
    for (const CreatureRecord& c : population.creatures) {
        if (!c.dead && c.group == group) return false;
    }
    return true;
}

}  // namespace orvane::game
