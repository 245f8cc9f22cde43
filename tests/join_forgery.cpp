// join_forgery HOST:PORT MOD_HASH_HEX cycle SECONDS: joins from one address with a new name and
// leaves as soon as it is accepted, over and over for SECONDS; prints the joins accepted and the
// requests left unanswered.
//
// join_forgery HOST:PORT MOD_HASH_HEX crowd N: N players behind one address (127.0.0.2, a port
// each) join 2 s apart; at 30 s the link of all of them drops for 12 s. Prints when each got in,
// its slot, and when it was back in which slot; runs 75 s.
//
// join_forgery HOST:PORT MOD_HASH_HEX swarm N SECONDS: a player joins from 127.0.0.4; 2 s later N
// addresses (127.0.1.1 on) start to join and leave over and over until SECONDS; at a third of it a
// new player joins from 127.0.0.3, and at half of it the first player's link drops for 12 s. Prints
// when each player got in and in which slot, when the first was back and in which slot, and the
// cycles accepted every 10 s.
//
// join_forgery HOST:PORT MOD_HASH_HEX flood N: what one joined peer can do to a session with a real
// guest named "Gast" that chats. N players join from 127.0.0.5 on and wait until they see the guest;
// then a peer joins from 127.0.0.9 and keeps its link alive. 2 s later it sends 3,000 joins with its
// own token (each a fresh nonce with its cookie, from two ports of its address) in under a second,
// three rounds 6 s apart; then 600 addresses (127.0.2.1 on) join and leave for 20 s. The players
// play on until each has heard 30 of the guest's lines or 150 s have passed. Prints what the peer
// got in each round, the cycles, and for each player whether it was dropped and the guest's lines it
// heard; exits 0 when no player was dropped and each heard all 30, 1 otherwise.
//
// join_forgery HOST:PORT MOD_HASH_HEX turnover ROUNDS: observers Obs0 (127.0.0.21) and Obs1
// (127.0.0.22, 0.25 s round trip) join; each round X joins, stays 0.05 s and leaves, and Y takes its
// slot 0 to 0.5 s later (spread over the rounds), chats at once and leaves 0.6 s later; both send hero
// states. Prints how many lines each observer heard under the right name, without one and under X's,
// and how often a hero moved under another player's name; exits 0 when all were right.
//
// join_forgery HOST:PORT MOD_HASH_HEX chatchurn N SECONDS: two players stay (127.0.0.23, and
// 127.0.0.24 0.5 s away) and chat a line every 2.6 s; N addresses (127.0.2.1 on) join, send five chat
// lines and leave over and over for SECONDS. Prints the cycles, and for each staying player whether
// it was dropped and the other's lines it heard; exits 0 when nobody was dropped and no line was lost.
//
// join_forgery HOST:PORT MOD_HASH_HEX stall SECONDS RTT ROUNDS [LINES]: an observer (127.0.0.25, RTT s
// round trip) stays; each round a speaker joins from 127.0.5.1 on, and once it is in, the observer's
// client stops for SECONDS while the speaker says LINES lines (8), five at once and the rest a second
// apart, and leaves. Prints the lines the observer heard under their speaker's name of those said;
// exits 0 when it heard all of them, each before its speaker's leave, and was not dropped.
//
// join_forgery HOST:PORT MOD_HASH_HEX rejoin REJOINS TAKEN RTT [MARK]: an observer (127.0.0.26, RTT s
// round trip; none when RTT is negative) stays; a player joins from 127.0.6.1, says five lines, opens
// REJOINS more links at once with its token and says five on each, and leaves; TAKEN s later a new
// player takes its place and says twelve lines, five at once and the rest 1.15 s apart. MARK, when
// given, is a file written as the burst starts, for whoever stops a real guest then. Prints the lines
// the observer heard of each; exits 0 when it heard all twelve of the new player's under its name.
//
// join_forgery HOST:PORT MOD_HASH_HEX: attacks a running host the way a stranger on the network
// would. It collects join cookies at three addresses of its own, then sends joins with cookies
// forged from them from two addresses that never asked (another port of its own machine and
// another machine's address). Prints what came back and whether each of those addresses went
// unheard afterwards; exits 0 when every forgery got only a new challenge, 1 when one was answered
// as a valid join, 2 when the host never answered at all.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/saturate_cast.hpp"
#include "net/cookie_forgery.hpp"
#include "net/datagrams.hpp"
#include "net/net_address.hpp"
#include "net/net_client.hpp"
#include "net/udp_socket.hpp"

namespace {

using namespace orvane;

std::unique_ptr<net::UdpSocket> socket_at(std::uint32_t ip) {
    auto s = std::make_unique<net::UdpSocket>();
    // Where the system keeps loopback to 127.0.0.1 alone, ports tell the addresses apart.
    if (!s->open(net::NetAddress{ip, 0}) && !s->open(net::NetAddress{0x7F000001u, 0})) return nullptr;
    return s;
}

std::vector<std::uint8_t> request(std::uint32_t nonce, std::uint32_t mod_hash, std::uint32_t cookie) {
    net::JoinRequest r;
    r.nonce = nonce;
    r.mod_hash = mod_hash;
    r.hero_class = 3;
    r.name = "Faelscher";
    return net::encode_join_request(r, cookie);
}

struct Replies {
    int challenges = 0;
    int answers = 0;           // accepts and rejects: the cookie was taken
    std::uint32_t cookie = 0;  // of the last challenge
};

Replies collect(net::UdpSocket& s, const net::NetAddress& host, double seconds) {
    Replies out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        net::Datagram d;
        if (!s.receive(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!(d.sender == host)) continue;
        net::PacketReader r(d.bytes);
        net::PeerHeader h;
        if (!net::decode_peer_header(r, h)) continue;
        if (h.kind == net::peer_kind::join_challenge) {
            ++out.challenges;
            out.cookie = h.connection_id;
        } else if (h.kind == net::peer_kind::join_accept || h.kind == net::peer_kind::join_reject) {
            ++out.answers;
        }
    }
    return out;
}

// The first reply from the host within `seconds`, of one of the kinds asked for.
bool reply(net::UdpSocket& s, const net::NetAddress& host, double seconds, std::uint8_t kind, net::PeerHeader& out) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    net::Datagram d;
    while (std::chrono::steady_clock::now() < end) {
        if (!s.receive(d)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        net::PacketReader r(d.bytes);
        if (d.sender == host && net::decode_peer_header(r, out) && out.kind == kind) return true;
    }
    return false;
}

int cycle(const net::NetAddress& host, std::uint32_t mod_hash, double seconds) {
    auto s = socket_at(0x7F000001u);
    if (!s) return 2;
    int accepted = 0, unanswered = 0;
    std::uint32_t nonce = 0x61000000u;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        ++nonce;
        net::JoinRequest r;
        r.nonce = nonce;
        r.mod_hash = mod_hash;
        r.hero_class = 3;
        r.name = "Zykler " + std::to_string(nonce & 0xFFFFFF);
        auto bytes = net::encode_join_request(r, 0);
        s->send_to(host, bytes.data(), bytes.size());
        net::PeerHeader h;
        if (!reply(*s, host, 0.2, net::peer_kind::join_challenge, h)) {
            ++unanswered;
            continue;
        }
        bytes = net::encode_join_request(r, h.connection_id);
        s->send_to(host, bytes.data(), bytes.size());
        if (!reply(*s, host, 0.2, net::peer_kind::join_accept, h)) {
            ++unanswered;
            continue;
        }
        ++accepted;
        net::PeerHeader leave;
        leave.kind = net::peer_kind::leave;
        leave.connection_id = h.connection_id;
        const std::uint8_t reason[1] = {net::leave_reason::left};
        bytes = net::encode_peer_datagram(leave, reason);
        s->send_to(host, bytes.data(), bytes.size());
    }
    std::printf("cycles accepted %d, requests unanswered %d in %.0f s\n", accepted, unanswered, seconds);
    return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Player {
    std::unique_ptr<net::UdpSocket> socket;
    std::unique_ptr<net::NetClient> client;
    double in = -1, back = -1;
    int slot = -1, back_slot = -1;
    std::string said;  // a refusal or failure
};

std::unique_ptr<net::NetClient> player_client(net::UdpSocket& s, const net::NetAddress& host, std::uint32_t mod_hash,
                                              const std::string& name, std::uint32_t seed) {
    return std::make_unique<net::NetClient>(s, host, net::PeerIdentity{3, name, mod_hash, 1}, seed,
                                            net::ChannelParams{});
}

void follow(Player& p, double t, bool dropped) {
    for (const auto& e : p.client->take_events()) {
        if (e.kind == net::session_event::connected && p.in < 0) {
            p.in = t;
            p.slot = e.slot;
        } else if (e.kind == net::session_event::reconnected && dropped) {
            p.back = t;
            p.back_slot = e.slot;
        } else if (e.kind == net::session_event::rejected || e.kind == net::session_event::failed) {
            p.said = e.text;
        }
    }
}

int crowd(const net::NetAddress& host, std::uint32_t mod_hash, int n) {
    std::vector<Player> players(static_cast<std::size_t>(n));
    const auto start = std::chrono::steady_clock::now();
    const double drop_at = 30.0, drop_for = 12.0, end = 75.0;
    for (double t = 0; t < end; t = seconds_since(start)) {
        const bool dropping = t >= drop_at && t < drop_at + drop_for;
        for (int i = 0; i < n; ++i) {
            Player& p = players[std::size_t(i)];
            if (!p.client && t >= 2.0 * i) {
                p.socket = socket_at(0x7F000002u);
                if (!p.socket) return 2;
                p.client = player_client(*p.socket, host, mod_hash, "Nachbar " + std::to_string(i), 77u + i);
            }
            if (!p.client) continue;
            if (dropping) {  // the router's link is down: nothing goes out, nothing comes in
                net::Datagram lost;
                while (p.socket->receive(lost)) {
                }
                continue;
            }
            p.client->update(t);
            follow(p, t, t >= drop_at);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int in = 0, back = 0;
    for (int i = 0; i < n; ++i) {
        const Player& p = players[std::size_t(i)];
        std::printf("player %d asked at %.1f s: in at %.2f s slot %d; after the drop back at %.2f s slot %d; %s%s\n", i,
                    2.0 * i, p.in, p.slot, p.back, p.back_slot, p.client->state_name(),
                    p.said.empty() ? "" : (" (" + p.said + ")").c_str());
        in += p.in >= 0;
        back += p.back >= 0 && p.back_slot == p.slot;
    }
    std::printf("in %d of %d, back in their slots %d of %d\n", in, n, back, n);
    return in == n && back == n ? 0 : 1;
}

// One address that joins and leaves over and over: a request, the request with its cookie, a Leave
// once accepted; a refused one asks again a quarter of a second later, as a client would.
struct Cycler {
    std::unique_ptr<net::UdpSocket> socket;
    std::uint32_t nonce = 0;
    int step = 0;  // 0: send a request, 1: waiting for the challenge, 2: waiting for the answer, 3: refused
    double sent = 0;
    net::JoinRequest request;
    std::uint32_t last_id = 0;  // of the latest accept
};

struct CycleCounts {
    int accepted = 0, refused = 0, unanswered = 0;
    int full = 0;  // of the refused: "Sitzung voll"
};

// One step of a cycler at time t; true when a join of it was accepted.
bool cycle_step(Cycler& c, const net::NetAddress& host, std::uint32_t mod_hash, double t, CycleCounts& counts,
                int lines = 0) {
    bool joined = false;
    if (c.step == 0) {
        c.request = net::JoinRequest{};
        c.request.nonce = ++c.nonce;
        c.request.mod_hash = mod_hash;
        c.request.hero_class = 3;
        c.request.name = "Zykler " + std::to_string(c.nonce & 0xFFFFFF);
        const auto bytes = net::encode_join_request(c.request, 0);
        c.socket->send_to(host, bytes.data(), bytes.size());
        c.step = 1;
        c.sent = t;
    }
    net::Datagram d;
    while (c.socket->receive(d)) {
        net::PacketReader r(d.bytes);
        net::PeerHeader h;
        if (!(d.sender == host) || !net::decode_peer_header(r, h)) continue;
        if (c.step == 1 && h.kind == net::peer_kind::join_challenge) {
            const auto bytes = net::encode_join_request(c.request, h.connection_id);
            c.socket->send_to(host, bytes.data(), bytes.size());
            c.step = 2;
        } else if (h.kind == net::peer_kind::join_accept) {
            // A late accept is left at once too: the address only ever joins to leave.
            if (h.connection_id == c.last_id) continue;
            c.last_id = h.connection_id;
            ++counts.accepted;
            joined = true;
            net::PeerHeader line;
            line.kind = net::peer_kind::chat;
            line.reliable = true;
            line.connection_id = h.connection_id;
            for (int i = 1; i <= lines; ++i) {
                line.sequence = std::uint16_t(i);
                const auto bytes = net::encode_peer_datagram(line, net::encode_chat(net::ChatLine{0, "Zyklus"}));
                c.socket->send_to(host, bytes.data(), bytes.size());
            }
            net::PeerHeader leave;
            leave.kind = net::peer_kind::leave;
            leave.connection_id = h.connection_id;
            const std::uint8_t reason[1] = {net::leave_reason::left};
            const auto bytes = net::encode_peer_datagram(leave, reason);
            c.socket->send_to(host, bytes.data(), bytes.size());
            c.step = 0;
        } else if (c.step == 2 && h.kind == net::peer_kind::join_reject) {
            ++counts.refused;
            net::JoinReject reject;
            counts.full += net::decode_join_reject(r, reject) && reject.reason == net::reject_reason::full;
            c.step = 3;
            c.sent = t;
        }
    }
    if (c.step == 3 && t - c.sent >= 0.25) c.step = 0;
    if ((c.step == 1 || c.step == 2) && t - c.sent >= 0.25) {
        ++counts.unanswered;
        c.step = 0;
    }
    return joined;
}

int swarm(const net::NetAddress& host, std::uint32_t mod_hash, int n, double seconds) {
    std::vector<Cycler> cyclers(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        cyclers[std::size_t(i)].socket = socket_at(0x7F000100u + std::uint32_t(i) + 1);
        if (!cyclers[std::size_t(i)].socket) return 2;
        cyclers[std::size_t(i)].nonce = 0x62000000u + std::uint32_t(i) * 0x10000u;
    }
    Player newcomer, returner;
    returner.socket = socket_at(0x7F000004u);
    if (!returner.socket) return 2;
    returner.client = player_client(*returner.socket, host, mod_hash, "Rueckkehrer", 4712u);
    const double drop_at = seconds / 2, drop_for = 12.0;
    CycleCounts counts;
    std::vector<int> per_ten(static_cast<std::size_t>(seconds / 10) + 1);
    const auto start = std::chrono::steady_clock::now();
    for (double t = 0; t < seconds; t = seconds_since(start)) {
        const bool dropping = t >= drop_at && t < drop_at + drop_for;
        if (dropping) {  // the player's link is down: nothing goes out, nothing comes in
            net::Datagram lost;
            while (returner.socket->receive(lost)) {
            }
        } else {
            returner.client->update(t);
            follow(returner, t, t >= drop_at);
        }
        for (Cycler& c : cyclers) {
            if (t < 2.0) break;
            if (cycle_step(c, host, mod_hash, t, counts)) {
                ++per_ten[std::min(per_ten.size() - 1, orvane::saturate_cast<std::size_t>(t / 10))];
            }
        }
        if (!newcomer.client && t >= seconds / 3) {
            newcomer.socket = socket_at(0x7F000003u);
            if (!newcomer.socket) return 2;
            newcomer.client = player_client(*newcomer.socket, host, mod_hash, "Neuling", 4711u);
            newcomer.back = t;  // when it asked
        }
        if (newcomer.client) {
            newcomer.client->update(t);
            follow(newcomer, t, false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("%d addresses for %.0f s: cycles accepted %d, refused %d, unanswered %d\n", n, seconds, counts.accepted,
                counts.refused, counts.unanswered);
    std::printf("cycles accepted every 10 s:");
    for (int n : per_ten) std::printf(" %d", n);
    std::printf("\n");
    std::printf("returning player in at %.2f s slot %d; link down %.0f-%.0f s; back at %.2f s slot %d; %s%s\n",
                returner.in, returner.slot, drop_at, drop_at + drop_for, returner.back, returner.back_slot,
                returner.client->state_name(), returner.said.empty() ? "" : (" (" + returner.said + ")").c_str());
    std::printf("new player asked at %.2f s, in at %.2f s (after %.2f s) slot %d; %s%s\n", newcomer.back, newcomer.in,
                newcomer.in - newcomer.back, newcomer.slot, newcomer.client ? newcomer.client->state_name() : "-",
                newcomer.said.empty() ? "" : (" (" + newcomer.said + ")").c_str());
    return newcomer.in >= 0 && returner.back >= 0 && returner.back_slot == returner.slot ? 0 : 1;
}

// A socket far away: what it sends and what reaches it each wait half of `rtt`.
class FarSocket final : public net::DatagramTransport {
public:
    FarSocket(std::unique_ptr<net::UdpSocket> s, double rtt) : socket_(std::move(s)), half_(rtt / 2) {}

    bool send_to(const net::NetAddress& to, const std::uint8_t* data, std::size_t size) override {
        outgoing_.push_back({clock() + half_, {to, std::vector<std::uint8_t>(data, data + size)}});
        return true;
    }
    bool receive(net::Datagram& out) override {
        const double now = clock();
        while (!outgoing_.empty() && outgoing_.front().due <= now) {
            const net::Datagram& d = outgoing_.front().datagram;
            socket_->send_to(d.sender, d.bytes.data(), d.bytes.size());
            outgoing_.pop_front();
        }
        net::Datagram d;
        while (socket_->receive(d)) incoming_.push_back({now + half_, std::move(d)});
        if (incoming_.empty() || incoming_.front().due > now) return false;
        out = std::move(incoming_.front().datagram);
        incoming_.pop_front();
        return true;
    }
    net::NetAddress local_address() const override { return socket_->local_address(); }

private:
    struct Timed {
        double due = 0;
        net::Datagram datagram;  // outgoing ones carry the receiver in `sender`
    };
    static double clock() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    std::unique_ptr<net::UdpSocket> socket_;
    double half_;
    std::deque<Timed> outgoing_, incoming_;
};

struct Observer {
    std::unique_ptr<net::UdpSocket> socket;
    std::unique_ptr<FarSocket> far;
    std::unique_ptr<net::NetClient> client;
    std::vector<net::SessionEvent> chat;
    int dropped = 0;
    std::string why;
};

bool open_observer(Observer& o, std::uint32_t ip, double rtt, const net::NetAddress& host, std::uint32_t mod_hash,
                   const std::string& name, std::uint32_t seed) {
    o.socket = socket_at(ip);
    if (!o.socket) return false;
    net::DatagramTransport* t = o.socket.get();
    if (rtt > 0) {
        o.far = std::make_unique<FarSocket>(std::move(o.socket), rtt);
        t = o.far.get();
    }
    o.client =
        std::make_unique<net::NetClient>(*t, host, net::PeerIdentity{3, name, mod_hash, 1}, seed, net::ChannelParams{});
    return true;
}

void watch(Observer& o, double t) {
    o.client->update(t);
    for (const auto& e : o.client->take_events()) {
        if (e.kind == net::session_event::chat) o.chat.push_back(e);
        if (e.kind == net::session_event::reconnecting || e.kind == net::session_event::failed ||
            e.kind == net::session_event::rejected) {
            ++o.dropped;
            o.why = e.text;
        }
    }
}

// Leaves, and lets the far ones' Leaves go out.
void leave_all(Observer* list, int n) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) list[i].client->leave(0);
    while (seconds_since(start) < 0.5) {
        for (int i = 0; i < n; ++i) {
            net::Datagram d;
            if (list[i].far) list[i].far->receive(d);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A place changing hands: X joins, stays 0.05 s and leaves; Y takes its slot 0 to 0.5 s later and chats
// at once; both send hero states. Observers Obs0 and Obs1 (0.25 s round trip) must hear each line
// under Y's name and never see one player's hero under the other's name.
int turnover(const net::NetAddress& host, std::uint32_t mod_hash, int rounds) {
    Observer obs[2];
    for (int i = 0; i < 2; ++i) {
        if (!open_observer(obs[i], 0x7F000015u + std::uint32_t(i), i == 1 ? 0.25 : 0, host, mod_hash,
                           "Obs" + std::to_string(i), 300u + std::uint32_t(i))) {
            return 2;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    int wrong_heroes = 0;
    std::string first_wrong;
    std::vector<Observer> movers;  // X and Y of every round
    movers.reserve(std::size_t(rounds) * 2);
    auto play = [&](double seconds) {
        const double until = seconds_since(start) + seconds;
        for (double t = seconds_since(start); t < until; t = seconds_since(start)) {
            for (Observer& o : obs) {
                watch(o, t);
                for (const net::RemotePeer& p : o.client->peers()) {
                    if (!p.has_samples || p.slot == 0 || p.snapshots.samples().empty()) continue;
                    const int x = int(p.snapshots.samples().back().state.x);
                    const bool y = x >= 2000;
                    const std::string mover = (y ? "Y" : "X") + std::to_string(x % 1000);
                    if (p.name == mover && p.hero_class == (y ? 4u : 1u)) continue;
                    if (wrong_heroes++ == 0) first_wrong = mover + " moved as \"" + p.name + "\"";
                }
            }
            for (Observer& m : movers) watch(m, t);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    for (double waited = 0;
         obs[0].client->state() != net::ClientState::connected || obs[1].client->state() != net::ClientState::connected;
         waited += 0.05) {
        if (waited > 30) {
            std::printf("the observers never got in\n");
            return 1;
        }
        play(0.05);
    }
    play(1.0);
    auto mover = [&](const std::string& name, std::uint32_t ip, std::uint32_t hero_class, float x) -> Observer& {
        Observer& m = movers.emplace_back();
        m.socket = socket_at(ip);
        if (m.socket) {
            m.client =
                std::make_unique<net::NetClient>(*m.socket, host, net::PeerIdentity{hero_class, name, mod_hash, 1},
                                                 0x7700u + std::uint32_t(movers.size()), net::ChannelParams{});
            m.client->set_own_state(net::HeroState{x, 0, 0, 0, 0});
        }
        return m;
    };
    int same_slot = 0;
    for (int k = 0; k < rounds; ++k) {
        const double spacing = rounds > 1 ? 0.5 * k / (rounds - 1) : 0;
        Observer& x = mover("X" + std::to_string(k), 0x7F000400u + std::uint32_t(2 * k + 1), 1, 1000.0f + float(k));
        if (!x.client) return 2;
        for (int i = 0; i < 400 && x.client->state() != net::ClientState::connected; ++i) play(0.005);
        play(0.05);
        x.client->leave(seconds_since(start));
        play(spacing);
        Observer& y = mover("Y" + std::to_string(k), 0x7F000400u + std::uint32_t(2 * k + 2), 4, 2000.0f + float(k));
        if (!y.client) return 2;
        for (int i = 0; i < 400 && y.client->state() != net::ClientState::connected; ++i) play(0.005);
        same_slot += y.client->slot() == x.client->slot() && y.client->state() == net::ClientState::connected;
        y.client->send_chat("Zeile " + std::to_string(k));
        play(0.6);
        y.client->leave(seconds_since(start));
    }
    play(2.0);
    int ok = 0;
    for (int i = 0; i < 2; ++i) {
        int right = 0, unnamed = 0, as_x = 0;
        for (const auto& e : obs[i].chat) {
            const std::string k = e.text.substr(6);
            right += e.name == "Y" + k;
            unnamed += e.name.empty();
            as_x += e.name == "X" + k;
        }
        std::printf("Obs%d%s: %d of %d lines under the right name, %d without a name, %d under X's name; dropped %d\n",
                    i, i == 1 ? " (0.25 s round trip)" : "", right, rounds, unnamed, as_x, obs[i].dropped);
        ok += right == rounds && obs[i].dropped == 0;
    }
    std::printf("Y took X's slot in %d of %d rounds; heroes seen under another player's name: %d%s\n", same_slot,
                rounds, wrong_heroes, first_wrong.empty() ? "" : (" (first: " + first_wrong + ")").c_str());
    leave_all(obs, 2);
    std::fflush(stdout);
    return ok == 2 && wrong_heroes == 0 && same_slot == rounds ? 0 : 1;
}

// A slow player hears a speaker out: the observer Obs (127.0.0.25, `rtt` s round trip) joins; each round
// a speaker S<k> joins from 127.0.5.<k+1>, and once it is in, the observer's client stops for `seconds`
// (it reads and sends nothing) while the speaker says `lines` lines, five at once and the rest a second
// apart (1.15 s, within its allowance whatever the host's frames), and leaves 0.1 s after its last.
// Prints the lines the observer heard under their speaker's name of those said, those under no name or
// another, the lines it heard after their speaker's leave, and whether it was dropped; exits 0 when all
// were right.
int stall(const net::NetAddress& host, std::uint32_t mod_hash, double seconds, double rtt, int rounds, int lines) {
    Observer obs;
    if (!open_observer(obs, 0x7F000019u, rtt, host, mod_hash, "Obs", 700u)) return 2;
    std::vector<net::SessionEvent> story;  // the observer's joins, leaves and lines, in order
    int dropped = 0;
    std::string why;
    std::vector<Player> speakers;
    speakers.reserve(std::size_t(rounds));
    const auto start = std::chrono::steady_clock::now();
    double stall_end = -1;
    auto play = [&](double secs) {
        const double until = seconds_since(start) + secs;
        for (double t = seconds_since(start); t < until; t = seconds_since(start)) {
            if (t >= stall_end) {
                obs.client->update(t);
                for (const auto& e : obs.client->take_events()) {
                    if (e.kind == net::session_event::chat || e.kind == net::session_event::player_joined ||
                        e.kind == net::session_event::player_left) {
                        story.push_back(e);
                    }
                    if (e.kind == net::session_event::reconnecting || e.kind == net::session_event::failed ||
                        e.kind == net::session_event::rejected) {
                        ++dropped;
                        why = e.text;
                    }
                }
            }
            for (Player& s : speakers) {
                if (s.back >= 0) continue;  // it left
                s.client->update(t);
                s.client->take_events();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    for (double waited = 0; obs.client->state() != net::ClientState::connected; waited += 0.05) {
        if (waited > 30) {
            std::printf("the observer never got in\n");
            return 1;
        }
        play(0.05);
    }
    play(1.0);
    int said = 0;
    for (int k = 0; k < rounds; ++k) {
        const std::string name = "S" + std::to_string(k);
        Player& s = speakers.emplace_back();
        s.socket = socket_at(0x7F000500u + std::uint32_t(k) + 1);
        if (!s.socket) return 2;
        s.client = player_client(*s.socket, host, mod_hash, name, 0x7800u + std::uint32_t(k));
        for (double waited = 0; s.client->state() != net::ClientState::connected; waited += 0.02) {
            if (waited > 30) {
                std::printf("%s never got in\n", name.c_str());
                return 1;
            }
            play(0.02);
        }
        stall_end = seconds_since(start) + seconds;
        int n = 0;
        for (; n < 5; ++n) s.client->send_chat(name + " " + std::to_string(n + 1));
        for (int i = 5; i < lines; ++i) {
            play(1.15);  // a second, and a margin for the host's frames: its allowance is one a second
            s.client->send_chat(name + " " + std::to_string(++n));
        }
        said += n;
        play(0.1);
        s.client->leave(seconds_since(start));
        s.back = seconds_since(start);
        play(std::max(0.0, stall_end - seconds_since(start)) + 3 * rtt + 2.0);
    }
    int right = 0, wrong = 0, after_leave = 0;
    std::vector<bool> left(std::size_t(rounds), false);
    for (const auto& e : story) {
        const auto space = e.text.find(' ');
        if (e.kind == net::session_event::player_left && e.name.size() > 1 && e.name[0] == 'S') {
            left[std::size_t(std::atoi(e.name.c_str() + 1)) % left.size()] = true;
        }
        if (e.kind != net::session_event::chat || space == std::string::npos || e.text[0] != 'S') continue;
        const std::string speaker = e.text.substr(0, space);
        right += e.name == speaker;
        wrong += e.name != speaker;
        after_leave += left[std::size_t(std::atoi(speaker.c_str() + 1)) % left.size()];
    }
    std::printf(
        "Obs (stalled %.0f s, %.2f s round trip): %d of %d lines heard under their speaker's name, %d under no or "
        "another name, %d after their speaker's leave; dropped %d%s\n",
        seconds, rtt, right, said, wrong, after_leave, dropped, why.empty() ? "" : (" (" + why + ")").c_str());
    leave_all(&obs, 1);
    std::fflush(stdout);
    return right == said && wrong == 0 && after_leave == 0 && dropped == 0 ? 0 : 1;
}

// A player's rejoin burst and the next player in its place: the observer Obs (127.0.0.26, `rtt` s round
// trip; none when `rtt` is negative) joins; a player "Erster" joins from 127.0.6.1, and once everyone
// has heard of it (when MARK is given, that file is written then), it says five lines, opens `rejoins`
// more links at once with its token from further ports, says five lines on each, and leaves; `taken`
// seconds later "Neu" joins from 127.0.6.2, takes its place and says five lines at once and seven
// 1.15 s apart. Prints the lines the observer heard of each; exits 0 when it heard all twelve of Neu's
// under its name and no more of Erster's than five.
int rejoin(const net::NetAddress& host, std::uint32_t mod_hash, int rejoins, double taken, double rtt,
           const char* mark) {
    Observer obs;
    const bool watching = rtt >= 0;
    if (watching && !open_observer(obs, 0x7F00001Au, rtt, host, mod_hash, "Obs", 900u)) return 2;
    const auto start = std::chrono::steady_clock::now();
    Player next;
    auto play = [&](double secs) {
        const double until = seconds_since(start) + secs;
        for (double t = seconds_since(start); t < until; t = seconds_since(start)) {
            if (watching) watch(obs, t);
            if (next.client) {
                next.client->update(t);
                next.client->take_events();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    for (double waited = 0; watching && obs.client->state() != net::ClientState::connected; waited += 0.05) {
        if (waited > 30) {
            std::printf("the observer never got in\n");
            return 1;
        }
        play(0.05);
    }
    play(1.0);

    // Erster's links, each on a port of its own; the lines of each are numbered from 1.
    std::vector<std::unique_ptr<net::UdpSocket>> links;
    std::uint32_t token = 0, id = 0, nonce = 0x66000000u;
    int slot = -1, said = 0;
    auto open_link = [&]() -> bool {
        links.push_back(socket_at(0x7F000601u));
        if (!links.back()) return false;
        net::JoinRequest r;
        r.nonce = ++nonce;
        r.mod_hash = mod_hash;
        r.rejoin_token = token;
        r.hero_class = 3;
        r.name = "Erster";
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto bytes = net::encode_join_request(r, 0);
            links.back()->send_to(host, bytes.data(), bytes.size());
            net::PeerHeader h;
            if (!reply(*links.back(), host, 0.25, net::peer_kind::join_challenge, h)) continue;
            bytes = net::encode_join_request(r, h.connection_id);
            links.back()->send_to(host, bytes.data(), bytes.size());
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            net::Datagram d;
            while (std::chrono::steady_clock::now() < end) {
                if (!links.back()->receive(d)) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                net::PacketReader pr(d.bytes);
                net::JoinAccept a;
                if (!(d.sender == host) || !net::decode_peer_header(pr, h) || h.kind != net::peer_kind::join_accept ||
                    !net::decode_join_accept(pr, a) || a.nonce != r.nonce) {
                    continue;
                }
                id = h.connection_id;
                token = a.rejoin_token;
                slot = a.slot;
                return true;
            }
        }
        return false;
    };
    auto say_five = [&]() {
        net::PeerHeader h;
        h.kind = net::peer_kind::chat;
        h.reliable = true;
        h.connection_id = id;
        for (int n = 1; n <= 5; ++n) {
            h.sequence = std::uint16_t(n);
            const auto bytes =
                net::encode_peer_datagram(h, net::encode_chat(net::ChatLine{0, "Erster " + std::to_string(++said)}));
            links.back()->send_to(host, bytes.data(), bytes.size());
        }
    };
    if (!open_link()) {
        std::printf("Erster never got in\n");
        return 1;
    }
    play(2.0 + std::max(0.0, rtt));  // everyone has heard of it
    if (mark) std::fclose(std::fopen(mark, "w"));
    const double burst = seconds_since(start);
    say_five();
    for (int r = 0; r < rejoins; ++r) {
        if (!open_link()) {
            std::printf("Erster's link %d was refused\n", r + 2);
            return 1;
        }
        say_five();
    }
    const double burst_took = seconds_since(start) - burst;
    play(0.05);
    net::PeerHeader leave;
    leave.kind = net::peer_kind::leave;
    leave.connection_id = id;
    const std::uint8_t reason[1] = {net::leave_reason::left};
    const auto bytes = net::encode_peer_datagram(leave, reason);
    links.back()->send_to(host, bytes.data(), bytes.size());
    play(taken);

    next.socket = socket_at(0x7F000602u);
    if (!next.socket) return 2;
    next.client = player_client(*next.socket, host, mod_hash, "Neu", 0x7900u);
    for (double waited = 0; next.client->state() != net::ClientState::connected; waited += 0.02) {
        if (waited > 30) {
            std::printf("Neu never got in\n");
            return 1;
        }
        play(0.02);
    }
    const bool same_slot = next.client->slot() == slot;
    int m = 0;
    for (; m < 5; ++m) next.client->send_chat("Neu " + std::to_string(m + 1));
    for (; m < 12; ++m) {
        play(1.15);  // a second, and a margin for the host's frames: its allowance is one a second
        next.client->send_chat("Neu " + std::to_string(m + 1));
    }
    play(6 * std::max(0.0, rtt) + 8.0);
    int first = 0, newcomer = 0, wrong = 0;
    for (const auto& e : obs.chat) {
        const std::string speaker = e.text.substr(0, e.text.find(' '));
        first += speaker == "Erster" && e.name == speaker;
        newcomer += speaker == "Neu" && e.name == speaker;
        wrong += e.name != speaker;
    }
    std::printf(
        "Erster said %d lines on %d links in %.2f s and left; Neu took slot %d %s %.2f s later and said 12. Obs "
        "(%.2f s round trip): heard %d of Neu's 12, %d of Erster's, %d under no or another name; dropped %d%s\n",
        said, rejoins + 1, burst_took, int(next.client->slot()), same_slot ? "(its place)" : "(another place)", taken,
        rtt, newcomer, first, wrong, obs.dropped, obs.why.empty() ? "" : (" (" + obs.why + ")").c_str());
    next.client->leave(seconds_since(start));
    if (watching) leave_all(&obs, 1);
    std::fflush(stdout);
    return !watching || (newcomer == 12 && first <= 5 && wrong == 0 && obs.dropped == 0) ? 0 : 1;
}

// Two players stay and chat a line every 2.6 s, one of them 0.5 s away; N addresses (127.0.2.1 on)
// join, send five lines and leave over and over for SECONDS. Prints the cycles and for each staying
// player whether it was dropped and the other's lines it heard; exits 0 when nobody was dropped and
// every line arrived.
int chat_churn(const net::NetAddress& host, std::uint32_t mod_hash, int n, double seconds) {
    Observer stay[2];
    for (int i = 0; i < 2; ++i) {
        if (!open_observer(stay[i], 0x7F000017u + std::uint32_t(i), i == 1 ? 0.5 : 0, host, mod_hash,
                           "Bleibt" + std::to_string(i), 500u + std::uint32_t(i))) {
            return 2;
        }
    }
    std::vector<Cycler> cyclers(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        cyclers[std::size_t(i)].socket = socket_at(0x7F000200u + std::uint32_t(i) + 1);
        if (!cyclers[std::size_t(i)].socket) return 2;
        cyclers[std::size_t(i)].nonce = 0x65000000u + std::uint32_t(i) * 0x10000u;
    }
    const auto start = std::chrono::steady_clock::now();
    int said[2] = {0, 0};
    double next_line[2] = {-1, -1};
    bool chatting = true;
    auto play = [&](double t) {
        for (int i = 0; i < 2; ++i) {
            watch(stay[i], t);
            if (stay[i].client->state() != net::ClientState::connected) continue;
            if (next_line[i] < 0) next_line[i] = t + 1.0;
            if (chatting && t >= next_line[i]) {
                stay[i].client->send_chat("Zeile " + std::to_string(++said[i]));
                next_line[i] += 2.6;
            }
        }
    };
    for (double t = 0; stay[0].client->state() != net::ClientState::connected ||
                       stay[1].client->state() != net::ClientState::connected;
         t = seconds_since(start)) {
        if (t > 30) {
            std::printf("the staying players never got in\n");
            return 1;
        }
        play(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double from = seconds_since(start) + 2.0;
    CycleCounts counts;
    for (double t = seconds_since(start); t < from + seconds; t = seconds_since(start)) {
        play(t);
        if (t >= from) {
            for (Cycler& c : cyclers) cycle_step(c, host, mod_hash, t, counts, 5);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    chatting = false;
    for (double t = seconds_since(start), end = t + 8; t < end; t = seconds_since(start)) {
        play(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf(
        "%d addresses for %.0f s, five lines a link: cycles accepted %d, refused %d (%d of them as full), "
        "unanswered %d\n",
        n, seconds, counts.accepted, counts.refused, counts.full, counts.unanswered);
    int ok = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string other = "Bleibt" + std::to_string(1 - i);
        int heard = 0;
        for (const auto& e : stay[i].chat) heard += e.name == other;
        std::printf("Bleibt%d%s: %s, dropped %d times%s, heard %d of %s's %d lines\n", i,
                    i == 1 ? " (0.5 s round trip)" : "", stay[i].client->state_name(), stay[i].dropped,
                    stay[i].why.empty() ? "" : (" (" + stay[i].why + ")").c_str(), heard, other.c_str(), said[1 - i]);
        ok += stay[i].dropped == 0 && heard == said[1 - i];
    }
    leave_all(stay, 2);
    std::fflush(stdout);
    return ok == 2 ? 0 : 1;
}

// A joined peer that sends joins with its own token: it keeps the link the host gave it last alive
// with a ping every half second, and tallies what the host answers.
struct TokenPeer {
    std::unique_ptr<net::UdpSocket> ports[2];
    std::uint32_t token = 0, id = 0, nonce = 0x63000000u;
    int link_port = 0;
    std::uint16_t sequence = 0;
    double last_ping = -1;
    int links = 0, challenges = 0, accepts = 0, rejects = 0, leaves = 0;
    int answered = 0;                // joins sent with their cookies
    std::vector<std::uint32_t> ids;  // of every link it had
    std::size_t bytes = 0;

    void send(int port, const std::vector<std::uint8_t>& b, const net::NetAddress& host) {
        ports[port]->send_to(host, b.data(), b.size());
        bytes += b.size();
    }
    net::JoinRequest request(std::uint32_t n, std::uint32_t mod_hash) const {
        net::JoinRequest r;
        r.nonce = n;
        r.mod_hash = mod_hash;
        r.rejoin_token = token;
        r.hero_class = 3;
        r.name = "Angreifer";
        return r;
    }
    // Answers challenges with their cookies and takes accepts as its link.
    void take(const net::NetAddress& host, std::uint32_t mod_hash) {
        for (int p : {1 - link_port, link_port}) {
            net::Datagram d;
            while (ports[p]->receive(d)) {
                net::PacketReader r(d.bytes);
                net::PeerHeader h;
                if (!(d.sender == host) || !net::decode_peer_header(r, h)) continue;
                if (h.kind == net::peer_kind::join_challenge) {
                    ++challenges;
                    const std::uint32_t n = r.get_u32();
                    if (!r.ok()) continue;
                    send(p, net::encode_join_request(request(n, mod_hash), h.connection_id), host);
                    ++answered;
                } else if (h.kind == net::peer_kind::join_accept) {
                    ++accepts;
                    net::JoinAccept a;
                    if (!net::decode_join_accept(r, a)) continue;
                    if (h.connection_id != id) {
                        ++links;
                        ids.push_back(h.connection_id);
                    }
                    id = h.connection_id;
                    token = a.rejoin_token;
                    link_port = p;
                } else if (h.kind == net::peer_kind::join_reject) {
                    ++rejects;
                } else if (h.kind == net::peer_kind::leave &&
                           std::find(ids.begin(), ids.end(), h.connection_id) != ids.end()) {
                    ++leaves;
                }
            }
        }
    }
    void keep_alive(const net::NetAddress& host, double t) {
        if (id == 0 || t - last_ping < 0.5) return;
        last_ping = t;
        net::PeerHeader ping;
        ping.kind = net::peer_kind::ping;
        ping.connection_id = id;
        ping.sequence = ++sequence;
        net::PacketWriter w;
        w.put_u32(0);
        send(link_port, net::encode_peer_datagram(ping, w.bytes()), host);
    }
};

int flood(const net::NetAddress& host, std::uint32_t mod_hash, int n) {
    constexpr int guest_lines = 30;
    struct Playing {
        Player p;
        int heard = 0;                                     // the guest's lines
        std::vector<int> notices = std::vector<int>(200);  // joins and leaves it heard, a second
        int dropped = 0;
        std::string why;
    };
    std::vector<Playing> players(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Playing& x = players[std::size_t(i)];
        x.p.socket = socket_at(0x7F000005u + std::uint32_t(i));
        if (!x.p.socket) return 2;
        x.p.client = player_client(*x.p.socket, host, mod_hash, "Mitspieler " + std::to_string(i + 1), 91u + i);
    }
    TokenPeer peer;
    for (auto& port : peer.ports) {
        port = socket_at(0x7F000009u);
        if (!port) return 2;
    }
    std::vector<Cycler> cyclers(600);
    for (std::size_t i = 0; i < cyclers.size(); ++i) {
        cyclers[i].socket = socket_at(0x7F000200u + std::uint32_t(i) + 1);
        if (!cyclers[i].socket) return 2;
        cyclers[i].nonce = 0x64000000u + std::uint32_t(i) * 0x10000u;
    }
    CycleCounts counts;
    std::vector<int> per_second(21);

    const auto start = std::chrono::steady_clock::now();
    double guest_seen = -1;
    auto play = [&](double t) {
        for (Playing& x : players) {
            x.p.client->update(t);
            for (const auto& e : x.p.client->take_events()) {
                if (e.kind == net::session_event::player_joined && e.name == "Gast" && guest_seen < 0) guest_seen = t;
                if (e.kind == net::session_event::chat && e.name == "Gast") ++x.heard;
                if (e.kind == net::session_event::player_joined || e.kind == net::session_event::player_left) {
                    ++x.notices[std::min(x.notices.size() - 1, orvane::saturate_cast<std::size_t>(t))];
                }
                if (e.kind == net::session_event::reconnecting || e.kind == net::session_event::failed ||
                    e.kind == net::session_event::rejected) {
                    ++x.dropped;
                    x.why = e.text;
                }
            }
        }
        peer.take(host, mod_hash);
        peer.keep_alive(host, t);
    };
    auto idle = [&](double until) {
        for (double t = seconds_since(start); t < until; t = seconds_since(start)) {
            play(t);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };

    // The players are in and see the guest; then the peer joins.
    for (double t = 0; guest_seen < 0; t = seconds_since(start)) {
        if (t > 600) {
            std::printf("the guest never came\n");
            return 1;
        }
        play(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double t0 = seconds_since(start);
    for (double asked = -1; peer.id == 0;) {
        const double t = seconds_since(start);
        if (t - t0 > 60) {
            std::printf("the peer never got in\n");
            return 1;
        }
        if (t - asked >= 0.25) {
            asked = t;
            peer.send(0, net::encode_join_request(peer.request(++peer.nonce, mod_hash), 0), host);
        }
        play(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("the peer is in from %s with its token\n", peer.ports[0]->local_address().to_string().c_str());
    const double t1 = seconds_since(start);
    for (int round = 0; round < 3; ++round) {
        idle(t1 + 2 + 6 * round);
        const int links = peer.links, accepts = peer.accepts, rejects = peer.rejects, leaves = peer.leaves;
        const std::size_t bytes = peer.bytes;
        const double from = seconds_since(start);
        // Every request without a cookie is answered by a challenge, and the peer answers that with
        // the cookie: 1,500 of each from each port.
        // 100 every 15 ms: the host's socket takes them in.
        const int answered = peer.answered;
        for (int sent = 0; sent < 3000;) {
            for (int i = 0; i < 100; ++i, ++sent) {
                // The port that does not hold its link first: the host then replaces a link elsewhere.
                peer.send((peer.link_port + 1 + sent) % 2,
                          net::encode_join_request(peer.request(++peer.nonce, mod_hash), 0), host);
            }
            const double next = seconds_since(start) + 0.015;
            for (double t = seconds_since(start); t < next; t = seconds_since(start)) play(t);
        }
        const double took = seconds_since(start) - from;
        idle(seconds_since(start) + 1.0);
        std::printf(
            "round %d: 3000 joins with its token in %.2f s, %d of them again with their cookies (%zu bytes "
            "in all): new links %d, accepts %d, rejects %d, Leaves to its links %d\n",
            round + 1, took, peer.answered - answered, peer.bytes - bytes, peer.links - links, peer.accepts - accepts,
            peer.rejects - rejects, peer.leaves - leaves);
        std::fflush(stdout);
    }
    const double swarm_from = seconds_since(start);
    for (double t = swarm_from; t < swarm_from + 20; t = seconds_since(start)) {
        play(t);
        for (Cycler& c : cyclers) {
            if (cycle_step(c, host, mod_hash, t, counts)) {
                ++per_second[std::min(per_second.size() - 1, orvane::saturate_cast<std::size_t>(t - swarm_from))];
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf(
        "600 addresses for 20 s: cycles accepted %d (peak %d a second), refused %d (%d of them as full), "
        "unanswered %d\n",
        counts.accepted, *std::max_element(per_second.begin(), per_second.end()), counts.refused, counts.full,
        counts.unanswered);
    // The players play on until they have heard the guest out.
    for (double t = seconds_since(start); t < 150; t = seconds_since(start)) {
        play(t);
        bool all = true;
        for (const Playing& x : players) all = all && x.heard >= guest_lines;
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("the peer: %d links in all, %d accepts, %d rejects, %d Leaves to its links, %zu bytes sent\n",
                peer.links, peer.accepts, peer.rejects, peer.leaves, peer.bytes);
    int ok = 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        Playing& x = players[i];
        std::printf(
            "%s: %s, dropped %d times%s, heard %d of the guest's %d lines; at most %d joins and leaves of "
            "others a second\n",
            ("Mitspieler " + std::to_string(i + 1)).c_str(), x.p.client->state_name(), x.dropped,
            x.why.empty() ? "" : (" (" + x.why + ")").c_str(), x.heard, guest_lines,
            *std::max_element(x.notices.begin(), x.notices.end()));
        ok += x.dropped == 0 && x.heard == guest_lines && x.p.client->state() == net::ClientState::connected;
        x.p.client->leave(seconds_since(start));
    }
    std::fflush(stdout);
    return ok == n ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 3 ? argv[3] : "";
    if (argc != 3 && !(argc == 5 && (mode == "cycle" || mode == "crowd" || mode == "flood" || mode == "turnover")) &&
        !(argc == 6 && (mode == "swarm" || mode == "chatchurn")) &&
        !((argc == 7 || argc == 8) && (mode == "stall" || mode == "rejoin"))) {
        std::fprintf(
            stderr,
            "usage: join_forgery HOST:PORT MOD_HASH_HEX [cycle SECONDS | crowd N | swarm N SECONDS | flood N | "
            "turnover ROUNDS | chatchurn N SECONDS | stall SECONDS RTT ROUNDS [LINES] | rejoin REJOINS TAKEN RTT "
            "[MARK]]\n");
        return 2;
    }
    net::NetAddress host;
    std::string error;
    if (!net::parse_address(argv[1], 26180, host, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    const auto mod_hash = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
    if (mode == "cycle") return cycle(host, mod_hash, std::strtod(argv[4], nullptr));
    if (mode == "crowd") return crowd(host, mod_hash, std::atoi(argv[4]));
    if (mode == "flood") return flood(host, mod_hash, std::atoi(argv[4]));
    if (mode == "swarm") return swarm(host, mod_hash, std::atoi(argv[4]), std::strtod(argv[5], nullptr));
    if (mode == "turnover") return turnover(host, mod_hash, std::atoi(argv[4]));
    if (mode == "chatchurn") return chat_churn(host, mod_hash, std::atoi(argv[4]), std::strtod(argv[5], nullptr));
    if (mode == "rejoin") {
        return rejoin(host, mod_hash, std::atoi(argv[4]), std::strtod(argv[5], nullptr), std::strtod(argv[6], nullptr),
                      argc == 8 ? argv[7] : nullptr);
    }
    if (mode == "stall") {
        return stall(host, mod_hash, std::strtod(argv[4], nullptr), std::strtod(argv[5], nullptr), std::atoi(argv[6]),
                     argc == 8 ? std::max(5, std::atoi(argv[7])) : 8);
    }

    std::vector<test::SeenCookie> seen;
    std::vector<std::unique_ptr<net::UdpSocket>> keep;  // the addresses stay ours throughout
    const std::uint32_t own_ips[] = {0x7F000002u, 0x7F000002u, 0x7F000003u};
    std::uint32_t nonce = 0x51000000u;
    for (std::uint32_t ip : own_ips) {
        auto s = socket_at(ip);
        if (!s) {
            std::fprintf(stderr, "no socket\n");
            return 2;
        }
        ++nonce;
        Replies got;
        // A host on a busy machine may answer late: the attempts only bound the wait.
        for (int attempt = 0; attempt < 120 && got.challenges == 0; ++attempt) {
            const auto bytes = request(nonce, mod_hash, 0);
            s->send_to(host, bytes.data(), bytes.size());
            got = collect(*s, host, 0.5);
        }
        if (got.challenges == 0) {
            std::printf("no challenge from %s\n", host.to_string().c_str());
            return 2;
        }
        std::printf("cookie at %s: %08x\n", s->local_address().to_string().c_str(), unsigned(got.cookie));
        seen.push_back({s->local_address(), nonce, got.cookie});
        keep.push_back(std::move(s));
    }

    int forged = 0, challenged = 0, answered = 0, silenced = 0;
    for (std::uint32_t ip : {0x7F000002u, 0x7F000004u}) {
        auto victim = socket_at(ip);
        if (!victim) return 2;
        ++nonce;
        for (std::uint32_t cookie : test::forged_cookies(seen, victim->local_address(), nonce)) {
            const auto bytes = request(nonce, mod_hash, cookie);
            victim->send_to(host, bytes.data(), bytes.size());
            ++forged;
        }
        // A late answer is waited for, but well within the address's silence of a minute: where the
        // host sees every loopback address as one, the second victim is silenced already, and a
        // longer wait would outlast that silence before the plain request below tests it.
        Replies got = collect(*victim, host, 2.0);
        for (int wait = 0; wait < 4 && got.challenges + got.answers == 0; ++wait) got = collect(*victim, host, 2.0);
        challenged += got.challenges;
        answered += got.answers;
        // So many wrong cookies silence the address: even a plain first request from another
        // of its ports goes unanswered.
        auto next_port = socket_at(victim->local_address().ip);
        if (!next_port) return 2;
        const auto plain = request(++nonce, mod_hash, 0);
        next_port->send_to(host, plain.data(), plain.size());
        silenced += collect(*next_port, host, 1.0).challenges == 0;
    }
    std::printf("forged joins %d, challenged %d, taken %d, senders silenced %d\n", forged, challenged, answered,
                silenced);
    std::fflush(stdout);
    // The host's silence must be over before a real player joins from this machine's address. Some
    // systems keep loopback to 127.0.0.1 alone, others (wine among them) let the host see every
    // loopback address as 127.0.0.1: a plain request from there tells whether it went unheard too.
    if (auto local = socket_at(0x7F000001u)) {
        const auto plain = request(++nonce, mod_hash, 0);
        local->send_to(host, plain.data(), plain.size());
        if (collect(*local, host, 1.0).challenges == 0) std::this_thread::sleep_for(std::chrono::seconds(61));
    }
    if (answered > 0) return 1;
    return challenged > 0 ? 0 : 2;
}
