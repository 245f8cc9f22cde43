// A client joining a session, fed datagrams from the host, the master server and strangers.
#include <cstddef>
#include <cstdint>

#include "fuzz_network.hpp"
#include "fuzz_support.hpp"
#include "net/net_client.hpp"

namespace net = orvane::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::FuzzTransport transport(orvane::fuzz::split_parts(data, size, 256));
    net::PeerIdentity identity;
    identity.name = "client";
    net::NetClient client(transport, orvane::fuzz::fuzz_peer, identity, 7, net::ChannelParams{});
    client.set_master(orvane::fuzz::fuzz_master, 3);
    double now = 0;
    while (!transport.done()) {
        transport.next_update();
        now += 0.05;
        client.update(now);
        (void)client.take_events();
    }
    client.leave(now + 1);
    return 0;
}
