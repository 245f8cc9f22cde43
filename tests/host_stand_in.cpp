// host_stand_in BIND:PORT MOD_HASH_HEX SECONDS: the project's NetHost on a socket for 16 players,
// updated every 2 ms for SECONDS, for the network runs that need to see inside the host. Prints, for
// every player that stayed 5 s or longer, the most messages its queue ever held unacknowledged, and
// every player that was dropped with why.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "net/net_address.hpp"
#include "net/net_host.hpp"
#include "net/udp_socket.hpp"

int main(int argc, char** argv) {
    using namespace orvane;
    if (argc != 4) {
        std::fprintf(stderr, "usage: host_stand_in BIND:PORT MOD_HASH_HEX SECONDS\n");
        return 2;
    }
    net::NetAddress bind;
    std::string error;
    if (!net::parse_address(argv[1], 26180, bind, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    net::UdpSocket socket;
    if (!socket.open(bind, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const auto mod_hash = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
    const double seconds = std::strtod(argv[3], nullptr);
    net::NetHost host(socket, net::SessionInfo{"Stellvertreter", 16, false, 0, 1},
                      net::PeerIdentity{1, "Hostin", mod_hash, 1}, 0x5EEDu, net::ChannelParams{});
    struct Seen {
        double first = 0, last = 0;
        std::size_t most = 0;
    };
    std::map<std::string, Seen> seen;  // by name
    int dropped = 0;
    const auto start = std::chrono::steady_clock::now();
    for (double t = 0; t < seconds;
         t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) {
        host.update(t);
        for (const auto& c : host.clients()) {
            const auto [it, added] = seen.try_emplace(c->name, Seen{t, t, 0});
            it->second.last = t;
            it->second.most = std::max(it->second.most, c->channel.unacked_count());
        }
        for (const auto& e : host.take_events()) {
            // The removed ones: timed out or dropped for a full queue.
            if (e.kind == net::session_event::player_left && e.text.find("verlassen") == std::string::npos) {
                ++dropped;
                std::printf("%.2f s: %s dropped: %s\n", t, e.name.c_str(), e.text.c_str());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const auto& [name, s] : seen) {
        if (s.last - s.first < 5) continue;
        std::printf("%s (in %.0f s): at most %zu of %u messages unacknowledged\n", name.c_str(), s.last - s.first,
                    s.most, net::ChannelParams{}.max_unacked);
    }
    std::printf("players dropped: %d\n", dropped);
    return 0;
}
