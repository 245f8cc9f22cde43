/*
 * Derives a hero class's speeds, scale, model name and script folder, and runs a start script to
 * learn where the hero begins. One path takes the class from loaded game data, the other from a
 * numbered hero file; both fill in the raw speeds and the speed factor first and then let
 * apply_template_speeds compute the final values. The start script reports to a StartHost, whose
 * fields are copied out once the script is done.
 */
#include "world/hero_template.hpp"

#include <atomic>
#include <cstdio>

#include "data/balance_tables.hpp"
#include "data/byte_view.hpp"
#include "data/creature_table.hpp"
#include "data/file_io.hpp"
#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "savefile/hero_file.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_tree.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::game {

namespace {

constexpr std::size_t speed_factor_offset = 1788;

// Class 7 is drawn and played as class 6 wherever a class picks data of the start.
std::uint32_t lookup_class(std::uint32_t c) { return c == 7 ? 6 : c; }

std::string upper_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool folder_exists(const GameFiles& files, const std::string& folder) {
    return !files.find(folder + "/Vectoren.bin").empty();
}

float balance_speed_factor(ByteView balance) { return balance.read<float>(speed_factor_offset); }

}  // namespace

void StartHost::set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) {
    start_x = x;
    start_y = y;
    start_level = level;
    start_set = true;
}

// The seed wraps modulo 2^32 and bits 16 to 30 form the result, so it lies in 0..32767. From the
// initial seed 1 the new seed is 2745024 and the first result 41; a fresh host repeats the same
// sequence.
std::int32_t StartHost::next_random() {
    seed = seed * 214013u + 2531011u;
    return static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
}

const CifRecord* class_creature_row(const CreatureTable& creatures, std::uint32_t c) {
    if (const CifRecord* row = creatures.find(c)) return row;
    if (c != 7) return nullptr;
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) log_line("Klasse 7: kein Creature.pak-Satz 7, Satz 6 genommen");
    return creatures.find(6);
}

std::string hero_class_key(std::uint32_t c) {
    if (c == 1) return "TYPE_NPC_LUMINAR";
    if (c == 6) return "TYPE_NPC_NOCTELLE";
    return {};
}

// Class 7 gives an empty key here, so callers map it to 6 first. Classes 1 and 6 return before the
// folder check below.
std::string hero_class_key(const GameData& data, const GameFiles& files, std::uint32_t c, bool addon) {
    if (c == 1 || c == 6) return hero_class_key(c);
    if (c < 2 || c > 9 || c == 7 || c >= data.items.size()) return {};
    const std::string word = upper_ascii(data.items.at(c).name_stem());
    if (word.empty()) return {};
    // Only the folder of the world being started counts: a class whose campaign exists in the
    // other world alone is unknown here.
    const std::string key = "TYPE_NPC_" + word;
    if (!folder_exists(files, (addon ? "bin/Addon/" : "bin/") + key)) return {};
    return key;
}

std::string script_folder_for(std::uint32_t c, bool addon) {
    const std::string key = hero_class_key(lookup_class(c));
    if (key.empty()) return {};
    return (addon ? "bin/Addon/" : "bin/") + key;
}

std::string script_folder_for(const GameData& data, const GameFiles& files, std::uint32_t c, bool addon) {
    const std::string key = hero_class_key(data, files, lookup_class(c), addon);
    if (key.empty()) return {};
    return (addon ? "bin/Addon/" : "bin/") + key;
}

// The size goes through single precision: 132 percent becomes about 1.3199999, so a raw run speed
// of 180 with factor 1.25 gives 296.99998 rather than 297 before the integer conversion. A raw
// speed of 0 leaves the earlier speed standing.
void apply_template_speeds(HeroTemplate& t) {
    const double size = static_cast<float>(saturate_cast<int>(t.size_percent) * 0.0099999997764825820);
    const double f = static_cast<float>(t.speed_factor);
    if (t.raw_run_speed != 0)
        t.run_speed = static_cast<double>(saturate_cast<std::int64_t>(f * t.raw_run_speed * size));
    if (t.raw_walk_speed != 0) {
        t.walk_speed = static_cast<double>(saturate_cast<std::int64_t>(f * t.raw_walk_speed * size));
    }
    // The scale skips the single-precision step: 132 * 1.25 / 100 = 1.65.
    t.scale = t.size_percent * t.speed_factor / 100.0;
}

HeroTemplate hero_template_for(const GameData& data, const GameFiles& files, std::uint32_t c, bool addon) {
    HeroTemplate t;
    t.hero_class = c;
    t.speed_factor = balance_speed_factor(ByteView(data.balance.values));
    // Model name and script folder use the mapped class, while the speeds look for a row 7 of
    // their own first; hero_class keeps the number asked for.
    const std::uint32_t row = lookup_class(c);
    if (const CifRecord* r = class_creature_row(data.creatures, c)) {
        t.raw_walk_speed = r->speed_walk;
        t.raw_run_speed = r->speed_run;
    }
    apply_template_speeds(t);
    if (row < data.items.size()) {
        const std::string model = data.items.at(row).name_stem();
        if (!model.empty()) t.model_name = model;
    }
    t.script_folder = script_folder_for(data, files, c, addon);
    // An empty folder has replaced the default by now, so a class without a key ends up invalid,
    // as does one with no raw run speed.
    t.valid = t.raw_run_speed != 0 && !t.script_folder.empty();
    return t;
}

HeroTemplate load_hero_template(const GameFiles& files, int n) {
    HeroTemplate t;
    char name[40];
    std::snprintf(name, sizeof name, "Templates/Hero%02d.ptx", n);
    const HeroFileData hero = load_hero_file(files.require(name));
    t.hero_class = static_cast<std::uint32_t>(hero.info.hero_class);
    const CreatureTable creatures = load_creature_table(files.require("PAK/Creature.pak"));
    // Through the reader, so that the factor is read from the value store, as in the game, and a
    // value that is not a finite number takes its default there too.
    const std::vector<std::uint8_t> balance_file = read_file(files.require("bin/Balance.bin"));
    const BalanceTables balance = read_balance_bin(ByteView(balance_file));
    t.speed_factor = balance_speed_factor(ByteView(balance.values));
    if (const CifRecord* r = creatures.find(t.hero_class)) {
        t.raw_walk_speed = r->speed_walk;
        t.raw_run_speed = r->speed_run;
    }
    apply_template_speeds(t);
    // Model name and script folder still hold their defaults, which belong to class 1; any other
    // class in the file makes the template invalid.
    t.valid = t.hero_class == 1 && t.raw_run_speed != 0;
    return t;
}

std::uint64_t monotonic_nanos() { return platform::monotonic_nanos(); }

StartPosition run_start_script(const std::string& folder) {
    const std::uint64_t t0 = monotonic_nanos();
    script::ScriptTree tree = script::load_start_script_tree(folder);
    StartHost host;
    {
        // Only the init sections run, under a step budget, and the runtime is gone before the
        // host's fields are read. If the script sets no position, set stays false and the
        // coordinates stay 0.
        script::QuestRuntime runtime(tree, host);
        runtime.set_step_budget(20000);
        runtime.set_init_step_budget(20000);
        runtime.run_init_sections();
    }
    StartPosition p;
    p.set = host.start_set;
    p.x = host.start_x;
    p.y = host.start_y;
    p.level = host.start_level;
    p.seconds = static_cast<double>(monotonic_nanos() - t0) / 1e9;
    return p;
}

}  // namespace orvane::game
