// Leaves with guessed connection ids from a joined player's endpoint, in the process at the host's
// full rate for a minute of the clock: how many the host takes a second, how many right ids among
// them it acted on, and the expected time to kick a known player at the rate of guesses the host
// looks at.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

#include "net/datagrams.hpp"
#include "net/net_host.hpp"

namespace {

using namespace orvane;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t mod_hash = 0x1234ABCDu;

class Wire final : public net::DatagramTransport {
public:
    bool send_to(const net::NetAddress&, const std::uint8_t* data, std::size_t size) override {
        net::PacketReader r(data, size);
        net::PeerHeader h;
        if (!net::decode_peer_header(r, h)) return true;
        if (h.kind == net::peer_kind::join_challenge || h.kind == net::peer_kind::join_accept)
            last_id = h.connection_id;
        return true;
    }
    bool receive(net::Datagram& out) override {
        if (in.empty()) return false;
        out = std::move(in.front());
        in.pop_front();
        return true;
    }
    net::NetAddress local_address() const override { return net::NetAddress{0x0A000001u, 26180}; }

    std::deque<net::Datagram> in;
    std::uint32_t last_id = 0;
};

std::vector<std::uint8_t> control(std::uint8_t kind, std::uint32_t id) {
    net::PeerHeader h;
    h.kind = kind;
    h.connection_id = id;
    const std::uint8_t reason[1] = {net::leave_reason::left};
    return net::encode_peer_datagram(h, reason);
}

}  // namespace

int main() {
    Wire wire;
    net::SessionInfo info;
    info.name = "Messung";
    info.max_players = 16;
    net::NetHost host(wire, info, net::PeerIdentity{2, "Gastgeber", mod_hash, 1}, 77, net::ChannelParams{});
    const net::NetAddress player{0x0A000010u, 5000};
    net::JoinRequest r;
    r.nonce = 7;
    r.mod_hash = mod_hash;
    r.name = "Anna";
    double now = 1.0;
    wire.in.push_back({player, net::encode_join_request(r, 0)});
    host.update(now += 0.01);
    wire.in.push_back({player, net::encode_join_request(r, wire.last_id)});
    host.update(now += 0.01);
    const std::uint32_t id = wire.last_id;
    if (host.clients().size() != 1 || host.clients()[0]->connection_id != id) {
        std::printf("the player did not join\n");
        return 1;
    }
    host.take_events();

    // Every 100,000th Leave carries the right id; the player keeps its link alive with an ack.
    std::uint64_t sent = 0, right = 0, guess = 0;
    std::size_t lines = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    while ((elapsed = std::chrono::duration<double>(Clock::now() - start).count()) < 60.0) {
        for (int i = 0; i < net::NetHost::max_datagrams_per_update - 1; ++i, ++sent) {
            const bool is_right = sent % 100000 == 99999;
            right += is_right;
            wire.in.push_back({player, control(net::peer_kind::leave, is_right ? id : id ^ std::uint32_t(++guess))});
        }
        wire.in.push_back({player, control(net::peer_kind::ack, id)});
        host.update(now + elapsed);
        lines += host.take_events().size();
        if (host.clients().empty()) break;
    }
    const double rate = double(sent) / elapsed;
    std::printf("forged Leaves taken: %llu in %.1f s (%.0f a second), right ids among them %llu\n",
                static_cast<unsigned long long>(sent), elapsed, rate, static_cast<unsigned long long>(right));
    std::printf("player kicked: %s; events for the log: %zu\n", host.clients().empty() ? "yes" : "no", lines);
    // Looked at: eight a minute from the player's address (its silence), sixteen in two minutes for
    // the host; the expected number of tries to hit a uniform 32-bit id is about 2^31.
    const double looked_at = double(net::NetHost::join_failure_budget) / net::NetHost::join_silence_seconds;
    const double expected = std::ldexp(1.0, 31) / looked_at;
    std::printf("looked at: %.3f a second; expected time to kick a known player: %.3g s = %.0f years\n", looked_at,
                expected, expected / (365.25 * 86400.0));
    std::printf("without the budget, at the rate taken: %.3g s = %.1f hours\n", std::ldexp(1.0, 31) / rate,
                std::ldexp(1.0, 31) / rate / 3600.0);
    return 0;
}
