/*
 * Builds a Session from a made-up command line and steps it by hand, so that a test can act and
 * look between two main-loop passes. The constructor creates and begins the Session; after that
 * run_until, run_until_state and run_passes all advance it through pass(), which remembers when
 * the loop has ended. Keys, mouse and text go in through the Session's window, and state comes out
 * through SessionAccess, which reads the private members.
 */
#include "session_driver.hpp"

#include <cmath>
#include <cstdio>

#include "net/net_session.hpp"
#include "save/save_slots.hpp"
#include "shell/session.hpp"
#include "shell/session_interaction.hpp"
#include "shell/window.hpp"
#include "support/sample_game_dir.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

// Results by reference are unchecked, so the part must exist. Pointers stay owned by the Session
// and may be null.
Window& SessionAccess::window(Session& s) { return *s.window_; }
game::GameSession* SessionAccess::game(Session& s) { return s.game_.get(); }
net::NetSession* SessionAccess::network(Session& s) { return s.network_.get(); }
SaveSlots* SessionAccess::saves(Session& s) { return s.saves_.get(); }
MusicDirector& SessionAccess::music(Session& s) { return s.music_; }
bool SessionAccess::dialog_open(Session& s) { return s.dialog_open(); }
// The null check comes first because the address of a member inside a null holder would not itself
// be a null pointer.
interact::Interaction* SessionAccess::interaction(Session& s) {
    return s.interaction_ != nullptr ? &s.interaction_->interaction : nullptr;
}
bool SessionAccess::cursor_hidden(Session& s) { return s.cursor_hidden_; }
std::int32_t SessionAccess::in_game_screen(Session& s) { return s.in_game_screen_; }
std::int64_t SessionAccess::simulated_ms(Session& s) { return s.simulated_ms_; }
std::int64_t SessionAccess::passes(Session& s) { return s.passes_; }
bool SessionAccess::chat_open(Session& s) { return s.network_ != nullptr && s.network_->chat_open(); }
FrontEndMenu& SessionAccess::menu(Session& s) { return *s.menu_; }
hud::Hud* SessionAccess::hud(Session& s) { return s.hud_.get(); }
scene::ActorScene* SessionAccess::actor_scene(Session& s) { return s.actor_scene_.get(); }
ModelCache* SessionAccess::model_cache(Session& s) { return s.model_cache_.get(); }
const GameData& SessionAccess::game_data(Session& s) { return *s.game_data_; }
double SessionAccess::zoom(Session& s) { return s.camera_.zoom; }
const WorldCamera& SessionAccess::camera(Session& s) { return s.camera_; }
Renderer& SessionAccess::renderer(Session& s) { return *s.renderer_; }
std::uint64_t SessionAccess::game_frames_drawn(Session& s) { return s.game_frames_drawn_; }
// Handles the flow's commands at once instead of leaving them to the next pass.
void SessionAccess::play_movies(Session& s, const std::vector<std::uint32_t>& movies) {
    s.flow_.play_movies(movies);
    s.process_flow_commands();
}
void SessionAccess::start_game(Session& s, const GameStart& start) { s.flow_.start_game(start); }
void SessionAccess::screenshot(Session& s, const std::string& path) { s.pending_screenshots_.push_back(path); }

namespace test {

namespace {

// Side of a cell in world units: x = 173903.5 lies in cell 3240, as 173903.5 / 53.66563 is about
// 3240.5.
constexpr double cell_units = 53.66563;

}  // namespace

SessionDriver::SessionDriver(std::vector<std::string> switches, const std::string& script) {
    const SampleGameDir& game = shared_sample_game();
    files_ = std::make_unique<GameFiles>(game.files());
    std::vector<std::string> words = {
        "re-orvaneprime.exe", "-no-logos",       "-no-intro",         "-mute", "-res", "320x240", "-ini",
        ini_path(),           "-original-saves", native_save_folder()};
    // The whole script is a single word, so its spaces and semicolons need no quoting.
    if (!script.empty()) words.insert(words.end(), {"-script-input", "-script", script});
    words.insert(words.end(), switches.begin(), switches.end());
    // Must come before parse(), which takes no words of its own.
    set_command_line(std::move(words));
    args_ = LaunchArgs::parse();
    session_ = std::make_unique<Session>(args_, *files_);
    // The engine's own slots go into the test's folder, never beside the test program.
    session_->save_slots().ownFolder = dir.str("save");
    session_->begin();
}

// The Session goes while files_ and args_, which it was built on, still exist. Resetting the
// command line keeps this test's switches from the next one.
SessionDriver::~SessionDriver() {
    if (session_ != nullptr && !finished_) session_->finish();
    session_.reset();
    set_command_line({"re-orvaneprime.exe"});
}

bool SessionDriver::pass() {
    if (ended_) return false;
    ended_ = !session_->pass();
    // Released only after the pass, so a tapped key is down for one whole pass and the next one
    // sees it go up.
    for (std::uint8_t vk : release_after_pass_) window().key_event(vk, false);
    release_after_pass_.clear();
    return !ended_;
}

// Checks done() before each pass and once after the last, so a limit of 0 still checks once, and a
// condition met by the pass that ended the loop counts.
bool SessionDriver::run_until(const std::function<bool()>& done, std::int32_t limit) {
    for (std::int32_t i = 0; i < limit; ++i) {
        if (done()) return true;
        if (!pass()) return done();
    }
    return done();
}

bool SessionDriver::run_until_state(FlowState wanted, std::int32_t limit) {
    return run_until([&] { return state() == wanted; }, limit);
}

void SessionDriver::run_passes(std::int32_t n) {
    for (std::int32_t i = 0; i < n && pass(); ++i) {
    }
}

int SessionDriver::finish() {
    // Keeps the destructor from finishing a second time; the Session itself lives on, so its
    // window can still be asked.
    finished_ = true;
    return session_->finish();
}

// Needs a pass() to let go. Keys tapped before the same pass are down together.
void SessionDriver::tap(std::uint8_t vk) {
    window().key_event(vk, true);
    release_after_pass_.push_back(vk);
}

void SessionDriver::key(std::uint8_t vk, bool down) { window().key_event(vk, down); }

void SessionDriver::mouse(std::int32_t x, std::int32_t y) { window().mouse_move(x, y); }

void SessionDriver::type(const std::string& text) {
    // The cast keeps bytes above 127 from turning negative where char is signed.
    for (char c : text) window().char_event(static_cast<unsigned char>(c));
}

FlowState SessionDriver::state() const { return session_->state(); }

bool SessionDriver::network_open() {
    const net::NetSession* net = SessionAccess::network(*session_);
    return net != nullptr && net->active();
}

bool SessionDriver::load_pending() {
    const SaveSlots* saves = SessionAccess::saves(*session_);
    return saves != nullptr && saves->load_pending();
}

bool SessionDriver::has_game() { return SessionAccess::game(*session_) != nullptr; }

// Requires a running game; has_game() tells.
game::GameSession& SessionDriver::game() { return *SessionAccess::game(*session_); }

Window& SessionDriver::window() { return SessionAccess::window(*session_); }

double SessionDriver::hero_x() { return game().hero_motion->x; }
double SessionDriver::hero_y() { return game().hero_motion->y; }

game::CellPos SessionDriver::hero_cell() {
    const game::HeroMotion& hero = *game().hero_motion;
    // floor, not a bare cast, which would round towards zero: x = -10 belongs to cell -1, not 0.
    return game::CellPos{static_cast<std::int32_t>(std::floor(hero.x / cell_units)),
                         static_cast<std::int32_t>(std::floor(hero.y / cell_units)), hero.level};
}

bool SessionDriver::dialog_open() { return SessionAccess::dialog_open(*session_); }

bool SessionDriver::system_cursor_shown() { return window().system_cursor_shown(); }

std::string SessionDriver::save_file(std::int32_t slot) const {
    char name[32];
    // Slot 3 gives save/GAME03.OPX, inside the folder the constructor set for the slots.
    std::snprintf(name, sizeof name, "save/GAME%02d.OPX", slot);
    return dir.str(name);
}

}  // namespace test
}  // namespace orvane
