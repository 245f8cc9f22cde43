// Peer datagrams ("OPXN"): the header and every decoder of a peer kind on what follows.
#include <cstddef>
#include <cstdint>

#include "net/datagrams.hpp"
#include "net/packet_reader.hpp"

namespace net = orvane::net;

namespace {

// Checks and reads the peer header, then offers the bytes after it to each decoder in turn,
// whatever kind the header names. Each attempt gets a fresh reader and a new message, so what one
// decoder consumes does not shift the next.
template <class Message, class Decode>
void try_decode(const std::uint8_t* data, std::size_t size, std::size_t at, Decode decode) {
    net::PacketReader r(data + at, size - at);
    Message m;
    (void)decode(r, m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!net::is_peer_datagram(data, size)) return 0;
    net::PacketReader r(data, size);
    net::PeerHeader header;
    if (!net::decode_peer_header(r, header)) return 0;
    // Where the header ended; try_decode subtracts this from size, so it must not exceed size.
    const std::size_t at = r.position();
    try_decode<net::JoinRequest>(data, size, at, net::decode_join_request);
    try_decode<net::JoinAccept>(data, size, at, net::decode_join_accept);
    try_decode<net::JoinReject>(data, size, at, net::decode_join_reject);
    try_decode<net::PlayerInfo>(data, size, at, net::decode_player_info);
    try_decode<net::WorldState>(data, size, at, net::decode_world_state);
    // The && validates the state only after a successful decode, so a half-read message is not
    // checked.
    try_decode<net::OwnState>(data, size, at, [](net::PacketReader& p, net::OwnState& s) {
        return net::decode_own_state(p, s) && net::validate_hero_state(s.state);
    });
    try_decode<net::ChatLine>(data, size, at, net::decode_chat);
    try_decode<net::SessionInfo>(data, size, at, net::decode_session_info);
    return 0;
}
