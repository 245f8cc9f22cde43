// Master-server datagrams ("OPXM"): the header and every decoder of a master reply.
#include <cstddef>
#include <cstdint>

#include "net/datagrams.hpp"
#include "net/packet_reader.hpp"

namespace net = orvane::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!net::is_master_datagram(data, size)) return 0;
    net::PacketReader head(data, size);
    net::MasterHeader header;
    if (!net::decode_master_header(head, header)) return 0;
    // The decoders start where the header's decoder stopped, so they see only the body.
    const std::uint32_t at = head.position();
    {
        // Each decoder gets its own reader at the same offset. Sharing one would start the next
        // decoder wherever the last had stopped. All three run whatever the header holds, so a
        // body also reaches decoders it wasn't meant for.
        net::PacketReader r(data + at, size - at);
        net::Registered m;
        (void)net::decode_registered(r, m);
    }
    {
        net::PacketReader r(data + at, size - at);
        net::ListPage m;
        (void)net::decode_list_page(r, m);
    }
    {
        net::PacketReader r(data + at, size - at);
        net::Introduction m;
        (void)net::decode_introduce(r, m);
    }
    (void)net::master_refusal_text(data[size - 1]);
    return 0;
}
