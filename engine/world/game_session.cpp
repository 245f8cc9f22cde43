/*
 * Brings a game up in steps and then advances it frame by frame. Calls to advance_start move phase
 * up to 6, through game data, hero and script tree, world parts with the init scripts, placement,
 * queued sector scripts and a final compaction. The steps build on what earlier ones created, so
 * their order is fixed. After that, update moves the hero, lets the sector scripts run and then
 * moves creatures against the result.
 */
#include "world/game_session.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "savefile/hero_file.hpp"

namespace orvane::game {

namespace {

constexpr std::uint32_t sector_store_capacity = 48;

// Both ends are checked because a script may ask for any numbers; levels run from 0 to 15.
bool cell_in_world(std::int32_t x, std::int32_t y, std::int32_t level) {
    return x >= 0 && x < world_cells && y >= 0 && y < world_cells && level >= 0 && level <= 15;
}

}  // namespace

GameSession::GameSession(const GameFiles& f, GameSessionOptions o)
    : files(f), options(std::move(o)), sector_store(f, sector_store_capacity), cell_grid(sector_store) {
    hero_template.hero_class = 1;
}

GameSession::~GameSession() = default;

bool GameSession::advance_start() {
    const std::uint64_t t0 = monotonic_nanos();
    // The destructor adds the time on every way out, so a step that throws is counted too.
    struct Timer {
        GameSession& s;
        std::uint64_t t0;
        ~Timer() { s.load_seconds += static_cast<double>(monotonic_nanos() - t0) / 1e9; }
    } timer{*this, t0};
    if (phase < 6) run_phase();
    return phase >= 6;
}

// Each case raises phase only after its work is done. If a step throws, phase keeps its value and
// the next call repeats that step.
void GameSession::run_phase() {
    switch (phase) {
        case 0:
            game_data.reset();
            game_data = create_game_data(files, [](const std::string& path) { return load_hero_file(path); });
            phase = 1;
            break;
        case 1:
            load_template_scripts_and_hero();
            phase = 2;
            break;
        case 2:
            build_world_parts();
            phase = 3;
            break;
        case 3:
            place_hero_and_queue_sectors();
            phase = 4;
            break;
        case 4:
            // This phase lasts as many calls as the queue needs. The count is read again after the
            // run, so the call that empties the queue also moves on.
            if (sector_scripts && sector_scripts->queued_count() != 0) sector_scripts->run_queued(1, true);
            if (!sector_scripts || sector_scripts->queued_count() == 0) phase = 5;
            break;
        case 5:
            population.compact();
            phase = 6;
            break;
        default:
            break;
    }
}

void GameSession::load_template_scripts_and_hero() {
    const GameStart& start = options.start;
    hero_template = hero_template_for(*game_data, files, start.hero_class, start.addon_world);
    std::string folder = hero_template.script_folder;
    // A differing world class swaps only the script folder: hero class 1 with world class 3 keeps
    // the template values of class 1 but plays the scripts of class 3. World class 0 means no
    // swap.
    if (start.world_class != 0 && start.world_class != start.hero_class && !folder.empty()) {
        folder = script_folder_for(*game_data, files, start.world_class, start.addon_world);
        hero_template.script_folder = folder;
    }
    if (folder.empty()) throw std::runtime_error("Unbekannte Heldenklasse " + std::to_string(start.hero_class));
    script_tree = std::make_unique<script::ScriptTree>(script::load_game_script_tree(files, folder));
    if (start.hero_file.empty()) {
        hero_file_data.reset();
        build_hero(nullptr);
        return;
    }
    auto file = std::make_unique<HeroFileData>(load_hero_file(start.hero_file));
    // Both sides are widened first, so that a difference in sign between the types cannot make
    // unequal classes match, as -1 and 4294967295 would in 32 bits.
    if (static_cast<std::int64_t>(file->values.hero_class) != static_cast<std::int64_t>(start.hero_class)) {
        throw std::runtime_error("Heldendatei mit anderer Klasse: " + shown_name(start.hero_file));
    }
    hero_file_data = std::move(file);
    build_hero(hero_file_data.get());
}

void GameSession::build_hero(const HeroFileData* hero_file) {
    const GameStart& start = options.start;
    hero = hero_file != nullptr ? std::make_unique<Hero>(*game_data, *hero_file, start.hero_name)
                                : std::make_unique<Hero>(Hero::from_class_template(
                                      *game_data, static_cast<std::int32_t>(start.hero_class), start.hero_name));
}

void GameSession::build_world_parts() {
    creature_types = create_creature_types(*game_data, hero_template.speed_factor);
    script_host = std::make_unique<GameScriptHost>(population, *creature_types, cell_grid);
    hero_motion = std::make_unique<HeroMotion>(cell_grid, hero_template.run_speed, hero_template.walk_speed,
                                               hero_template.scale, hero_template.speed_factor, options.original_mode);
    npc_mover = std::make_unique<NpcMover>(cell_grid, *creature_types, options.seed);
    npc_mover->original_mode = options.original_mode;
    // The host gets pointers into hero_motion and so sees the current position. Whoever replaces
    // hero_motion must set these again.
    script_host->hero_position = HeroPosition{&hero_motion->x, &hero_motion->y, &hero_motion->level};
    script_host->hooks = script_hooks;
    quest_runtime = std::make_unique<script::QuestRuntime>(*script_tree, *script_host);
    // Both budgets must be set before the init sections run below.
    quest_runtime->set_step_budget(options.quest_step_budget);
    quest_runtime->set_init_step_budget(options.init_step_budget);
    // script_hooks is read at each count, so hooks that set_interaction sets later are included.
    script_host->memory().counter = [this] {
        // Counting goes through every kept thing once; the script that needed it pays for that.
        script_host->charge_work(population.creatures.size() + population.objects.size() +
                                 quest_runtime->variables().size() + quest_runtime->dialog_entries().size());
        std::uint64_t bytes = kept_bytes(population) + script_host->kept_bytes() + quest_runtime->kept_bytes();
        if (script_hooks != nullptr) bytes += script_hooks->kept_bytes();
        return bytes;
    };
    // This is the host's script phase, not the session's own phase, which is still 2 here. Init
    // sections run under 0, later scripts start from 4.
    script_host->set_script_phase(0, -1, -1);
    quest_runtime->run_init_sections();
    script_host->set_script_phase(4, -1, -1);
    script_host->memory().recount();
    // Counted before any sector script can run, so the figures cover what the init sections left
    // behind.
    start_script_creatures = static_cast<std::uint32_t>(population.count_by_origin(0, true));
    start_script_objects = static_cast<std::uint32_t>(population.count_by_origin(0, false));
    if (script_host->start_set) {
        start_cell_x = script_host->start_x;
        start_cell_y = script_host->start_y;
        start_level = script_host->start_level;
    }
}

void GameSession::place_hero_and_queue_sectors() {
    hero_motion->place_at(CellPos{start_cell_x, start_cell_y, start_level});
    creature_ai = std::make_unique<CreatureAi>(*this, options.seed);
    sector_scripts =
        std::make_unique<SectorScripts>(*quest_runtime, *script_tree, *script_host, population, sector_store);
    if (options.run_scripts) {
        // A sector is 64 cells wide, so the shift turns a cell into its sector: cell 200 lies in
        // sector 3.
        sector_scripts->set_hero_sector(start_cell_x >> 6, start_cell_y >> 6);
        // Kept as the full amount against which start_progress measures the remaining queue.
        queued_sector_scripts = static_cast<std::int32_t>(sector_scripts->queued_count());
    }
}

float GameSession::start_progress() const {
    static constexpr float shares[6] = {0.0f, 0.3f, 0.4f, 0.55f, 0.6f, 0.97f};
    if (phase >= 6) return 1.0f;
    if (phase < 0) return 0.0f;
    float p = shares[phase];
    // Phase 4 spreads 0.37 over the queue, from 0.6 up to the 0.97 of phase 5. With 8 sectors
    // queued and 2 left it gives 0.6 + 0.37 * 6 / 8 = 0.8775. The zero test prevents a division by
    // zero.
    if (phase == 4 && queued_sector_scripts != 0 && sector_scripts) {
        p += 0.37f *
             static_cast<float>(queued_sector_scripts - static_cast<std::int32_t>(sector_scripts->queued_count())) /
             static_cast<float>(queued_sector_scripts);
    }
    return p;
}

void GameSession::update(double dt) {
    if (phase != 6) return;
    game_seconds += dt;
    sector_store.use_clock += 1;
    hero_motion->update(dt);
    PendingTeleport t;
    // Taken after the hero's own step, so the target replaces that step and everything below sees
    // the new place. A teleport requested by the scripts further down waits for the next update.
    if (script_host->take_pending_teleport(t)) {
        if (cell_in_world(t.x, t.y, t.level)) {
            hero_motion->place_at(CellPos{t.x, t.y, t.level});
        } else {
            log_line("Sitzung: Teleport des Helden nach (%d, %d, Ebene %d) liegt außerhalb der Welt, verworfen", t.x,
                     t.y, t.level);
        }
    }
    // Scripts first, so that what they make walks and fights in the same frame.
    if (options.run_scripts) {
        const std::int32_t sx = cell_of(hero_motion->x) >> 6;
        const std::int32_t sy = cell_of(hero_motion->y) >> 6;
        sector_scripts->set_hero_sector(sx, sy);
        sector_scripts->run_queued(2, options.scripts_load_sectors);
    }
    npc_mover->update(population, WorldPoint{hero_motion->x, hero_motion->y}, dt);
    if (creature_ai) creature_ai->update(dt);
}

void GameSession::settle_world() {
    if (sector_scripts) sector_scripts->run_queued(-1, true);
    population.compact();
}

void GameSession::set_interaction(interact::Interaction* i, ScriptHooks* hooks) {
    interaction = i;
    script_hooks = hooks;
    // Works before and after the host exists: build_world_parts hands over the stored hooks, and a
    // later change is passed on here.
    if (script_host) script_host->hooks = hooks;
}

}  // namespace orvane::game
