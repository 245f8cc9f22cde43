// The reliable channel's receive path: a run of peer datagrams of one link, with the channel
// ticking between them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "net/datagrams.hpp"
#include "net/packet_reader.hpp"
#include "net/reliable_channel.hpp"

namespace net = orvane::net;

// Drives one channel through the parts of the input. Each part moves the clock on by 0.05 and is
// followed by a tick, even when its header is refused and nothing is received.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    net::ReliableChannel channel(0x1234, net::ChannelParams{});
    const std::uint8_t queued[] = {1, 2, 3};
    // Queued first, so the channel has messages of its own pending while it receives.
    for (int i = 0; i < 4; ++i) (void)channel.queue_reliable(net::peer_kind::chat, queued);
    double now = 0;
    net::DatagramList out;
    std::vector<net::ChannelMessage> delivered;
    for (const auto& part : orvane::fuzz::split_parts(data, size, 256)) {
        now += 0.05;
        net::PacketReader r(part);
        net::PeerHeader header;
        if (net::is_peer_datagram(part.data(), part.size()) && net::decode_peer_header(r, header)) {
            channel.receive(header, r.rest(), now, delivered);
        }
        // Emptied before each tick, while delivered keeps growing over the whole run.
        out.clear();
        channel.tick(now, out);
    }
    return 0;
}
