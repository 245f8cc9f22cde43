#pragma once

// A host and any number of clients on one in-memory network, stepped with a fixed frame time,
// plus raw probes that send hand-made datagrams and record what reaches them.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/memory_network.hpp"
#include "net/net_client.hpp"
#include "net/net_host.hpp"

namespace orvane::test {

inline net::NetAddress address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    return net::NetAddress{std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | d, port};
}

inline const net::NetAddress host_address = address(10, 0, 0, 1, 26180);
inline const net::NetAddress master_address = address(10, 0, 0, 9, 26181);
inline constexpr std::uint32_t test_mod_hash = 0x1234ABCD;

// Records what reaches one address and sends raw datagrams from it.
class Probe {
public:
    Probe(MemoryNetwork& network, net::NetAddress self) : transport_(network, self) {}

    void send(const net::NetAddress& to, const std::vector<std::uint8_t>& bytes) {
        transport_.send_to(to, bytes.data(), bytes.size());
    }
    std::vector<net::Datagram> drain() {
        std::vector<net::Datagram> out;
        net::Datagram d;
        for (int i = 0; i < 10000 && transport_.receive(d); ++i) out.push_back(d);
        return out;
    }
    net::NetAddress self() const { return transport_.local_address(); }

private:
    MemoryTransport transport_;
};

inline net::PeerHeader peer_header_of(const std::vector<std::uint8_t>& bytes, net::PacketReader* rest = nullptr) {
    net::PacketReader r(bytes);
    net::PeerHeader h;
    if (!net::decode_peer_header(r, h)) h.kind = 0xFF;
    if (rest) *rest = r;
    return h;
}

inline std::vector<net::SessionEvent> of_kind(const std::vector<net::SessionEvent>& events, std::uint8_t kind) {
    std::vector<net::SessionEvent> out;
    for (const auto& e : events) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

// An endpoint far away: what it sends and what reaches it each take half of `rtt` on the way, on the
// clock the test steps.
class DelayedTransport final : public net::DatagramTransport {
public:
    DelayedTransport(MemoryNetwork& network, net::NetAddress self, const double& clock, double rtt)
        : inner_(network, self), clock_(clock), half_(rtt / 2) {}

    bool send_to(const net::NetAddress& to, const std::uint8_t* data, std::size_t size) override {
        if (to.port == 0 || size == 0) return false;
        outgoing_.push_back({clock_ + half_, {to, std::vector<std::uint8_t>(data, data + size)}});
        return true;
    }
    bool receive(net::Datagram& out) override {
        while (!outgoing_.empty() && outgoing_.front().due <= clock_) {
            const net::Datagram& d = outgoing_.front().datagram;
            inner_.send_to(d.sender, d.bytes.data(), d.bytes.size());
            outgoing_.pop_front();
        }
        net::Datagram d;
        while (inner_.receive(d)) incoming_.push_back({clock_ + half_, std::move(d)});
        if (incoming_.empty() || incoming_.front().due > clock_) return false;
        out = std::move(incoming_.front().datagram);
        incoming_.pop_front();
        return true;
    }
    net::NetAddress local_address() const override { return inner_.local_address(); }

private:
    struct Timed {
        double due = 0;
        net::Datagram datagram;  // outgoing ones carry the receiver in `sender`
    };
    MemoryTransport inner_;
    const double& clock_;
    double half_;
    std::deque<Timed> outgoing_, incoming_;
};

// The host's side of a network with a second way in for floods: datagrams from made-up senders in
// 11.0.0.0/8 go straight into the host, and what it answers them is only tallied per sender, so a
// flood of hundreds of thousands of datagrams costs the network nothing.
class FloodTransport final : public net::DatagramTransport {
public:
    struct Heard {
        std::uint32_t cookie = 0;  // of the latest challenge
        int challenges = 0;
        int answers = 0;  // accepts and rejects
        int accepts = 0;
        std::uint32_t connection_id = 0;  // of the latest accept
        std::uint8_t reason = 0;          // of the latest reject
    };

    FloodTransport(MemoryNetwork& network, net::NetAddress self) : inner_(network, self) {}

    static bool flooder(const net::NetAddress& a) { return a.ip >> 24 == 11; }
    void from(const net::NetAddress& sender, std::vector<std::uint8_t> bytes) {
        waiting_.push_back({sender, std::move(bytes)});
    }
    std::size_t waiting() const { return waiting_.size(); }
    const Heard& heard(const net::NetAddress& a) { return heard_[key(a)]; }
    std::size_t senders_heard() const { return heard_.size(); }
    int answers = 0;  // to every flooder

    bool send_to(const net::NetAddress& to, const std::uint8_t* data, std::size_t size) override {
        if (!flooder(to)) return inner_.send_to(to, data, size);
        net::PacketReader r(data, size);
        net::PeerHeader h;
        if (!net::decode_peer_header(r, h)) return true;
        Heard& got = heard_[key(to)];
        if (h.kind == net::peer_kind::join_challenge) {
            ++got.challenges;
            got.cookie = h.connection_id;
        } else if (h.kind == net::peer_kind::join_accept || h.kind == net::peer_kind::join_reject) {
            ++got.answers;
            ++answers;
            if (h.kind == net::peer_kind::join_accept) {
                ++got.accepts;
                got.connection_id = h.connection_id;
            } else {
                net::JoinReject reject;
                if (net::decode_join_reject(r, reject)) got.reason = reject.reason;
            }
        }
        return true;
    }
    // The network first: a flood does not hold up the players' datagrams.
    bool receive(net::Datagram& out) override {
        if (inner_.receive(out)) return true;
        if (waiting_.empty()) return false;
        out = std::move(waiting_.front());
        waiting_.pop_front();
        return true;
    }
    net::NetAddress local_address() const override { return inner_.local_address(); }

private:
    static std::uint64_t key(const net::NetAddress& a) { return std::uint64_t(a.ip) << 16 | a.port; }

    MemoryTransport inner_;
    std::deque<net::Datagram> waiting_;
    std::map<std::uint64_t, Heard> heard_;
};

struct SessionRig {
    explicit SessionRig(int max_players = 4, std::uint32_t seed = 1234)
        : network(seed), host_transport(network, host_address), flood(network, host_address), host_seed(seed) {
        info.name = "Testsitzung";
        info.max_players = max_players;
        info.difficulty = 2;
        info.host_class = 2;
        host = std::make_unique<net::NetHost>(host_transport, info, net::PeerIdentity{2, "Gastgeber", test_mod_hash, 1},
                                              seed, net::ChannelParams{});
    }

    // A new host of the same session that also hears the flood; before anyone joins.
    void open_to_flood() {
        host = std::make_unique<net::NetHost>(flood, info, net::PeerIdentity{2, "Gastgeber", test_mod_hash, 1},
                                              host_seed, net::ChannelParams{});
    }

    net::NetClient& add_client(const std::string& name, std::uint32_t mod_hash = test_mod_hash,
                               std::uint32_t stamp = 1) {
        return add_client_at(name, address(10, 0, 0, std::uint8_t(clients.size() + 2), 5000), mod_hash, stamp);
    }

    // A client at an endpoint of the test's choice: players behind one router share its address.
    net::NetClient& add_client_at(const std::string& name, const net::NetAddress& at,
                                  std::uint32_t mod_hash = test_mod_hash, std::uint32_t stamp = 1) {
        transports.push_back(std::make_unique<MemoryTransport>(network, at));
        return add_client_on(name, mod_hash, stamp);
    }

    // A client whose datagrams take `rtt` seconds there and back.
    net::NetClient& add_far_client(const std::string& name, double rtt, std::uint8_t hero_class = 3) {
        const net::NetAddress at = address(10, 0, 0, std::uint8_t(clients.size() + 2), 5000);
        transports.push_back(std::make_unique<DelayedTransport>(network, at, now, rtt));
        return add_client_on(name, test_mod_hash, 1, hero_class);
    }

    // A client on the latest transport.
    net::NetClient& add_client_on(const std::string& name, std::uint32_t mod_hash = test_mod_hash,
                                  std::uint32_t stamp = 1, std::uint8_t hero_class = 3) {
        const auto n = std::uint8_t(clients.size() + 2);
        clients.push_back(std::make_unique<net::NetClient>(*transports.back(), host_address,
                                                           net::PeerIdentity{hero_class, name, mod_hash, stamp},
                                                           1000 + n, net::ChannelParams{}));
        return *clients.back();
    }

    // Steps every live part with a fixed frame time; a client index in `paused` is not updated.
    void run(double seconds, double dt = 0.01, int paused = -1) {
        const int steps = int(seconds / dt + 0.5);
        for (int i = 0; i < steps; ++i) {
            now += dt;
            if (host) host->update(now);
            for (std::size_t c = 0; c < clients.size(); ++c) {
                if (int(c) != paused && clients[c]) clients[c]->update(now);
            }
            for (std::size_t c = 0; c < clients.size(); ++c) {
                if (clients[c]) {
                    auto e = clients[c]->take_events();
                    client_events.resize(clients.size());
                    client_events[c].insert(client_events[c].end(), e.begin(), e.end());
                }
            }
            if (host) {
                auto e = host->take_events();
                host_events.insert(host_events.end(), e.begin(), e.end());
            }
        }
    }

    net::SessionInfo info;
    MemoryNetwork network;
    MemoryTransport host_transport;
    FloodTransport flood;
    std::uint32_t host_seed;
    std::unique_ptr<net::NetHost> host;
    std::vector<std::unique_ptr<net::DatagramTransport>> transports;
    std::vector<std::unique_ptr<net::NetClient>> clients;
    std::vector<net::SessionEvent> host_events;
    std::vector<std::vector<net::SessionEvent>> client_events;
    double now = 1.0;
};

}  // namespace orvane::test
