/*
 * Carries datagrams between endpoints within one process: MemoryTransport::send_to posts into the
 * queue of a shared MemoryNetwork, and receive takes out the first entry addressed to its own
 * endpoint. Faults are drawn while posting, so what happens to a datagram is settled when it is
 * sent. Transports keep a reference to the network, which must outlive them.
 */
#pragma once

// An in-memory datagram network for tests: deterministic loss, duplication and reordering
// from a fixed seed, and one transport per endpoint.

#include <cstdint>
#include <deque>
#include <vector>

#include "net/datagram_transport.hpp"

namespace orvane::test {

class MemoryNetwork {
public:
    struct Faults {
        double loss = 0;       // share of datagrams dropped
        double duplicate = 0;  // share delivered twice
        double reorder = 0;    // share overtaken by the datagrams after them
    };

    // Xorshift maps 0 to 0, so a zero seed would make every draw 0 and any fault with a non-zero
    // share certain.
    explicit MemoryNetwork(std::uint32_t seed) : state_(seed ? seed : 1) {}
    void set_faults(const Faults& f) { faults_ = f; }

    void post(const net::NetAddress& from, const net::NetAddress& to, std::vector<std::uint8_t> bytes) {
        if (chance(faults_.loss)) return;
        const int copies = chance(faults_.duplicate) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            InFlight d{to, {from, bytes}};
            if (!in_flight_.empty() && chance(faults_.reorder)) {
                // The index is below the queue's size, so the datagram lands before at least one
                // posted earlier, whoever that one is for.
                in_flight_.insert(in_flight_.begin() + std::ptrdiff_t(next() % in_flight_.size()), std::move(d));
            } else {
                in_flight_.push_back(std::move(d));
            }
        }
    }

    bool take(const net::NetAddress& to, net::Datagram& out) {
        for (auto it = in_flight_.begin(); it != in_flight_.end(); ++it) {
            if (it->to == to) {
                out = std::move(it->datagram);
                in_flight_.erase(it);
                return true;
            }
        }
        return false;
    }

    std::size_t in_flight() const { return in_flight_.size(); }

private:
    struct InFlight {
        net::NetAddress to;
        net::Datagram datagram;
    };

    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A share of 0 returns without drawing, so unused faults leave the random sequence alone. 0.25
    // holds for remainders 0 to 2499.
    bool chance(double p) { return p > 0 && (next() % 10000) < p * 10000; }

    std::uint32_t state_;
    Faults faults_;
    std::deque<InFlight> in_flight_;
};

class MemoryTransport final : public net::DatagramTransport {
public:
    MemoryTransport(MemoryNetwork& network, net::NetAddress self) : network_(network), self_(self) {}

    bool send_to(const net::NetAddress& to, const std::uint8_t* data, std::size_t size) override {
        // True means only that the datagram was posted; it may still be dropped as a loss.
        if (to.port == 0 || size == 0) return false;
        network_.post(self_, to, std::vector<std::uint8_t>(data, data + size));
        return true;
    }
    bool receive(net::Datagram& out) override { return network_.take(self_, out); }
    net::NetAddress local_address() const override { return self_; }

private:
    MemoryNetwork& network_;
    net::NetAddress self_;
};

}  // namespace orvane::test
