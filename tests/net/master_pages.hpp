#pragma once

// The master server's side of the session list, as a stand-in master in the tests sends it:
// one ListPage datagram with its entries.

#include <cstdint>
#include <vector>

#include "net/datagrams.hpp"

namespace orvane::test {

inline std::vector<std::uint8_t> list_page(std::uint32_t nonce, std::uint16_t page, std::uint16_t count,
                                           const std::vector<net::ListEntry>& entries) {
    net::PacketWriter w = net::encode_master_header(net::master_kind::list_page, nonce);
    w.put_u16(page);
    w.put_u16(count);
    w.put_u16(0);
    w.put_u8(std::uint8_t(entries.size()));
    for (const net::ListEntry& e : entries) {
        w.put_u32(e.public_number);
        w.put_u32(e.host.ip);
        w.put_u16(e.host.port);
        w.put_u8(e.players);
        w.put_u8(e.max_players);
        w.put_u8(e.addon);
        w.put_u8(e.difficulty);
        w.put_u8(e.host_class);
        w.put_u8(0);
        w.put_u32(e.stamp);
        w.put_u32(e.mod_hash);
        w.put_u16(0);
        w.put_string(e.name, net::max_session_name);
    }
    return w.take();
}

}  // namespace orvane::test
