#pragma once

#include <cstdint>
#include <string>

namespace orvane::net {

// An IPv4 endpoint. The address is in host order (a.b.c.d = a << 24 | b << 16 | c << 8 | d);
// port 0 means "unset", so code that asks whether an address is configured tests the port.
struct NetAddress {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;

    // "a.b.c.d:port"
    std::string to_string() const;
    bool operator==(const NetAddress&) const = default;
};

// "a.b.c.d" of a host-order address.
std::string ipv4_text(std::uint32_t ip);

// "host:port" or "host" (then default_port) with a dotted quad or a host name that is looked up.
// On failure `out` is left unchanged, `error` gets a German text and the result is false.
bool parse_address(const std::string& text, std::uint16_t default_port, NetAddress& out, std::string& error);

// Exactly four dot-separated groups of 1 to 3 digits, each at most 255; no blanks, no port.
bool parse_ipv4(const std::string& text, std::uint32_t& out);

}  // namespace orvane::net
