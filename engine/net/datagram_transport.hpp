#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/net_address.hpp"

namespace orvane::net {

// One received datagram and who sent it.
struct Datagram {
    NetAddress sender;
    std::vector<std::uint8_t> bytes;
};

// What host, client and lobby send and receive through: a UDP socket in the engine, an
// in-memory network in tests. Receiving never waits.
class DatagramTransport {
public:
    virtual ~DatagramTransport() = default;
    virtual bool send_to(const NetAddress& to, const std::uint8_t* data, std::size_t size) = 0;
    // Fills `out` with the next waiting datagram; false when nothing is waiting.
    virtual bool receive(Datagram& out) = 0;
    virtual NetAddress local_address() const = 0;
};

}  // namespace orvane::net
