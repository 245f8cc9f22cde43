#pragma once

// What an attacker makes of join cookies it collected at addresses of its own: cookies for an
// address it never received at, built by replaying them, by combining them, and by running a
// cookie backwards through an unkeyed invertible integer mixer, which gives away a fixed key
// mixed in that way. A sound cookie withstands every one of them.

#include <cstdint>
#include <vector>

#include "net/net_address.hpp"

namespace orvane::test {

struct SeenCookie {
    net::NetAddress at;
    std::uint32_t nonce = 0;
    std::uint32_t cookie = 0;
};

inline std::uint32_t forward_mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

inline std::uint32_t undo_xorshift_right(std::uint32_t y, int shift) {
    std::uint32_t x = y;
    for (int i = 0; i < 32 / shift + 1; ++i) x = y ^ (x >> shift);
    return x;
}

inline std::uint32_t multiplicative_inverse(std::uint32_t a) {
    std::uint32_t x = a;  // Newton's step doubles the correct low bits each time
    for (int i = 0; i < 5; ++i) x *= 2u - a * x;
    return x;
}

inline std::uint32_t backward_mix(std::uint32_t h) {
    h = undo_xorshift_right(h, 16);
    h *= multiplicative_inverse(0x846CA68Bu);
    h = undo_xorshift_right(h, 15);
    h *= multiplicative_inverse(0x7FEB352Du);
    h = undo_xorshift_right(h, 16);
    return h;
}

// Every cookie the attacker tries for a join from `target` with `nonce`.
inline std::vector<std::uint32_t> forged_cookies(const std::vector<SeenCookie>& seen, const net::NetAddress& target,
                                                 std::uint32_t nonce) {
    std::vector<std::uint32_t> out;
    for (const SeenCookie& s : seen) {
        out.push_back(s.cookie);                        // replayed
        out.push_back(s.cookie ^ s.nonce ^ nonce);      // nonce mixed in linearly
        out.push_back(s.cookie ^ s.at.ip ^ target.ip);  // address mixed in linearly
        out.push_back(s.cookie ^ (std::uint32_t(s.at.port ^ target.port) << 16));
        out.push_back(s.cookie + 1);
        // Mixed in turn with the key, the address, the port and the nonce: the part that
        // depends on key and address alone comes back, and the same host gets any port.
        if (s.at.ip == target.ip) {
            const std::uint32_t keyed =
                backward_mix(backward_mix(s.cookie) ^ s.nonce) ^ (std::uint32_t(s.at.port) << 16);
            const std::uint32_t c = forward_mix(forward_mix(keyed ^ (std::uint32_t(target.port) << 16)) ^ nonce);
            out.push_back(c != 0 ? c : 1);
        }
    }
    for (std::size_t i = 0; i + 2 < seen.size(); ++i)
        out.push_back(seen[i].cookie ^ seen[i + 1].cookie ^ seen[i + 2].cookie);
    return out;
}

}  // namespace orvane::test
