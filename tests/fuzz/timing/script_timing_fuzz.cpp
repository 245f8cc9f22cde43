// Script time: the input is the code of one function of the sample game, run on a game at its
// limits: a mod's own world of 100 x 100 sectors, the population and the trigger areas filled
// up to what one call may still add (a world-wide area, ten thousand creatures and objects). The
// target is built optimised and without sanitizers, so that its clock measures what the
// engine's own build takes; it aborts when one top-level call passes 100 ms, a frame of scripts
// 200 ms, or the script memory its budget (as counted while the scripts ran, or counted anew
// from what the game keeps after the input). Every input starts from the whole game as set up
// (population, fight states, walkers, triggers, quest state, owed calls, interaction), so that a
// slow frame belongs to the input that ran it; a bound passed fails the target whatever re-runs
// show, and the inputs run last (the one that passed it the last of them) are kept beside
// libFuzzer's artifacts. ORVANE_TIMING_BOUND_SCALE scales the bounds (a check of that report).
//
// Input: how it runs (as script_run_fuzz: byte 0 the way, byte 1 the function, byte 2 the
// creature), byte 3 the form and the calls of the first frame, then the code: the records as
// they are, or NetScript record lines where "{N|text}" stands for text N times and "{N*S|text}"
// walks the world's cells (see expand), so that a short input writes the names of tens of
// thousands of characters and the thousands of records a hostile mod ships.
#include <sys/resource.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "fuzz_support.hpp"
#include "interact/interaction.hpp"
#include "interact/interaction_state.hpp"
#include "interact/item_bag.hpp"
#include "interact/quest_log.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/world_sector_writer.hpp"
#include "sample_game/worst_records.hpp"
#include "script/net_script_assembler.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_record.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"
#include "world/hero_motion.hpp"
#include "world/npc_mover.hpp"
#include "world/sector_scripts.hpp"

namespace {

using namespace orvane;

// The bounds, with room for the clock's granularity: the engine's backstop reads its clock
// between records and every few hundred entries of a host loop, so a call it ends runs a
// little past 100 ms.
constexpr double call_bound_ms = 100.0;
constexpr double frame_bound_ms = 200.0;
constexpr double clock_grace = 1.1;
// The bounds as this run holds them: ORVANE_TIMING_BOUND_SCALE (default 1) scales both.
double call_limit_ms = call_bound_ms;
double frame_limit_ms = frame_bound_ms;
// The inputs run last, oldest first, kept for a report.
constexpr std::size_t inputs_kept = 4;
// Expanded text beyond this is not a script a mod can ship in one function (records hold 64 KB).
constexpr std::size_t expanded_limit = 4u << 20;
// What one call may still add to the full game.
constexpr std::size_t free_population = 10000;
constexpr std::size_t world_sectors = 100 * 100;

struct Times {
    double wall_ms = 0.0;
    double cpu_ms = 0.0;     // the thread's processor time
    double kernel_ms = 0.0;  // of it in the kernel (page faults of fresh memory, file reads)
};

double ms_of(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs what and measures it on the steady clock and on the thread's processor time. The
// processor time comes from the thread's clock, which counts to the nanosecond: getrusage's
// figures move only when the scheduler accounts the thread (a tick or a switch), so a short
// call could read as none. getrusage still tells how much of it the kernel took.
template <class F>
Times measure(F&& what) {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    what();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpu = thread_cpu_ms() - cpu_start;
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    const double kernel = std::min(cpu, std::max(0.0, ms_of(after.ru_stime) - ms_of(before.ru_stime)));
    return {wall, cpu, kernel};
}

void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "script_timing_fuzz: cannot write %s\n", path.string().c_str());
        std::abort();
    }
}

void fill_population(game::Population& p) {
    for (std::size_t i = p.creatures.size(); i < game::creature_limit - free_population; ++i) {
        game::CreatureRecord c;
        c.name = "Kreatur " + std::to_string(i % 40);
        c.type = 5;
        c.group = static_cast<std::int32_t>(i % 8);
        c.dead = c.group == 7;
        c.x = 173000.0 + static_cast<double>(i % 200) * 20.0;
        c.y = 171000.0 + static_cast<double>(i / 200) * 20.0;
        p.add_creature(std::move(c));
    }
    for (std::size_t i = p.objects.size(); i < game::object_limit - free_population; ++i) {
        game::WorldObject o;
        o.name = "Ding " + std::to_string(i % 40);
        o.type = 7;
        o.cell_x = 3200 + static_cast<std::int32_t>(i % 200);
        o.cell_y = 3200 + static_cast<std::int32_t>(i / 200) % 200;
        p.add_object(std::move(o));
    }
}

// World-wide areas of a few names, then single cells, up to one world-wide area below the limit.
void fill_areas(interact::TriggerSet& t) {
    int n = 0;
    while (t.area_count + world_sectors <= interact::trigger_area_limit - world_sectors) {
        t.add_area("Feld " + std::to_string(n++), 0, 0, 6399, 6399, 0);
    }
    for (int i = 0; t.area_count < interact::trigger_area_limit - world_sectors; ++i) {
        t.add_area("Fleck " + std::to_string(i), (i * 37) % 6400, (i * 91) % 6400, (i * 37) % 6400, (i * 91) % 6400, 0);
    }
}

// What the worst records name: a creature, an object, a trigger area and a named position of the
// short name and of the 64 KB name, the objects with a 64 KB trigger that owns a cell.
void add_worst_named(game::GameSession& session, interact::Interaction& interaction) {
    const std::string trigger = sample::worst_trigger();
    for (const std::string& name : {sample::short_name, sample::worst_long_name()}) {
        game::CreatureRecord c;
        c.name = name;
        c.type = 5;
        c.x = c.home_x = 173700.0;
        c.y = c.home_y = 173400.0;
        session.population.add_creature(std::move(c));
        game::WorldObject o;
        o.name = name;
        o.type = 7;
        o.cell_x = 3236;
        o.cell_y = 3231;
        o.trigger = trigger;
        session.population.add_object(std::move(o));
        interaction.triggers.add_area(name, 0, 0, 6399, 6399, 0);
        sample::RecordBytes body = sample::operand(0x01, name);
        for (const int v : {3236, 3231, 2, 0}) {
            body.insert(body.end(),
                        {0x0B, static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8), 0, 0});
        }
        const sample::RecordBytes def = sample::record(23, body);
        session.quest_runtime->run_block(def, script::CallContext{-1, -1, 0, 1});
    }
    interact::Trigger& door = interaction.triggers.trigger(trigger);
    interaction.triggers.add_cell(door, 3236, 3231, 0);
}

// What the interaction layer keeps from frame to frame (reset_interaction_state clears the
// rest: the dialogs being shown and composed, the pending use, the chest fill).
struct InteractionParts {
    explicit InteractionParts(const interact::Interaction& in)
        : triggers(in.triggers),
          quest_log(in.quest_log),
          bag(in.bag),
          icons(in.icons),
          region_dialogs(in.region_dialogs),
          emptied_containers(in.emptied_containers),
          ground_items(in.ground_items),
          ground_item_index(in.ground_item_index),
          messages(in.messages),
          teleporters(in.teleporters),
          walk_target(in.walk_target),
          spawn_item_values(in.spawn_item_values),
          mark_timer(in.mark_timer),
          dialogs_shown(in.dialogs_shown) {}
    void apply(interact::Interaction& in) const {
        in.triggers = triggers;
        in.quest_log = quest_log;
        in.bag = bag;
        in.icons = icons;
        in.region_dialogs = region_dialogs;
        in.emptied_containers = emptied_containers;
        in.ground_items = ground_items;
        in.ground_item_index = ground_item_index;
        in.messages = messages;
        in.teleporters = teleporters;
        in.walk_target = walk_target;
        in.spawn_item_values = spawn_item_values;
        in.mark_timer = mark_timer;
        in.dialogs_shown = dialogs_shown;
        interact::reset_interaction_state(in);
    }

    interact::TriggerSet triggers;
    interact::QuestLog quest_log;
    interact::ItemBag bag;
    std::map<std::string, std::int32_t> icons;
    std::map<std::int32_t, game::KeyedName> region_dialogs;
    std::set<std::string> emptied_containers;
    std::vector<interact::GroundItem> ground_items;
    decltype(interact::Interaction::ground_item_index) ground_item_index;
    std::deque<interact::PlayerMessage> messages;
    std::set<std::int32_t> teleporters;
    interact::WalkTarget walk_target;
    interact::SpawnItemValues spawn_item_values;
    double mark_timer = 0.0;
    std::uint32_t dialogs_shown = 0;
};

// How many jobs the creature work budget still grants, now and in the next period, probed on a
// copy with ids no creature has: creatures an input left waiting show as fewer free jobs.
double free_jobs(game::CreatureWorkBudget budget, bool next_period) {
    if (next_period) budget.renew();
    std::uint32_t granted = 0;
    while (granted <= budget.jobs_per_period() && budget.take(0xffffffffu - granted)) ++granted;
    return double(granted);
}

// A few figures of every part an input may change, to see that the next input starts from the
// game as set up: one line a part.
std::string fingerprint(game::GameSession& s, const interact::Interaction& in) {
    std::string out;
    const auto line = [&](const char* part, const std::vector<double>& values) {
        out += part;
        for (const double v : values) out += " " + std::to_string(v);
        out += "\n";
    };
    const game::Population& p = s.population;
    line("population", {double(p.creatures.size()), double(p.objects.size()), double(p.next_id),
                        double(p.living_creature_count()), double(p.living_object_count())});
    const game::CreatureAiSnapshot ai = s.creature_ai->snapshot();
    line("fight states", {double(ai.states.size()), ai.clock, ai.tick_01, ai.tick_03, double(ai.hero.state)});
    const game::NpcMover& m = *s.npc_mover;
    line("creature mover",
         {double(m.seed), m.tick_01, m.tick_03, free_jobs(m.work_budget, false), free_jobs(m.work_budget, true)});
    const game::HeroMotion& h = *s.hero_motion;
    line("hero walker", {h.x, h.y, double(h.level), double(h.path.size()), double(h.walk_mode)});
    line("hero", {double(s.hero->life), double(s.hero->inventory.gold)});
    const script::QuestRuntime& rt = *s.quest_runtime;
    std::vector<double> owed;
    for (std::size_t k = 0; k < script::owed_kind_count; ++k)
        owed.push_back(double(rt.owed_calls().count(static_cast<script::OwedKind>(k))));
    line("owed calls", owed);
    line("quest state",
         {double(rt.variables().size()), double(rt.positions().size()), double(rt.dialog_entries().size())});
    line("triggers", {double(in.triggers.records.size()), double(in.triggers.area_count)});
    line("interaction", {double(in.quest_log.entries.size()), double(in.ground_items.size()),
                         double(in.messages.size()), double(in.shown_dialog.shown)});
    line("session", {s.game_seconds, s.day_seconds, double(s.sector_scripts->queue().size())});
    return out;
}

struct TimingGame {
    TimingGame() {
        const std::filesystem::path root = fuzz::scratch_folder();
        install_mods(nullptr);
        sample::write_sample_game((root / "game").string());
        const sample::WorldSectorFiles world = sample::mod_world_files();
        write_file(root / "mods" / "welt" / "World" / "sectors.wldx", world.wldx);
        write_file(root / "mods" / "welt" / "World" / "sectors.keyx", world.keyx);
        write_file(root / "mods" / "welt" / "mod.ini", {'[', 'M', 'o', 'd', ']', '\n'});
        write_file(root / "mods" / "load_order.txt", {'w', 'e', 'l', 't', '\n'});
        files = std::make_unique<GameFiles>((root / "game").string(), (root / "mods").string());
        game::GameSessionOptions options;
        options.start.hero_class = 1;
        options.start.hero_name = "Fuzzheld";
        session = std::make_unique<game::GameSession>(*files, options);
        interaction = std::make_unique<interact::Interaction>(*session);
        for (int i = 0; i < 200 && !session->advance_start(); ++i) {
        }
        if (session->phase != 6) {
            std::fprintf(stderr, "script_timing_fuzz: the sample game did not start\n");
            std::abort();
        }
        add_worst_named(*session, *interaction);
        fill_population(session->population);
        fill_areas(interaction->triggers);
        session->script_host->memory().recount();
        population = {session->population.creatures, session->population.objects, session->population.next_id};
        parts = std::make_unique<InteractionParts>(*interaction);
        ai = session->creature_ai->snapshot();
        mover = std::make_unique<game::NpcMover>(*session->npc_mover);
        walker = std::make_unique<game::HeroMotion>(*session->hero_motion);
        hero = std::make_unique<game::Hero>(*session->hero);
        sector_scripts = session->sector_scripts->snapshot();
        owed = session->quest_runtime->owed_calls();
        game_seconds = session->game_seconds;
        day_seconds = session->day_seconds;
        use_clock = session->sector_store.use_clock;
        runtime = session->quest_runtime->save_state();
        host = session->script_host->snapshot();
        functions = session->script_tree->tables.functions;
        funk_code_size = session->script_tree->funk_code.size();
        sectors = session->cell_grid.store->cache.size();
        set_up = fingerprint(*session, *interaction);
        std::fprintf(stderr,
                     "script_timing_fuzz: %zu creatures, %zu objects, %zu trigger area pieces, a mod world of "
                     "100 x 100 sectors; script memory %llu of %llu bytes\n",
                     session->population.creatures.size(), session->population.objects.size(),
                     interaction->triggers.area_count,
                     static_cast<unsigned long long>(session->script_host->memory().used()),
                     static_cast<unsigned long long>(session->script_host->memory().budget()));
    }

    // The game as it was after the setup, every part of it, so that every input runs on the same
    // game: what one input left (a crowd's fight states, a walker's path, calls owed) would make
    // the next one's frames slow, and a re-run fast.
    void restore() {
        script::ScriptTree& tree = *session->script_tree;
        tree.tables.functions = functions;
        tree.funk_code.resize(funk_code_size);
        session->population.restore(population);
        session->creature_ai->restore(ai);
        *session->npc_mover = *mover;
        *session->hero_motion = *walker;
        *session->hero = *hero;
        session->sector_scripts->restore(sector_scripts);
        session->game_seconds = game_seconds;
        session->day_seconds = day_seconds;
        session->sector_store.use_clock = use_clock;
        session->quest_runtime->restore_state(runtime);
        session->quest_runtime->owed_calls() = owed;
        session->script_host->restore(host);
        parts->apply(*interaction);
        // Sectors that scripts loaded go again; the ones around the hero load once more on use.
        if (session->cell_grid.store->cache.size() != sectors) session->cell_grid.store->cache.clear();
        session->script_host->memory().recount();
        const std::string now = fingerprint(*session, *interaction);
        if (now != set_up) {
            std::fprintf(stderr, "script_timing_fuzz: an input left the game changed after its restore:\n%swas\n%s",
                         now.c_str(), set_up.c_str());
            std::abort();
        }
    }

    std::unique_ptr<GameFiles> files;
    std::unique_ptr<game::GameSession> session;
    std::unique_ptr<interact::Interaction> interaction;
    game::PopulationState population;
    std::unique_ptr<InteractionParts> parts;
    game::CreatureAiSnapshot ai;
    std::unique_ptr<game::NpcMover> mover;
    std::unique_ptr<game::HeroMotion> walker;
    std::unique_ptr<game::Hero> hero;
    game::SectorScriptState sector_scripts;
    script::OwedCalls owed;
    double game_seconds = 0.0;
    double day_seconds = 0.0;
    std::uint64_t use_clock = 0;
    script::QuestRuntimeState runtime;
    game::HostState host;
    std::vector<script::ScriptFunction> functions;
    std::size_t funk_code_size = 0;
    std::size_t sectors = 0;
    std::string set_up;  // the fingerprint of the game as set up
};

TimingGame& timing_game() {
    static TimingGame game;
    return game;
}

// A decimal number of at most five digits at `at`; at moves past it.
bool read_count(std::string_view in, std::size_t& at, std::size_t& n) {
    const std::size_t first = at;
    n = 0;
    while (at < in.size() && at - first < 5 && in[at] >= '0' && in[at] <= '9') n = n * 10 + (in[at++] - '0');
    return at > first;
}

// "{N|text}" becomes text N times (nested). In "{N*S|text}" the i-th copy's "%x" and "%y" are
// the cells of a walk over the world in steps of S, row by row: (i S mod 6400, (i S / 6400) S),
// so that a short line visits every sector of a 100 x 100 world. False when the result would
// pass expanded_limit.
bool expand(std::string_view in, std::size_t& at, std::string& out, bool inner) {
    while (at < in.size()) {
        const char c = in[at];
        if (inner && c == '}') {
            ++at;
            return true;
        }
        std::size_t count = 0;
        std::size_t step = 0;
        std::size_t next = at + 1;
        if (c == '{' && read_count(in, next, count) &&
            (next >= in.size() || in[next] != '*' || read_count(in, ++next, step)) && next < in.size() &&
            in[next] == '|') {
            at = next + 1;
            std::string body;
            if (!expand(in, at, body, true)) return false;
            if (step == 0) {
                if (!body.empty() && count > (expanded_limit - out.size()) / body.size()) return false;
                for (std::size_t i = 0; i < count; ++i) out += body;
                continue;
            }
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t walked = i * step;
                const std::string x = std::to_string(walked % 6400);
                const std::string y = std::to_string(walked / 6400 * step % 6400);
                for (std::size_t k = 0; k < body.size(); ++k) {
                    if (body[k] == '%' && k + 1 < body.size() && (body[k + 1] == 'x' || body[k + 1] == 'y')) {
                        out += body[++k] == 'x' ? x : y;
                    } else {
                        out += body[k];
                    }
                }
                if (out.size() >= expanded_limit) return false;
            }
            continue;
        }
        if (out.size() >= expanded_limit) return false;
        out += c;
        ++at;
    }
    return true;
}

// The code of the input: its records as they are, or its lines assembled (lines that do not
// assemble are left out).
bool code_of(bool text, const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& code) {
    if (!text) {
        code.assign(data, data + size);
        return true;
    }
    std::string expanded;
    std::size_t at = 0;
    if (!expand(std::string_view(reinterpret_cast<const char*>(data), size), at, expanded, false)) return false;
    std::size_t start = 0;
    while (start <= expanded.size()) {
        std::size_t end = expanded.find('\n', start);
        if (end == std::string::npos) end = expanded.size();
        std::string message;
        if (end > start)
            script::assemble_record_line(std::string_view(expanded).substr(start, end - start), code, message);
        start = end + 1;
    }
    return true;
}

std::string hex_start(const std::vector<std::uint8_t>& code) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < code.size() && i < 48; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", code[i]);
        out += byte;
    }
    return out + (code.size() > 48 ? "..." : "");
}

// The first bound an input's run passed: what passed it and how long it took.
struct Overrun {
    bool passed = false;
    std::string what;
    double limit = 0.0;
    Times took;
};

// A bound passed: the wall clock and the thread's own processor time both past it (a busy
// machine that took the processor away is no finding).
// The slowest call and frame this process met, printed at its end.
struct Slowest {
    double call_ms = 0.0;
    std::string call;
    double frame_ms = 0.0;
    std::string frame;
};
Slowest slowest_seen;

void print_slowest() {
    std::fprintf(stderr, "script_timing_fuzz: the slowest call %.1f ms (%s), the slowest frame %.1f ms (%s)\n",
                 slowest_seen.call_ms, slowest_seen.call.c_str(), slowest_seen.frame_ms, slowest_seen.frame.c_str());
}

void check(const Times& t, double limit, const char* what, const std::string& name, Overrun& overrun) {
    const bool call = limit == call_limit_ms;
    double& worst = call ? slowest_seen.call_ms : slowest_seen.frame_ms;
    if (t.wall_ms > worst) {
        worst = t.wall_ms;
        (call ? slowest_seen.call : slowest_seen.frame) = std::string(what) + " of " + name;
    }
    if (overrun.passed || t.wall_ms <= limit * clock_grace || t.cpu_ms <= limit * clock_grace) return;
    overrun = {true, std::string(what) + " of " + name, limit, t};
}

// A dictionary given with -dict= names every record kind the engine knows, so that one added
// later is not left out of the fuzzing.
void check_dictionary(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("-dict=", 0) != 0) continue;
        std::ifstream in(std::string(arg.substr(6)), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::uint32_t op = 0; op < script::opcode_count; ++op) {
            if (text.find("\"" + script::opcode_name(op) + " \"") == std::string::npos) {
                std::fprintf(stderr, "script_timing_fuzz: the dictionary %s lacks the record kind %s\n",
                             std::string(arg.substr(6)).c_str(), script::opcode_name(op).c_str());
                std::abort();
            }
        }
    }
}

// Runs the input once on the restored game.
Overrun run_input(const std::uint8_t* data, const std::vector<std::uint8_t>& code) {
    Overrun overrun;
    TimingGame& g = timing_game();
    game::GameSession& session = *g.session;
    interact::Interaction& interaction = *g.interaction;
    script::ScriptTree& tree = *session.script_tree;
    auto& functions = tree.tables.functions;
    g.restore();

    const std::uint8_t how = data[0];
    const int index = 1 + static_cast<int>(data[1] % (functions.size() - 1));
    script::ScriptFunction& function = functions[static_cast<std::size_t>(index)];
    function.offset = static_cast<std::int32_t>(tree.funk_code.size());
    function.length = static_cast<std::int32_t>(code.size());
    tree.funk_code.insert(tree.funk_code.end(), code.begin(), code.end());
    const std::string name = function.name;

    std::int32_t owner = 0;
    const auto& creatures = session.population.creatures;
    if (!creatures.empty() && data[2] != 0) owner = static_cast<std::int32_t>(creatures[data[2] % creatures.size()].id);

    script::QuestRuntime& runtime = *session.quest_runtime;
    // The first frame: the call as often as the input asks (a dialog queue starts up to eight).
    const int calls = 1 + ((data[3] >> 1) & 7);
    runtime.begin_frame();
    Times frame;
    const auto timed_call = [&](const char* what, auto&& run) {
        const Times t = measure(run);
        check(t, call_limit_ms, what, name, overrun);
        frame.wall_ms += t.wall_ms;
        frame.cpu_ms += t.cpu_ms;
        frame.kernel_ms += t.kernel_ms;
    };
    for (int call = 0; call < calls; ++call) {
        switch (how & 3) {
            case 0: {  // a sector's Init, Enter or Leave at the start or next to it
                const std::int32_t sx = session.start_cell_x / 64 + ((how >> 2) & 1);
                const std::int32_t sy = session.start_cell_y / 64 + ((how >> 3) & 1);
                session.script_host->set_script_phase((how >> 4) & 3, sx, sy);
                timed_call("a sector's call", [&] { runtime.call_function(index, script::CallContext{-1, -1, 0, 0}); });
                session.script_host->set_script_phase(4, -1, -1);
                break;
            }
            case 1:  // a dialog of the creature, its buttons pressed in turn
                timed_call("a dialog's start", [&] { interaction.start_dialog(owner, name); });
                for (std::int32_t b = 0; b < ((how >> 2) & 3); ++b) {
                    interaction.update(0.05);
                    timed_call("a dialog's button", [&] { interaction.press_button(b); });
                }
                break;
            case 2:  // a function the game calls for the creature
                timed_call("a call", [&] { runtime.call_function(index, script::CallContext{-1, -1, owner, 0}); });
                break;
            default: {  // a function of one of the tree's quests
                const auto& quests = tree.tables.quests;
                const std::int32_t quest = quests.empty() ? -1 : quests[(how >> 2) % quests.size()].id;
                timed_call("a quest's call", [&] {
                    runtime.call_function(index, script::CallContext{index, quest, owner, 0});
                });
                break;
            }
        }
    }
    // The hero uses an object: a chest runs its fill function, a lever its trigger.
    const auto& objects = session.population.objects;
    if ((how & 0x20) != 0 && !objects.empty()) {
        const auto id = static_cast<std::int32_t>(objects[data[2] % objects.size()].id);
        timed_call("an object's use", [&] { interaction.use_now(id); });
    }
    check(frame, frame_limit_ms, "the first frame", name, overrun);
    // The frames after it: queued dialogs, timers, sectors' scripts.
    for (int i = 0; i < 1 + ((how >> 6) & 3); ++i) {
        runtime.begin_frame();
        const Times t = measure([&] {
            session.update(0.05);
            interaction.update(0.05);
        });
        check(t, frame_limit_ms, "a later frame", name, overrun);
    }
    // Script memory: as the budget counted it while the scripts ran, and counted anew from what
    // the game keeps now.
    script::ScriptMemory& memory = session.script_host->memory();
    const std::uint64_t counted = memory.used();
    const std::uint64_t kept = memory.counter ? memory.counter() : counted;
    if (std::max(counted, kept) > memory.budget()) {
        std::fprintf(stderr,
                     "script_timing_fuzz: the script memory of %s passed its budget: %llu bytes counted, %llu kept, "
                     "the budget is %llu; code %zu bytes: %s\n",
                     name.c_str(), static_cast<unsigned long long>(counted), static_cast<unsigned long long>(kept),
                     static_cast<unsigned long long>(memory.budget()), code.size(), hex_start(code).c_str());
        std::abort();
    }
    return overrun;
}

// A fixed piece of work like the engine's largest (fresh memory of the size of the population's
// table filled and read back), in ms: how fast the machine is just now. On a shared virtual
// machine a busy host, or the kernel reclaiming its cache for fresh pages, slows the thread's own
// processor time as well, which no clock inside can tell apart from the engine's work.
double reference_ms() {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint64_t> block(std::size_t{4} << 20);
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t& v : block) v = h = (h ^ (h >> 29)) * 1099511628211ull;
    volatile std::uint64_t sink = std::accumulate(block.begin(), block.end(), std::uint64_t{0});
    (void)sink;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double reference_base_ms = 0.0;

// How many times slower than at its fastest the machine is now (at least 1).
double slowdown() {
    const double now = std::min(reference_ms(), reference_ms());
    return reference_base_ms > 0.0 ? std::max(1.0, now / reference_base_ms) : 1.0;
}

// Where libFuzzer keeps its artifacts (-artifact_prefix=, else the working folder).
std::string artifact_prefix;

// The inputs run last, oldest first; the one that runs now is the last.
std::vector<std::vector<std::uint8_t>> last_inputs;

// Writes the inputs run last as <prefix>timing-sequence-<k>-of-<n>, to be run in that order.
void keep_last_inputs() {
    for (std::size_t k = 0; k < last_inputs.size(); ++k) {
        const std::string path =
            artifact_prefix + "timing-sequence-" + std::to_string(k + 1) + "-of-" + std::to_string(last_inputs.size());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(last_inputs[k].data()),
                  static_cast<std::streamsize>(last_inputs[k].size()));
        std::fprintf(stderr, "script_timing_fuzz: input %zu of the %zu run last written to %s\n", k + 1,
                     last_inputs.size(), path.c_str());
    }
}

}  // namespace

// The game is written, started and filled before the first input, outside the time limits.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    check_dictionary(*argc, *argv);
    for (int i = 1; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        if (arg.rfind("-artifact_prefix=", 0) == 0) artifact_prefix = std::string(arg.substr(17));
    }
    if (const char* scale = std::getenv("ORVANE_TIMING_BOUND_SCALE"); scale != nullptr && std::atof(scale) > 0.0) {
        call_limit_ms = call_bound_ms * std::atof(scale);
        frame_limit_ms = frame_bound_ms * std::atof(scale);
    }
    timing_game();
    std::atexit(print_slowest);
    reference_base_ms = reference_ms();
    for (int i = 0; i < 8; ++i) reference_base_ms = std::min(reference_base_ms, reference_ms());
    return 0;
}

// A bound passed fails the target: every input starts from the same game, so the time is the
// input's own. Two more runs of the input tell whether a busy machine had a part in it (each run's
// time divided by how much slower than at its fastest the machine was around it), and the inputs
// run last are kept with it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || timing_game().session->script_tree->tables.functions.size() < 2) return 0;
    if (last_inputs.size() == inputs_kept) last_inputs.erase(last_inputs.begin());
    last_inputs.emplace_back(data, data + size);
    std::vector<std::uint8_t> code;
    if (!code_of((data[3] & 1) != 0, data + 4, size - 4, code)) return 0;
    const Overrun first = run_input(data, code);
    if (!first.passed) return 0;
    Times least = first.took;
    double slowest = 1.0;
    int repeated = 0;
    for (int again = 0; again < 2; ++again) {
        const double before = slowdown();
        const Overrun next = run_input(data, code);
        const double factor = std::min(before, slowdown());
        slowest = std::max(slowest, factor);
        if (next.passed && std::min(next.took.wall_ms, next.took.cpu_ms) / factor > next.limit * clock_grace)
            ++repeated;
        least.wall_ms = std::min(least.wall_ms, next.took.wall_ms);
        if (next.took.cpu_ms < least.cpu_ms) {
            least.cpu_ms = next.took.cpu_ms;
            least.kernel_ms = next.took.kernel_ms;
        }
    }
    std::fprintf(stderr,
                 "script_timing_fuzz: %s took %.1f ms (%.1f ms of processor time, %.1f ms of it in the kernel); the "
                 "bound is %.0f ms; %d of two re-runs passed it again (least %.1f ms, %.1f ms of processor time), the "
                 "machine up to %.1f times slower than at its fastest; code %zu bytes: %s\n",
                 first.what.c_str(), first.took.wall_ms, first.took.cpu_ms, first.took.kernel_ms, first.limit, repeated,
                 least.wall_ms, least.cpu_ms, slowest, code.size(), hex_start(code).c_str());
    keep_last_inputs();
    std::abort();
}
