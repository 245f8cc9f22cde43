/*
 * Runs one player's side of a multiplayer session, as host or as client, from the game search to
 * the goodbye. host opens a session at once, while join only starts a connection that poll_join
 * must follow until it succeeds or fails. tick drives the network and turns its events into log
 * lines; game_frame then sends the own hero's state and turns the peers' samples into views for
 * the drawer, and overlay_frame gathers what the overlay shows. At most one of host_ and client_
 * is set, because both ways in begin with close. Client and game search share the lobby socket,
 * the host has its own.
 */
#include "net/net_session.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/saturate_cast.hpp"
#include "data/settings.hpp"
#include "data/shown_name.hpp"
#include "net/net_start_request.hpp"
#include "world/game_start.hpp"

namespace orvane::net {

namespace {

// World units along one cell. Dividing by it turns positions into cells, for the projection to the
// screen as well as for the cell numbers in the log.
constexpr double cell_units = 53.66563;
// A hero faster than this is drawn moving even while its sender reports it standing.
constexpr double moving_speed = 40.0;

// Host and client are built with this same set, so both ends of a channel run on equal parameters.
const ChannelParams session_channel{10.0, 1.0, 0.1, 1.0, 0.25, 512};

// Takes digits only, so signs and spaces fail, and leaves out untouched on failure. Five digits at
// most keep v far from overflow; "70000" passes the length test and fails the range test.
bool decimal_port(const std::string& text, std::uint16_t& out) {
    if (text.empty() || text.size() > 5) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + std::uint32_t(c - '0');
    }
    if (v < 1 || v > 65535) return false;
    out = std::uint16_t(v);
    return true;
}

// Padded with zeros to eight digits, so 0x2a becomes "0000002a" and checksums in two logs can be
// compared by eye.
std::string hex8(std::uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", v);
    return buffer;
}

}  // namespace

// Isometric projection: one cell along x moves a point 48 pixels right and 24 down at zoom 1, one
// cell along y 48 left and 24 down. With the camera at 0, 0 and a 1280 by 720 view, a hero two
// cells along x lands at 736, 408.
void remote_hero_ground_point(const WorldCamera& camera, double x, double y, double& px, double& py) {
    px = ((x - y) * 48.0 / cell_units - camera.x) * camera.zoom + camera.width / 2.0;
    py = ((x + y) * 24.0 / cell_units - camera.y) * camera.zoom + camera.height / 2.0;
}

bool remote_hero_culled(const WorldCamera& camera, double x, double y) {
    double px = 0.0, py = 0.0;
    remote_hero_ground_point(camera, x, y, px, py);
    // The test uses the ground point, but a figure stands up from it: one whose feet are below the
    // picture can still reach into it, hence the double margin at the bottom. At zoom 1 and a
    // height of 600, py may lie between -400 and 1400.
    const double margin = 400.0 * camera.zoom;
    return px < -margin || py < -margin || px > camera.width + margin || py > camera.height + 2.0 * margin;
}

NetSession::NetSession(const GameFiles& files, const Settings& settings, const NetSwitches& switches)
    : NetSession(files, settings, switches, os_random) {}

// Only settles the configuration and opens no socket yet. Command line switches go before the
// settings, and random is handed on to every host, client and game search made later.
NetSession::NetSession(const GameFiles& files, const Settings& settings, const NetSwitches& switches,
                       RandomSource random)
    : random_(std::move(random)) {
    master_config_ = switches.master ? *switches.master : settings.master_server;
    if (!master_config_.empty()) {
        std::string error;
        if (!parse_address(master_config_, default_master_port, master_, error)) {
            // Port 0 is the mark for "no master server" that the other methods test, so a failed
            // parse must not leave a half-filled address behind. The error text is kept for
            // master_text.
            master_ = NetAddress{};
            master_error_ = error;
            orvane::log_line(LogLevel::error, "Mehrspieler: Master-Server \"%s\" ungültig: %s",
                             shown_name(master_config_).c_str(), shown_name(error).c_str());
        }
    }

    if (switches.bind) {
        std::uint32_t ip = 0;
        if (parse_ipv4(*switches.bind, ip)) {
            bind_.ip = ip;
        } else {
            orvane::log_line(LogLevel::error, "Mehrspieler: -bind \"%s\" ist keine IPv4-Adresse",
                             shown_name(*switches.bind).c_str());
        }
    } else if (!switches.background.empty() && switches.background != "0") {
        bind_.ip = 0x7F000001u;  // background test runs stay on this machine
    }

    // The range is checked before the cast to 16 bits, which would otherwise turn 70000 into 4464.
    // A port switch replaces the result only if it parses.
    game_port_ =
        settings.net_port >= 1 && settings.net_port <= 65535 ? std::uint16_t(settings.net_port) : default_game_port;
    if (switches.port) {
        std::uint16_t port = 0;
        if (decimal_port(*switches.port, port)) game_port_ = port;
    }
    player_name_ = switches.name ? *switches.name : settings.player_name;
    // Keeps the configured name for filling the join dialog, since player_name_ is overwritten by
    // host, join and the dialog itself.
    stored_name_ = player_name_;

    std::size_t mod_count = 0;
    if (files.mods != nullptr) {
        mod_hash_ = mod_set_hash(*files.mods);
        mod_count = files.mods->entries.size();
    } else {
        // Without a mod set the hash is that of an empty list, so mod_hash_ has a defined value to
        // send to peers and to the game search.
        mod_hash_ = mod_set_hash(std::vector<std::string>{});
    }
    orvane::log_line("Mehrspieler: %s, Sockets an %s, Port %u, Mods %zu (Prüfsumme %s)",
                     shown_name(master_text()).c_str(), ipv4_text(bind_.ip).c_str(), unsigned(game_port_), mod_count,
                     hex8(mod_hash_).c_str());
}

// A destructor is given no clock, so the goodbyes go out with the last time seen by tick, host,
// join or game_frame.
NetSession::~NetSession() { close(last_time_); }

// What this side tells the other about itself. It reads player_name_, so host and join must take
// over the requested name before calling it.
PeerIdentity NetSession::identity(std::uint32_t hero_class) const {
    PeerIdentity id;
    id.hero_class = hero_class;
    id.name = player_name_.empty() ? "Held" : player_name_;
    id.mod_hash = mod_hash_;
    id.stamp = engine_build_stamp;
    return id;
}

std::string NetSession::master_text() const {
    if (master_.port != 0) {
        std::string text = "Master-Server: " + master_config_;
        const std::string resolved = master_.to_string();
        // The resolved address is added only where it tells more than the configured text, as for
        // a host name or a left-out port.
        if (resolved != master_config_) text += " (" + resolved + ")";
        return text;
    }
    if (!master_error_.empty()) return "Master-Server ungültig: " + master_error_;
    return "Master-Server: noch nicht festgelegt (orvane.ini master_server = host:port oder -master)";
}

// Opens the socket on first need and reuses it while it is open. Port 0 lets the system pick a
// free one, so a client needs no fixed port and can run beside a host on the same machine.
bool NetSession::open_lobby_socket() {
    if (lobby_socket_ != nullptr && lobby_socket_->is_open()) return true;
    lobby_socket_ = std::make_unique<UdpSocket>();
    std::string error;
    if (!lobby_socket_->open(NetAddress{bind_.ip, 0}, &error)) {
        orvane::log_line(LogLevel::error, "Mehrspieler: Socket nicht geöffnet: %s", error.c_str());
        return false;
    }
    return true;
}

// Slot -1 marks the line as plain, so the overlay draws it without a name. Dropping from the front
// keeps the newest max_log_lines in the order oldest first.
void NetSession::log_line(const std::string& text, double now, LogLevel level) {
    log_.push_back(NetLogLine{"", text, now, -1});
    while (log_.size() > max_log_lines) log_.pop_front();
    // The line carries peers' names and texts: the players' view shows them as received, the
    // program's log in the form every outside name takes there, so none forges a line of its own.
    orvane::log_line(level, "Mehrspieler: %s", shown_name(text).c_str());
}

void NetSession::log_events(const std::vector<SessionEvent>& events, double now) {
    for (const SessionEvent& e : events) {
        switch (e.kind) {
            case session_event::connected:
                log_line("Verbunden mit der Sitzung \"" + e.text + "\" als Spieler " + std::to_string(e.slot), now);
                break;
            case session_event::rejected:
                log_line("Abgewiesen: " + e.text, now, LogLevel::error);
                break;
            case session_event::failed:
                log_line("Verbindung: " + e.text, now, LogLevel::error);
                break;
            case session_event::reconnecting:
                log_line("Verbindung unterbrochen: " + e.text, now, LogLevel::error);
                break;
            case session_event::reconnected:
                log_line("Wieder verbunden", now);
                break;
            case session_event::player_joined:
                log_line(e.name + " ist dabei", now);
                break;
            case session_event::player_left:
                log_line((e.name.empty() ? std::string("Ein Spieler") : e.name) + ": " + e.text, now);
                // The slot may go to someone else later; forgetting the sighting lets that hero be
                // announced anew.
                sightings_.erase(e.slot);
                break;
            case session_event::chat: {
                // Chat does not go through log_line, because the overlay needs the name and slot
                // as separate fields.
                NetLogLine line{e.name, e.text, now, std::int32_t(e.slot)};
                log_.push_back(line);
                while (log_.size() > max_log_lines) log_.pop_front();
                // One entry for each slot: a new line replaces the old one and starts the bubble's
                // time again.
                last_chat_[e.slot] = line;
                orvane::log_line("Chat %s: %s", shown_name(e.name).c_str(), shown_name(e.text).c_str());
                break;
            }
            case session_event::chat_held:
                log_line("Wird gesendet, sobald die Verbindung wieder steht: " + e.text, now);
                break;
            case session_event::chat_unsent:
                log_line("Nicht gesendet: " + e.text, now, LogLevel::error);
                break;
            case session_event::registered:
                log_line("Beim Master-Server angemeldet (Kennung " + e.text + ")", now);
                break;
            case session_event::refused:
                log_line("Master-Server lehnt ab: " + e.text, now, LogLevel::error);
                break;
            // Only into the program's log: strangers' guesses do not belong in the players' view.
            case session_event::sender_silenced: {
                // For this event e.name holds the number of further addresses as text, not a
                // player's name; empty means there are none.
                const std::string others = e.name.empty() ? "" : " und " + e.name + " weiteren Adressen";
                orvane::log_line(
                    "Mehrspieler: Beitrittsanfragen und Abmeldungen von %s%s eine Minute lang ignoriert (zu "
                    "viele falsche Cookies, Tokens oder Kennungen)",
                    e.text.c_str(), others.c_str());
                break;
            }
            case session_event::rejoins_closed:
                orvane::log_line(
                    "Mehrspieler: Beitritte mit Token und Abmeldungen %s s lang ignoriert (zu viele falsche Tokens "
                    "oder Kennungen)",
                    e.text.c_str());
                break;
            case session_event::host_leaves_closed:
                orvane::log_line("Mehrspieler: Abmeldungen des Hosts %s s lang ignoriert (zu viele falsche Kennungen)",
                                 e.text.c_str());
                break;
            case session_event::joins_paused: {
                const std::string others = e.name.empty() ? "" : " und " + e.name + " weiteren Adressen";
                orvane::log_line(
                    "Mehrspieler: Beitrittsanfragen von %s%s eine Minute lang abgewiesen (zu viele "
                    "Beitritte)",
                    e.text.c_str(), others.c_str());
                break;
            }
            default:
                break;
        }
    }
}

void NetSession::tick(double now) {
    last_time_ = now;
    try {
        if (host_ != nullptr) {
            host_->update(now);
            // Events are taken right after the update, so whatever it raised is logged with the
            // same time.
            log_events(host_->take_events(), now);
        }
        if (client_ != nullptr) {
            client_->update(now);
            log_events(client_->take_events(), now);
        }
    } catch (const std::exception& e) {
        // A random source that fails in mid-session ends the session, not the game.
        log_line(std::string("Sitzung abgebrochen: ") + e.what(), now, LogLevel::error);
        // close does not clear log_, so the reason logged just before it is kept.
        close(now);
    }
}

// Ends any earlier session before trying, so a failure leaves the player without one. On false,
// error holds the text to show.
bool NetSession::host(const GameStart& start, const NetStartRequest& request, double now, std::string& error) {
    close(now);
    last_time_ = now;
    // The socket stays local until it is open; a port already in use therefore leaves game_socket_
    // empty.
    auto socket = std::make_unique<UdpSocket>();
    std::string socket_error;
    if (!socket->open(NetAddress{bind_.ip, game_port_}, &socket_error)) {
        error = "Sitzung nicht geöffnet, UDP-Port " + std::to_string(game_port_) + " belegt oder gesperrt (" +
                socket_error + ")";
        log_line(error, now, LogLevel::error);
        return false;
    }
    game_socket_ = std::move(socket);

    SessionInfo info;
    info.name = request.session_name.empty() ? "Orvane" : request.session_name;
    // The host counts as a player, so two is the least that makes sense: a request for 1 becomes
    // 2, one for 40 becomes 16.
    info.max_players = std::clamp(int(request.max_players), 2, 16);
    info.addon = start.addon_world;
    info.difficulty = checked_difficulty(start.difficulty);
    info.host_class = checked_hero_class(start.hero_class);
    if (!request.player_name.empty()) player_name_ = request.player_name;

    try {
        host_ = std::make_unique<NetHost>(*game_socket_, info, identity(start.hero_class), random_, session_channel);
    } catch (const std::exception& e) {
        // Without the system's random source tokens and cookies would be guessable: no session,
        // and the player stays in the menu.
        game_socket_.reset();
        error = std::string("Sitzung nicht geöffnet: ") + e.what();
        log_line(error, now, LogLevel::error);
        return false;
    }
    if (master_.port != 0) host_->set_master(master_);
    addon_ = info.addon;
    session_name_ = info.name;
    NetAddress local = game_socket_->local_address();
    log_line("Sitzung \"" + info.name + "\" offen auf UDP " + local.to_string() + ", bis " +
                 std::to_string(info.max_players) + " Spieler" +
                 (master_.port != 0 ? ", melde beim Master-Server an" : " (ohne Master-Server)"),
             now);
    return true;
}

// True means only that the attempt has begun. The caller has to keep calling tick, which moves the
// connection on, and poll_join, which reports its outcome.
bool NetSession::join(const GameStart& start, const NetStartRequest& request, double now, std::string& error) {
    close(now);
    last_time_ = now;
    NetAddress host_address;
    std::string parse_error;
    if (!parse_address(request.address, default_game_port, host_address, parse_error)) {
        error = "Adresse \"" + request.address + "\": " + parse_error;
        return false;
    }
    if (!open_lobby_socket()) {
        error = "Socket nicht geöffnet";
        return false;
    }
    if (!request.player_name.empty()) player_name_ = request.player_name;
    try {
        client_ = std::make_unique<NetClient>(*lobby_socket_, host_address, identity(start.hero_class), random_,
                                              session_channel);
    } catch (const std::exception& e) {
        error = std::string("Verbindung nicht möglich: ") + e.what();
        log_line(error, now, LogLevel::error);
        return false;
    }
    // The client learns of the master server only when the session was given by its id and a
    // master is configured; a join by bare address goes without.
    if (request.session_id != 0 && master_.port != 0) {
        client_->set_master(master_, std::uint32_t(request.session_id));
    }
    joining_ = true;
    // The start is kept until the host has told its session's data, since the world to load
    // depends on both.
    pending_join_ = std::make_unique<GameStart>(start);
    log_line("Verbinde mit " + host_address.to_string(), now);
    return true;
}

// Gives 0 while waiting, 1 once connected with out filled, and -1 on failure with error filled.
// Clearing joining_ makes later calls return 0, so each outcome is reported once.
int NetSession::poll_join(GameStart& out, std::string& error) {
    if (!joining_ || client_ == nullptr) return 0;
    switch (client_->state()) {
        case ClientState::connected: {
            const SessionInfo& info = client_->session_info();
            out = pending_join_ != nullptr ? *pending_join_ : GameStart{};
            // The world follows the host: its class, addon and difficulty replace the values of
            // the own start. The player's own hero_class stays as chosen.
            out.world_class = checked_hero_class(std::uint32_t(info.host_class));
            out.addon_world = info.addon;
            out.difficulty = checked_difficulty(info.difficulty);
            addon_ = info.addon;
            session_name_ = info.name;
            joining_ = false;
            return 1;
        }
        case ClientState::rejected:
        case ClientState::failed:
        case ClientState::disconnected:
            // The text belongs to the client, so it has to be copied before the reset.
            error = client_->error();
            client_.reset();
            joining_ = false;
            return -1;
        default:
            return 0;
    }
}

// Gives up the connection but keeps the lobby socket and the game search, so the list stays
// usable.
void NetSession::cancel_join(double now) {
    if (client_ != nullptr) client_->leave(now);
    client_.reset();
    joining_ = false;
}

void NetSession::refresh_lobby(double now) {
    if (master_.port == 0) return;
    if (!open_lobby_socket()) return;
    try {
        // One query object serves repeated searches and is merely restarted. If that throws, it is
        // dropped and the next refresh builds a new one.
        if (lobby_ == nullptr) lobby_ = std::make_unique<LobbyQuery>(*lobby_socket_, master_, mod_hash_, random_);
        lobby_->start(now);
        lobby_listed_ = false;
    } catch (const std::exception& e) {
        lobby_.reset();
        log_line(std::string("Spielsuche nicht möglich: ") + e.what(), now, LogLevel::error);
    }
}

// Works in both directions on each call: it takes the typed name out of the dialog and puts status
// and session rows into it.
void NetSession::update_join_dialog(double now, JoinDialog& dialog) {
    dialog.master_line = master_text();
    if (dialog.player_name.empty()) {
        // Filled in only while opened is set; otherwise a player who empties the field to type
        // another name would get the old one back at once.
        if (dialog.opened) dialog.player_name = stored_name_;
    } else {
        player_name_ = dialog.player_name;
    }
    // While a connection is being made its status has priority, and the game search on the same
    // socket is not updated.
    if (joining_ && client_ != nullptr) {
        dialog.status = "Verbinde mit " + client_->host_address().to_string() + " ...";
        return;
    }
    if (lobby_ == nullptr) {
        if (master_.port == 0) dialog.status = "Ohne Master-Server: \"Direkt verbinden\" mit IP:Port des Hosts.";
        return;
    }
    lobby_->update(now);
    dialog.rows = lobby_->rows();
    dialog.rows_changed = true;
    // The query stays complete over many calls; lobby_listed_ lets its rows into the log once,
    // until refresh_lobby clears it.
    if (lobby_->status() == LobbyStatus::complete && !lobby_listed_) {
        lobby_listed_ = true;
        log_lobby_rows(dialog.rows);
    }
    // Comparing rfind at position 0 with 0 tests for a prefix. Only an empty status or one
    // starting like the two texts below is replaced, so other messages stay readable.
    if (dialog.status.empty() || dialog.status.rfind("Liste", 0) == 0 || dialog.status.rfind("Master", 0) == 0) {
        dialog.status = lobby_->status() == LobbyStatus::complete ? "Liste: " + lobby_->status_text()
                                                                  : "Master-Server: " + lobby_->status_text();
    }
}

// The list of each game search once into the program's log, so a run shows what the master
// listed; the first rows only, as the screen shows them.
void NetSession::log_lobby_rows(const std::vector<LobbyRow>& rows) {
    orvane::log_line("Mehrspieler: Spielsuche: %zu %s", rows.size(), rows.size() == 1 ? "Sitzung" : "Sitzungen");
    const std::size_t shown = std::min<std::size_t>(rows.size(), max_logged_rows);
    for (std::size_t i = 0; i < shown; ++i) {
        const LobbyRow& row = rows[i];
        orvane::log_line("Mehrspieler: Spielsuche: \"%s\" auf %s, %u/%u Spieler, %s, Schwierigkeit %u, %s",
                         shown_name(row.name).c_str(), row.address.c_str(), row.players, row.max_players,
                         row.addon ? "Tiefental" : "Tharnia", row.difficulty,
                         row.compatible ? "beitretbar" : "anderer Engine-Stand oder andere Mods");
    }
}

// Also fine to call with nothing open, as host, join and the destructor do. The log and the
// players' names outlast it.
void NetSession::close(double now) {
    // Goodbyes are a courtesy: one that cannot be sent (its nonce not drawn) ends nothing less.
    try {
        if (host_ != nullptr) host_->close(now);
        if (client_ != nullptr) client_->leave(now);
    } catch (const std::exception& e) {
        orvane::log_line(LogLevel::error, "Mehrspieler: Abmeldung unvollständig: %s", e.what());
    }
    if (host_ != nullptr) log_line("Sitzung beendet", now);
    // Host, client and game search were built on references to the sockets, so they go first and
    // the sockets after them.
    host_.reset();
    client_.reset();
    game_socket_.reset();
    lobby_.reset();
    lobby_socket_.reset();
    drawer_.reset();
    views_.clear();
    view_slots_.clear();
    last_chat_.clear();
    animation_clocks_.clear();
    sightings_.clear();
    joining_ = false;
    chat_.close();
}

// Takes over the drawer for a newly loaded game. Looks come from the drawer and must be asked for
// again, also those cached as defaults while there was none; clearing the sightings announces each
// hero once more.
void NetSession::attach_game(std::unique_ptr<RemoteHeroDrawer> drawer) {
    drawer_ = std::move(drawer);
    animation_clocks_.clear();
    looks_.clear();
    sightings_.clear();
}

bool NetSession::chat_input(const ChatInput& input) {
    if (!active()) return false;
    std::string sent;
    const bool used = chat_.input(input, sent);
    // sent is filled only when the input completes a line, so opening the chat or typing sends
    // nothing.
    if (!sent.empty()) send_chat(sent);
    return used;
}

void NetSession::send_chat(const std::string& text) {
    if (host_ != nullptr) {
        host_->send_chat(text);
    } else if (client_ != nullptr) {
        client_->send_chat(text);
    }
}

// Points into the host or client, so the result must not be kept across close or a new session.
// Null means there is no session.
const std::vector<RemotePeer>* NetSession::peers() const {
    if (host_ != nullptr) return &host_->peers();
    if (client_ != nullptr) return &client_->peers();
    return nullptr;
}

// Meant for each frame of a running game. The own state is handed over first, then the peers are
// sampled for the same now and passed to the drawer.
void NetSession::game_frame(const HeroState& own, double now, double cache_clock, double dt,
                            const WorldCamera& camera) {
    if (host_ == nullptr && client_ == nullptr) return;
    last_time_ = now;
    if (host_ != nullptr) {
        host_->set_own_state(own);
    } else {
        client_->set_own_state(own);
    }
    build_views(now, dt);
    if (drawer_ != nullptr) drawer_->set_heroes(camera, cache_clock, views_);
}

// views_ and view_slots_ run in parallel: index i means the same hero in both, which overlay_frame
// relies on. A peer that is skipped must be missing from both.
void NetSession::build_views(double now, double dt) {
    views_.clear();
    view_slots_.clear();
    const std::vector<RemotePeer>* list = peers();
    if (list == nullptr) return;
    for (const RemotePeer& peer : *list) {
        if (!peer.has_samples) continue;
        HeroState state;
        double speed = 0.0;
        // No usable state for this time means that the hero is left out of this frame; its
        // animation clock then stands still.
        if (!peer.snapshots.sample(now, state, speed)) continue;
        auto found = looks_.find(peer.hero_class);
        // Looks are cached by hero class, so the drawer is asked once for each class and not for
        // every peer and frame.
        if (found == looks_.end()) {
            RemoteHeroLook look;
            if (drawer_ != nullptr) look = drawer_->look(peer.hero_class);
            found = looks_.emplace(peer.hero_class, look).first;
        }
        const RemoteHeroLook& look = found->second;
        RemoteHeroView view;
        view.model_name = look.model_name;
        view.texture_index = look.texture_index;
        view.x = state.x;
        view.y = state.y;
        view.level = state.level;
        const auto [fx, fy] = unpack_facing(state.facing);
        view.facing_x = fx;
        view.facing_y = fy;
        // Either sign is enough: a hero reported with gait 0 but sampled at speed 55 is still
        // drawn walking instead of sliding.
        view.moving = state.gait != 0 || speed > moving_speed;
        // A reference into the map, starting at 0 for a new slot. The clock adds up scaled frame
        // times, so with scale 0.5 a frame of 0.02 s adds 0.01 and a change of scale causes no
        // jump.
        double& clock = animation_clocks_[peer.slot];
        clock += look.scale * dt;
        view.animation_clock = clock;
        log_first_sight(peer, view, now);
        views_.push_back(view);
        view_slots_.push_back(peer.slot);
    }
}

// One line when a remote hero first shows up and one when it has walked away from there, so a
// run's log tells that the other players are seen moving.
void NetSession::log_first_sight(const RemotePeer& peer, const RemoteHeroView& view, double now) {
    // floor and not a plain cast, so that x = -10 falls into cell -1 and not 0. The saturating
    // cast keeps a far-off position sent by a peer from overflowing int.
    const int cx = saturate_cast<int>(std::floor(view.x / cell_units));
    const int cy = saturate_cast<int>(std::floor(view.y / cell_units));
    auto it = sightings_.find(peer.slot);
    if (it == sightings_.end()) {
        sightings_[peer.slot] = Sighting{view.x, view.y, false};
        log_line("Held von " + peer.name + " (Spieler " + std::to_string(peer.slot) + ") bei Zelle (" +
                     std::to_string(cx) + ", " + std::to_string(cy) + ", Ebene " + std::to_string(view.level) + ")",
                 now);
        return;
    }
    Sighting& s = it->second;
    // Measured in a straight line from the first sighting, about 107.3 units, so a hero circling
    // near that point does not count. The moved flag limits this to one line.
    if (!s.moved && std::hypot(view.x - s.x, view.y - s.y) > 2.0 * cell_units) {
        s.moved = true;
        log_line("Held von " + peer.name + " (Spieler " + std::to_string(peer.slot) + ") geht nach Zelle (" +
                     std::to_string(cx) + ", " + std::to_string(cy) + ")",
                 now);
    }
}

OverlayFrame NetSession::overlay_frame(double own_x, double own_y, std::int32_t own_level, const WorldCamera& camera,
                                       double now) {
    OverlayFrame frame;
    frame.now = now;
    // Without a session the frame carries only the time. Past this point host_ or client_ must be
    // set, as the status line below dereferences one of them.
    if (!active()) return frame;
    // Label positions come from the drawer, so before attach_game there are no labels, while
    // status, log and chat still show.
    if (drawer_ != nullptr) {
        OverlayHero own;
        // The host has slot 0; a client uses the slot its host gave it. The slot is also the key
        // that finds the own chat bubble.
        own.slot = client_ != nullptr ? client_->slot() : 0;
        own.name = player_name_.empty() ? "Held" : player_name_;
        drawer_->world_to_screen(own_x, own_y, own_level, camera, own.x, own.y);
        frame.heroes.push_back(own);
        const std::vector<RemotePeer>* list = peers();
        for (std::size_t i = 0; i < views_.size(); ++i) {
            OverlayHero hero;
            hero.slot = view_slots_[i];
            if (!drawer_->screen_point(camera, views_[i], hero.x, hero.y)) continue;
            if (list != nullptr) {
                for (const RemotePeer& p : *list) {
                    // A view carries no name, so it is looked up by slot; if the peer is gone, the
                    // name stays empty.
                    if (p.slot == hero.slot) hero.name = p.name;
                }
            }
            frame.heroes.push_back(hero);
        }
    }
    frame.status = host_ != nullptr ? status_line(*host_) : status_line(*client_);
    // The frame only points at the log and the chat lines, so it must be drawn while this session
    // object exists.
    frame.log = &log_;
    frame.last_chat = &last_chat_;
    frame.chat_open = chat_.is_open();
    frame.chat_text = chat_.text();
    return frame;
}

}  // namespace orvane::net
