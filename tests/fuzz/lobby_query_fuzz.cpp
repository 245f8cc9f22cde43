// The lobby's list query fed master replies and pongs.
#include <cstddef>
#include <cstdint>

#include "fuzz_network.hpp"
#include "fuzz_support.hpp"
#include "net/lobby_query.hpp"

namespace net = orvane::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input becomes at most 256 pieces; markers after the 255th cut stay inside the last one.
    orvane::fuzz::FuzzTransport transport(orvane::fuzz::split_parts(data, size, 256));
    net::LobbyQuery query(transport, orvane::fuzz::fuzz_master, 0, 7);
    double now = 0;
    query.start(now);
    while (!transport.done()) {
        transport.next_update();
        // Time is counted in steps of 0.05 per update instead of read from a clock, so the query
        // sees the same times on every replay.
        now += 0.05;
        query.update(now);
        (void)query.rows();
        (void)query.status_text();
    }
    return 0;
}
