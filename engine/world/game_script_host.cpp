/*
 * Carries out what scripts ask of the game world: it creates, moves and removes creatures and
 * objects in the population, keeps gold, experience, quests and spawn tables, and queues sounds,
 * music, notices and a hero teleport for the caller to collect. set_script_phase has to run before
 * the scripts of a phase or sector, because new records are stamped with the phase and sector it
 * stored. Records enter through run_game_record, which serves the opcodes it knows and passes
 * others to the hooks. Requests outside the world or past a limit are dropped, mostly through
 * refuse, while charge_work and memory() count what a script uses up. snapshot and restore carry
 * the lasting state, including the random seed, but not the queues.
 */
#include "world/game_script_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "world/path_search.hpp"
#include "world/saturate_cast.hpp"
#include "world/saturating_sum.hpp"

namespace orvane::game {

namespace {

// The kinds of refusal that are logged once each.
enum Refusal : std::uint32_t {
    // Each kind is a bit of its own, so that refusals_logged can remember them all in one mask; a
    // new kind needs the next free bit.
    refused_creature_place = 1u << 0,
    refused_object_place = 1u << 1,
    refused_move = 1u << 2,
    refused_quest = 1u << 3,
    refused_group = 1u << 4,
    refused_equipment = 1u << 5,
    refused_queue = 1u << 6,
};

bool level_inside(std::int32_t level) { return level >= 0 && level < levels_in_world; }

// The limit is symmetric: a total that has reached it stays there while more is added and comes
// down again with a negative amount. The sum is taken saturating before the clamp, so that it
// cannot wrap round to the wrong sign first.
std::int64_t held_total(std::int64_t total, std::int64_t amount) {
    return std::clamp(saturating_add(total, amount), -script_total_limit, script_total_limit);
}

template <typename T>
bool queue_has_room(const std::vector<T>& queue) {
    return queue.size() < host_queue_limit;
}

// An empty name stands for the hero as well, so a teleport without a name moves the hero.
// resolve_position does not share this rule and rejects an empty name.
bool is_hero_name(const script::NameKey& key) { return key.empty() || key.bytes() == "hero"; }

bool cell_inside(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < cells_in_world && y >= 0 && y < cells_in_world;
}

// A world coordinate's magnitude, taken in 64 bits so that the lowest int32 has one.
double magnitude(std::int32_t v) { return static_cast<double>(std::llabs(static_cast<long long>(v))); }

// A position's point in world units: a world point as its magnitudes, a cell as its centre.
WorldPoint position_point(const script::ScriptPosition& p) {
    // A world point of (-120, 40) becomes (120, 40), so a negative world coordinate folds back
    // instead of falling outside. Cells are passed on as given and get no such folding, so callers
    // still have to check the result or the cell with cell_inside.
    if (p.world_point) return WorldPoint{magnitude(p.x), magnitude(p.y)};
    return cell_centre(CellPos{p.x, p.y, 0}, false);
}

// A dead creature counts as not found, so scripts cannot move, equip or change it by name. Callers
// must expect null.
CreatureRecord* living_creature(Population& population, const script::NameKey& key) {
    CreatureRecord* c = population.creature_by_name(key);
    return c != nullptr && !c->dead ? c : nullptr;
}

// Only arguments of kind 1 count as options, and it is their tag that is the code, not their
// values. Order and duplicates are kept.
std::vector<std::int32_t> option_codes(const script::ScriptRecord& record) {
    std::vector<std::int32_t> codes;
    for (const script::ScriptArgument& a : record.arguments) {
        if (a.kind == 1) codes.push_back(a.tag);
    }
    return codes;
}

// An argument without values gives null just like a missing one, so callers may read ints[0] after
// a single null check.
const script::ScriptArgument* first_value(const script::ScriptRecord& record, std::uint8_t tag) {
    const script::ScriptArgument* a = record.find_argument(tag);
    return a != nullptr && a->count > 0 ? a : nullptr;
}

// These codes decide whether set_creature_state replaces a creature's behaviour. A record carrying
// none of them leaves the old behaviour standing. Both ranges include their ends.
bool is_mode_code(std::int32_t code) {
    return code == 0x12 || code == 0x13 || code == 0x14 || code == 0x2B || (code >= 0x2E && code <= 0x32) ||
           (code >= 0x42 && code <= 0x46) || code == 0x4C;
}

std::string without_fx_prefix(const std::string& name) {
    static const std::string prefix = "sound_fx_";
    // The prefix is matched in any letter case, but the rest comes back as written:
    // "Sound_FX_Bell" gives "Bell". The length test comes first, and a name that is just the
    // prefix gives an empty string.
    if (name.size() >= prefix.size() && lower_cased(name.substr(0, prefix.size())) == prefix) {
        return name.substr(prefix.size());
    }
    return name;
}

// Whether a creature could stand at the cell and walk three cells in one direction without
// leaving the sector.
bool fill_cell_fits(CellGrid& grid, std::int32_t sx, std::int32_t sy, std::int32_t lx, std::int32_t ly) {
    static constexpr std::int32_t dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // A sector is 64 cells on a side, so local cell 5 in sector 2 is world cell 133. Only level 0
    // is looked at, which is where fill_sector places its creatures.
    if (!grid.is_walkable(sx * 64 + lx, sy * 64 + ly, 0)) return false;
    for (const auto& d : dirs) {
        const std::int32_t ex = lx + 3 * d[0];
        const std::int32_t ey = ly + 3 * d[1];
        // A direction whose third cell would leave the sector is passed over, not counted as
        // blocked ground for the whole cell. At lx 62 the way to 65 is skipped, while 61, 60 and
        // 59 are still tried.
        if (ex < 0 || ex > 63 || ey < 0 || ey > 63) continue;
        bool clear = true;
        for (std::int32_t k = 1; k <= 3 && clear; ++k) {
            clear = grid.is_walkable(sx * 64 + lx + k * d[0], sy * 64 + ly + k * d[1], 0);
        }
        if (clear) return true;
    }
    return false;
}

}  // namespace

GameScriptHost::GameScriptHost(Population& p, CreatureTypes& t, CellGrid& g)
    : population(p), creature_types(t), cell_grid(g) {}

// Takes a printf format, so strings must be passed with c_str(). One message per kind is logged,
// whatever its values: after a creature refused for its cell, one refused for its level stays
// silent. restore does not reset the mask.
void GameScriptHost::refuse(std::uint32_t kind, const char* format, ...) {
    if ((refusals_logged & kind) != 0) return;
    refusals_logged |= kind;
    // The log's own line length: a text cut here is cut again by log_line, which keeps whole
    // characters, so a long name cannot leave half a character in the log.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text goes in as an argument and not as the format, so a percent sign in a script's name
    // is printed as it is.
    log_line("Skript: %s", text);
}

// A linear congruential step whose product wraps modulo 2^32; the result is bits 16 to 30, so 0 to
// 32767. Seed 0 becomes 2531011 and gives 38. The seed is part of the snapshot, so a restored game
// draws the same sequence again, and adding, dropping or reordering a draw anywhere shifts all
// later ones.
std::int32_t GameScriptHost::next_random() {
    seed = seed * 214013u + 2531011u;
    return static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
}

// Stored for later calls: creations copy these values as their origin, and fill_sector uses the
// sector when the record names none. A negative x means that there is no current sector, and
// opcode 100 is then not handled here.
void GameScriptHost::set_script_phase(std::int32_t p, std::int32_t x, std::int32_t y) {
    phase = p;
    sector_x = x;
    sector_y = y;
}

// Hands a teleport out once and leaves out untouched when there is none. Only one is held, so a
// second hero teleport before this call replaces the first.
bool GameScriptHost::take_pending_teleport(PendingTeleport& out) {
    if (!teleport_pending) return false;
    out = pending;
    teleport_pending = false;
    return true;
}

// The exchange leaves an empty queue behind, which also makes room again: once a queue holds
// host_queue_limit entries, further requests are dropped until it is taken.
std::vector<std::int32_t> GameScriptHost::take_notices() { return std::exchange(notices, {}); }
std::vector<MusicRequest> GameScriptHost::take_music_requests() { return std::exchange(music_requests, {}); }
std::vector<std::string> GameScriptHost::take_sounds() { return std::exchange(sounds, {}); }

// Copies what has to outlive a saved game. The request queues, the pending teleport and the mask
// of logged refusals are left out. A new lasting field needs a line here and one in restore, or it
// silently keeps its old value after loading.
HostState GameScriptHost::snapshot() const {
    HostState s;
    s.seed = seed;
    s.phase = phase;
    s.sector_x = sector_x;
    s.sector_y = sector_y;
    s.start_set = start_set;
    s.start_x = start_x;
    s.start_y = start_y;
    s.start_level = start_level;
    s.gold_total = gold_total;
    s.experience_total = experience_total;
    s.quest_texts = quest_texts;
    s.quest_states = quest_states;
    s.spawn_values = spawn_values;
    s.spawn_groups = spawn_groups;
    s.current_music = current_music;
    return s;
}

// Takes the state by value, so the tables can be moved out of it instead of copied.
void GameScriptHost::restore(HostState s) {
    seed = s.seed;
    phase = s.phase;
    sector_x = s.sector_x;
    sector_y = s.sector_y;
    start_set = s.start_set;
    start_x = s.start_x;
    start_y = s.start_y;
    start_level = s.start_level;
    gold_total = s.gold_total;
    experience_total = s.experience_total;
    quest_texts = std::move(s.quest_texts);
    quest_states = std::move(s.quest_states);
    spawn_values = std::move(s.spawn_values);
    spawn_groups = std::move(s.spawn_groups);
    current_music = std::move(s.current_music);
    // Requests queued before the restore belong to the state being left; without this they would
    // be played or carried out in the restored one.
    music_requests.clear();
    notices.clear();
    sounds.clear();
    teleport_pending = false;
}

void GameScriptHost::create_creature(const script::CreatureRequest& request, const script::CallContext&) {
    if (!request.position.valid || request.type < 1) return;
    // Cells are checked before they are turned into a point. A world point can only be checked
    // further down, once its magnitudes are known.
    if (!request.position.world_point && !cell_inside(request.position.x, request.position.y)) {
        refuse(refused_creature_place, "CreateNPC nach (%d, %d) liegt außerhalb der Welt, verworfen",
               request.position.x, request.position.y);
        return;
    }
    CreatureRecord c;
    c.name = request.name;
    c.type = request.type;
    c.equipment = request.equipment;
    c.group = request.group;
    c.origin = static_cast<std::uint8_t>(phase);
    c.origin_sector_x = sector_x;
    c.origin_sector_y = sector_y;
    // Starts at -1 for "not stated", and only the value 1 makes the creature hostile.
    int hostile = -1;
    c.behaviour = behaviour_flags(
        request.record != nullptr ? option_codes(*request.record) : std::vector<std::int32_t>{}, &hostile);
    c.hostile = hostile == 1;
    // No flags at all in phase 2 or 3 leave the behaviour marked as not set. In other phases an
    // empty behaviour counts as a deliberate one.
    c.behaviour_set = !(c.behaviour == 0 && (phase == 2 || phase == 3));
    if (const script::ScriptArgument* d = request.record != nullptr ? request.record->find_argument(0x09) : nullptr) {
        c.has_dialog = true;
        c.dialog_function = d->text;
    }
    const WorldPoint p = position_point(request.position);
    if (request.position.world_point && !cell_inside(cell_of(p.x), cell_of(p.y))) {
        refuse(refused_creature_place, "CreateNPC nach (%d, %d) liegt außerhalb der Welt, verworfen",
               request.position.x, request.position.y);
        return;
    }
    // A negative level falls back to 0, so the check after it can only fail at the upper end.
    const std::int32_t level = request.position.level > 0 ? request.position.level : 0;
    if (!level_inside(level)) {
        refuse(refused_creature_place, "CreateNPC auf Ebene %d liegt außerhalb der Welt, verworfen", level);
        return;
    }
    c.x = c.home_x = p.x;
    c.y = c.home_y = p.y;
    c.level = c.home_level = level;
    std::int32_t direction = request.direction;
    // Draws 0 to 360 degrees, both ends included. The draw is made only when no direction was
    // given, so such a request moves the random sequence one step further than one with a
    // direction.
    if (direction < 0) direction = next_random() % 361;
    facing_from_angle(direction, c.facing_x, c.facing_y);
    // Gives 0.00 to 9.99 in steps of a hundredth: a draw of 12345 leaves 345 and so 3.45.
    c.idle_offset = (next_random() % 1000) / 100.0;
    charge_work(script::creation_work);
    // Measured before the record is moved away, since its strings may be empty afterwards. The
    // game:: is needed because the member function of the same name hides the free overloads here.
    const std::uint64_t bytes = game::kept_bytes(c);
    if (population.creatures.size() < creature_limit && !memory().take(bytes, "CreateNPC", c.name)) return;
    if (population.add_creature(std::move(c)) == nullptr) memory().give_back(bytes);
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
    // An object can have two positions: the exact point, from the world position, and its cell.
    // With both given, the cell position decides the cell and level and the point is kept beside
    // it; with the world position alone, the cell is worked out from the point.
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
    // The point is checked on its own, because with two positions given the cell may lie inside
    // the world while the point does not.
    const bool point_inside = !o.exact || cell_inside(cell_of(o.exact_x), cell_of(o.exact_y));
    if (!cell_inside(o.cell_x, o.cell_y) || !level_inside(o.level) || !point_inside) {
        refuse(refused_object_place, "CreateObj nach (%d, %d, Ebene %d) liegt außerhalb der Welt, verworfen", o.cell_x,
               o.cell_y, o.level);
        return;
    }
    o.type = static_cast<std::uint32_t>(request.type);
    const WorldPoint centre = cell_centre(CellPos{o.cell_x, o.cell_y, o.level}, false);
    o.x = centre.x;
    o.y = centre.y;
    // A direction below 1, so 0 as well, counts as not given and takes the angle of the object's
    // type.
    o.facing = request.direction >= 1 ? request.direction : creature_types.info(o.type).angle;
    charge_work(script::creation_work);
    const std::uint64_t bytes = game::kept_bytes(o);
    if (population.objects.size() < object_limit && !memory().take(bytes, "CreateObj", o.name)) return;
    if (population.add_object(std::move(o)) == nullptr) memory().give_back(bytes);
}

void GameScriptHost::delete_by_name(const std::string& name, const script::CallContext&) {
    std::size_t visited = 0;
    population.remove_by_name(script::NameKey(name), &visited);
    // Charged afterwards, since only the removal itself tells how many entries it went through.
    charge_work(visited);
}

void GameScriptHost::teleport(const std::string& name, const script::ScriptPosition& position,
                              const script::CallContext&) {
    if (!position.valid) return;
    const WorldPoint p = position_point(position);
    const std::int32_t level = position.level > 0 ? position.level : 0;
    const script::NameKey key(name);
    // The hero is not moved here: the target is left as a cell for take_pending_teleport.
    if (is_hero_name(key)) {
        pending = PendingTeleport{cell_of(p.x), cell_of(p.y), level};
        teleport_pending = true;
        return;
    }
    if (CreatureRecord* c = living_creature(population, key)) {
        if (!cell_inside(cell_of(p.x), cell_of(p.y)) || !level_inside(level)) {
            refuse(refused_move, "Teleport von %s liegt außerhalb der Welt, verworfen", shown_name(name).c_str());
            return;
        }
        c->x = p.x;
        c->y = p.y;
        c->level = level;
        // The old route starts from the place just left. List, levels and index go together with
        // the walking state, or the creature would go on following cells that no longer join up
        // with its position.
        c->path.clear();
        c->path_levels.clear();
        c->path_index = 0;
        c->walk_mode = 0;
        c->scripted_walk = false;
    }
}

void GameScriptHost::send_to_cell(const std::string& name, const script::ScriptPosition& position,
                                  const script::CallContext&) {
    if (!position.valid) return;
    CreatureRecord* c = living_creature(population, script::NameKey(name));
    if (c == nullptr) return;
    const WorldPoint p = position_point(position);
    // A level of 0 or below keeps the creature's present level, unlike in teleport: for a creature
    // on level 2 and a position with level 0, the walk aims at level 2 while a teleport lands on
    // level 0.
    const std::int32_t level = position.level > 0 ? position.level : c->level;
    if (!cell_inside(cell_of(p.x), cell_of(p.y)) || !level_inside(level)) {
        refuse(refused_move, "NPC_Goto von %s liegt außerhalb der Welt, verworfen", shown_name(name).c_str());
        return;
    }
    // Only the order and its target are noted; no path is searched here.
    c->scripted_walk = true;
    c->target_x = p.x;
    c->target_y = p.y;
    c->target_level = level;
}

void GameScriptHost::add_experience(std::int32_t amount, const script::CallContext&) {
    experience_total = held_total(experience_total, amount);
}

void GameScriptHost::add_gold(std::int32_t amount, const script::CallContext&) {
    gold_total = held_total(gold_total, amount);
}

void GameScriptHost::play_sound(const std::string& name, const script::CallContext& ctx) {
    if (queue_has_room(sounds)) {
        sounds.push_back(name);
    } else {
        refuse(refused_queue, "mehr als %zu Anforderungen in einem Bild, weitere verworfen", host_queue_limit);
    }
    // The hook hears of the sound even when the queue was full.
    if (hooks != nullptr) hooks->dialog_sound(name, ctx);
}

void GameScriptHost::set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) {
    start_x = x;
    start_y = y;
    start_level = level > 0 ? level : 0;
    // Tells a start position of (0, 0) from none set at all.
    start_set = true;
}

void GameScriptHost::quest_book(std::int32_t quest, std::int32_t kind, const std::string& text) {
    const auto it = quest_texts.find(quest);
    // A new quest is measured against the number of quests, a known one against the number of its
    // own texts. Passing either limit drops the text here, yet the hook is still called.
    if (it == quest_texts.end() ? quest_texts.size() >= host_quest_limit : it->second.size() >= host_quest_text_limit) {
        refuse(refused_quest, "mehr als %zu Quests oder %zu Texte einer Quest, weitere verworfen", host_quest_limit,
               host_quest_text_limit);
    } else if (memory().take(script::kept_bytes(text.size()), "QuestBook", text)) {
        // The entry for a new quest is made only after the memory was granted, so a refused text
        // leaves no empty quest behind.
        quest_texts[quest].emplace_back(kind, text);
    } else {
        return;  // the quest book would keep the text as well
    }
    if (hooks != nullptr) hooks->quest_text(quest, kind, text);
}

void GameScriptHost::set_quest_state(std::int32_t quest, std::int32_t state) {
    // A quest already in the table can change its state even when the table is full; only new ones
    // are turned away.
    if (quest_states.size() < host_quest_limit || quest_states.count(quest) != 0) {
        quest_states[quest] = state;
    } else {
        refuse(refused_quest, "mehr als %zu Quests oder %zu Texte einer Quest, weitere verworfen", host_quest_limit,
               host_quest_text_limit);
    }
    if (hooks != nullptr) hooks->quest_state(quest, state);
}

void GameScriptHost::show_text(const std::string& text, const script::CallContext& ctx) {
    if (hooks != nullptr) hooks->dialog_text(text, false, ctx);
}

void GameScriptHost::dialog_text(const std::string& text, bool append, const script::CallContext& ctx) {
    if (hooks != nullptr) hooks->dialog_text(text, append, ctx);
}

void GameScriptHost::add_button(const std::string& caption, const std::string& function,
                                const script::CallContext& ctx) {
    if (hooks != nullptr) hooks->dialog_button(caption, function, ctx);
}

void GameScriptHost::open_dialog(const std::string& name, const script::CallContext& ctx) {
    if (hooks != nullptr) hooks->queue_dialog(name, ctx);
}

void GameScriptHost::remove_dialog(const script::CallContext& ctx) {
    // Ids are unique: one lookup, not a walk over every creature.
    if (ctx.owner != 0) {
        if (CreatureRecord* c = population.creature_by_id(static_cast<std::uint32_t>(ctx.owner))) {
            c->has_dialog = false;
            c->dialog_function.clear();
        }
    }
    if (hooks != nullptr) hooks->close_dialog(ctx);
}

bool GameScriptHost::group_is_dead(std::int32_t group) {
    std::size_t visited = 0;
    const bool dead = population.group_is_dead(group, &visited);
    // The group's lookup costs what a variable's lookup does, found or not, and so does each entry
    // gone through: a search by id in the creature list.
    charge_work(script::lookup_work * (1 + visited));
    return dead;
}

bool GameScriptHost::has_quest_bit(std::int32_t selector, const script::CallContext&) { return selector == 1; }

bool GameScriptHost::test_condition(const script::ScriptArgument& condition, const script::CallContext& ctx) {
    if (hooks == nullptr) return false;
    // Only an answer of exactly 1 counts as met. Without hooks no condition is met.
    return hooks->test_condition(condition, ctx) == 1;
}

bool GameScriptHost::resolve_position(const std::string& text, script::ScriptPosition& out) {
    // The first five characters are skipped and the rest is the name, so "abcd:hero" asks for the
    // hero. A text of five characters or fewer gives an empty key and fails. The result is in
    // cells, and out is left untouched on failure.
    const script::NameKey key(text.size() >= 6 ? std::string_view(text).substr(5) : std::string_view());
    if (key.bytes() == "hero") {
        if (hero_position.x == nullptr || hero_position.y == nullptr || hero_position.level == nullptr) return false;
        out.x = cell_of(*hero_position.x);
        out.y = cell_of(*hero_position.y);
        out.level = *hero_position.level;
        return true;
    }
    if (key.empty()) return false;
    const CreatureRecord* c = living_creature(population, key);
    if (c == nullptr) return false;
    out.x = cell_of(c->x);
    out.y = cell_of(c->y);
    out.level = c->level;
    return true;
}

void GameScriptHost::run_game_record(const script::ScriptRecord& record, const script::CallContext& ctx) {
    // Stays false when a case breaks off early for lack of an argument, and the record then goes
    // on to the hooks as if its opcode were unknown. An equipment record for a creature that is
    // dead or unknown still counts as handled.
    bool handled = false;
    const script::ScriptArgument* number = first_value(record, 0x0B);
    switch (record.opcode) {
        case 3:
            set_creature_state(record);
            handled = true;
            break;
        case 7: {
            const script::ScriptArgument* name = record.find_argument(0x01);
            const script::ScriptArgument* type = first_value(record, 0x02);
            if (name == nullptr || type == nullptr) break;
            if (CreatureRecord* c = living_creature(population, script::NameKey(name->text))) {
                if (c->equipment.size() < equipment_limit) {
                    c->equipment.push_back(type->ints[0]);
                } else {
                    refuse(refused_equipment, "mehr als %zu Ausrüstungsteile für %s, weitere verworfen",
                           equipment_limit, shown_name(name->text).c_str());
                }
            }
            handled = true;
            break;
        }
        case 51:
            fill_sector(record);
            handled = true;
            break;
        case 100: {
            if (sector_x < 0) break;
            // Up to three values replace the defaults in order, and the rest stay: a single value
            // of 30 gives 30, 0, 0. Values past the third are ignored.
            std::int32_t v[3] = {50, 0, 0};
            int n = 0;
            for (const script::ScriptArgument& a : record.arguments) {
                if (a.tag == 0x0B && a.count > 0 && n < 3) v[n++] = a.ints[0];
            }
            // Row times 100 plus column: sector (7, 12) is kept under 1207. fill_sector reads with
            // the same key, so the two must change together.
            spawn_values[sector_y * 100 + sector_x] = SpawnValues{v[0], v[1], v[2], true};
            handled = true;
            break;
        }
        case 115:
            if (spawn_groups.size() < spawn_group_limit) {
                make_group(record);
            } else {
                refuse(refused_group, "mehr als %zu Gruppen, weitere verworfen", spawn_group_limit);
            }
            handled = true;
            break;
        case 120:
            if (queue_has_room(notices)) notices.push_back(2);
            handled = true;
            break;
        case 127:
        case 128: {
            MusicRequest m;
            m.jingle = record.opcode == 128;
            if (const script::ScriptArgument* a = record.find_argument(0x01)) m.name = without_fx_prefix(a->text);
            // A negative script value lands outside the cue numbers and selects none.
            m.cue_number = number != nullptr ? static_cast<std::uint32_t>(number->ints[0]) : 0u;
            if (queue_has_room(music_requests)) music_requests.push_back(m);
            // Remembered for the snapshot even if the queue was full. A record of opcode 128, or
            // one with neither name nor cue number, leaves the remembered music as it is.
            if (record.opcode == 127 && (!m.name.empty() || m.cue_number != 0)) current_music = m;
            handled = true;
            break;
        }
        case 129: {
            MusicRequest m;
            const script::ScriptArgument* last = record.find_last_argument(0x0B);
            // The last value counts here, not the first, and only its low 16 bits: 0x10000 gives 0
            // and 0x10001 gives 1.
            m.control = last != nullptr && last->count > 0 && (last->ints[0] & 0xFFFF) != 0 ? 1 : 0;
            if (queue_has_room(music_requests)) music_requests.push_back(m);
            handled = true;
            break;
        }
        case 132: {
            if (number == nullptr) break;
            const std::int32_t v = number->ints[0];
            // Script numbers are mapped to notice kinds: 23 to 1, 24 to 12, 25 to 11, and 100 to
            // 103 to 3 to 6. Other numbers keep -1 and are not handled here.
            std::int32_t kind = -1;
            if (v == 23) kind = 1;
            if (v == 24) kind = 12;
            if (v == 25) kind = 11;
            if (v >= 100 && v <= 103) kind = v - 97;
            if (kind < 0) break;
            if (queue_has_room(notices)) notices.push_back(kind);
            handled = true;
            break;
        }
        default:
            break;
    }
    // Opcode 132 reaches the hooks in either case, also when a notice was queued for it.
    if (hooks != nullptr && (!handled || record.opcode == 132)) hooks->game_command(record, ctx);
}

void GameScriptHost::set_creature_state(const script::ScriptRecord& record) {
    const script::ScriptArgument* name = record.find_argument(0x01);
    if (name == nullptr) return;
    CreatureRecord* c = living_creature(population, script::NameKey(name->text));
    if (c == nullptr) return;
    if (const script::ScriptArgument* d = record.find_argument(0x09)) {
        // The dialog name is kept with its key.
        if (d->text.size() > c->dialog_function.size() &&
            !memory().take(2 * (d->text.size() - c->dialog_function.size()), "SetNPCState", d->text)) {
            return;
        }
        c->has_dialog = true;
        c->dialog_function = d->text;
    }
    const std::vector<std::int32_t> codes = option_codes(record);
    int hostile = -1;
    const std::uint32_t flags = behaviour_flags(codes, &hostile);
    // The flags replace the old behaviour as a whole instead of being added to it. They are
    // written only when a mode code is present, so a record that merely sets the dialog or
    // hostility does not wipe them.
    if (std::any_of(codes.begin(), codes.end(), is_mode_code)) {
        c->behaviour = flags;
        c->behaviour_set = true;
    }
    if (hostile >= 0) c->hostile = hostile == 1;
}

void GameScriptHost::make_group(const script::ScriptRecord& record) {
    SpawnGroup g;
    for (const script::ScriptArgument& a : record.arguments) {
        if (a.tag == 0x02 && a.count > 0) g.types.push_back(a.ints[0]);
        if (a.tag >= 0x87 && a.tag <= 0x89) {
            // Tags 0x87, 0x88 and 0x89 fill ranges 0, 1 and 2. A repeated tag overwrites its
            // range, whereas types and items pile up in the order given.
            const std::size_t i = a.tag - 0x87u;
            g.low[i] = a.ints[0];
            g.high[i] = a.ints[1];
        }
        if (a.tag == 0x16 || a.tag == 0x1D || a.tag == 0x1E) {
            // A label without text becomes its number written out, so 17 gives "17". With several
            // label arguments the last one wins.
            g.label = !a.text.empty() ? a.text : std::to_string(a.ints[0]);
        }
        if (a.tag == 0x67) g.items.push_back(a.text);
    }
    if (!memory().take(game::kept_bytes(g), "MakeGroup", g.label)) return;
    spawn_groups.push_back(std::move(g));
}

// For a name of 5 characters, a dialog name of 4 and two pieces of equipment, 10 + 8 + 8 = 26
// bytes go into script::kept_bytes.
std::uint64_t kept_bytes(const CreatureRecord& c) {
    // The name is kept twice: as written and lower-cased as the key of the name indexes; the dialog
    // name as written and as its key.
    return script::kept_bytes(2 * c.name.size() + 2 * c.dialog_function.size() +
                              c.equipment.size() * sizeof(std::int32_t));
}

std::uint64_t kept_bytes(const WorldObject& o) {
    // The name and the trigger are kept twice: as written and as their keys.
    return script::kept_bytes(2 * o.name.size() + 2 * o.trigger.size() + o.contents.size());
}

// Each item is put through script::kept_bytes on its own, as a separately kept string, and not
// added to the first sum.
std::uint64_t kept_bytes(const SpawnGroup& g) {
    std::uint64_t bytes = script::kept_bytes(g.label.size() + g.types.size() * sizeof(std::int32_t));
    for (const std::string& item : g.items) bytes += script::kept_bytes(item.size());
    return bytes;
}

// Dead creatures are counted too, as long as their records are in the list.
std::uint64_t kept_bytes(const Population& p) {
    std::uint64_t bytes = 0;
    for (const CreatureRecord& c : p.creatures) bytes += kept_bytes(c);
    for (const WorldObject& o : p.objects) bytes += kept_bytes(o);
    return bytes;
}

// Covers the quest texts and spawn groups held by the host itself; creatures and objects are
// counted by the overload for Population.
std::uint64_t GameScriptHost::kept_bytes() const {
    std::uint64_t bytes = 0;
    for (const auto& [quest, texts] : quest_texts) {
        for (const auto& [kind, text] : texts) bytes += script::kept_bytes(text.size());
    }
    for (const SpawnGroup& g : spawn_groups) bytes += game::kept_bytes(g);
    return bytes;
}

// Reads a weighted list of creature types, works out from the sector's density how many to place,
// and puts each on a random cell that fill_cell_fits accepts. Work is summed up along the way and
// charged once at the end.
void GameScriptHost::fill_sector(const script::ScriptRecord& record) {
    struct Entry {
        std::int32_t type;
        std::int32_t weight;
        std::int32_t hostile;
    };
    // With -1 each entry's own value decides about hostility. Tag 0x08 makes all creatures hostile
    // and 0x0E makes none so; the later of the two wins.
    std::int32_t mode = -1;
    std::vector<Entry> entries;
    std::int32_t x = sector_x;
    std::int32_t y = sector_y;
    std::int32_t count = 0;
    std::int32_t count2 = 0;
    std::int32_t area = 4096;
    for (const script::ScriptArgument& a : record.arguments) {
        if (a.tag == 0x08) mode = 1;
        if (a.tag == 0x0E) mode = 0;
        if (a.tag == 0x19) entries.push_back({a.ints[0], a.ints[1], a.ints[2]});
        if (a.tag == 0x34) {
            x = a.ints[0];
            y = a.ints[1];
        }
        if (a.tag == 0x35) {
            count = a.ints[0];
            count2 = a.ints[1];
            // An area of 0 or less falls back to the full sector of 64 by 64 cells, which also
            // keeps the division below from dividing by zero.
            area = a.ints[2] > 0 ? a.ints[2] : 4096;
        }
    }
    // Coordinates up to 99 keep the key y * 100 + x unique. This also catches a call without a
    // current sector, where x is still negative.
    if (entries.empty() || x < 0 || y < 0 || x > 99 || y > 99) return;
    // A full population takes no creature, so the cell search would only burn the script's time.
    if (population.creatures.size() >= creature_limit) return;
    const SpawnValues& values = spawn_values[y * 100 + x];
    double density = values.set ? values.density : 50.0;
    if (count == count2) density /= 2.0;
    const std::uint8_t cls = creature_types.info(static_cast<std::uint32_t>(entries[0].type)).creature_class;
    const double factor = cls == 3 || cls == 4 || cls == 6 ? 0.8 : 1.2;
    // For a first entry of class 3, a density of 50 and a count of 10 on the full area, this is
    // 0.8 * 1.5 * 10, about 12. An area of 2048 doubles it, and a count2 of 10 halves the density
    // to 25 and gives about 10.
    const double wanted = factor * (density / 100.0 + 1.0) * count * 4096.0 / area;
    // At least one creature is tried for, even with a count of 0. The cast saturates because
    // converting a double too large for the integer would be undefined.
    const std::int64_t n = std::clamp<std::int64_t>(saturate_cast<std::int64_t>(wanted), 1, fill_sector_limit);
    std::int64_t total_weight = 0;
    for (const Entry& e : entries) total_weight += e.weight;
    // The sectors the cell search loads are charged like every sector a script loads.
    std::uint64_t work = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        if (time_spent()) break;
        const Entry* entry = &entries[0];
        // Without a positive total the first entry is used throughout, and the remainder is not
        // taken by zero.
        if (total_weight > 0) {
            const std::int64_t r = next_random() % total_weight;
            std::int64_t sum = 0;
            for (const Entry& e : entries) {
                ++work;
                sum += e.weight;
                if (sum >= r) {
                    entry = &e;
                    break;
                }
            }
        }
        std::int32_t type = entry->type;
        // One draw in four turns 516 into 592 or 593, and one in nine turns 513 into 589 or 590.
        // The second draw is made only when the first one hits, which matters for the random
        // sequence.
        if (type == 516 && next_random() % 4 == 0) type = 592 + (next_random() & 1);
        if (type == 513 && next_random() % 9 == 0) type = 589 + (next_random() & 1);
        bool found = false;
        std::int32_t lx = 0, ly = 0;
        // After 50 failed tries this creature is given up and the next one begins, so a crowded
        // sector ends up with fewer than n. Failed tries are charged as well.
        for (int attempt = 0; attempt < 50 && !found; ++attempt) {
            lx = next_random() % 64;
            ly = next_random() % 64;
            found = fill_cell_fits(cell_grid, x, y, lx, ly);
            work += script::cell_try_work;
        }
        if (!found) continue;
        CreatureRecord c;
        c.type = type;
        // Fixed at 3, whatever phase the host is in, and the sector is the one being filled, which
        // tag 0x34 may have set to another than the current one.
        c.origin = 3;
        c.origin_sector_x = x;
        c.origin_sector_y = y;
        c.hostile = mode >= 0 ? mode == 1 : entry->hostile != 0;
        c.behaviour = c.hostile ? 1u : type_behaviour_flags(type);
        c.behaviour_set = c.behaviour != 0;
        const WorldPoint p = cell_centre(CellPos{x * 64 + lx, y * 64 + ly, 0}, false);
        c.x = c.home_x = p.x;
        c.y = c.home_y = p.y;
        facing_from_angle(next_random() % 361, c.facing_x, c.facing_y);
        c.idle_offset = (next_random() % 1000) / 100.0;
        work += script::creation_work;
        // Leaves the loop instead of returning, so that the work done so far is still charged
        // below.
        if (!memory().take(game::kept_bytes(c), "FillSector")) break;
        if (population.add_creature(std::move(c)) == nullptr) break;
    }
    charge_work(work);
}

}  // namespace orvane::game
