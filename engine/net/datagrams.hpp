#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "net/net_address.hpp"
#include "net/packet_reader.hpp"
#include "net/packet_writer.hpp"

namespace orvane {
class ModSet;
}

namespace orvane::net {

// Peer datagrams ("OPXN") between players, master datagrams ("OPXM") to and from the master
// server. Control encoders return whole datagrams; the encoders of channel kinds (16 and up)
// return the payload that the reliable channel wraps. Decoders take a reader positioned after
// the header, fill their record only on success and return false for anything malformed.

inline constexpr std::size_t peer_header_size = 16;
inline constexpr std::size_t master_header_size = 12;
inline constexpr std::uint16_t protocol_version = 1;
inline constexpr std::uint32_t engine_build_stamp = 1;

// Maximum bytes of the wire strings.
inline constexpr std::uint32_t max_player_name = 24;
inline constexpr std::uint32_t max_session_name = 32;
inline constexpr std::uint32_t max_chat_text = 120;

inline constexpr std::uint32_t max_players = 16;  // slots 0..15
inline constexpr std::uint32_t max_world_entries = 16;
inline constexpr std::uint32_t max_list_entries = 8;  // per list page
inline constexpr std::uint32_t list_request_size = 128;
inline constexpr std::uint32_t introduce_me_size = 32;

namespace peer_kind {
inline constexpr std::uint8_t join_request = 1;
inline constexpr std::uint8_t join_accept = 2;
inline constexpr std::uint8_t join_reject = 3;
inline constexpr std::uint8_t ack = 4;
inline constexpr std::uint8_t ping = 5;
inline constexpr std::uint8_t pong = 6;
inline constexpr std::uint8_t leave = 7;
inline constexpr std::uint8_t hole_punch = 8;
// The host's answer to a join request without the right cookie: the cookie in the connection
// id, the request's nonce as the payload. Smaller than any request, so it amplifies nothing.
inline constexpr std::uint8_t join_challenge = 9;
// Kinds from here on travel inside the reliable channel.
inline constexpr std::uint8_t player_info = 16;
inline constexpr std::uint8_t player_left = 17;
inline constexpr std::uint8_t world_state = 18;
inline constexpr std::uint8_t own_state = 19;
inline constexpr std::uint8_t chat = 20;
}  // namespace peer_kind

namespace master_kind {
inline constexpr std::uint8_t register_session = 1;
inline constexpr std::uint8_t registered = 2;
inline constexpr std::uint8_t unregister = 3;
inline constexpr std::uint8_t list_request = 4;
inline constexpr std::uint8_t list_page = 5;
inline constexpr std::uint8_t introduce_me = 6;
inline constexpr std::uint8_t introduce = 8;
inline constexpr std::uint8_t refused = 9;
}  // namespace master_kind

namespace leave_reason {
inline constexpr std::uint8_t left = 1;
inline constexpr std::uint8_t timed_out = 2;
inline constexpr std::uint8_t removed = 3;
inline constexpr std::uint8_t host_closed = 4;
}  // namespace leave_reason

namespace reject_reason {
inline constexpr std::uint8_t full = 1;
inline constexpr std::uint8_t other_engine = 2;
inline constexpr std::uint8_t other_mods = 3;
inline constexpr std::uint8_t closed = 4;
// Beyond the codes every peer knows: an engine that does not know it shows "abgewiesen".
inline constexpr std::uint8_t too_many_joins = 5;
}  // namespace reject_reason

const char* leave_reason_text(std::uint8_t reason);
const char* reject_reason_text(std::uint8_t reason);
const char* master_refusal_text(std::uint8_t reason);

struct PeerHeader {
    std::uint8_t kind = 0;
    bool reliable = false;
    std::uint32_t connection_id = 0;  // 0 outside a session, else the host's session token
    std::uint16_t sequence = 0;
    std::uint16_t ack = 0;  // the last reliable sequence received in order
};

struct MasterHeader {
    std::uint8_t kind = 0;
    std::uint32_t nonce = 0;  // echoed by the master in its reply
};

// A hero's position and pose: 12 bytes on the wire.
struct HeroState {
    float x = 0;
    float y = 0;
    std::uint8_t level = 0;
    std::uint8_t gait = 0;  // non-zero: moving
    std::uint16_t facing = 0;
};
static_assert(sizeof(HeroState) == 12);

// On the wire every number is one byte.
struct SessionInfo {
    std::string name;
    int max_players = 4;  // 1..16
    bool addon = false;
    int difficulty = 0;
    int host_class = 1;
};

struct JoinRequest {
    std::uint32_t nonce = 0;  // non-zero
    std::uint32_t stamp = engine_build_stamp;
    std::uint32_t mod_hash = 0;
    std::uint32_t rejoin_token = 0;  // 0 = none
    std::uint8_t hero_class = 0;
    std::string name;
};

struct JoinAccept {
    std::uint32_t nonce = 0;
    std::uint8_t slot = 0;
    std::uint32_t rejoin_token = 0;
    SessionInfo session;
};

struct JoinReject {
    std::uint32_t nonce = 0;
    std::uint8_t reason = 0;
};

struct PlayerInfo {
    std::uint8_t slot = 0;
    std::uint8_t hero_class = 0;
    std::string name;
};

struct WorldEntry {
    std::uint8_t slot = 0;
    HeroState state;
};

struct WorldState {
    std::uint32_t host_ms = 0;
    std::vector<WorldEntry> entries;
};

struct OwnState {
    std::uint32_t client_ms = 0;
    HeroState state;
};

struct ChatLine {
    std::uint8_t slot = 0;  // who wrote it; 0 for the host
    std::string text;
};

struct RegisterRequest {
    std::uint32_t session_id = 0;
    std::uint32_t session_key = 0;
    std::uint8_t players = 0;  // host included
    std::uint8_t max_players = 0;
    bool addon = false;
    std::uint8_t difficulty = 0;
    std::uint8_t host_class = 0;
    std::uint32_t stamp = engine_build_stamp;
    std::uint32_t mod_hash = 0;
    std::string name;
};

struct Registered {
    std::uint32_t public_number = 0;
    std::uint16_t heartbeat_seconds = 0;
    NetAddress public_address;
};

struct ListEntry {
    std::uint32_t public_number = 0;
    NetAddress host;
    std::uint8_t players = 0;
    std::uint8_t max_players = 0;
    std::uint8_t addon = 0;
    std::uint8_t difficulty = 0;
    std::uint8_t host_class = 0;
    std::uint32_t stamp = 0;
    std::uint32_t mod_hash = 0;
    std::uint16_t unused = 0;
    std::string name;
};

struct ListPage {
    std::uint16_t page = 0;
    std::uint16_t page_count = 0;
    std::vector<ListEntry> entries;
};

struct Introduction {
    NetAddress client;
};

bool is_peer_datagram(const std::uint8_t* bytes, std::size_t n);
bool is_master_datagram(const std::uint8_t* bytes, std::size_t n);

std::vector<std::uint8_t> encode_peer_datagram(const PeerHeader& header, std::span<const std::uint8_t> payload);
bool decode_peer_header(PacketReader& r, PeerHeader& out);
PacketWriter encode_master_header(std::uint8_t kind, std::uint32_t nonce);
bool decode_master_header(PacketReader& r, MasterHeader& out);

void put_hero_state(PacketWriter& w, const HeroState& s);
HeroState get_hero_state(PacketReader& r);
std::uint16_t pack_facing(double fx, double fy);
std::pair<double, double> unpack_facing(std::uint16_t v);
bool validate_hero_state(const HeroState& s);

// Control datagrams (whole datagrams).
// cookie: the host's challenge cookie, carried in the connection id (0 before the challenge).
std::vector<std::uint8_t> encode_join_request(const JoinRequest& m, std::uint32_t cookie = 0);
std::vector<std::uint8_t> encode_join_challenge(std::uint32_t cookie, std::uint32_t nonce);
std::vector<std::uint8_t> encode_join_accept(std::uint32_t session_token, const JoinAccept& m);
std::vector<std::uint8_t> encode_join_reject(const JoinReject& m);
bool decode_join_request(PacketReader& r, JoinRequest& out);
bool decode_session_info(PacketReader& r, SessionInfo& out);
bool decode_join_accept(PacketReader& r, JoinAccept& out);
bool decode_join_reject(PacketReader& r, JoinReject& out);

// Channel payloads.
std::vector<std::uint8_t> encode_player_info(const PlayerInfo& m);
std::vector<std::uint8_t> encode_world_state(const WorldState& m);  // at most 16 entries
std::vector<std::uint8_t> encode_own_state(const OwnState& m);
std::vector<std::uint8_t> encode_chat(const ChatLine& m);
bool decode_player_info(PacketReader& r, PlayerInfo& out);
bool decode_world_state(PacketReader& r, WorldState& out);
bool decode_own_state(PacketReader& r, OwnState& out);
bool decode_chat(PacketReader& r, ChatLine& out);

// Master datagrams (whole datagrams).
std::vector<std::uint8_t> encode_register(std::uint32_t nonce, const RegisterRequest& m);
std::vector<std::uint8_t> encode_unregister(std::uint32_t nonce, std::uint32_t session_id, std::uint32_t session_key);
std::vector<std::uint8_t> encode_list_request(std::uint32_t nonce, std::uint16_t page);
std::vector<std::uint8_t> encode_introduce_me(std::uint32_t nonce, std::uint32_t session_number);
bool decode_registered(PacketReader& r, Registered& out);
bool decode_list_page(PacketReader& r, ListPage& out);
bool decode_introduce(PacketReader& r, Introduction& out);

// The plain FNV-1a step over n bytes.
std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t n, std::uint32_t h);
// Hash of "folder version" lines: 0 for none, never 0 otherwise; letter case does not count.
std::uint32_t mod_set_hash(const std::vector<std::string>& mods);
std::uint32_t mod_set_hash(const ModSet& mods);

}  // namespace orvane::net
