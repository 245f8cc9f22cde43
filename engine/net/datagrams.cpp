/*
 * Translates between the session's message structs and the bytes of two datagram families, one
 * between peers and one with the master server, told apart by their first four bytes. Fields carry
 * no tags, so an encoder and its decoder must keep exactly the same order and widths. A received
 * datagram goes through the header decoder first, and the same reader then goes to the decoder for
 * the header's kind. Decoders fill a local value and assign the output as their last step, so a
 * false return leaves the caller's value as it was.
 */
#include "net/datagrams.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "data/mod_set.hpp"
#include "net/wire_text.hpp"

namespace orvane::net {

namespace {

constexpr std::uint8_t peer_magic[4] = {'O', 'P', 'X', 'N'};
constexpr std::uint8_t master_magic[4] = {'O', 'P', 'X', 'M'};

// Reads the four magic bytes and the version; false unless both match.
bool get_magic_and_version(PacketReader& r, const std::uint8_t (&magic)[4]) {
    std::uint8_t got[4] = {};
    r.get_bytes(got, 4);
    const std::uint16_t version = r.get_u16();
    // The version must be equal, not merely high enough: older and newer datagrams are both
    // refused before any further field is read.
    return r.ok() && std::memcmp(got, magic, 4) == 0 && version == protocol_version;
}

// Every text a decoder here reads comes through this helper, so the checks and the stored values
// see the sanitized form, not the raw bytes.
std::string get_text(PacketReader& r, std::uint32_t max) { return sanitize_text(r.get_string(max), max); }

NetAddress get_address(PacketReader& r) {
    NetAddress a;
    a.ip = r.get_u32();
    a.port = r.get_u16();
    return a;
}

// Wraps the join messages. Only kind and connection id are set; the reliable flag, sequence and
// ack keep the defaults of PeerHeader. What the id field means depends on the message: a cookie
// for request and challenge, the session token for accept, 0 for reject.
std::vector<std::uint8_t> control_datagram(std::uint8_t kind, std::uint32_t connection_id,
                                           const PacketWriter& payload) {
    PeerHeader h;
    h.kind = kind;
    h.connection_id = connection_id;
    return encode_peer_datagram(h, payload.bytes());
}

}  // namespace

const char* leave_reason_text(std::uint8_t reason) {
    switch (reason) {
        case 1:
            return "hat das Spiel verlassen";
        case 2:
            return "Zeitüberschreitung";
        case 3:
            return "entfernt";
        case 4:
            return "Host hat die Sitzung beendet";
        default:
            return "weg";
    }
}

// decode_join_reject passes the reason on without a range check, so the default branch has to give
// a usable text for 0 and for everything above 5.
const char* reject_reason_text(std::uint8_t reason) {
    switch (reason) {
        case 1:
            return "Sitzung voll";
        case 2:
            return "anderer Engine-Stand";
        case 3:
            return "andere Mods";
        case 4:
            return "Sitzung geschlossen";
        case 5:
            return "zu viele Beitritte von dieser Adresse, bitte in einer Minute erneut versuchen";
        default:
            return "abgewiesen";
    }
}

const char* master_refusal_text(std::uint8_t reason) {
    switch (reason) {
        case 1:
            return "zu viele Anfragen";
        case 2:
            return "Master-Server voll";
        case 3:
            return "zu viele Sitzungen von dieser Adresse";
        case 4:
            return "anderer Protokollstand";
        case 5:
            return "fehlerhafte Anfrage";
        default:
            return "abgelehnt";
    }
}

// Sorts by length and magic only. A datagram of another version still passes here and is refused
// later by decode_peer_header. The length test must stay ahead of memcmp, which would otherwise
// read beyond a short buffer.
bool is_peer_datagram(const std::uint8_t* bytes, std::size_t n) {
    return bytes && n >= peer_header_size && std::memcmp(bytes, peer_magic, 4) == 0;
}

bool is_master_datagram(const std::uint8_t* bytes, std::size_t n) {
    return bytes && n >= master_header_size && std::memcmp(bytes, master_magic, 4) == 0;
}

// The header takes 16 bytes: magic 4, version 2, kind 1, reliable 1, connection id 4, sequence 2,
// ack 2. No payload length is written, so the payload simply runs to the end of the datagram.
std::vector<std::uint8_t> encode_peer_datagram(const PeerHeader& header, std::span<const std::uint8_t> payload) {
    PacketWriter w;
    w.put_bytes(peer_magic);
    w.put_u16(protocol_version);
    w.put_u8(header.kind);
    w.put_u8(header.reliable ? 1 : 0);
    w.put_u32(header.connection_id);
    w.put_u16(header.sequence);
    w.put_u16(header.ack);
    w.put_bytes(payload);
    return w.take();
}

// On success the reader stands at the first payload byte, ready for the decoder of the kind.
bool decode_peer_header(PacketReader& r, PeerHeader& out) {
    if (!get_magic_and_version(r, peer_magic)) return false;
    PeerHeader h;
    h.kind = r.get_u8();
    const std::uint8_t reliable = r.get_u8();
    h.connection_id = r.get_u32();
    h.sequence = r.get_u16();
    h.ack = r.get_u16();
    // Only 0 and 1 are ever sent; anything else is a corrupt datagram.
    if (!r.ok() || reliable > 1) return false;
    h.reliable = reliable == 1;
    out = h;
    return true;
}

// Returns the writer instead of finished bytes so that the caller can append its fields behind the
// 12 header bytes.
PacketWriter encode_master_header(std::uint8_t kind, std::uint32_t nonce) {
    PacketWriter w;
    w.put_bytes(master_magic);
    w.put_u16(protocol_version);
    w.put_u8(kind);
    // Fills the reserved byte that decode_master_header skips; without it the nonce would start at
    // offset 7 instead of 8.
    w.put_u8(0);
    w.put_u32(nonce);
    return w;
}

bool decode_master_header(PacketReader& r, MasterHeader& out) {
    if (!get_magic_and_version(r, master_magic)) return false;
    MasterHeader h;
    h.kind = r.get_u8();
    r.get_u8();  // reserved
    h.nonce = r.get_u32();
    if (!r.ok()) return false;
    out = h;
    return true;
}

// Writes 12 bytes. Own state and world state both embed this block, so a change here alters both
// messages and needs the same change in get_hero_state.
void put_hero_state(PacketWriter& w, const HeroState& s) {
    w.put_f32(s.x);
    w.put_f32(s.y);
    w.put_u8(s.level);
    w.put_u8(s.gait);
    w.put_u16(s.facing);
}

HeroState get_hero_state(PacketReader& r) {
    HeroState s;
    s.x = r.get_f32();
    s.y = r.get_f32();
    s.level = r.get_u8();
    s.gait = r.get_u8();
    s.facing = r.get_u16();
    return s;
}

// Maps a direction to 65536 steps per full turn, starting at +x. For example (0, 1) gives pi/2 and
// 16384, while (0, -1) gives -pi/2, is lifted to 3pi/2 and becomes 49152. The vector's length is
// lost.
std::uint16_t pack_facing(double fx, double fy) {
    double a = std::atan2(fy, fx);
    // A NaN component makes the angle NaN, which lround cannot turn into a meaningful number; such
    // input faces +x instead.
    if (!std::isfinite(a)) return 0;
    if (a < 0) a += 2 * std::numbers::pi;
    const long v = std::lround(a / (2 * std::numbers::pi) * 65536.0);
    return std::uint16_t(v & 0xFFFF);  // 65536 (just below a full turn) wraps to 0
}

// Returns a unit vector: 16384 gives about (0, 1). A round trip through pack_facing is off by at
// most half a step, roughly 0.003 degrees.
std::pair<double, double> unpack_facing(std::uint16_t v) {
    const double b = v * 2 * std::numbers::pi / 65536.0;
    return {std::cos(b), std::sin(b)};
}

// The state decoders check only that the bytes were there and do not call this, so a decoded
// position can still be NaN or out of range until the caller has applied it.
bool validate_hero_state(const HeroState& s) {
    auto in_range = [](float v) { return std::isfinite(v) && v >= -1000.0f && v <= 400000.0f; };
    return in_range(s.x) && in_range(s.y) && s.level <= 15 && s.gait < 4;
}

// The cookie travels in the header's connection id, the same field in which encode_join_challenge
// sends it. decode_join_request therefore never sees it; it has to be taken from the decoded
// header.
std::vector<std::uint8_t> encode_join_request(const JoinRequest& m, std::uint32_t cookie) {
    PacketWriter w;
    w.put_u32(m.nonce);
    w.put_u32(m.stamp);
    w.put_u32(m.mod_hash);
    w.put_u32(m.rejoin_token);
    w.put_u8(m.hero_class);
    w.put_string(m.name, max_player_name);
    return control_datagram(peer_kind::join_request, cookie, w);
}

std::vector<std::uint8_t> encode_join_challenge(std::uint32_t cookie, std::uint32_t nonce) {
    PacketWriter w;
    w.put_u32(nonce);
    return control_datagram(peer_kind::join_challenge, cookie, w);
}

std::vector<std::uint8_t> encode_join_accept(std::uint32_t session_token, const JoinAccept& m) {
    PacketWriter w;
    w.put_u32(m.nonce);
    w.put_u8(m.slot);
    w.put_u32(m.rejoin_token);
    // From the name on, the fields follow the order of decode_session_info, which
    // decode_join_accept calls for this part.
    w.put_string(m.session.name, max_session_name);
    w.put_u8(std::uint8_t(m.session.max_players));
    w.put_u8(m.session.addon ? 1 : 0);
    w.put_u8(std::uint8_t(m.session.difficulty));
    w.put_u8(std::uint8_t(m.session.host_class));
    return control_datagram(peer_kind::join_accept, session_token, w);
}

std::vector<std::uint8_t> encode_join_reject(const JoinReject& m) {
    PacketWriter w;
    w.put_u32(m.nonce);
    w.put_u8(m.reason);
    return control_datagram(peer_kind::join_reject, 0, w);
}

bool decode_join_request(PacketReader& r, JoinRequest& out) {
    JoinRequest m;
    m.nonce = r.get_u32();
    m.stamp = r.get_u32();
    m.mod_hash = r.get_u32();
    m.rejoin_token = r.get_u32();
    m.hero_class = r.get_u8();
    m.name = get_text(r, max_player_name);
    // Nonce 0 counts as malformed, so a joining client has to pick another value.
    if (!r.ok() || m.nonce == 0) return false;
    out = std::move(m);
    return true;
}

bool decode_session_info(PacketReader& r, SessionInfo& out) {
    SessionInfo s;
    s.name = get_text(r, max_session_name);
    s.max_players = r.get_u8();
    s.addon = r.get_u8() != 0;
    s.difficulty = r.get_u8();
    s.host_class = r.get_u8();
    if (!r.ok() || s.max_players < 1 || s.max_players > int(max_players)) return false;
    out = std::move(s);
    return true;
}

bool decode_join_accept(PacketReader& r, JoinAccept& out) {
    JoinAccept m;
    m.nonce = r.get_u32();
    m.slot = r.get_u8();
    m.rejoin_token = r.get_u32();
    // The reader is not tested before this call: the check at the end of decode_session_info also
    // covers a failed read of nonce, slot or token.
    if (!decode_session_info(r, m.session) || m.slot >= max_players) return false;
    out = std::move(m);
    return true;
}

bool decode_join_reject(PacketReader& r, JoinReject& out) {
    JoinReject m;
    m.nonce = r.get_u32();
    m.reason = r.get_u8();
    if (!r.ok()) return false;
    out = m;
    return true;
}

// Returns the payload alone, as do the encoders for world state, own state and chat; unlike the
// join messages, these still need encode_peer_datagram around them.
std::vector<std::uint8_t> encode_player_info(const PlayerInfo& m) {
    PacketWriter w;
    w.put_u8(m.slot);
    w.put_u8(m.hero_class);
    w.put_string(m.name, max_player_name);
    return w.take();
}

std::vector<std::uint8_t> encode_world_state(const WorldState& m) {
    PacketWriter w;
    // Surplus entries are dropped from the end without notice. The decoder refuses a whole
    // datagram whose count is above the same limit, so sending them would lose the others too. The
    // size is 5 + 13n bytes, for example 57 for four entries.
    const std::size_t n = std::min<std::size_t>(m.entries.size(), max_world_entries);
    w.put_u32(m.host_ms);
    w.put_u8(std::uint8_t(n));
    for (std::size_t i = 0; i < n; ++i) {
        w.put_u8(m.entries[i].slot);
        put_hero_state(w, m.entries[i].state);
    }
    return w.take();
}

std::vector<std::uint8_t> encode_own_state(const OwnState& m) {
    PacketWriter w;
    w.put_u32(m.client_ms);
    put_hero_state(w, m.state);
    return w.take();
}

std::vector<std::uint8_t> encode_chat(const ChatLine& m) {
    PacketWriter w;
    w.put_u8(m.slot);
    w.put_string(m.text, max_chat_text);
    return w.take();
}

bool decode_player_info(PacketReader& r, PlayerInfo& out) {
    PlayerInfo m;
    m.slot = r.get_u8();
    m.hero_class = r.get_u8();
    m.name = get_text(r, max_player_name);
    if (!r.ok() || m.slot >= max_players) return false;
    out = std::move(m);
    return true;
}

bool decode_world_state(PacketReader& r, WorldState& out) {
    WorldState m;
    m.host_ms = r.get_u32();
    const std::uint8_t n = r.get_u8();
    // The count is checked before it sizes the reserve and the loop. Zero entries are valid.
    if (!r.ok() || n > max_world_entries) return false;
    m.entries.reserve(n);
    for (std::uint8_t i = 0; i < n; ++i) {
        WorldEntry e;
        e.slot = r.get_u8();
        e.state = get_hero_state(r);
        m.entries.push_back(e);
    }
    // Catches a datagram that ends within the entries; the loop runs on to the limited count, and
    // the partly filled list is then discarded.
    if (!r.ok()) return false;
    out = std::move(m);
    return true;
}

bool decode_own_state(PacketReader& r, OwnState& out) {
    OwnState m;
    m.client_ms = r.get_u32();
    m.state = get_hero_state(r);
    if (!r.ok()) return false;
    out = m;
    return true;
}

bool decode_chat(PacketReader& r, ChatLine& out) {
    ChatLine m;
    m.slot = r.get_u8();
    m.text = get_text(r, max_chat_text);
    // The test sees the sanitized text, so a line of which nothing remains after sanitizing is
    // refused like an empty one.
    if (!r.ok() || m.text.empty()) return false;
    out = std::move(m);
    return true;
}

std::vector<std::uint8_t> encode_register(std::uint32_t nonce, const RegisterRequest& m) {
    PacketWriter w = encode_master_header(master_kind::register_session, nonce);
    w.put_u32(m.session_id);
    w.put_u32(m.session_key);
    w.put_u8(m.players);
    w.put_u8(m.max_players);
    w.put_u8(m.addon ? 1 : 0);
    w.put_u8(m.difficulty);
    w.put_u8(m.host_class);
    // Filler between host class and stamp; the entries read by decode_list_page have a skipped
    // byte at the same place.
    w.put_u8(0);
    w.put_u32(m.stamp);
    w.put_u32(m.mod_hash);
    w.put_string(m.name, max_session_name);
    return w.take();
}

std::vector<std::uint8_t> encode_unregister(std::uint32_t nonce, std::uint32_t session_id, std::uint32_t session_key) {
    PacketWriter w = encode_master_header(master_kind::unregister, nonce);
    w.put_u32(session_id);
    w.put_u32(session_key);
    return w.take();
}

std::vector<std::uint8_t> encode_list_request(std::uint32_t nonce, std::uint16_t page) {
    PacketWriter w = encode_master_header(master_kind::list_request, nonce);
    w.put_u16(page);
    // Header and page need only 14 bytes; the padding gives the request one size whichever page it
    // asks for.
    w.pad_to(list_request_size);
    return w.take();
}

std::vector<std::uint8_t> encode_introduce_me(std::uint32_t nonce, std::uint32_t session_number) {
    PacketWriter w = encode_master_header(master_kind::introduce_me, nonce);
    w.put_u32(session_number);
    w.pad_to(introduce_me_size);
    return w.take();
}

bool decode_registered(PacketReader& r, Registered& out) {
    Registered m;
    m.public_number = r.get_u32();
    m.heartbeat_seconds = r.get_u16();
    m.public_address = get_address(r);
    if (!r.ok()) return false;
    out = m;
    return true;
}

bool decode_list_page(PacketReader& r, ListPage& out) {
    ListPage m;
    m.page = r.get_u16();
    m.page_count = r.get_u16();
    // The value is dropped, but the read must stay: it moves the reader past two bytes to the
    // entry count.
    r.get_u16();  // not used
    const std::uint8_t n = r.get_u8();
    if (!r.ok() || n > max_list_entries) return false;
    m.entries.reserve(n);
    for (std::uint8_t i = 0; i < n; ++i) {
        ListEntry e;
        e.public_number = r.get_u32();
        e.host = get_address(r);
        e.players = r.get_u8();
        e.max_players = r.get_u8();
        e.addon = r.get_u8();
        e.difficulty = r.get_u8();
        e.host_class = r.get_u8();
        r.get_u8();  // not used
        e.stamp = r.get_u32();
        e.mod_hash = r.get_u32();
        e.unused = r.get_u16();
        e.name = get_text(r, max_session_name);
        // Tested for each entry, so a page cut short stops at its first incomplete entry. One such
        // entry discards the whole page, including the entries already read.
        if (!r.ok()) return false;
        m.entries.push_back(std::move(e));
    }
    out = std::move(m);
    return true;
}

bool decode_introduce(PacketReader& r, Introduction& out) {
    Introduction m;
    r.get_u32();  // not used
    m.client = get_address(r);
    if (!r.ok()) return false;
    out = m;
    return true;
}

// Continues from h, so data can be hashed in pieces: 'a' and then 'b' with the first result gives
// the same as "ab" in one call. With n = 0 it returns h unchanged. The multiplication wraps modulo
// 2^32 by design of the hash.
std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t n, std::uint32_t h) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

// The order of the mods counts, ASCII case does not. Bytes outside A to Z go in unchanged, so
// accented capitals still differ from their small letters.
std::uint32_t mod_set_hash(const std::vector<std::string>& mods) {
    if (mods.empty()) return 0;
    std::uint32_t h = 0x811C9DC5u;
    for (const std::string& s : mods) {
        for (char c : s) {
            std::uint8_t b = std::uint8_t(c);
            if (b >= 'A' && b <= 'Z') b = std::uint8_t(b - 'A' + 'a');
            h = fnv1a(&b, 1, h);
        }
        // Ends each entry, so that {"ab", "c"} and {"a", "bc"} feed different bytes into the hash.
        const std::uint8_t newline = 0x0A;
        h = fnv1a(&newline, 1, h);
    }
    // 0 is reserved for a set without mods, so a real set that happens to hash to 0 is reported as
    // 1.
    return h == 0 ? 1 : h;
}

// Each mod becomes one line of folder, space and version: "Maps" with "1.2" is hashed as "maps
// 1.2" and a newline. A changed version or load position thus changes the result.
std::uint32_t mod_set_hash(const ModSet& mods) {
    std::vector<std::string> lines;
    lines.reserve(mods.entries.size());
    for (const ModEntry& e : mods.entries) lines.push_back(e.folder + " " + e.version);
    return mod_set_hash(lines);
}

}  // namespace orvane::net
