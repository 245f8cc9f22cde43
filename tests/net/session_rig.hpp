#pragma once

// A host and any number of clients on one in-memory network, stepped with a fixed frame time,
// plus raw probes that send hand-made datagrams and record what reaches them.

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

struct SessionRig {
    explicit SessionRig(int max_players = 4, std::uint32_t seed = 1234)
        : network(seed), host_transport(network, host_address) {
        net::SessionInfo info;
        info.name = "Testsitzung";
        info.max_players = max_players;
        info.difficulty = 2;
        info.host_class = 2;
        host = std::make_unique<net::NetHost>(host_transport, info, net::PeerIdentity{2, "Gastgeber", test_mod_hash, 1},
                                              seed, net::ChannelParams{});
    }

    net::NetClient& add_client(const std::string& name, std::uint32_t mod_hash = test_mod_hash,
                               std::uint32_t stamp = 1) {
        const auto n = std::uint8_t(clients.size() + 2);
        transports.push_back(std::make_unique<MemoryTransport>(network, address(10, 0, 0, n, 5000)));
        clients.push_back(std::make_unique<net::NetClient>(*transports.back(), host_address,
                                                           net::PeerIdentity{3, name, mod_hash, stamp}, 1000 + n,
                                                           net::ChannelParams{}));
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

    MemoryNetwork network;
    MemoryTransport host_transport;
    std::unique_ptr<net::NetHost> host;
    std::vector<std::unique_ptr<MemoryTransport>> transports;
    std::vector<std::unique_ptr<net::NetClient>> clients;
    std::vector<net::SessionEvent> host_events;
    std::vector<std::vector<net::SessionEvent>> client_events;
    double now = 1.0;
};

}  // namespace orvane::test
