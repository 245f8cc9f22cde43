// Blind guesses of rejoin tokens against a host of a full session of 16. In the process: what a
// token guess costs the host while its budget for wrong tokens is open and once it is spent, and
// what a wrong cookie of a new sender costs with a full table of senders. Over loopback from
// 2,048 addresses: how many datagrams the host takes a second, how many token guesses it
// answers, and how many join requests it answers a second. Ends with the expected time to take a
// slot by blind guesses, from any number of addresses, for full sessions of 2, 4 and 16.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "bench_cores.hpp"
#include "net/datagrams.hpp"
#include "net/net_host.hpp"
#include "net/udp_socket.hpp"

namespace {

using namespace orvane;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t mod_hash = 0x1234ABCDu;
constexpr int guessers = 2048;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

net::NetAddress at(std::uint32_t ip, std::uint16_t port) { return net::NetAddress{ip, port}; }

std::vector<std::uint8_t> request(std::uint32_t nonce, std::uint32_t token, std::uint32_t cookie) {
    net::JoinRequest r;
    r.nonce = nonce;
    r.mod_hash = mod_hash;
    r.rejoin_token = token;
    r.hero_class = 3;
    r.name = "Rater";
    return net::encode_join_request(r, cookie);
}

net::SessionInfo full_session() {
    net::SessionInfo info;
    info.name = "Messung";
    info.max_players = 16;
    return info;
}

// The host's side in the process: what it answers is tallied, never delivered.
class Wire final : public net::DatagramTransport {
public:
    bool send_to(const net::NetAddress& to, const std::uint8_t* data, std::size_t size) override {
        net::PacketReader r(data, size);
        net::PeerHeader h;
        if (!net::decode_peer_header(r, h)) return true;
        if (h.kind == net::peer_kind::join_challenge) cookies[std::uint64_t(to.ip) << 16 | to.port] = h.connection_id;
        if (h.kind == net::peer_kind::join_accept || h.kind == net::peer_kind::join_reject) ++answers;
        return true;
    }
    bool receive(net::Datagram& out) override {
        if (in.empty()) return false;
        out = std::move(in.front());
        in.pop_front();
        return true;
    }
    net::NetAddress local_address() const override { return at(0x0A000001u, 26180); }
    std::uint32_t cookie(const net::NetAddress& a) { return cookies[std::uint64_t(a.ip) << 16 | a.port]; }

    std::deque<net::Datagram> in;
    std::map<std::uint64_t, std::uint32_t> cookies;
    std::uint64_t answers = 0;
};

net::NetAddress guesser(int i) { return at(0x0B000000u + std::uint32_t(i), 4000); }

// A host of a full session of 16 (15 players joined) whose guessers hold their cookies.
struct Rig {
    Wire wire;
    net::NetHost host;
    double now = 1.0;

    explicit Rig(std::uint32_t seed)
        : host(wire, full_session(), net::PeerIdentity{2, "Gastgeber", mod_hash, 1}, seed, net::ChannelParams{}) {
        for (int i = 0; i < 15; ++i) {
            const net::NetAddress player = at(0x0A000010u + std::uint32_t(i), 5000);
            wire.in.push_back({player, request(7, 0, 0)});
            step();
            wire.in.push_back({player, request(7, 0, wire.cookie(player))});
            step();
        }
        for (int i = 0; i < guessers; ++i) wire.in.push_back({guesser(i), request(9, 0, 0)});
        while (!wire.in.empty()) step();
    }
    void step() { host.update(now += 1e-4); }
    // Seconds for one update that handles the datagrams queued.
    double timed_step() {
        const auto start = Clock::now();
        step();
        return seconds_since(start);
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct InProcess {
    double open_guess = 0;    // seconds for a token guess the host answers
    double closed_guess = 0;  // for one it ignores once the budget is spent
    double new_sender = 0;    // for a wrong cookie of a new sender, the table full
};

InProcess measure_in_process() {
    InProcess m;
    std::vector<double> open, closed, evict;
    const int budget = int(net::NetHost::rejoin_miss_budget);
    std::uint32_t guess = 0x5EED0000u;
    for (int round = 0; round < 40; ++round) {
        Rig rig(1000 + std::uint32_t(round));
        for (int i = 0; i < budget; ++i)
            rig.wire.in.push_back({guesser(i), request(9, ++guess, rig.wire.cookie(guesser(i)))});
        const std::uint64_t answers_before = rig.wire.answers;
        const double with = rig.timed_step();
        const double idle = rig.timed_step();
        if (rig.wire.answers - answers_before != std::uint64_t(budget) || !rig.host.rejoins_closed(rig.now)) {
            std::printf("the budget did not close token rejoins\n");
        }
        open.push_back(std::max(0.0, with - idle) / budget);
        for (int batch = 0; batch < 8; ++batch) {
            for (int i = 0; i < 512; ++i) {
                const net::NetAddress g = guesser((batch * 512 + i) % guessers);
                rig.wire.in.push_back({g, request(9, ++guess, rig.wire.cookie(g))});
            }
            const double t = rig.timed_step();
            closed.push_back(std::max(0.0, t - rig.timed_step()) / 512);
        }
        // Wrong cookies from 4,096 addresses in turn: past the first 1,024 each makes room.
        for (int batch = 0; batch < 8; ++batch) {
            for (int i = 0; i < 512; ++i) {
                rig.wire.in.push_back({at(0x0C000000u + std::uint32_t(batch * 512 + i), 1000), request(9, 0, 1)});
            }
            const double t = rig.timed_step();
            if (batch >= 2) evict.push_back(std::max(0.0, t - rig.timed_step()) / 512);
        }
    }
    m.open_guess = median(open);
    m.closed_guess = median(closed);
    m.new_sender = median(evict);
    return m;
}

struct Loopback {
    double seconds = 0;
    std::uint64_t sent = 0;        // token guesses sent
    std::uint64_t handled = 0;     // datagrams the host took
    std::uint64_t answered = 0;    // token guesses answered
    double updates = 0;            // host updates a second
    double requests_answered = 0;  // join requests with wrong cookies answered a second
};

// The host runs in its own thread as fast as it can go; the guessers send from the main thread.
Loopback measure_loopback() {
    Loopback out;
    net::UdpSocket host_socket;
    if (!host_socket.open(at(0x7F000001u, 0))) {
        std::printf("no loopback socket\n");
        return out;
    }
    const net::NetAddress host_address = host_socket.local_address();
    net::NetHost host(host_socket, full_session(), net::PeerIdentity{2, "Gastgeber", mod_hash, 1}, 77,
                      net::ChannelParams{});
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> updates{0}, taken{0};
    const auto start = Clock::now();
    std::thread runner([&] {
        while (!stop.load()) {
            host.update(seconds_since(start));
            updates.fetch_add(1);
            taken.store(host_socket.datagrams_received());
        }
    });

    // Replies to one socket within a while; the cookie of the last challenge.
    auto wait_cookie = [](net::UdpSocket& s, double seconds) -> std::uint32_t {
        const auto begin = Clock::now();
        net::Datagram d;
        while (seconds_since(begin) < seconds) {
            if (!s.receive(d)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            net::PacketReader r(d.bytes);
            net::PeerHeader h;
            if (net::decode_peer_header(r, h) && h.kind == net::peer_kind::join_challenge) return h.connection_id;
        }
        return 0;
    };
    // Fifteen players join: the session is full, every guess at a wrong token is refused.
    std::vector<std::unique_ptr<net::UdpSocket>> players;
    for (int i = 0; i < 15; ++i) {
        auto s = std::make_unique<net::UdpSocket>();
        s->open(at(0x7F000101u + std::uint32_t(i), 0));
        auto bytes = request(7, 0, 0);
        s->send_to(host_address, bytes.data(), bytes.size());
        const std::uint32_t cookie = wait_cookie(*s, 2.0);
        bytes = request(7, 0, cookie);
        s->send_to(host_address, bytes.data(), bytes.size());
        players.push_back(std::move(s));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<std::unique_ptr<net::UdpSocket>> sockets;
    std::vector<std::uint32_t> cookies(guessers, 0);
    for (int i = 0; i < guessers; ++i) {
        auto s = std::make_unique<net::UdpSocket>();
        if (!s->open(at(0x7F020000u + std::uint32_t(i), 0))) {
            std::printf("no socket for guesser %d\n", i);
            break;
        }
        sockets.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        for (int attempt = 0; attempt < 5 && cookies[i] == 0; ++attempt) {
            const auto bytes = request(9, 0, 0);
            sockets[i]->send_to(host_address, bytes.data(), bytes.size());
            cookies[i] = wait_cookie(*sockets[i], 0.2);
        }
    }

    // Token guesses in turn, as fast as one thread sends them.
    auto drain = [&](net::UdpSocket& s, std::uint64_t& answers, std::uint64_t& challenges) {
        net::Datagram d;
        while (s.receive(d)) {
            net::PacketReader r(d.bytes);
            net::PeerHeader h;
            if (!net::decode_peer_header(r, h)) continue;
            if (h.kind == net::peer_kind::join_accept || h.kind == net::peer_kind::join_reject) ++answers;
            if (h.kind == net::peer_kind::join_challenge) ++challenges;
        }
    };
    const double phase = 5.0;
    const std::uint64_t taken_before = taken.load();
    const std::uint64_t updates_before = updates.load();
    std::uint64_t challenges = 0;
    std::uint32_t guess = 0x5EED0000u;
    auto begin = Clock::now();
    while (seconds_since(begin) < phase) {
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            const auto bytes = request(9, ++guess, cookies[i]);
            sockets[i]->send_to(host_address, bytes.data(), bytes.size());
            ++out.sent;
            drain(*sockets[i], out.answered, challenges);
        }
    }
    out.seconds = seconds_since(begin);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto& s : sockets) drain(*s, out.answered, challenges);
    out.updates = double(updates.load() - updates_before) / out.seconds;
    out.handled = taken.load() - taken_before;

    // Wrong cookies in turn: each is answered with a new challenge, the host's plain answer rate.
    std::uint64_t answers = 0, challenged = 0;
    begin = Clock::now();
    double sent_for = 0;
    while ((sent_for = seconds_since(begin)) < phase) {
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            const auto bytes = request(9, 0, cookies[i] ^ 1u);
            sockets[i]->send_to(host_address, bytes.data(), bytes.size());
            drain(*sockets[i], answers, challenged);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto& s : sockets) drain(*s, answers, challenged);
    out.requests_answered = double(challenged) / sent_for;
    stop.store(true);
    runner.join();
    return out;
}

// Years until a blind guesser takes one of k slots: the host answers a budget of wrong tokens at
// `rate` a second and then none until the budget is whole again; each guess hits one of k tokens
// among the 2^32 - 1 non-zero ones, so the expected count of distinct guesses is 2^32 / (k + 1).
double years_to_take_a_slot(int k, double rate) {
    const double budget = net::NetHost::rejoin_miss_budget;
    const double guesses_a_second = budget / (budget / rate + net::NetHost::rejoin_closed_seconds);
    return 4294967296.0 / (k + 1) / guesses_a_second / (365.25 * 86400.0);
}

}  // namespace

int main() {
    bench::print_allowed_cores();
    const InProcess p = measure_in_process();
    std::printf("in the process, a full session of 16 and %d guessers (medians):\n", guessers);
    std::printf("  token guess answered while the budget is open: %.2f us (%.0f a second)\n", p.open_guess * 1e6,
                1.0 / p.open_guess);
    std::printf("  token guess ignored once the budget is spent:  %.2f us\n", p.closed_guess * 1e6);
    std::printf("  wrong cookie of a new sender, table full:      %.2f us\n", p.new_sender * 1e6);
    const Loopback l = measure_loopback();
    std::printf("over loopback from %d addresses, %.1f s:\n", guessers, l.seconds);
    std::printf(
        "  token guesses sent %.0f a second, datagrams the host took %.0f a second, host updates %.0f a "
        "second\n",
        double(l.sent) / l.seconds, double(l.handled) / l.seconds, l.updates);
    std::printf("  token guesses answered: %llu (budget %.0f per %.0f s)\n", (unsigned long long)l.answered,
                net::NetHost::rejoin_miss_budget, net::NetHost::rejoin_closed_seconds);
    std::printf("  join requests with wrong cookies answered: %.0f a second\n", l.requests_answered);
    // The faster of the two answer rates gives the shorter, the conservative, time.
    const double rate = std::max(1.0 / p.open_guess, l.requests_answered);
    std::printf(
        "expected time to take a slot by blind token guesses, any number of addresses, at %.0f answers a "
        "second:\n",
        rate);
    for (const int players : {2, 4, 16}) {
        std::printf("  full session of %2d: %.0f years\n", players, years_to_take_a_slot(players - 1, rate));
    }
    // What the loopback rate alone would allow, with no budget of the whole host.
    std::printf("without a budget of the whole host, at %.0f answers a second:\n", l.requests_answered);
    for (const int players : {2, 4, 16}) {
        std::printf("  full session of %2d: %.1f hours\n", players,
                    4294967296.0 / players / l.requests_answered / 3600.0);
    }
    return 0;
}
