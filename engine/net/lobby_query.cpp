/*
 * Fetches the session list from the master one page at a time and measures the round trip to each
 * listed host. start() sends the request for page 0, and update() must then be called repeatedly,
 * since it does all receiving, resending and timing. Pages collect in building_ and replace shown_
 * only when the last one is in, so readers never see half a list. Pings go out from then on, and
 * pongs are matched to entries by sender address.
 */
#include "net/lobby_query.hpp"

#include <cmath>
#include <utility>

#include "data/saturate_cast.hpp"
#include "net/peer_identity.hpp"
#include "net/reliable_channel.hpp"

namespace orvane::net {

LobbyQuery::LobbyQuery(DatagramTransport& transport, const NetAddress& master, std::uint32_t mod_hash,
                       std::uint32_t seed)
    : LobbyQuery(transport, master, mod_hash, seeded_random(seed)) {}

LobbyQuery::LobbyQuery(DatagramTransport& transport, const NetAddress& master, std::uint32_t mod_hash,
                       RandomSource random)
    : transport_(transport),
      master_(master),
      mod_hash_(mod_hash),
      random_(std::move(random)),
      status_(master.port == 0 ? LobbyStatus::no_master : LobbyStatus::ready) {}

std::uint32_t LobbyQuery::draw() { return nonzero_draw(random_); }

void LobbyQuery::start(double now) {
    // Set once and kept across later queries, because pings still under way carry times counted
    // from this zero.
    if (clock_start_ < 0) clock_start_ = now;
    if (master_.port == 0) {
        status_ = LobbyStatus::no_master;
        return;
    }
    // A new nonce makes handle_list_page drop late pages of an earlier query. shown_ is left
    // alone, so the old list stays readable meanwhile.
    nonce_ = draw();
    building_.clear();
    page_ = 0;
    tries_ = 1;
    status_ = LobbyStatus::asking;
    request_page(0, now);
}

void LobbyQuery::request_page(std::uint16_t page, double now) {
    const auto bytes = encode_list_request(nonce_, page);
    transport_.send_to(master_, bytes.data(), bytes.size());
    last_request_ = now;
}

void LobbyQuery::ping_round(double now) {
    PacketWriter w;
    // The send time travels in the ping itself and is read back from the pong, so no record per
    // host is needed.
    w.put_u32(clock_ms(now - clock_start_));
    PeerHeader h;
    h.kind = peer_kind::ping;
    const auto bytes = encode_peer_datagram(h, w.bytes());
    for (const LobbyEntry& e : shown_) {
        if (e.ping_ms < 0) transport_.send_to(e.ping_address, bytes.data(), bytes.size());
    }
    ++ping_rounds_;
    last_ping_round_ = now;
}

void LobbyQuery::update(double now) {
    if (clock_start_ < 0) clock_start_ = now;
    Datagram d;
    // The cap keeps a flood of datagrams from holding the caller in this loop; the rest waits for
    // the next update.
    for (int i = 0; i < max_datagrams_per_update && transport_.receive(d); ++i) {
        if (master_.port != 0 && d.sender == master_ && is_master_datagram(d.bytes.data(), d.bytes.size())) {
            handle_list_page(d, now);
        } else if (is_peer_datagram(d.bytes.data(), d.bytes.size())) {
            handle_pong(d, now);
        }
    }
    // Each page gets two requests, each with half of page_timeout. With 3.0 s, the request is
    // repeated after 1.5 s and the master counts as silent after about 3 s. Received pages are
    // handled first, so one already waiting still counts.
    if (status_ == LobbyStatus::asking && now - last_request_ > page_timeout / 2) {
        if (tries_ > 1) {
            status_ = LobbyStatus::master_silent;
        } else {
            ++tries_;
            request_page(page_, now);
        }
    }
    if (status_ == LobbyStatus::complete && ping_rounds_ < ping_round_count && now - last_ping_round_ >= 1.0) {
        ping_round(now);
    }
}

void LobbyQuery::handle_list_page(const Datagram& d, double now) {
    if (status_ != LobbyStatus::asking) return;
    PacketReader r(d.bytes);
    MasterHeader h;
    ListPage page;
    if (!decode_master_header(r, h) || h.kind != master_kind::list_page || h.nonce != nonce_) return;
    // Only the page now awaited is accepted, so a duplicate caused by a resend cannot add its
    // entries twice.
    if (!decode_list_page(r, page) || page.page != page_) return;
    for (const ListEntry& in : page.entries) {
        LobbyEntry e;
        e.public_number = in.public_number;
        e.host_ip = in.host.ip;
        e.host_port = in.host.port;
        e.players = in.players;
        e.max_players = in.max_players;
        e.addon = in.addon;
        e.difficulty = in.difficulty;
        e.host_class = in.host_class;
        e.stamp = in.stamp;
        e.mod_hash = in.mod_hash;
        e.unused = in.unused;
        e.name = in.name;
        e.ping_address = in.host;
        e.compatible = in.stamp == engine_build_stamp && in.mod_hash == mod_hash_;
        building_.push_back(std::move(e));
    }
    page_count_ = page.page_count;
    ++page_;
    // page_ already names the next page here: with a page_count of 3, pages 0, 1 and 2 are fetched
    // and 3 ends the query. max_pages bounds it whatever count the master claims.
    if (page_ < page_count_ && page_ < max_pages) {
        tries_ = 1;
        request_page(page_, now);
        return;
    }
    shown_ = std::move(building_);
    building_.clear();
    status_ = LobbyStatus::complete;
    ping_rounds_ = 0;
    ping_round(now);
}

void LobbyQuery::handle_pong(const Datagram& d, double now) {
    PacketReader r(d.bytes);
    PeerHeader h;
    if (!decode_peer_header(r, h) || h.kind != peer_kind::pong || h.connection_id != 0) return;
    const std::uint32_t v = r.get_u32();
    if (!r.ok()) return;
    // Unsigned subtraction: at clock 1500 an echoed 1460 gives 40 ms, while an echoed 1600 wraps
    // to over four billion and fails the limit below.
    const std::uint32_t ms = clock_ms(now - clock_start_) - v;
    if (double(ms) > max_ping_ms) return;
    for (LobbyEntry& e : shown_) {
        // The first pong counts and later ones change nothing. Entries that share an address all
        // get the value.
        if (e.ping_address == d.sender && e.ping_ms < 0) e.ping_ms = ms;
    }
}

std::string LobbyQuery::status_text() const {
    switch (status_) {
        case LobbyStatus::ready:
            return "bereit";
        case LobbyStatus::no_master:
            return "kein Master-Server festgelegt";
        case LobbyStatus::asking:
            return "frage den Master-Server";
        case LobbyStatus::complete:
            return std::to_string(shown_.size()) + (shown_.size() == 1 ? " Sitzung" : " Sitzungen");
        case LobbyStatus::master_silent:
            return "Master-Server antwortet nicht";
    }
    return "";
}

std::vector<LobbyRow> LobbyQuery::rows() const {
    std::vector<LobbyRow> out;
    out.reserve(shown_.size());
    for (const LobbyEntry& e : shown_) {
        LobbyRow row;
        row.name = e.name;
        row.address = NetAddress{e.host_ip, e.host_port}.to_string();
        row.players = e.players;
        row.max_players = e.max_players;
        row.addon = e.addon == 1;
        row.difficulty = std::uint32_t(checked_difficulty(e.difficulty));
        row.ping_ms = e.ping_ms < 0 ? -1 : saturate_round<std::int32_t>(e.ping_ms);
        row.compatible = e.compatible;
        row.session_number = e.public_number;
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace orvane::net
