/*
 * Turns the script steps due in a frame into calls on a GameStepHost, through which every change
 * to the game goes. run_game_steps is the entry: it takes the steps in order, picks the host call
 * by the step's kind, and hands a spawn step to a helper that searches for walkable cells. Step
 * values arrive as doubles and a spawn count as text, so whole_number and leading_int first bring
 * them into the 32-bit range instead of failing on odd input. Nothing is remembered here from one
 * call to the next.
 */
#include "drive/game_steps.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

// Kept as doubles, which hold every 32-bit integer exactly, so clamping against them loses nothing
// at the edges.
constexpr double int_min = std::numeric_limits<std::int32_t>::min();
constexpr double int_max = std::numeric_limits<std::int32_t>::max();

double cell_centre(std::int32_t cell) { return (cell + 0.5) * cell_size; }

// Values are type, cell x and cell y; the count is the step's text. Fewer creatures than wanted
// are made when the tries run out first, and the log line gives the number really made.
void spawn(const flow::ScriptStep& step, GameStepHost& host) {
    // A missing, zero or negative count becomes 1, and "5000" becomes 1000.
    const std::int32_t wanted = std::clamp(leading_int(step.text), 1, max_spawn_count);
    const std::int32_t type = whole_number(step.values[0]);
    const std::int32_t x = whole_number(step.values[1]);
    const std::int32_t y = whole_number(step.values[2]);
    const std::int32_t level = host.hero_level();
    std::int32_t made = 0;
    // Eight tries per wanted creature bound the loop even when no cell is walkable. Four wanted
    // give 32 tries, which run past the 25 cells of the block and start it again.
    for (std::int64_t k = 0; k < std::int64_t{8} * wanted && made < wanted; ++k) {
        // Goes row by row through the 5 by 5 block around the cell: k = 7 gives x + 0, y - 1. The
        // sums are 64-bit because x or y may already sit at the 32-bit limit.
        const std::int64_t cx = std::int64_t{x} + k % 5 - 2;
        const std::int64_t cy = std::int64_t{y} + (k / 5) % 5 - 2;
        // Must come before the casts below, which would otherwise turn a cell outside the range
        // into a different one.
        if (cx < int_min || cx > int_max || cy < int_min || cy > int_max) continue;
        const auto cell_x = static_cast<std::int32_t>(cx);
        const auto cell_y = static_cast<std::int32_t>(cy);
        if (!host.is_walkable(cell_x, cell_y, level)) continue;
        // The x offset grows with each creature made, so a cell used again in a later round does
        // not put two on the same point.
        host.add_creature(type, cell_centre(cell_x) + 7.0 * made, cell_centre(cell_y), level);
        ++made;
    }
    log_line("spawn %d x Typ %d um %d,%d", made, type, x, y);
}

}  // namespace

game::CreatureRecord spawned_creature(std::int32_t type, double x, double y, std::int32_t level) {
    game::CreatureRecord record;
    record.type = type;
    record.x = x;
    record.y = y;
    record.level = level;
    record.home_x = x;
    record.home_y = y;
    record.home_level = level;
    record.origin = 4;
    record.hostile = true;
    record.behaviour = 1;
    record.behaviour_set = true;
    record.facing_x = 1.0;
    record.facing_y = 1.0;
    return record;
}

// NaN is caught first because clamp would pass it through. -2.7 gives -2, and 3e9 gives
// 2147483647.
std::int32_t whole_number(double value) {
    if (std::isnan(value)) return 0;
    return saturate_cast<std::int32_t>(std::clamp(std::trunc(value), int_min, int_max));
}

std::int32_t leading_int(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at 2^32 after each digit keeps the next multiplication far from overflow, yet
        // stays outside the 32-bit range, so the final clamp still saturates: "-99999999999" ends
        // as -2147483648.
        v = std::min<std::int64_t>(v * 10 + (text[i] - '0'), std::int64_t{1} << 32);
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(negative ? -v : v, saturate_cast<std::int64_t>(int_min),
                                                              saturate_cast<std::int64_t>(int_max)));
}

// Reads up to three entries of a step's values; value_count tells whether an optional one was
// given or its default applies.
void run_game_steps(const std::vector<flow::ScriptStep>& steps, GameStepHost& host) {
    for (const flow::ScriptStep& step : steps) {
        const std::int32_t x = whole_number(step.values[0]);
        const std::int32_t y = whole_number(step.values[1]);
        switch (step.kind) {
            case flow::step_walk: {
                const std::int32_t level = step.value_count >= 3 ? whole_number(step.values[2]) : -1;
                const bool found = host.walk_to(cell_centre(x), cell_centre(y), level, 2);
                log_line("walk %d,%d: %s", x, y, found ? "Weg" : "kein Weg");
                break;
            }
            case flow::step_cam: {
                const double wx = cell_centre(x);
                const double wy = cell_centre(y);
                // Projects the world point to the camera's isometric plane, 48 across and 24 down
                // per cell. Cell 3,1 gives (3.5 - 1.5) * 48 = 96 and (3.5 + 1.5) * 24 = 120.
                host.set_camera_centre((wx - wy) * 48.0 / cell_size, (wx + wy) * 24.0 / cell_size);
                break;
            }
            case flow::step_follow:
                host.follow_hero();
                break;
            case flow::step_zoom:
                host.set_zoom(std::max(step.values[0], 0.25));
                break;
            case flow::step_say:
                host.send_chat(step.text);
                log_line("say %s", shown_name(step.text).c_str());
                break;
            case flow::step_attack: {
                if (!host.has_creature_ai()) break;
                const std::uint32_t id = host.nearest_enemy(step.value_count >= 1 ? step.values[0] : 1500.0);
                // Id 0 means no enemy was found, and the target is then left as it was.
                const bool attacked = id != 0 && host.set_hero_target_held(id);
                log_line("attack: Kreatur %u %s", id, attacked ? "angegriffen" : "keine");
                break;
            }
            case flow::step_spawn:
                spawn(step, host);
                break;
            case flow::step_tp:
                // The teleport logs itself, or why it was refused.
                host.teleport(x, y, step.value_count >= 3 ? whole_number(step.values[2]) : 0);
                break;
            case flow::step_save:
                host.save(x, "SKRIPT " + std::to_string(x));
                break;
            case flow::step_load:
                host.load_slot(x);
                break;
            case flow::step_talk:
                host.talk(step.text);
                break;
            case flow::step_use:
                host.use(step.text);
                break;
            case flow::step_answer:
                host.answer(x);
                break;
            case flow::step_trace:
                // "off" is taken as the command to close, so it cannot serve as a trace path.
                if (step.text == "off") {
                    host.trace_close();
                } else if (!host.trace_open(step.text, step.value_count >= 1 ? whole_number(step.values[0]) : -1)) {
                    log_line(LogLevel::error, "trace %s: nicht zu öffnen", shown_name(step.text).c_str());
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace orvane
