#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/log.hpp"
#include "net/chat_line.hpp"
#include "net/datagrams.hpp"
#include "net/lobby_query.hpp"
#include "net/lobby_row.hpp"
#include "net/net_address.hpp"
#include "net/net_client.hpp"
#include "net/net_host.hpp"
#include "net/net_overlay.hpp"
#include "net/os_random.hpp"
#include "net/peer_identity.hpp"
#include "net/udp_socket.hpp"
#include "render/world_camera.hpp"

namespace orvane {
class GameFiles;
struct Settings;
struct GameStart;
struct NetStartRequest;
}  // namespace orvane

namespace orvane::net {

// The command line's say on the network; each field is unset when its switch is missing. The
// shell reads the switches, so this layer stays free of the program's argument list.
struct NetSwitches {
    std::optional<std::string> master;
    std::optional<std::string> bind;
    std::optional<std::string> port;
    std::optional<std::string> name;
    std::string background;  // the value of ORVANE_BACKGROUND, empty when unset
};

// One sampled remote hero of this frame.
struct RemoteHeroView {
    std::string model_name;
    std::int32_t texture_index = -1;  // -1: none
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    double facing_x = 1.0;
    double facing_y = 0.0;
    bool moving = false;
    double animation_clock = 0.0;
};

// The frame point of a world position on the ground, and whether a hero there lies so far off
// the view that no model work is spent on it (a margin of 400 pixels at zoom 1, twice that
// below, where tall models reach up into the view).
void remote_hero_ground_point(const WorldCamera& camera, double x, double y, double& px, double& py);
bool remote_hero_culled(const WorldCamera& camera, double x, double y);

// How the heroes of a class look; the game's hero templates and creature types answer it.
struct RemoteHeroLook {
    std::string model_name;
    std::int32_t texture_index = -1;
    double scale = 1.0;  // animation speed factor
};

// Puts the remote heroes into the running game's view. The game side implements it over its
// models and its cell grid; this layer only hands over the views and asks for label points.
class RemoteHeroDrawer {
public:
    virtual ~RemoteHeroDrawer() = default;
    virtual RemoteHeroLook look(std::uint32_t hero_class) = 0;
    virtual void set_heroes(const WorldCamera& camera, double cache_clock,
                            const std::vector<RemoteHeroView>& views) = 0;
    // The label point of a remote hero; false when it is not shown or far off screen.
    virtual bool screen_point(const WorldCamera& camera, const RemoteHeroView& view, double& x, double& y) = 0;
    // The point above a hero's head at a world position.
    virtual void world_to_screen(double x, double y, std::int32_t level, const WorldCamera& camera, double& sx,
                                 double& sy) = 0;
};

// The lines and the list of the menu's game search.
struct JoinDialog {
    std::string master_line;
    std::string status;
    // The name field as the player left it; kept as typed, empty included. Only on the frame
    // the game search opens does an empty field take the stored name (settings or -name).
    std::string player_name;
    bool opened = false;
    std::vector<LobbyRow> rows;
    bool rows_changed = false;
};

// The one object of the network that the program sees: reads the network settings, owns the
// sockets, the host, the client and the lobby query, turns their events into a log and keeps
// the chat line. Every machine runs its own world; only hero states, names and chat travel.
class NetSession {
public:
    static constexpr std::uint16_t default_game_port = 26180;
    static constexpr std::uint16_t default_master_port = 26181;
    static constexpr std::size_t max_log_lines = 32;
    static constexpr std::size_t max_logged_rows = 12;

    using RandomSource = std::function<std::uint32_t()>;

    NetSession(const GameFiles& files, const Settings& settings, const NetSwitches& switches);
    // Tests use a fixed source; the engine the system's random source.
    NetSession(const GameFiles& files, const Settings& settings, const NetSwitches& switches, RandomSource random);
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    void tick(double now);
    bool host(const GameStart& start, const NetStartRequest& request, double now, std::string& error);
    bool join(const GameStart& start, const NetStartRequest& request, double now, std::string& error);
    // 1 connected (out = the start with the host's world), -1 failed (error), 0 still waiting.
    int poll_join(GameStart& out, std::string& error);
    void cancel_join(double now);
    void refresh_lobby(double now);
    void update_join_dialog(double now, JoinDialog& dialog);
    void close(double now);

    // The game: the drawer of the running game (null: none), the own hero's state every frame.
    void attach_game(std::unique_ptr<RemoteHeroDrawer> drawer);
    bool chat_input(const ChatInput& input);
    void send_chat(const std::string& text);
    void game_frame(const HeroState& own, double now, double cache_clock, double dt, const WorldCamera& camera);
    // The overlay's data for this frame; own_x/own_y is the own hero's world position.
    OverlayFrame overlay_frame(double own_x, double own_y, std::int32_t own_level, const WorldCamera& camera,
                               double now);

    PeerIdentity identity(std::uint32_t hero_class) const;
    std::string master_text() const;
    bool open_lobby_socket();
    void log_line(const std::string& text, double now, LogLevel level = LogLevel::normal);
    void log_events(const std::vector<SessionEvent>& events, double now);

    bool active() const { return host_ != nullptr || client_ != nullptr; }
    bool joining() const { return joining_; }
    // The current game search's list has come complete from the master.
    bool lobby_listed() const { return lobby_ != nullptr && lobby_listed_; }
    bool chat_open() const { return chat_.is_open(); }
    const std::string& player_name() const { return player_name_; }
    std::uint16_t game_port() const { return game_port_; }
    const NetAddress& bind_address() const { return bind_; }
    const NetAddress& master_address() const { return master_; }
    const NetHost* net_host() const { return host_.get(); }
    const NetClient* net_client() const { return client_.get(); }
    const std::deque<NetLogLine>& event_log() const { return log_; }
    const std::vector<RemoteHeroView>& views() const { return views_; }
    const std::vector<std::uint8_t>& view_slots() const { return view_slots_; }
    std::uint32_t mod_hash() const { return mod_hash_; }
    template <class Drawer>
    Drawer* drawer() {
        return dynamic_cast<Drawer*>(drawer_.get());
    }

private:
    const std::vector<RemotePeer>* peers() const;
    void build_views(double now, double dt);
    void log_first_sight(const RemotePeer& peer, const RemoteHeroView& view, double now);
    void log_lobby_rows(const std::vector<LobbyRow>& rows);

    RandomSource random_;
    NetAddress master_;
    std::string master_config_;
    std::string master_error_;
    NetAddress bind_;
    std::uint16_t game_port_ = default_game_port;
    std::string player_name_;
    std::string stored_name_;  // from the settings or -name: what an empty name field opens with
    std::uint32_t mod_hash_ = 0;
    std::unique_ptr<UdpSocket> game_socket_;
    std::unique_ptr<UdpSocket> lobby_socket_;
    std::unique_ptr<NetHost> host_;
    std::unique_ptr<NetClient> client_;
    std::unique_ptr<LobbyQuery> lobby_;
    std::unique_ptr<RemoteHeroDrawer> drawer_;
    std::unique_ptr<GameStart> pending_join_;
    bool addon_ = false;
    std::string session_name_;
    std::map<std::uint8_t, double> animation_clocks_;
    std::map<std::uint32_t, RemoteHeroLook> looks_;
    std::vector<RemoteHeroView> views_;
    std::vector<std::uint8_t> view_slots_;
    std::map<std::uint8_t, NetLogLine> last_chat_;
    std::deque<NetLogLine> log_;
    ChatEditor chat_;
    bool joining_ = false;
    bool lobby_listed_ = false;  // the current game search's list went into the log
    double last_time_ = 0.0;
    // Where each remote hero was first seen, to tell once that it moved.
    struct Sighting {
        double x = 0.0;
        double y = 0.0;
        bool moved = false;
    };
    std::map<std::uint8_t, Sighting> sightings_;
};

}  // namespace orvane::net
