#pragma once

// Runs the engine's Session headless on the sample game, one main-loop pass at a time, with a flow
// script and the headless window's input functions as its input and the fixed frame step of
// scripted runs, so that a test can look at the Session's own state between passes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/game_files.hpp"
#include "drive/flow_machine.hpp"
#include "shell/launch_args.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "world/cell_pos.hpp"

namespace orvane {

class FrontEndMenu;
class GameData;
class ModelCache;
class MusicDirector;
class SaveSlots;
struct GameStart;
namespace hud {
class Hud;
}
namespace scene {
class ActorScene;
}
class Session;
class Renderer;
class Window;
struct WorldCamera;
namespace game {
class GameSession;
}
namespace net {
class NetSession;
}
namespace interact {
class Interaction;
}

// The Session's parts that a test reads; a friend of the Session.
struct SessionAccess {
    static Window& window(Session& s);
    static game::GameSession* game(Session& s);
    static net::NetSession* network(Session& s);
    static SaveSlots* saves(Session& s);
    static MusicDirector& music(Session& s);
    static bool dialog_open(Session& s);
    // The game's interaction layer; null before a game runs.
    static interact::Interaction* interaction(Session& s);
    static bool cursor_hidden(Session& s);
    static std::int32_t in_game_screen(Session& s);
    static std::int64_t simulated_ms(Session& s);
    static std::int64_t passes(Session& s);
    static bool chat_open(Session& s);
    static FrontEndMenu& menu(Session& s);
    static hud::Hud* hud(Session& s);
    static scene::ActorScene* actor_scene(Session& s);
    static ModelCache* model_cache(Session& s);
    static const GameData& game_data(Session& s);
    static double zoom(Session& s);
    static const WorldCamera& camera(Session& s);
    static Renderer& renderer(Session& s);
    // Game frames drawn so far (in turbo not every pass draws one).
    static std::uint64_t game_frames_drawn(Session& s);
    // Movies as the menu's extras start them: the flow and the Session's handling in one pass.
    static void play_movies(Session& s, const std::vector<std::uint32_t>& movies);
    // What the menu's StartGame does for a single-player game.
    static void start_game(Session& s, const GameStart& start);
    // A screenshot written after the next drawn frame.
    static void screenshot(Session& s, const std::string& path);
};

namespace test {

class SessionDriver {
public:
    // switches: more command-line words after the driver's own (no logos, no intro, silent,
    // 320 x 240, settings and saves inside the test's folder). script: a flow script, by default
    // one that only waits, which gives the fixed frame step and still lets the window's input in;
    // an empty text runs without a script (as the autopilot needs).
    explicit SessionDriver(std::vector<std::string> switches = {}, const std::string& script = "await quit");
    ~SessionDriver();
    SessionDriver(const SessionDriver&) = delete;
    SessionDriver& operator=(const SessionDriver&) = delete;

    // One pass of the main loop; false once the loop has ended.
    bool pass();
    // Passes until done() holds (true) or the loop ended or limit passes went by (false).
    bool run_until(const std::function<bool()>& done, std::int32_t limit = 3000);
    bool run_until_state(FlowState state, std::int32_t limit = 3000);
    void run_passes(std::int32_t n);
    // Ends the run as the program does after its loop; returns the exit code.
    int finish();

    // Input through the headless window: a key held for one pass, a mouse position, text.
    void tap(std::uint8_t vk);
    void key(std::uint8_t vk, bool down);
    void mouse(std::int32_t x, std::int32_t y);
    void type(const std::string& text);

    FlowState state() const;
    bool network_open();
    bool load_pending();
    bool has_game();
    game::CellPos hero_cell();
    double hero_x();
    double hero_y();
    bool dialog_open();
    // The system cursor as the window shows it.
    bool system_cursor_shown();
    std::string log() const { return log_.text(); }
    std::string save_file(std::int32_t slot) const;
    std::string native_save_folder() const { return dir.str("native"); }
    std::string ini_path() const { return dir.str("orvane.ini"); }

    Session& session() { return *session_; }
    Window& window();
    game::GameSession& game();

    TempDir dir;

private:
    LogCapture log_{dir};
    std::unique_ptr<GameFiles> files_;
    LaunchArgs args_;
    std::unique_ptr<Session> session_;
    std::vector<std::uint8_t> release_after_pass_;
    bool ended_ = false;
    bool finished_ = false;
};

}  // namespace test
}  // namespace orvane
