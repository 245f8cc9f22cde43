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
// join_forgery HOST:PORT MOD_HASH_HEX: attacks a running host the way a stranger on the network
// would. It collects join cookies at three addresses of its own, then sends joins with cookies
// forged from them from two addresses that never asked (another port of its own machine and
// another machine's address). Prints what came back and whether each of those addresses went
// unheard afterwards; exits 0 when every forgery got only a new challenge, 1 when one was answered
// as a valid join, 2 when the host never answered at all.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

int swarm(const net::NetAddress& host, std::uint32_t mod_hash, int n, double seconds) {
    struct Cycler {
        std::unique_ptr<net::UdpSocket> socket;
        std::uint32_t nonce = 0;
        int step = 0;  // 0: send a request, 1: waiting for the challenge, 2: waiting for the answer
        double sent = 0;
        net::JoinRequest request;
    };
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
    int accepted = 0, refused = 0, unanswered = 0;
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
                } else if (c.step == 2 && h.kind == net::peer_kind::join_accept) {
                    ++accepted;
                    ++per_ten[std::min(per_ten.size() - 1, static_cast<std::size_t>(t / 10))];
                    net::PeerHeader leave;
                    leave.kind = net::peer_kind::leave;
                    leave.connection_id = h.connection_id;
                    const std::uint8_t reason[1] = {net::leave_reason::left};
                    const auto bytes = net::encode_peer_datagram(leave, reason);
                    c.socket->send_to(host, bytes.data(), bytes.size());
                    c.step = 0;
                } else if (c.step == 2 && h.kind == net::peer_kind::join_reject) {
                    ++refused;
                    c.step = 3;  // asks again a quarter of a second later, as a client would
                    c.sent = t;
                }
            }
            if (c.step == 3 && t - c.sent >= 0.25) c.step = 0;
            if ((c.step == 1 || c.step == 2) && t - c.sent >= 0.25) {
                ++unanswered;
                c.step = 0;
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
    std::printf("%d addresses for %.0f s: cycles accepted %d, refused %d, unanswered %d\n", n, seconds, accepted,
                refused, unanswered);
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 3 ? argv[3] : "";
    if (argc != 3 && !(argc == 5 && (mode == "cycle" || mode == "crowd")) && !(argc == 6 && mode == "swarm")) {
        std::fprintf(stderr,
                     "usage: join_forgery HOST:PORT MOD_HASH_HEX [cycle SECONDS | crowd N | swarm N SECONDS]\n");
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
    if (mode == "swarm") return swarm(host, mod_hash, std::atoi(argv[4]), std::strtod(argv[5], nullptr));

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
