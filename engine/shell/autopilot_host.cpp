/*
 * Reads the options of autopilot and showcase runs and connects the Autopilot runner to the live
 * program. parse_autopilot_options refuses conflicting switches and settles the folders; the
 * AutopilotHost constructor then limits memory, prepares the output folder, opens log and report,
 * and creates the runner. From then on the host answers questions about the game, the frame and
 * points on the screen. It looks its parts up anew on each call, since several are pointers to
 * owners that may still be empty, and a missing one gives null, zero, false or an empty result.
 * The camera is the exception and must be there.
 */
#include "shell/autopilot_host.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/platform_files.hpp"
#include "data/platform_system.hpp"
#include "data/shown_name.hpp"
#include "drive/flow_machine.hpp"
#include "render/gui_painter.hpp"
#include "render/renderer.hpp"
#include "shell/fight_feedback.hpp"
#include "shell/launch_args.hpp"
#include "shell/process_limit.hpp"
#include "shell/screen_hits.hpp"
#include "ui/hud.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

namespace {

bool has_value(const char* name) { return switch_value(name) != nullptr; }

// Case-blind and separator-blind, as the paths of the game's own system compare.
std::string comparable_path(std::string path) {
    // Only the text is changed, nothing is looked up on disk: "C:\Game\" becomes "c:/game". A lone
    // "/" keeps its slash.
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return to_lower(path);
}

bool same_folder(const std::string& a, const std::string& b) {
    // The text comparison also works for folders that do not exist yet; the identities catch one
    // existing folder spelled in two ways.
    if (comparable_path(a) == comparable_path(b)) return true;
    platform::FolderIdentity ia, ib;
    return platform::folder_identity(a, ia) && platform::folder_identity(b, ib) && ia == ib;
}

// '*' matches any run of characters, case-blind as the system's own patterns.
bool matches(const std::string& name, const std::string& pattern) {
    const std::string n = to_lower(name);
    const std::string p = to_lower(pattern);
    // star is the place of the last '*' in the pattern, mark the place in the name where the text
    // after that star is currently tried. For "game12.opx" and "game*.opx" both start at 4; '.'
    // fails against '1' and '2', mark moves to 6, and from there ".opx" fits.
    std::size_t ni = 0, pi = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() && p[pi] == n[ni]) {
            ++pi;
            ++ni;
        } else if (star != std::string::npos) {
            // A mismatch after a star lets the star swallow one more character. mark only grows,
            // so the loop ends.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up here, so the pattern matches only if nothing but stars was left of it.
    return pi == p.size();
}

}  // namespace

bool parse_window_rect(const std::string& text, std::array<std::int32_t, 4>& rect) {
    int x = 0, y = 0, w = 0, h = 0;
    char extra = 0;
    // The trailing %c catches leftover text: "1,2,3,4x" yields five fields instead of four and is
    // refused. On failure rect keeps its former values.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &x, &y, &w, &h, &extra) != 4 || w < 1 || h < 1) return false;
    rect = {x, y, w, h};
    return true;
}

std::uint64_t test_memory_limit_mb(const char* value) {
    // A missing or overlong value means 4096. Text without a leading number becomes 0 below, which
    // the constructor takes as no limit.
    if (value == nullptr || std::strlen(value) >= 31) return 4096;
    return std::strtoull(value, nullptr, 10);
}

AutopilotOptions parse_autopilot_options() {
    AutopilotOptions options;
    options.showcase = has_switch("-showcase");
    if (!options.showcase && !has_switch("-autopilot")) return options;
    options.on = true;
    if (has_value("-tp") || has_value("-load") || has_value("-class") || has_value("-script") || has_value("-join") ||
        has_switch("-host")) {
        throw std::runtime_error(
            "Autopilot und Schaufenster spielen vom Programmstart: ohne -tp, -load, -class, -script, -host und -join");
    }
    if (!options.showcase) platform::set_env("ORVANE_BACKGROUND", "1");
    options.sound = options.showcase && has_switch("-showcase-sound");
    options.hold = options.showcase && has_switch("-showcase-hold");
    if (options.showcase) {
        // atoi gives 0 for text without a number, so "abc", "0" and "-3" all end as speed 1.
        if (const char* speed = switch_value("-showcase-speed"); speed != nullptr)
            options.speed = std::max(1, std::atoi(speed));
        options.window_given = true;
        std::array<std::int32_t, 4> r{40, 40, 1040, 807};
        if (const char* window = switch_value("-showcase-window"); window != nullptr && !parse_window_rect(window, r))
            throw std::runtime_error("-showcase-window braucht x,y,b,h: " + shown_name(window));
        // The switch gives position and size, the option holds the edges: the default
        // 40,40,1040,807 becomes 40,40,1080,847.
        options.window_rect = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
    }
    if (const char* routes = switch_value("-routes"); routes != nullptr) {
        options.routes_folder = routes;
    } else {
        options.routes_folder = join_path(module_directory(), "..\\..\\tests\\playthrough");
        // The second folder is taken without a check.
        if (!is_directory(options.routes_folder)) options.routes_folder = join_path(module_directory(), "playthrough");
    }
    if (const char* out = switch_value("-autopilot-out"); out != nullptr) {
        options.output_folder = out;
    } else {
        // These defaults must stay the same as in log_file_path in app.cpp, which chooses the
        // log's folder before these options are read.
        options.output_folder = join_path(module_directory(), options.showcase ? "..\\showcase" : "..\\autopilot");
    }
    // The host empties the save folder of its output; that must never be the program's own.
    if (same_folder(join_path(options.output_folder, "save"), join_path(module_directory(), "save")))
        throw std::runtime_error("Autopilot-Ausgabe im Ordner des Programms: " + shown_name(options.output_folder));
    return options;
}

void make_dirs(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    // Parents are created first. The limit of 3 stops at the drive: "C:\a\b" is cut at 4 and first
    // creates "C:\a", whose own cut at 2 ends the recursion.
    if (cut != std::string::npos && cut >= 3 && !is_directory(path.substr(0, cut))) make_dirs(path.substr(0, cut));
    platform::create_directory(path);
}

void delete_matching(const std::string& folder, const std::string& pattern) {
    for (const platform::DirEntry& entry : platform::list_directory(folder)) {
        // Subfolders are neither entered nor removed, even if their name fits the pattern.
        if (!entry.directory && matches(entry.name, pattern)) platform::remove_file(join_path(folder, entry.name));
    }
}

AutopilotHost::AutopilotHost(AutopilotOptions options, AutopilotHostParts parts, TargetCallback target_callback)
    : options_(std::move(options)), parts_(parts), target_callback_(std::move(target_callback)) {
    const std::optional<std::string> mem = platform::get_env("ORVANE_TEST_MEM_MB");
    const std::uint64_t mb = test_memory_limit_mb(mem ? mem->c_str() : nullptr);
    // 0 sets no limit. From 4096 on the value is held at the largest 32-bit number; below that
    // megabytes become bytes, so 512 gives 536870912.
    if (mb != 0) platform::limit_process_memory(mb >= 4096 ? 0xFFFFFFFFull : mb * 1048576ull);
    platform::quiet_error_mode();

    const std::string shots = join_path(options_.output_folder, "shots");
    // The folders must exist before the log and the report are opened in them.
    make_dirs(options_.output_folder);
    make_dirs(save_folder());
    make_dirs(no_originals_folder());
    make_dirs(shots);
    // Only saves and pictures that fit these patterns are cleared from an earlier run; other files
    // stay.
    delete_matching(save_folder(), "GAME*.OPX");
    delete_matching(shots, "*.bmp");
    open_log_file(join_path(options_.output_folder, "orvane.log"));
    report_file_ = platform::open_stream(join_path(options_.output_folder, "autopilot.txt"), "wb");

    // The callback holds this, so the host must stay at its address as long as the runner lives.
    runner_ = std::make_unique<Autopilot>(load_routes(options_.routes_folder), shots,
                                          [this](const std::string& line) { report_line(line); });
    if (const char* stop = std::getenv("ORVANE_PLAY_TO"); stop != nullptr) runner_->set_stop_route(stop);
}

AutopilotHost::~AutopilotHost() {
    // runner_ is destroyed only after this body, so it must not report a line while it goes.
    if (report_file_ != nullptr) std::fclose(report_file_);
}

std::string AutopilotHost::save_folder() const { return join_path(options_.output_folder, "save"); }

std::string AutopilotHost::no_originals_folder() const { return join_path(options_.output_folder, "ohne-originale"); }

void AutopilotHost::report_line(const std::string& line) {
    if (report_file_ == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), report_file_);
    std::fputc('\n', report_file_);
    // Flushed after each line, so the report holds everything up to the last line even if the
    // process ends abruptly.
    std::fflush(report_file_);
}

std::uint32_t AutopilotHost::flow_state() const {
    return parts_.flow != nullptr ? static_cast<std::uint32_t>(parts_.flow->state()) : 0;
}

game::GameSession* AutopilotHost::game() {
    // Both the outer pointer and the owner it points to may be null, as a session can appear or
    // vanish during the run. Callers should fetch the session again rather than keep it.
    if (parts_.game == nullptr || *parts_.game == nullptr) return nullptr;
    game::GameSession* g = parts_.game->get();
    // A session in an earlier phase counts as none, which interaction and pick_at take over from
    // here.
    return g->phase >= 6 ? g : nullptr;
}

interact::Interaction* AutopilotHost::interaction() {
    game::GameSession* g = game();
    return g != nullptr ? g->interaction : nullptr;
}

const WorldCamera& AutopilotHost::camera() { return *parts_.camera; }

std::int32_t AutopilotHost::frame_width() const {
    return parts_.renderer != nullptr && *parts_.renderer != nullptr ? (*parts_.renderer)->width() : 0;
}

std::int32_t AutopilotHost::frame_height() const {
    return parts_.renderer != nullptr && *parts_.renderer != nullptr ? (*parts_.renderer)->height() : 0;
}

bool AutopilotHost::target_point(const std::string& name, float& x, float& y) { return target_callback_(name, x, y); }

// Creatures, objects and attack targets under a point, as a click there would find them; without
// a running game or its scene nothing is in the way.
flow::PickResult AutopilotHost::pick_at(float x, float y) {
    flow::PickResult result;
    game::GameSession* g = game();
    interact::Interaction* in = interaction();
    if (g == nullptr || in == nullptr || parts_.actor_scene == nullptr || *parts_.actor_scene == nullptr) return result;
    const std::vector<scene::ActorHit>& hits = actor_hits();
    game::CellPos cell;
    // Without hero_motion there is no level to pick on; cell then stays unused and actor_at gets
    // null in its place.
    const bool has_cell =
        g->hero_motion != nullptr && game::pick_cell(g->cell_grid, *parts_.camera, x, y, g->hero_motion->level, cell);
    if (parts_.screen_hits != nullptr) {
        const ActorPick pick = parts_.screen_hits->actor_at(in, g, hits, x, y, has_cell ? &cell : nullptr);
        if (pick.kind == 1) result.creature_id = pick.id;
        if (pick.kind == 2) result.object_id = pick.id;
    }
    // Looked up apart from the pick above, so an attack target can be set together with a creature
    // or object, and also without screen_hits.
    result.attack_target_id = attack_target_at(*g, hits, *parts_.camera, x, y);
    return result;
}

const std::vector<scene::ActorHit>& AutopilotHost::actor_hits() {
    if (parts_.actor_scene == nullptr || *parts_.actor_scene == nullptr) return no_hits_;
    // The reference does not keep the list alive; callers must be done with it before the scene
    // replaces its hits. Without a list they get the member no_hits_, which lives as long as the
    // host.
    const std::shared_ptr<std::vector<scene::ActorHit>>& hits = (*parts_.actor_scene)->hits;
    return hits != nullptr ? *hits : no_hits_;
}

bool AutopilotHost::key_point(std::uint32_t key, float& x, float& y) {
    return parts_.screen_hits != nullptr && parts_.screen_hits->key_point(key, x, y);
}

bool AutopilotHost::row_point(int row, float& x, float& y) {
    return parts_.screen_hits != nullptr && parts_.screen_hits->row_point(row, x, y);
}

bool AutopilotHost::inventory_open() {
    return parts_.hud != nullptr && *parts_.hud != nullptr && (*parts_.hud)->inventory_open;
}

void AutopilotHost::draw_status(GuiPainter& painter) {
    if (!options_.showcase) return;
    TextStyle style = text_style_large();
    style.outline = 0xFF000000u;
    const std::string text = runner_->status_text();
    float y = 6.0f;
    std::size_t start = 0;
    // With <= the part after the last line break is drawn too, even if it is empty. For "a\nb" the
    // ends are 1 and 3, and start then becomes 4, which stops the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const float w = painter.text_width(line, style) + 20.0f;
        // The box is centred on x 512 with 10 units of margin on each side: a text 180 wide gets a
        // box from 412 to 612. The step of 30 equals the box height, so the lines stack without
        // gaps.
        painter.fill_rect({512.0f - w / 2.0f, y, w, 30.0f}, 0xC0000000u, 4, BlendMode::alpha);
        painter.draw_text(line, style, 512.0f, y + 22.0f, 1, 1.0f, 4);
        y += 30.0f;
        start = end + 1;
    }
}

}  // namespace orvane
