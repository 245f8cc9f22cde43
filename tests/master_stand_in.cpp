// master_stand_in PORT MOD_HASH_HEX: a master server's session list for the game search, on
// 127.0.0.1:PORT. The first query gets three sessions on two pages (two joinable with MOD_HASH,
// the first of them hosted at this address, which answers the search's pings; one with other
// mods), every later query an empty list. Prints each answer; ends 5 s after the first empty list
// went out, or after 150 s. Tells what it sent on stderr; exits 0 when both lists went out, 2
// otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/datagrams.hpp"
#include "net/master_pages.hpp"
#include "net/udp_socket.hpp"

namespace {

using namespace orvane;

net::ListEntry entry(std::uint32_t number, const net::NetAddress& host, std::uint8_t players, std::uint8_t max_players,
                     std::uint8_t addon, std::uint8_t difficulty, std::uint32_t mod_hash, const char* name) {
    net::ListEntry e;
    e.public_number = number;
    e.host = host;
    e.players = players;
    e.max_players = max_players;
    e.addon = addon;
    e.difficulty = difficulty;
    e.host_class = 2;
    e.stamp = net::engine_build_stamp;
    e.mod_hash = mod_hash;
    e.name = name;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: master_stand_in PORT MOD_HASH_HEX\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
    const auto mod_hash = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
    net::UdpSocket socket;
    std::string error;
    if (!socket.open(net::NetAddress{0x7F000001u, port}, &error)) {
        std::fprintf(stderr, "port %u: %s\n", unsigned(port), error.c_str());
        return 2;
    }
    const net::NetAddress self = socket.local_address();
    const std::vector<std::vector<net::ListEntry>> pages = {
        {entry(31, self, 1, 4, 0, 1, mod_hash, "Stellvertreter Eins"),
         entry(32, net::NetAddress{0x7F000001u, 9}, 3, 8, 1, 2, mod_hash, "Stellvertreter Zwei")},
        {entry(33, net::NetAddress{0x7F000001u, 10}, 2, 2, 0, 4, mod_hash ^ 1u, "Fremde Mods")},
    };

    std::uint32_t first_nonce = 0;
    bool listed = false;
    bool emptied = false;
    // Only an outer limit: the engine on a busy machine may ask late; the second answer ends it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (std::chrono::steady_clock::now() < end) {
        net::Datagram d;
        if (!socket.receive(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        net::PacketReader r(d.bytes);
        if (net::is_peer_datagram(d.bytes.data(), d.bytes.size())) {
            net::PeerHeader h;
            if (!net::decode_peer_header(r, h) || h.kind != net::peer_kind::ping) continue;
            net::PacketWriter w;
            w.put_u32(r.get_u32());
            h.kind = net::peer_kind::pong;
            const auto bytes = net::encode_peer_datagram(h, w.bytes());
            socket.send_to(d.sender, bytes.data(), bytes.size());
            std::fprintf(stderr, "pong to %s\n", d.sender.to_string().c_str());
            continue;
        }
        net::MasterHeader h;
        if (!net::decode_master_header(r, h) || h.kind != net::master_kind::list_request) continue;
        const std::uint16_t page = r.get_u16();
        if (!r.ok()) continue;
        if (first_nonce == 0) first_nonce = h.nonce;
        std::vector<std::uint8_t> bytes;
        if (h.nonce == first_nonce && page < pages.size()) {
            bytes = test::list_page(h.nonce, page, std::uint16_t(pages.size()), pages[page]);
            listed = true;
            std::fprintf(stderr, "page %u of the list to %s\n", unsigned(page), d.sender.to_string().c_str());
        } else {
            bytes = test::list_page(h.nonce, page, 1, {});
            if (!emptied) end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            emptied = true;
            std::fprintf(stderr, "empty list to %s\n", d.sender.to_string().c_str());
        }
        socket.send_to(d.sender, bytes.data(), bytes.size());
    }
    return listed && emptied ? 0 : 2;
}
