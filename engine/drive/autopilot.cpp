/*
 * Plays the game from routes, which are lists of command lines, by producing one FrameInput per
 * frame. Each call of frame() hands out the next queued action if there is one, otherwise counts
 * down a wait, lets intervene() deal with films, windows, low life and attackers, and then runs
 * the current line through run_line(). A command returns 0 to be asked again next frame, 1 when
 * done and 2 on failure, and keeps its progress in line_. A failure or an exceeded section limit
 * ends in hang(), which reports the situation and sets the exit code.
 */
#include "drive/autopilot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "data/text_table.hpp"
#include "drive/flow_machine.hpp"
#include "drive/input_keys.hpp"
#include "interact/interaction.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"
#include "world/hero_motion.hpp"
#include "world/path_search.hpp"

namespace orvane {

namespace {

// World units along one cell edge. A cell step is 48 by 24 pixels on screen at zoom 1, and sqrt(48
// x 48 + 24 x 24) = 53.66563.
constexpr double cell_units = 53.66563;
constexpr std::uint32_t state_movie = 4;
constexpr std::uint32_t state_game = 5;

std::int32_t cell_of_units(double v) { return game::cell_of(v); }

// Distance in cells where a diagonal step counts as one: (0,0) to (3,-5) is 5. The differences are
// taken in 64 bits so that coordinates far apart cannot overflow, and the result is clamped back
// to 32.
std::int32_t chebyshev(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
    const std::int64_t dx = std::llabs(static_cast<std::int64_t>(ax) - bx);
    const std::int64_t dy = std::llabs(static_cast<std::int64_t>(ay) - by);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max(dx, dy), std::numeric_limits<std::int32_t>::max()));
}

// seconds x 60 frames, in 64 bits and clamped to the 32-bit frame counters.
std::int32_t seconds_to_frames(std::int32_t seconds) {
    const std::int64_t frames = static_cast<std::int64_t>(seconds) * 60;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Text past 511 bytes is cut. The arguments go through C varargs, so strings must be handed over
// as c_str().
std::string format(const char* fmt, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

std::string joined_values(const RouteLine& line) {
    std::string out;
    for (const std::string& v : line.values) {
        if (!out.empty()) out += " ";
        out += v;
    }
    return out;
}

game::HeroMotion* hero_walker(flow::AutopilotView& view) {
    game::GameSession* game = view.game();
    return game != nullptr ? game->hero_motion.get() : nullptr;
}

bool in_play_area(const flow::AutopilotView& view, float x, float y) {
    const double w = view.frame_width();
    const double h = view.frame_height();
    return x >= 0.07 * w && x <= 0.87 * w && y >= 0.1 * h && y <= 0.8 * h;
}

bool is_free(flow::AutopilotView& view, float x, float y) {
    const flow::PickResult p = view.pick_at(x, y);
    return p.creature_id == 0 && p.object_id == 0 && p.attack_target_id == 0;
}

// Place 1 is the backpack grid, given as x/y, and place 2 an equipment slot. Other places, and an
// id that its place does not hold, are reported as being on the cursor.
std::string item_place(const game::Inventory& inventory, std::uint32_t id) {
    switch (inventory.place_of(id)) {
        case 1:
            if (const game::PlacedItem* placed = inventory.grid.find(id); placed != nullptr)
                return format("%d/%d", placed->x, placed->y);
            break;
        case 2:
            for (std::size_t s = 0; s < inventory.slots.size(); ++s) {
                if (inventory.slots[s] == id) return format("Platz %d", static_cast<int>(s));
            }
            break;
        default:
            break;
    }
    return "Zeiger";
}

bool dialog_open(flow::AutopilotView& view) {
    const interact::Interaction* in = view.interaction();
    return in != nullptr && in->shown_dialog.shown;
}

// Fighting means engaging or attacking.
bool is_fighting(const game::CreatureAi& ai, const game::CreatureRecord& c) {
    const game::FightState* st = ai.state_of(static_cast<std::int32_t>(c.id));
    return st != nullptr && (st->kind == 1 || st->kind == 2);
}

AutopilotAction simple_action(std::int32_t kind) {
    AutopilotAction action;
    action.kind = kind;
    return action;
}

}  // namespace

// The 32-bit FNV-1a hash: xor the byte in, then multiply. The cast to an unsigned byte matters,
// since a negative char would flip the upper 24 bits as well. "a" gives 0xE40C292C, an empty
// string the start value.
std::uint32_t fnv1a32(const std::string& bytes) {
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : bytes) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

Autopilot::Autopilot(std::vector<Route> routes, std::string shots_folder, ReportCallback report)
    : routes_(std::move(routes)), shots_folder_(std::move(shots_folder)), report_callback_(std::move(report)) {}

void Autopilot::report(const std::string& line) {
    log_line("Autopilot: %s", line.c_str());
    if (report_callback_) report_callback_(line);
}

// Ends the run: once exit_code_ differs from -1, frame() asks for quitting from its next call on.
// 0 means that the routes went through, 2 a hang, 3 a hang after a noted gap, and 4 a route
// completed although a gap was noted.
void Autopilot::finish(std::int32_t code) {
    exit_code_ = code;
    const char* outcome = code == 0   ? "durchgelaufen"
                          : code == 3 ? "an der bekannten Lücke beendet"
                          : code == 4 ? "durchgelaufen, obwohl eine Lücke vermerkt ist"
                                      : "hängt";
    report(format("Ende: %s bei Schritt %s, Hilfen: %d, Tode %d, Heiltränke %d", outcome,
                  shown_name(step_name_).c_str(), helps_, deaths_, potions_));
}

std::string Autopilot::status_text() const {
    const std::string helps = std::to_string(helps_);
    switch (exit_code_) {
        case -1:
            return "Schritt " + step_name_ + ", Hilfen " + helps;
        case 2:
            return "hängt bei " + step_name_ + ", Hilfen: " + helps;
        case 3:
            return "fertig, Hilfen: " + helps + "\nbis zur bekannten Lücke bei " + step_name_;
        default:
            return "fertig, Hilfen: " + helps;
    }
}

// Copies the mouse state kept between frames into the fresh input_, so that a held button stays
// held. A negative mouse_x_ leaves the input inactive.
void Autopilot::finish_input() {
    input_.active = mouse_x_ >= 0.0f;
    input_.mouse_x = mouse_x_;
    input_.mouse_y = mouse_y_;
    input_.button = button_down_;
}

// Carries out one queued action on this frame's input. The kinds are 0 ask for drawing, 1 move the
// mouse, 2 press, 3 release, 4 press a named key, 5 type text, 6 click a point looked up just now,
// and 7 take a screenshot. A click thus takes three frames, for move, press and release.
void Autopilot::apply(AutopilotAction action) {
    switch (action.kind) {
        case 0:
            input_.force_draw = true;
            break;
        case 1:
            mouse_x_ = action.x;
            mouse_y_ = action.y;
            button_down_ = false;
            break;
        case 2:
            button_down_ = true;
            break;
        case 3:
            button_down_ = false;
            break;
        case 4:
            press_named_key(input_, action.text);
            break;
        case 5:
            input_.typed_text = action.text;
            break;
        case 6: {
            float x = 0.0f, y = 0.0f;
            // The point is looked up when the action runs, not when it was queued, because the
            // target may have moved since. No point means no click, and the line has to ask again.
            if (action.find_point && action.find_point(x, y)) {
                mouse_x_ = x;
                mouse_y_ = y;
                button_down_ = false;
                // Pushed to the front in reverse order, so that the press comes in the next frame
                // and the release in the one after, ahead of whatever else is queued.
                queue_.push_front(simple_action(3));
                queue_.push_front(simple_action(2));
            }
            break;
        }
        case 7:
            input_.screenshots.push_back(action.text);
            input_.force_draw = true;
            break;
        default:
            break;
    }
}

// A pass of the loop either returns, fails or moves on, so lines that finish at once, such as step
// and limit, run in the same frame, up to the first that queues an action or has to wait.
FrameInput Autopilot::frame(flow::AutopilotView& view) {
    input_ = FrameInput{};
    // The frame that ended the run has already handed out its input, with a last screenshot if
    // there was one; quitting follows a frame later.
    if (exit_code_ != -1) {
        input_.quit = true;
        return input_;
    }
    ++frame_counter_;
    if (game::GameSession* game = view.game(); game != nullptr && game->creature_ai != nullptr) {
        game::CreatureAi& ai = *game->creature_ai;
        // Passed on in each frame, so that the creature AI of a session loaded later gets the
        // setting too.
        ai.death_help = protect_;
        if (ai.death_helps != 0) {
            helps_ += ai.death_helps;
            ai.death_helps = 0;
            report(format("Hilfe: Unverwundbarkeit hat den Tod verhindert (%d)", helps_));
        }
        const bool down = ai.hero_is_down();
        // Only the change from standing to down counts as a death, not the frames the hero lies
        // there.
        if (down && !hero_down_) {
            ++deaths_;
            report("der Held ist gefallen");
        }
        hero_down_ = down;
    }

    const Route* route = route_index_ < routes_.size() ? &routes_[route_index_] : nullptr;
    const auto line_text = [&]() -> std::string {
        return route != nullptr && line_index_ < route->lines.size() ? shown_name(route->lines[line_index_].text())
                                                                     : "Ende";
    };
    // The limit runs from the start of the section and covers lines that would otherwise wait
    // forever. It sets failure_, so the loop below is skipped and the run ends in hang().
    if (static_cast<std::int64_t>(frame_counter_ - section_start_frame_) > section_limit_) {
        report("Zeitgrenze des Abschnitts " + (route != nullptr ? shown_name(route->name) : std::string()) + " bei \"" +
               line_text() + "\"");
        failure_ = "Zeitgrenze";
    }

    while (failure_.empty()) {
        // Queued actions go first, one per frame. wait_frames_ does not count down while they run,
        // so the pause after a click begins once the button is up.
        if (!queue_.empty()) {
            AutopilotAction action = std::move(queue_.front());
            queue_.pop_front();
            apply(std::move(action));
            finish_input();
            return input_;
        }
        if (routes_.empty()) {
            finish(0);
            finish_input();
            return input_;
        }
        route = &routes_[route_index_];
        const bool past_end = line_index_ >= route->lines.size();
        // An await line is checked even during a wait, so that a flow state shorter than the wait
        // is not missed.
        if (wait_frames_ > 0 && (past_end || route->lines[line_index_].command != "await")) {
            --wait_frames_;
            finish_input();
            return input_;
        }
        if (past_end) {
            if (route_done(view)) {
                finish_input();
                return input_;
            }
            continue;
        }
        const RouteLine& line = route->lines[line_index_];
        // An intervention leaves the line unfinished: it is run again once there is nothing left
        // to intervene in.
        if (intervene(view, line)) {
            finish_input();
            return input_;
        }
        const std::int32_t r = run_line(view, line);
        if (r == 0) {
            finish_input();
            return input_;
        }
        if (r == 1) {
            log_line("Autopilot %s:%d %s", shown_name(route->name).c_str(), line.line, shown_name(line.text()).c_str());
            ++line_index_;
            reset_line();
            continue;
        }
        if (failure_.empty()) failure_ = "unbekannter Befehl";
    }
    hang(view);
    finish_input();
    return input_;
}

// A route's lines are all done; true when the run finished here.
bool Autopilot::route_done(flow::AutopilotView& view) {
    const Route& route = routes_[route_index_];
    const std::map<std::string, std::string> state = collect_state(view);
    if (!state.empty()) {
        std::string s;
        // The map is ordered by key, so the same state gives the same text and the same checksum.
        for (const auto& [key, value] : state) s += key + "=" + value + ";";
        const game::GameSession* game = view.game();
        report(format("Abschnitt %s fertig (%s), Spielzeit %.2f s, Prüfsumme %08x", shown_name(route.name).c_str(),
                      shown_name(step_list_).c_str(), game != nullptr ? game->game_seconds : 0.0, fnv1a32(s)));
    } else {
        report(format("Abschnitt %s fertig (%s)", shown_name(route.name).c_str(), shown_name(step_list_).c_str()));
    }
    if (!gap_note_.empty()) {
        report("die vermerkte Lücke ist geschlossen, Zeile \"gap\" entfernen: " + shown_name(gap_note_));
        finish(4);
        return true;
    }
    const bool stop = !stop_route_.empty() && stop_route_ == route.name;
    // Steps and line progress start afresh for the next route, and so does the time limit, which
    // falls back to the default until a limit line sets another.
    step_list_.clear();
    line_index_ = 0;
    reset_line();
    ++route_index_;
    section_start_frame_ = frame_counter_;
    section_limit_ = default_section_limit;
    if (route_index_ >= routes_.size() || stop) {
        route_index_ = 0;
        finish(0);
        return true;
    }
    return false;
}

// Reports the route line, the reason and the surroundings, and asks for a screenshot when there is
// a folder. A gap line met earlier turns code 2 into 3, so that a known gap can be told from a new
// failure.
void Autopilot::hang(flow::AutopilotView& view) {
    std::string where;
    if (route_index_ < routes_.size()) {
        const Route& route = routes_[route_index_];
        where = shown_name(route.name);
        if (line_index_ < route.lines.size()) {
            const RouteLine& line = route.lines[line_index_];
            where = format("%s Zeile %d \"%s\"", shown_name(route.name).c_str(), line.line,
                           shown_name(line.text()).c_str());
        }
    }
    report("Hänger in " + where + ": " + failure_);
    if (!gap_note_.empty()) report("bekannte Lücke: " + shown_name(gap_note_));
    report_situation(view);
    if (!shots_folder_.empty()) input_.screenshots.push_back(join_path(shots_folder_, "haenger.bmp"));
    input_.force_draw = true;
    finish(gap_note_.empty() ? 2 : 3);
}

// A snapshot of the session as text, used for the checksum of a finished route, for remember and
// compare, and for the report of a hang. Empty without a session, hero or hero motion. The texts
// are compared as they are, so a change of format changes the checksums.
std::map<std::string, std::string> Autopilot::collect_state(flow::AutopilotView& view) const {
    std::map<std::string, std::string> state;
    game::GameSession* game = view.game();
    if (game == nullptr || game->hero == nullptr || game->hero_motion == nullptr) return state;
    const game::HeroMotion& walker = *game->hero_motion;
    const game::Hero& hero = *game->hero;
    state["Zelle"] = format("%d,%d Ebene %d", cell_of_units(walker.x), cell_of_units(walker.y), walker.level);
    state["Leben"] = format("%d von %d", hero.life, hero.profile.max_life);
    state["Stufe"] = format("%d, Erfahrung %u", hero.stats.level, hero.stats.experience);
    state["Gold"] = std::to_string(hero.inventory.gold);
    std::string items;
    for (const auto& [id, item] : hero.inventory.items) {
        items += format("%u@%s ", item.type_id, item_place(hero.inventory, id).c_str());
    }
    state["Gegenstände"] = items;
    if (const interact::Interaction* in = game->interaction; in != nullptr) {
        std::string quests;
        for (const interact::QuestEntry& q : in->quest_log.entries) {
            quests += format("%d:%d:%d:%zu ", q.id, q.order >= 0 ? 1 : 0, q.state != 0 ? 1 : 0, q.lines.size());
        }
        state["Quests"] = quests;
        state["liegend"] = std::to_string(in->ground_items.size());
    }
    if (game->creature_ai != nullptr) state["Tötungen"] = std::to_string(game->creature_ai->statistics[game::stat_kills]);
    state["Kreaturen"] = std::to_string(game->population.living_creature_count());
    state["Spielzeit"] = format("%.3f", game->game_seconds);
    return state;
}

// Handles what gets in the way of a line; true means that this frame is used up and the line
// waits. The checks run from film to window, fallen hero, low life and attackers, in that order.
// Commands outside the active six are left alone, except that a film is skipped for anything but
// await.
bool Autopilot::intervene(flow::AutopilotView& view, const RouteLine& line) {
    if (view.flow_state() == state_movie && line.command != "await") {
        press_key("esc");
        wait(30);
        return true;
    }
    game::GameSession* game = view.game();
    interact::Interaction* in = view.interaction();
    if (game == nullptr || in == nullptr || view.flow_state() != state_game || game->creature_ai == nullptr) return false;
    game::CreatureAi& ai = *game->creature_ai;
    const std::string& c = line.command;
    const bool active = c == "walk" || c == "loot" || c == "open" || c == "talk" || c == "hunt" || c == "equip";
    if (in->shown_dialog.shown) {
        // talk is let through because it has to see for itself whether the window belongs to its
        // creature.
        if (!active || c == "talk") return false;
        report("Fenster unterwegs: " + shown_name(in->shown_dialog.name));
        click_dialog_row(view, 0);
        wait(60);
        return true;
    }
    // While the hero is down, active lines stand still and the others go on.
    if (ai.hero_is_down()) return active;
    if (game->hero == nullptr || game->hero_motion == nullptr) return false;
    const game::Hero& hero = *game->hero;
    // Below 40 percent, compared without a division: 39 of 100 gives 3900 < 4000 and acts, 40 of
    // 100 does not.
    if (active && static_cast<std::int64_t>(hero.life) * 100 < static_cast<std::int64_t>(hero.profile.max_life) * 40) {
        // The id only shows that the backpack holds a fitting item; what gets sent is the space
        // key. Without such an item the check for attackers below still runs.
        std::uint32_t potion = 0;
        for (const auto& [id, item] : hero.inventory.items) {
            if (item.kind == 9 && game::restore_item_kind(item.type_id) == 1 &&
                game::restore_item_strength(item.type_id) >= 0 && hero.inventory.place_of(id) == 1) {
                potion = id;
                break;
            }
        }
        if (potion != 0) {
            ++potions_;
            report(format("Heiltrank bei Leben %d von %d", hero.life, hero.profile.max_life));
            press_key("space");
            wait(30);
            return true;
        }
    }
    if (c != "walk" && c != "loot" && c != "open" && c != "talk") return false;
    const game::HeroMotion& w = *game->hero_motion;
    const std::int32_t hx = cell_of_units(w.x);
    const std::int32_t hy = cell_of_units(w.y);
    // Looks for the nearest creature that is fighting, can be attacked and stands within 3 cells
    // on the hero's level; 0 stands for none.
    std::int32_t nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (const game::CreatureRecord& cr : game->population.creatures) {
        if (cr.dead || cr.level != w.level) continue;
        if (chebyshev(cell_of_units(cr.x), cell_of_units(cr.y), hx, hy) > 3) continue;
        if (!is_fighting(ai, cr) || !ai.can_attack(static_cast<std::int32_t>(cr.id))) continue;
        const double d = std::hypot(cr.x - w.x, cr.y - w.y);
        if (d < best) {
            best = d;
            nearest = static_cast<std::int32_t>(cr.id);
        }
    }
    if (nearest == 0) return false;
    // An attack already running on this creature is not clicked again, but the line keeps waiting
    // until no attacker is near.
    if (!(ai.hero.target == nearest && ai.hero.state != 0)) attack(view, static_cast<std::uint32_t>(nearest));
    wait(20);
    return true;
}

void Autopilot::report_situation(flow::AutopilotView& view) {
    report(format("Lage: Zustand %s, Bild %dx%d", flow_state_name(static_cast<FlowState>(view.flow_state())),
                  view.frame_width(), view.frame_height()));
    game::GameSession* game = view.game();
    if (game == nullptr || game->hero == nullptr || game->hero_motion == nullptr) return;
    for (const auto& [key, value] : collect_state(view)) report("  " + key + ": " + value);
    const game::HeroMotion& w = *game->hero_motion;
    double before_x = w.x, before_y = w.y;
    // Shows the path point before path_index; at the start of a path, or without one, the hero's
    // own position stands in.
    if (!w.path.empty() && w.path_index > 0 && w.path_index <= w.path.size()) {
        before_x = w.path[w.path_index - 1].x;
        before_y = w.path[w.path_index - 1].y;
    }
    report(format("  Punkt des Helden: %.2f,%.2f, Stelle auf dem Weg %.2f,%.2f, Ziel %.2f,%.2f E%d, %zu Punkte", w.x,
                  w.y, before_x, before_y, w.target_x, w.target_y, w.target_level, w.path.size()));
    game::CreatureAi* ai = game->creature_ai.get();
    if (ai != nullptr) {
        report(format("  Kampf: Phase %d, Ziel %u, Gang %d", ai->hero.state, static_cast<std::uint32_t>(ai->hero.target),
                      w.walk_mode));
    }
    interact::Interaction* in = view.interaction();
    if (in != nullptr) {
        const interact::DialogState& d = in->shown_dialog;
        if (d.shown) {
            report(format("  Fenster: Dialog %s, Sprecher %u, %zu Knöpfe", shown_name(d.name).c_str(),
                          static_cast<std::uint32_t>(d.owner), d.buttons.size()));
            for (const std::string& text : d.lines) report("    " + shown_name(in->plain_text(text).substr(0, 120)));
        }
        for (const interact::QuestEntry* q : in->quest_log.sorted_entries()) {
            const std::string target =
                q->target_is_cell ? format("Zelle %d,%d", q->target_x, q->target_y) : shown_name(q->target_name.text());
            report(format("  Quest %d (%s): %s, Ziel %s", q->id, shown_name(in->plain_text(q->title)).c_str(),
                          q->state != 0 ? "beendet" : "offen", target.c_str()));
        }
        for (const interact::GroundItem& g : in->ground_items) {
            const game::WorldObject* o = in->find_object(g.object_id);
            if (o == nullptr || o->removed) continue;
            report(format("  liegt %u: %s bei %d,%d", g.object_id, shown_name(in->ground_item_label(g.item)).c_str(),
                          o->cell_x, o->cell_y));
        }
    }
    report("  Figuren bis 20 Zellen:");
    const std::int32_t hx = cell_of_units(w.x);
    const std::int32_t hy = cell_of_units(w.y);
    for (const game::CreatureRecord& c : game->population.creatures) {
        if (c.dead) continue;
        const std::int32_t cx = cell_of_units(c.x);
        const std::int32_t cy = cell_of_units(c.y);
        if (chebyshev(cx, cy, hx, hy) > 20) continue;
        bool seen = false;
        for (const scene::ActorHit& hit : view.actor_hits()) seen = seen || (hit.kind == 1 && hit.id == c.id);
        const game::FightState* st = ai != nullptr ? ai->state_of(static_cast<std::int32_t>(c.id)) : nullptr;
        report(format("    %u Typ %d %s %d,%d E%d%s%s Kampf %d Leben %d", c.id, c.type,
                      in != nullptr ? shown_name(in->display_name(c)).c_str() : "", cx, cy, c.level,
                      seen ? " im Bild" : "", c.hostile ? " feindlich" : "", st != nullptr ? st->kind : -1,
                      st != nullptr ? st->life : -1));
    }
    report("  Besitz:");
    const game::Inventory& inventory = game->hero->inventory;
    for (const auto& [id, item] : inventory.items) {
        const std::string name =
            game->game_data != nullptr ? game->game_data->texts.text(number_text_key(item.type_id)) : std::string();
        report(format("    %s (Typ %u, %s)", shown_name(name).c_str(), item.type_id,
                      inventory.place_of(id) == 2 ? "angelegt" : "Rucksack"));
    }
}

void Autopilot::click_at(float x, float y) {
    queue_.push_back({1, x, y, {}, {}});
    queue_.push_back(simple_action(2));
    queue_.push_back(simple_action(3));
}

void Autopilot::press_key(const std::string& name) { queue_.push_back({4, 0.0f, 0.0f, name, {}}); }

// The drawing request goes first, so that the row is looked up after a frame that was asked to
// draw. The queued function keeps a reference to view, which therefore has to outlive the queue.
void Autopilot::click_dialog_row(flow::AutopilotView& view, int row) {
    queue_.push_back(simple_action(0));
    queue_.push_back({6, 0.0f, 0.0f, {}, [&view, row](float& x, float& y) { return view.row_point(row, x, y); }});
}

void Autopilot::click_actor(flow::AutopilotView& view, std::uint32_t id, bool creature) {
    queue_.push_back(simple_action(0));
    queue_.push_back({6, 0.0f, 0.0f, {}, [this, &view, id, creature](float& x, float& y) {
                          return actor_point(view, id, creature, x, y);
                      }});
}

// Differs from click_actor() in the lookup: attack_point() wants a spot that picks as an attack
// target, actor_point() one that picks as the creature or object itself.
void Autopilot::attack(flow::AutopilotView& view, std::uint32_t id) {
    queue_.push_back(simple_action(0));
    queue_.push_back(
        {6, 0.0f, 0.0f, {}, [this, &view, id](float& x, float& y) { return attack_point(view, id, x, y); }});
}

// Asks for a walk click towards the cell, but not within 120 frames of the last one while the hero
// is moving, so that a running walk is not restarted all the time. A standing hero gets a click at
// once. A last_walk_click_frame of 0 stands for no click so far.
void Autopilot::walk_towards(flow::AutopilotView& view, std::int32_t x, std::int32_t y) {
    const game::HeroMotion* hero = hero_walker(view);
    if (hero != nullptr && hero->walk_mode != game::walk_standing && line_.last_walk_click_frame != 0 &&
        frame_counter_ - line_.last_walk_click_frame < 120) {
        return;
    }
    line_.last_walk_click_frame = frame_counter_;
    queue_.push_back(simple_action(0));
    queue_.push_back(
        {6, 0.0f, 0.0f, {}, [this, &view, x, y](float& px, float& py) { return walk_point(view, x, y, px, py); }});
}

// Finds a screen point that really picks the wanted creature or object. For an object the key
// point is tried first, then six spots in its hit rectangle, starting at the centre; a spot
// covered by something else fails the pick and is passed over. With a rectangle of 100..200 by
// 40..140 the first two spots are (150,90) and (150,70). x and y are written only on success.
bool Autopilot::actor_point(flow::AutopilotView& view, std::uint32_t id, bool creature, float& x, float& y) {
    if (!creature) {
        float kx = 0.0f, ky = 0.0f;
        if (view.key_point(id, kx, ky) && view.pick_at(kx, ky).object_id == id) {
            x = kx;
            y = ky;
            return true;
        }
    }
    static constexpr float fractions[6][2] = {{0.5f, 0.5f}, {0.5f, 0.3f}, {0.5f, 0.7f},
                                              {0.3f, 0.5f}, {0.7f, 0.5f}, {0.5f, 0.9f}};
    for (const scene::ActorHit& hit : view.actor_hits()) {
        if ((hit.kind != 1 && hit.kind != 2) || hit.id != id) continue;
        for (const auto& f : fractions) {
            const float px = hit.min_x + f[0] * (hit.max_x - hit.min_x);
            const float py = hit.min_y + f[1] * (hit.max_y - hit.min_y);
            const flow::PickResult p = view.pick_at(px, py);
            if ((creature ? p.creature_id : p.object_id) == id) {
                x = px;
                y = py;
                return true;
            }
        }
    }
    return false;
}

// Tries the middle column of the creature's rectangle at 50, 30 and 70 percent of the height. A
// point that picks the wanted creature as attack target is taken at once. One that picks another
// attack target is kept as a fallback, a later one replacing an earlier one, so an enemy in front
// gets clicked instead of nothing.
bool Autopilot::attack_point(flow::AutopilotView& view, std::uint32_t id, float& x, float& y) {
    bool fallback = false;
    float fx = 0.0f, fy = 0.0f;
    for (const scene::ActorHit& hit : view.actor_hits()) {
        if (hit.kind != 1 || hit.id != id) continue;
        const float px = (hit.min_x + hit.max_x) / 2.0f;
        for (const float f : {0.5f, 0.3f, 0.7f}) {
            const float py = hit.min_y + f * (hit.max_y - hit.min_y);
            const flow::PickResult p = view.pick_at(px, py);
            if (p.creature_id != 0 || p.object_id != 0 || p.attack_target_id == 0) continue;
            if (p.attack_target_id == id) {
                x = px;
                y = py;
                return true;
            }
            fallback = true;
            fx = px;
            fy = py;
        }
    }
    if (!fallback) return false;
    x = fx;
    y = fy;
    return true;
}

// Chooses where to click so that the hero gets closer to cell (x,y): the farthest usable cell
// among the next few of a searched path, or, if none will do, a point in the straight screen
// direction of the target. It runs together with the queued action, so stuck_count changes once
// per walk click, not per frame.
bool Autopilot::walk_point(flow::AutopilotView& view, std::int32_t x, std::int32_t y, float& px, float& py) {
    game::GameSession* game = view.game();
    if (game == nullptr || game->hero_motion == nullptr) return false;
    const game::HeroMotion& hero = *game->hero_motion;
    const double moved = std::hypot(hero.x - line_.last_hero_x, hero.y - line_.last_hero_y);
    // Less than 8 units since the last lookup, about 0.15 of a cell, counts as stuck; a longer
    // move sets the count back to 0.
    line_.stuck_count = moved < 8.0 ? line_.stuck_count + 1 : 0;
    line_.last_hero_x = hero.x;
    line_.last_hero_y = hero.y;

    const WorldCamera& camera = view.camera();
    const game::CellPos start{cell_of_units(hero.x), cell_of_units(hero.y), hero.level};
    game::PathRequest request;
    request.window = 255;
    request.radius = 127;
    request.levels = 4;
    request.straight_first = true;
    request.distance_field = false;
    request.list_limit = 1024;
    request.size_class = 0;
    const game::PathResult path = game::find_path(game->cell_grid, start, game::CellPos{x, y, -1}, request);

    const std::int32_t cells = static_cast<std::int32_t>(path.cells.size());
    // Looks 10 cells ahead and 3 fewer for each stuck lookup, so 10, 7, 4 and then 1; from there
    // the loop tries nearer cells. An empty path gives 0 and skips the loop.
    const std::int32_t look_ahead = std::min(std::max(1, 10 - 3 * line_.stuck_count), cells);
    for (std::int32_t i = look_ahead - 1; i >= 0; --i) {
        const game::CellPos& cell = path.cells[static_cast<std::size_t>(i)];
        double sx = 0.0, sy = 0.0;
        game::cell_to_screen(game->cell_grid, camera, cell.x, cell.y, sx, sy);
        const auto fx = static_cast<float>(sx);
        const auto fy = static_cast<float>(sy);
        if (!in_play_area(view, fx, fy) || !is_free(view, fx, fy)) continue;
        game::CellPos picked;
        if (!game::pick_cell(game->cell_grid, camera, sx, sy, hero.level, picked)) continue;
        // The cell picked at the point must be the path cell or a neighbour; otherwise the click
        // would send the hero elsewhere.
        if (chebyshev(picked.x, picked.y, cell.x, cell.y) >= 2) continue;
        px = fx;
        py = fy;
        // After more than 3 stuck lookups the point is shifted, cycling through four diagonals: 4
        // gives (+48,-24), 5 (+48,+24), 6 (-48,-24) and 7 (-48,+24).
        if (line_.stuck_count > 3) {
            px += (line_.stuck_count % 4) < 2 ? 48.0f : -48.0f;
            py += line_.stuck_count % 2 == 1 ? 24.0f : -24.0f;
        }
        return true;
    }

    // Centre of the target cell in world units. The difference to the hero is then projected onto
    // the screen, where x follows x - y and y follows x + y: a target two cells further in x alone
    // gives dx = 96 and dy = 48 pixels.
    const double tx = (x + 0.5) * cell_units;
    const double ty = (y + 0.5) * cell_units;
    const double dx = (tx - ty - (hero.x - hero.y)) * 48.0 / cell_units;
    const double dy = (tx + ty - (hero.x + hero.y)) * 24.0 / cell_units;
    // At least 1, so that a hero standing on the target does not cause a division by zero.
    const double length = std::max(1.0, std::hypot(dx, dy));
    // Turns the direction by -1.2, -0.6, 0, 0.6 or 1.2 radians depending on stuck_count, so that
    // repeated lookups try different ways.
    const double a = ((line_.stuck_count % 5) - 2) * 0.6;
    const double ux = (std::cos(a) * dx - std::sin(a) * dy) / length;
    const double uy = (std::sin(a) * dx + std::cos(a) * dy) / length;
    const double hx = ((hero.x - hero.y) * 48.0 / cell_units - camera.x) * camera.zoom + view.frame_width() / 2.0;
    const double hy = ((hero.x + hero.y) * 24.0 / cell_units - camera.y) * camera.zoom + view.frame_height() / 2.0;
    // Measured from the hero's screen point, long steps first; the shorter ones serve when the
    // frame edge or a figure is in the way.
    for (const double distance : {220.0, 180.0, 140.0, 100.0, 60.0}) {
        const auto fx = static_cast<float>(hx + distance * ux);
        const auto fy = static_cast<float>(hy + distance * uy);
        if (in_play_area(view, fx, fy) && is_free(view, fx, fy)) {
            px = fx;
            py = fy;
            return true;
        }
    }
    return false;
}

// Does nothing for the first 19 calls, then looks for the named target in each call until it is
// there. A missing target is not a failure here; the section limit ends the waiting.
std::int32_t Autopilot::click_target(flow::AutopilotView& view, const std::string& name) {
    ++line_.frame_count;
    if (line_.frame_count < 20) return 0;
    float x = 0.0f, y = 0.0f;
    if (!view.target_point(name, x, y)) return 0;
    click_at(x, y);
    wait(30);
    return 1;
}

std::int32_t Autopilot::walk(flow::AutopilotView& view, const RouteLine& line) {
    const game::HeroMotion* hero = hero_walker(view);
    if (hero == nullptr || view.flow_state() != state_game) return 0;
    const std::int32_t x = line.number(0);
    const std::int32_t y = line.number(1);
    const std::int32_t r = line.values.size() >= 3 ? line.number(2) : 1;
    // Within r cells is enough, 1 when the line names no radius, so the hero need not reach the
    // exact cell.
    if (chebyshev(cell_of_units(hero->x), cell_of_units(hero->y), x, y) <= r) return 1;
    walk_towards(view, x, y);
    wait(10);
    return 0;
}

// Clicks row 0 of the windows that appear until none has been open for 91 checks in a row. An open
// window sets frame_count back, because closing one can bring up the next. The 41st time a window
// is found open fails the line.
std::int32_t Autopilot::close(flow::AutopilotView& view) {
    if (!dialog_open(view)) {
        const std::int32_t before = line_.frame_count++;
        return before > 89 ? 1 : 0;
    }
    ++line_.attempts;
    line_.frame_count = 0;
    if (line_.attempts >= 41) {
        fail("die Fenster hören nicht auf");
        return 2;
    }
    wait(60);
    click_dialog_row(view, 0);
    return 0;
}

// Phase 0 waits until a window has been seen open in 60 checks and clicks the wanted row; phase 1
// looks whether the window is gone or its serial has changed. If neither, phase 0 clicks again
// without the long wait, as frame_count is kept, and after four clicks without effect the line
// fails.
std::int32_t Autopilot::answer(flow::AutopilotView& view, const RouteLine& line) {
    const interact::Interaction* in = view.interaction();
    const bool open = in != nullptr && in->shown_dialog.shown;
    if (line_.phase == 0) {
        if (!open) return 0;
        ++line_.frame_count;
        if (line_.frame_count > 59) {
            line_.dialog_id = in->shown_dialog.serial;
            click_dialog_row(view, line.number(0));
            line_.phase = 1;
            wait(30);
        }
        return 0;
    }
    if (!open || in->shown_dialog.serial != line_.dialog_id) return 1;
    ++line_.attempts;
    if (line_.attempts < 4) {
        line_.phase = 0;
        return 0;
    }
    fail("der Knopf des Fensters reagiert nicht");
    return 2;
}

// Done when a window owned by the named creature is open; a window of someone else is clicked away
// first. Within 4 cells on the same level the creature is clicked, up to 15 times. Otherwise the
// hero walks to where it stands now, looked up anew on each call because it may move.
std::int32_t Autopilot::talk(flow::AutopilotView& view, const std::string& name) {
    game::GameSession* game = view.game();
    interact::Interaction* in = view.interaction();
    if (game == nullptr || in == nullptr || view.flow_state() != state_game || game->hero_motion == nullptr) return 0;
    const game::CreatureRecord* creature = game->population.creature_by_name(script::NameKey(name));
    if (creature == nullptr) {
        fail("keine Kreatur mit dem Namen " + shown_name(name));
        return 2;
    }
    if (in->shown_dialog.shown) {
        if (in->shown_dialog.owner == static_cast<std::int32_t>(creature->id)) return 1;
        wait(60);
        click_dialog_row(view, 0);
        return 0;
    }
    const game::HeroMotion& hero = *game->hero_motion;
    const std::int32_t cx = cell_of_units(creature->x);
    const std::int32_t cy = cell_of_units(creature->y);
    if (creature->level == hero.level &&
        chebyshev(cx, cy, cell_of_units(hero.x), cell_of_units(hero.y)) <= 4) {
        ++line_.attempts;
        if (line_.attempts >= 16) {
            fail("die Kreatur antwortet nicht auf Klicks");
            return 2;
        }
        click_actor(view, creature->id, true);
        wait(90);
        return 0;
    }
    walk_towards(view, cx, cy);
    wait(10);
    return 0;
}

// Clicks the container in the cell until it is emptied, so one that was emptied before succeeds at
// once. An object type of kind 4 marks a container, and the last match in the cell wins. From 7
// cells or more the hero walks up first; after 15 clicks without success the line fails.
std::int32_t Autopilot::open(flow::AutopilotView& view, std::int32_t x, std::int32_t y) {
    game::GameSession* game = view.game();
    interact::Interaction* in = view.interaction();
    if (game == nullptr || in == nullptr || view.flow_state() != state_game || game->hero_motion == nullptr) return 0;
    const game::WorldObject* chest = nullptr;
    for (const game::WorldObject& o : game->population.objects) {
        if (o.removed || o.cell_x != x || o.cell_y != y || game->creature_types == nullptr) continue;
        if (game->creature_types->info(o.type).kind == 4) chest = &o;
    }
    if (chest == nullptr) {
        fail("kein Behälter in der Zelle");
        return 2;
    }
    if (in->is_container_emptied(*chest)) {
        wait(60);
        return 1;
    }
    const game::HeroMotion& hero = *game->hero_motion;
    if (chebyshev(cell_of_units(hero.x), cell_of_units(hero.y), x, y) >= 7) {
        walk_towards(view, x, y);
        wait(30);
        return 0;
    }
    ++line_.attempts;
    if (line_.attempts > 15) {
        fail("der Behälter lässt sich nicht öffnen");
        return 2;
    }
    click_actor(view, chest->id, false);
    wait(120);
    return 0;
}

// Collects the ground items within r cells, nearest first. phase counts what was picked up: the
// item clicked last is kept in last_item, and once it is gone from the ground the count goes up by
// one. Done after 61 checks in a row without a candidate, which leaves time for items that drop
// late.
std::int32_t Autopilot::loot(flow::AutopilotView& view, std::int32_t r) {
    game::GameSession* game = view.game();
    interact::Interaction* in = view.interaction();
    if (game == nullptr || in == nullptr || view.flow_state() != state_game || game->hero_motion == nullptr) return 0;
    const game::HeroMotion& hero = *game->hero_motion;
    const std::int32_t hx = cell_of_units(hero.x);
    const std::int32_t hy = cell_of_units(hero.y);
    std::uint32_t candidate = 0;
    std::int32_t best = 0;
    for (const interact::GroundItem& g : in->ground_items) {
        const game::WorldObject* o = in->find_object(g.object_id);
        if (o == nullptr || o->removed || o->id != g.object_id || line_.given_up_ids.count(g.object_id) != 0) continue;
        const std::int32_t d = chebyshev(o->cell_x, o->cell_y, hx, hy);
        if (static_cast<std::int64_t>(d) >= static_cast<std::int64_t>(r) + 1) continue;
        if (candidate == 0 || d < best) {
            candidate = g.object_id;
            best = d;
        }
    }
    if (line_.last_item != 0 && in->find_ground_item(line_.last_item) == nullptr) {
        ++line_.phase;
        line_.last_item = 0;
    }
    if (candidate != 0) {
        line_.frame_count = 0;
        // No click while the hero is walking, since he may be on his way to the item. An item gets
        // four clicks; the fifth try puts it among the given up ids, which takes it out of the
        // search.
        if (hero.walk_mode == game::walk_standing) {
            const std::int32_t tries = ++line_.attempts_by_id[candidate];
            if (tries < 5) {
                line_.last_item = candidate;
                click_actor(view, candidate, false);
                wait(60);
            } else {
                line_.given_up_ids.insert(candidate);
                report(format("Gegenstand %u ließ sich nicht aufheben", candidate));
            }
        }
        return 0;
    }
    const std::int32_t before = line_.frame_count++;
    if (before > 59) {
        report(format("aufgehoben: %d", line_.phase));
        return 1;
    }
    return 0;
}

// Takes the nearest attackable creature that is within r cells of (x,y), or that is fighting
// within 6 cells of the hero even outside the area. Targets 8 or more cells away are walked to,
// closer ones attacked. Without a target the hero returns to within 4 cells of the centre, and the
// line is done after 91 checks there since the last target.
std::int32_t Autopilot::hunt(flow::AutopilotView& view, std::int32_t x, std::int32_t y, std::int32_t r) {
    game::GameSession* game = view.game();
    if (game == nullptr || game->creature_ai == nullptr || view.flow_state() != state_game ||
        game->hero_motion == nullptr) {
        return 0;
    }
    game::CreatureAi& ai = *game->creature_ai;
    const game::HeroMotion& hero = *game->hero_motion;
    const std::int32_t hx = cell_of_units(hero.x);
    const std::int32_t hy = cell_of_units(hero.y);
    const game::CreatureRecord* target = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const game::CreatureRecord& c : game->population.creatures) {
        if (c.dead || line_.given_up_ids.count(c.id) != 0) continue;
        if (!ai.can_attack(static_cast<std::int32_t>(c.id))) continue;
        const std::int32_t cx = cell_of_units(c.x);
        const std::int32_t cy = cell_of_units(c.y);
        const bool in_area = chebyshev(cx, cy, x, y) <= r;
        const bool near_fight = is_fighting(ai, c) && chebyshev(cx, cy, hx, hy) <= 6;
        if (!in_area && !near_fight) continue;
        const double d = std::hypot(c.x - hero.x, c.y - hero.y);
        if (d < best) {
            best = d;
            target = &c;
        }
    }
    if (target != nullptr) {
        line_.frame_count = 0;
        if (ai.hero.target == static_cast<std::int32_t>(target->id) && ai.hero.state != 0) {
            wait(15);
            return 0;
        }
        const std::int32_t tx = cell_of_units(target->x);
        const std::int32_t ty = cell_of_units(target->y);
        if (chebyshev(hx, hy, tx, ty) >= 8) {
            walk_towards(view, tx, ty);
            wait(30);
            return 0;
        }
        // Counts attack clicks, not time. Beyond 300 the creature is no longer chosen from the
        // next call on, so one that cannot be beaten does not hold the line until the limit.
        if (++line_.attempts_by_id[target->id] > 300) {
            line_.given_up_ids.insert(target->id);
            report(format("Kreatur %u (Typ %d) ließ sich nicht besiegen", target->id, target->type));
        }
        attack(view, target->id);
        wait(20);
        return 0;
    }
    if (chebyshev(hx, hy, x, y) < 5) {
        const std::int32_t before = line_.frame_count++;
        return before > 89 ? 1 : 0;
    }
    walk_towards(view, x, y);
    wait(30);
    return 0;
}

// Puts on one item through the user interface: phase 0 opens the inventory, 1 picks an item up
// with a click on its backpack cell, 2 clicks the slot it belongs to, 3 checks that it is worn,
// and 4 ends the line. Each call counts as an attempt, in whatever phase, and the 41st fails.
std::int32_t Autopilot::equip(flow::AutopilotView& view) {
    game::GameSession* game = view.game();
    if (game == nullptr || game->hero == nullptr || view.flow_state() != state_game) return 0;
    ++line_.attempts;
    if (line_.attempts > 40) {
        fail(format("Anlegen kommt nicht voran (Teil %d)", line_.phase));
        return 2;
    }
    wait(30);
    game::Hero& hero = *game->hero;
    const game::Inventory& inventory = hero.inventory;
    switch (line_.phase) {
        case 0:
            if (view.inventory_open()) {
                line_.phase = 1;
            } else {
                press_key("i");
            }
            return 0;
        case 1: {
            const game::HeroSheet sheet = hero.sheet();
            std::uint32_t chosen = 0;
            std::uint32_t free_slot = 0;
            for (const auto& [id, item] : inventory.items) {
                if (inventory.place_of(id) != 1 || item.kind == 9 || item.kind == 16 || item.kind == 28) continue;
                const std::int32_t slot = inventory.slot_for(item);
                if (slot < 0 || game::check_equip_requirements(item, sheet) != game::inventory_ok) continue;
                chosen = id;
                if (inventory.equipped(slot) == 0) free_slot = id;
            }
            // An item whose slot is empty goes before one that would have to replace something;
            // among equals the last one found is taken.
            if (free_slot != 0) chosen = free_slot;
            if (chosen == 0) {
                fail("kein anlegbarer Gegenstand im Rucksack");
                return 2;
            }
            const game::PlacedItem* placed = inventory.grid.find(chosen);
            if (placed == nullptr) return 0;
            float px = 0.0f, py = 0.0f;
            if (view.target_point(format("hud:cell:%d:%d", placed->x, placed->y), px, py)) {
                line_.item_id = chosen;
                line_.phase = 2;
                click_at(px, py);
            }
            return 0;
        }
        case 2: {
            // If the cursor does not hold the item, the click in phase 1 did not pick it up, so
            // phase 1 chooses again.
            if (inventory.cursor != line_.item_id || inventory.item(line_.item_id) == nullptr) {
                line_.phase = 1;
                return 0;
            }
            const std::int32_t slot = inventory.slot_for(*inventory.item(line_.item_id));
            const std::string target = slot == 12 || slot == 13 ? "hud:weapon" : format("hud:slot:%d", slot);
            float px = 0.0f, py = 0.0f;
            if (view.target_point(target, px, py)) {
                line_.phase = 3;
                click_at(px, py);
            }
            return 0;
        }
        case 3: {
            const game::InventoryItem* item = inventory.item(line_.item_id);
            if (item == nullptr || inventory.place_of(line_.item_id) != 2) {
                fail("der Gegenstand ließ sich nicht anlegen");
                return 2;
            }
            report(format("angelegt: Typ %u", item->type_id));
            line_.phase = 4;
            return 0;
        }
        default:
            return 1;
    }
}

// Checks each remembered value against the current one and names those that differ, with a missing
// key counting as different. Without a remember line before it the line fails, since there is
// nothing to compare with.
std::int32_t Autopilot::compare(flow::AutopilotView& view) {
    const std::map<std::string, std::string> current = collect_state(view);
    std::string differences;
    for (const auto& [key, before] : remembered_) {
        const auto found = current.find(key);
        const std::string now = found != current.end() ? found->second : "fehlt";
        if (now != before) differences += "\n    " + key + ": vorher " + before + ", jetzt " + now;
    }
    if (differences.empty() && !remembered_.empty()) {
        report("Zustand nach dem Laden wie vor dem Speichern");
        return 1;
    }
    fail("Zustand nach dem Laden anders:" + differences);
    return 2;
}

// Checks once and does not wait: an expectation not met in this frame fails the run. The forms are
// quest with an id and open, or another word for ended, kills with a least number, and clear with
// x, y and r.
std::int32_t Autopilot::expect(flow::AutopilotView& view, const RouteLine& line) {
    game::GameSession* game = view.game();
    const interact::Interaction* in = view.interaction();
    if (game == nullptr || in == nullptr) {
        fail("keine Sitzung");
        return 2;
    }
    const std::string what = line.values.empty() ? std::string() : line.values[0];
    const std::size_t n = line.values.size();
    bool met = false;
    if (what == "quest" && n == 3) {
        const std::int32_t id = line.number(1);
        const bool want_open = line.values[2] == "open";
        for (const interact::QuestEntry& q : in->quest_log.entries) {
            if (q.id == id && q.order >= 0 && (q.state == 0) == want_open) met = true;
        }
    } else if (what == "kills" && n == 2) {
        // The number is raised to at least 0 before the cast, as -1 would turn into a huge
        // unsigned value that no count reaches.
        met = game->creature_ai != nullptr &&
              game->creature_ai->statistics[game::stat_kills] >= static_cast<std::uint64_t>(std::max(0, line.number(1)));
    } else if (what == "clear" && n == 4) {
        met = true;
        const std::int32_t x = line.number(1);
        const std::int32_t y = line.number(2);
        const std::int32_t r = line.number(3);
        for (const game::CreatureRecord& c : game->population.creatures) {
            if (c.dead || chebyshev(cell_of_units(c.x), cell_of_units(c.y), x, y) > r) continue;
            if (game->creature_ai != nullptr && game->creature_ai->can_attack(static_cast<std::int32_t>(c.id)))
                met = false;
        }
    } else {
        fail("unbekannte Erwartung");
        return 2;
    }
    if (met) return 1;
    fail("Erwartung nicht erfüllt: " + shown_name(line.text()));
    return 2;
}

// A line is run again until it reports done, so a command that queues its input here must return 1
// in the same call, or it would queue it twice; the longer commands keep count in line_ instead.
std::int32_t Autopilot::run_line(flow::AutopilotView& view, const RouteLine& line) {
    const std::string& c = line.command;
    if (c == "step") {
        step_name_ = line.values.empty() ? std::string() : line.values[0];
        if (!step_list_.empty()) step_list_ += " ";
        step_list_ += step_name_;
        return 1;
    }
    if (c == "limit") {
        // Counted from the start of the section, not from this line: limit 120 allows the whole
        // route 7200 frames.
        section_limit_ = seconds_to_frames(line.number(0));
        return 1;
    }
    if (c == "await") {
        const auto state = static_cast<FlowState>(view.flow_state());
        if (!line.values.empty() && line.values[0] == flow_state_name(state)) {
            wait(0);
            return 1;
        }
        // With a second value the line skips logos and films itself by pressing esc at every 30th
        // check, because intervene() leaves films alone during an await.
        if (line.values.size() >= 2 && (state == FlowState::logos || state == FlowState::movie)) {
            ++line_.frame_count;
            if (line_.frame_count % 30 == 0) press_key("esc");
        }
        return 0;
    }
    if (c == "click") return click_target(view, line.values.empty() ? std::string() : line.values[0]);
    if (c == "hero") return click_target(view, "hero:" + (line.values.empty() ? std::string() : line.values[0]));
    if (c == "key") {
        press_key(line.values.empty() ? std::string() : line.values[0]);
        wait(20);
        return 1;
    }
    if (c == "type") {
        queue_.push_back({5, 0.0f, 0.0f, joined_values(line), {}});
        wait(10);
        return 1;
    }
    if (c == "walk") return walk(view, line);
    if (c == "close") return close(view);
    if (c == "wait") {
        ++line_.frame_count;
        // Counts calls, one per frame and 60 to the second: wait 2 is done at the 120th.
        return line_.frame_count >= seconds_to_frames(line.number(0)) ? 1 : 0;
    }
    if (c == "shot") {
        // The screenshot comes a frame after the drawing request. Without a folder or a name the
        // line does nothing and still counts as done.
        if (!shots_folder_.empty() && !line.values.empty()) {
            queue_.push_back(simple_action(0));
            queue_.push_back({7, 0.0f, 0.0f, join_path(shots_folder_, line.values[0] + ".bmp"), {}});
        }
        return 1;
    }
    if (c == "protect") {
        protect_ = !line.values.empty() && line.values[0] == "on";
        return 1;
    }
    if (c == "remember") {
        remembered_ = collect_state(view);
        if (remembered_.empty()) {
            fail("kein Zustand zum Merken");
            return 2;
        }
        return 1;
    }
    if (c == "compare") return compare(view);
    if (c == "expect") return expect(view, line);
    if (c == "gap") {
        // From here on a hang ends with code 3, and completing the route ends the run with code 4.
        gap_note_ = joined_values(line);
        return 1;
    }
    if (c == "answer") return answer(view, line);
    if (c == "talk") return talk(view, line.values.empty() ? std::string() : line.values[0]);
    if (c == "open") return open(view, line.number(0), line.number(1));
    if (c == "loot") return loot(view, line.number(0));
    if (c == "hunt") return hunt(view, line.number(0), line.number(1), line.number(2));
    if (c == "equip") return equip(view);
    fail("unbekannter Befehl");
    return 2;
}

}  // namespace orvane
