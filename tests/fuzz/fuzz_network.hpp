#pragma once

// A transport for the network fuzz targets: the input's parts arrive one by one as datagrams
// from one of three senders (the part's first byte picks which); what is sent is dropped.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/datagram_transport.hpp"

namespace orvane::fuzz {

inline constexpr net::NetAddress fuzz_local{0x7F000001u, 26180};
inline constexpr net::NetAddress fuzz_peer{0x0A000002u, 26180};  // the host, for a client
inline constexpr net::NetAddress fuzz_master{0x0A000003u, 26181};

class FuzzTransport final : public net::DatagramTransport {
public:
    explicit FuzzTransport(std::vector<std::span<const std::uint8_t>> parts) : parts_(std::move(parts)) {}

    bool send_to(const net::NetAddress&, const std::uint8_t*, std::size_t) override { return true; }
    bool receive(net::Datagram& out) override {
        // One datagram per update, so that the owner's clock moves between them.
        if (next_ >= parts_.size() || given_this_update_) return false;
        const std::span<const std::uint8_t> part = parts_[next_++];
        given_this_update_ = true;
        if (part.empty()) return false;
        static constexpr net::NetAddress senders[] = {fuzz_peer, fuzz_master, {0x0A000004u, 5000}};
        out.sender = senders[part[0] % 3];
        out.bytes.assign(part.begin() + 1, part.end());
        return true;
    }
    net::NetAddress local_address() const override { return fuzz_local; }

    void next_update() { given_this_update_ = false; }
    bool done() const { return next_ >= parts_.size(); }

private:
    std::vector<std::span<const std::uint8_t>> parts_;
    std::size_t next_ = 0;
    bool given_this_update_ = false;
};

}  // namespace orvane::fuzz
