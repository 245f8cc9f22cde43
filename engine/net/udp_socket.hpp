#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/datagram_transport.hpp"

namespace orvane::net {

// A non-blocking IPv4 UDP socket, polled from the main loop.
class UdpSocket final : public DatagramTransport {
public:
    // Datagrams longer than this are skipped on receipt.
    static constexpr std::size_t receive_buffer_size = 2048;

    UdpSocket() = default;
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to `bind` (port 0: any free port). On failure `error` (when given) gets the
    // failing step, the address and the system's error number; the object holds nothing.
    bool open(const NetAddress& bind, std::string* error = nullptr);
    void close();
    bool is_open() const { return handle_ != no_socket; }

    bool send_to(const NetAddress& to, const std::uint8_t* data, std::size_t size) override;
    bool receive(Datagram& out) override;
    // The bound address; a socket bound to "any" reports 0.0.0.0 and the real port.
    NetAddress local_address() const override { return address_; }

    std::uint64_t datagrams_sent() const { return sent_; }
    std::uint64_t datagrams_received() const { return received_; }

private:
    static constexpr std::uintptr_t no_socket = ~std::uintptr_t{0};

    std::uintptr_t handle_ = no_socket;
    NetAddress address_;
    bool started_ = false;  // this object holds one network start-up
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
};

// The process-wide network start-up count shared by sockets and name look-ups: the system's
// network layer is started when it goes from 0 to 1 and shut down when it drops back to 0.
bool acquire_network();
void release_network();
int network_users();

enum class ResolveResult { found, no_network, not_found };
// Looks up an IPv4 address (host order) for a host name.
ResolveResult resolve_host_ipv4(const std::string& host, std::uint32_t& ip);

}  // namespace orvane::net
