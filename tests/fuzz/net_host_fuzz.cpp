// A hosting session fed datagrams from clients and the master server.
#include <cstddef>
#include <cstdint>

#include "fuzz_network.hpp"
#include "fuzz_support.hpp"
#include "net/net_host.hpp"

namespace net = orvane::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::FuzzTransport transport(orvane::fuzz::split_parts(data, size, 256));
    net::SessionInfo info;
    info.name = "fuzz";
    net::PeerIdentity identity;
    identity.name = "host";
    net::NetHost host(transport, info, identity, 7, net::ChannelParams{});
    host.use_cookie_key(orvane::SipKey{});  // the same cookies in every run, so inputs that join replay
    host.set_master(orvane::fuzz::fuzz_master);
    double now = 0;
    while (!transport.done()) {
        transport.next_update();
        now += 0.05;
        host.update(now);
        (void)host.take_events();
    }
    host.close(now + 1);
    return 0;
}
