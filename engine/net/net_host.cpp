#include "net/net_host.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/saturate_cast.hpp"
#include "net/wire_text.hpp"

namespace orvane::net {

namespace {

std::vector<std::uint8_t> u8_payload(std::uint8_t v) { return {v}; }

std::vector<std::uint8_t> control(std::uint8_t kind, std::uint32_t connection_id,
                                  std::span<const std::uint8_t> payload) {
    PeerHeader h;
    h.kind = kind;
    h.connection_id = connection_id;
    return encode_peer_datagram(h, payload);
}

}  // namespace

NetHost::NetHost(DatagramTransport& transport, const SessionInfo& info, const PeerIdentity& identity,
                 std::uint32_t seed, const ChannelParams& params)
    : NetHost(transport, info, identity, seeded_random(seed), params) {}

NetHost::NetHost(DatagramTransport& transport, const SessionInfo& info, const PeerIdentity& identity,
                 RandomSource random, const ChannelParams& params)
    : transport_(transport), info_(info), identity_(identity), random_(std::move(random)), params_(params) {
    info_.name = cut_utf8(info_.name, max_session_name);
    if (info_.name.empty()) info_.name = "Orvane";
    info_.max_players = std::clamp(info_.max_players, 1, int(max_players));
    info_.difficulty = checked_difficulty(info_.difficulty);
    info_.host_class = checked_hero_class(std::uint32_t(info_.host_class));
    identity_.name = cut_utf8(identity_.name, max_player_name);
    session_token_ = draw();
    session_key_ = draw();
    session_id_ = draw();
    os_random_fill(cookie_key_.data(), cookie_key_.size());
}

std::uint32_t NetHost::draw() { return nonzero_draw(random_); }

// A MAC of the sender's endpoint, its nonce and the time epoch under a key that never leaves
// this host: the host keeps no state for a request until the sender has shown that it receives
// at the address it claims, and cookies seen at other addresses tell nothing about this one.
// It travels in the 32-bit connection id, so the 64-bit MAC is folded.
std::uint32_t NetHost::cookie(const NetAddress& from, std::uint32_t nonce, std::uint32_t epoch) const {
    PacketWriter w;
    w.put_u32(from.ip);
    w.put_u16(from.port);
    w.put_u32(nonce);
    w.put_u32(epoch);
    const std::uint64_t mac = siphash_2_4(cookie_key_, w.bytes());
    const std::uint32_t folded = std::uint32_t(mac) ^ std::uint32_t(mac >> 32);
    return folded != 0 ? folded : 1;
}

void NetHost::send(const NetAddress& to, const std::vector<std::uint8_t>& bytes) {
    transport_.send_to(to, bytes.data(), bytes.size());
}

RemotePeer* NetHost::peer_of(std::uint8_t slot) {
    for (RemotePeer& p : peers_) {
        if (p.slot == slot) return &p;
    }
    return nullptr;
}

void NetHost::update(double now) {
    if (start_time_ < 0) start_time_ = now;
    last_update_ = now;
    flush_report(silence_report_, now);
    flush_report(pause_report_, now);
    // A kept slot whose time is up no longer holds back a join that arrives in this update.
    expire_reservations(now);

    int introductions = 0;
    Datagram d;
    for (int i = 0; i < max_datagrams_per_update && transport_.receive(d); ++i) {
        if (d.bytes.size() > max_datagram_size) continue;
        if (is_master_datagram(d.bytes.data(), d.bytes.size())) {
            handle_master(d, now, introductions);
        } else if (is_peer_datagram(d.bytes.data(), d.bytes.size())) {
            handle_peer(d, now);
        }
    }

    for (std::size_t i = clients_.size(); i-- > 0;) {
        if (now - clients_[i]->channel.last_receive_time() > clients_[i]->channel.link_timeout()) {
            remove_client(i, leave_reason::timed_out, now);
        }
    }
    for (auto& c : clients_) {
        tell_roster(*c, now);
        for (std::uint8_t slot = 0; slot < max_players; ++slot) {
            if (!c->told[slot].waiting.empty()) relay_chat(*c, slot, now);
        }
    }
    drop_overflowed(now);
    expire_reservations(now);

    if (now - last_world_state_ >= world_state_period - period_slack) {
        last_world_state_ = now;
        send_world_states(now);
    }

    for (auto& c : clients_) {
        DatagramList out;
        c->channel.tick(now, out);
        for (const auto& bytes : out) send(c->address, bytes);
    }

    if (master_.port != 0 && (now >= next_registration_ || std::int32_t(clients_.size() + 1) != registered_count_)) {
        register_at_master(now);
    }
}

void NetHost::send_world_states(double now) {
    std::vector<std::pair<WorldEntry, const Client*>> all;
    if (own_state_set_) all.push_back({{0, own_state_}, nullptr});
    for (const auto& c : clients_) {
        if (c->state_received) all.push_back({{c->slot, c->last_state}, c.get()});
    }
    WorldState ws;
    ws.host_ms =
        saturate_cast<std::uint32_t>(std::fmod(std::floor(std::max(0.0, now - start_time_) * 1000.0), 4294967296.0));
    for (auto& c : clients_) {
        ws.entries.clear();
        for (const auto& [e, who] : all) {
            // A player that may still know an earlier player in this slot would move that one.
            if (e.slot != c->slot && knows_occupant(*c, e.slot, who)) ws.entries.push_back(e);
        }
        if (ws.entries.empty()) continue;
        DatagramList out;
        c->channel.send_unreliable(peer_kind::world_state, encode_world_state(ws), now, out);
        for (const auto& bytes : out) send(c->address, bytes);
    }
}

void NetHost::handle_peer(const Datagram& d, double now) {
    PacketReader r(d.bytes);
    PeerHeader h;
    if (!decode_peer_header(r, h)) return;
    if (h.kind == peer_kind::join_request) {
        JoinRequest req;
        if (!decode_join_request(r, req)) return;
        // A player coming back from the endpoint its slot last had, with its own token, passes
        // every silence: a forger at its address or guessers elsewhere cannot keep it out. Only
        // the right token at that very endpoint passes, so this tells a guesser nothing, and
        // one that forges the player's endpoint never sees the answer.
        const bool returning = req.rejoin_token != 0 && holds_token_at(req.rejoin_token, d.sender);
        if (!returning) {
            if (sender_silenced(d.sender.ip, now)) return;
            if (req.rejoin_token != 0 && rejoins_closed(now)) return;
        }
        const std::uint32_t epoch = saturate_cast<std::uint32_t>(std::floor(now / cookie_epoch_seconds));
        const std::uint32_t expected = cookie(d.sender, req.nonce, epoch);
        const bool previous = epoch > 0 && h.connection_id == cookie(d.sender, req.nonce, epoch - 1);
        if (h.connection_id != expected && !previous) {
            // A request without a cookie is a client's first step, not a guess.
            if (h.connection_id != 0) join_failure(d.sender, now);
            send(d.sender, encode_join_challenge(expected, req.nonce));
            return;
        }
        handle_join(req, d.sender, now);
        return;
    }
    if (h.kind == peer_kind::hole_punch) return;

    for (std::size_t i = 0; i < clients_.size(); ++i) {
        Client& c = *clients_[i];
        if (!(c.address == d.sender)) continue;
        // The channel never sees addresses: a datagram reaches it only from the client's own
        // endpoint and with that client's own connection id.
        if (h.connection_id != c.connection_id) {
            // Id 0 is a lobby ping from the player's own socket, not a guess.
            if (h.connection_id != 0 && !guesses_closed(d.sender.ip, now)) wrong_guess(d.sender, now);
            return;
        }
        if (h.kind == peer_kind::leave) {
            if (guesses_closed(d.sender.ip, now)) return;
            remove_client(i, leave_reason::left, now);
            return;
        }
        std::vector<ChannelMessage> delivered;
        c.channel.receive(h, r.rest(), now, delivered);
        if (RemotePeer* p = peer_of(c.slot)) p->ping = c.channel.rtt();
        for (const ChannelMessage& m : delivered) handle_client_message(i, m, now);
        return;
    }

    // Unknown sender: only the lobby's pings of listed sessions are answered.
    if (h.kind == peer_kind::ping && h.connection_id == 0) {
        const std::uint32_t v = r.get_u32();
        if (!r.ok()) return;
        PacketWriter w;
        w.put_u32(v);
        send(d.sender, control(peer_kind::pong, 0, w.bytes()));
    }
}

void NetHost::handle_client_message(std::size_t index, const ChannelMessage& m, double now) {
    Client& c = *clients_[index];
    PacketReader r(m.payload);
    if (m.kind == peer_kind::own_state) {
        OwnState s;
        if (!decode_own_state(r, s) || !validate_hero_state(s.state)) return;
        c.last_state = s.state;
        c.state_received = true;
        if (RemotePeer* p = peer_of(c.slot)) {
            p->snapshots.push(s.client_ms, s.state, now);
            p->has_samples = true;
        }
    } else if (m.kind == peer_kind::chat) {
        ChatLine line;
        if (!decode_chat(r, line)) return;
        c.chat_allowance = std::min(c.chat_allowance + (now - c.last_chat_time), chat_burst);
        c.last_chat_time = now;
        if (c.chat_allowance < 1) return;
        c.chat_allowance -= 1;
        // The sender is who the channel belongs to, whatever slot the line claims.
        const auto payload = encode_chat(ChatLine{c.slot, line.text});
        for (auto& other : clients_) {
            if (other.get() == &c) continue;
            Client::Told& t = other->told[c.slot];
            t.waiting.push_back({c.rejoin_token, c.hero_class, c.name, payload});
            if (t.waiting.size() > max_waiting_lines) make_room(t, c);
            relay_chat(*other, c.slot, now);
        }
        events_.push(session_event::chat, c.slot, c.name, line.text);
    }
}

std::vector<std::uint8_t> NetHost::accept_datagram(const Client& c) const {
    JoinAccept a;
    a.nonce = c.nonce;
    a.slot = c.slot;
    a.rejoin_token = c.rejoin_token;
    a.session = info_;
    return encode_join_accept(c.connection_id, a);
}

void NetHost::reject(const NetAddress& to, std::uint32_t nonce, std::uint8_t reason) {
    send(to, encode_join_reject(JoinReject{nonce, reason}));
}

void NetHost::handle_join(const JoinRequest& r, const NetAddress& from, double now) {
    if (r.stamp != identity_.stamp) return reject(from, r.nonce, reject_reason::other_engine);
    if (r.mod_hash != identity_.mod_hash) return reject(from, r.nonce, reject_reason::other_mods);

    for (const auto& held : clients_) {
        if (held->address == from && held->nonce == r.nonce) {
            send(from, accept_datagram(*held));  // the first accept was lost
            return;
        }
    }
    // A player back with its token, for its kept slot or in place of its own link, is bounded by
    // that slot; anyone else by the address's budget, and a refused one is told so rather than
    // left to time out.
    const bool returning = holds_token(r.rejoin_token);
    if (!returning && !join_allowed(from.ip, now)) return reject(from, r.nonce, reject_reason::too_many_joins);

    // A live player's own token replaces its link only within the slot's allowance, unless the link
    // is silent anyway; the new link inherits what is left of it.
    double rejoin_allowance = rejoin_burst;
    // What a player may say is its own, whatever links it opens: a player back with its token keeps
    // the chat allowance of the link it replaces, or of the one its kept slot remembers, so that
    // links opened at once cannot each bring a burst.
    double chat_allowance = chat_burst;
    double last_chat_time = 0;
    if (r.rejoin_token != 0) {
        for (const auto& live : clients_) {
            if (live->rejoin_token != r.rejoin_token) continue;
            chat_allowance = live->chat_allowance;
            last_chat_time = live->last_chat_time;
            rejoin_allowance = std::min(
                rejoin_burst, live->rejoin_allowance + (now - live->last_rejoin) / live->channel.link_timeout());
            const bool silent = now - live->channel.last_receive_time() > live->channel.link_timeout();
            if (!silent) {
                if (rejoin_allowance < 1) return;
                rejoin_allowance -= 1;
            }
            live->rejoin_allowance = rejoin_allowance;  // its kept slot, if it gets one, keeps this
            live->last_rejoin = now;
            break;
        }
    }

    for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (!(clients_[i]->address == from)) continue;
        Client& held = *clients_[i];
        // Another request from a player's address replaces the player only with its rejoin
        // token or once the player has gone silent; anyone else there evicts nobody.
        const bool own_token = r.rejoin_token != 0 && r.rejoin_token == held.rejoin_token;
        const bool silent = now - held.channel.last_receive_time() > held.channel.link_timeout();
        if (!own_token && !silent) {
            if (r.rejoin_token != 0) wrong_guess(from, now);
            return;
        }
        remove_client(i, leave_reason::timed_out, now, false);
        break;
    }

    int slot = -1;
    std::uint32_t token = 0;
    std::ptrdiff_t reservation = -1;
    if (r.rejoin_token != 0) {
        for (std::size_t i = 0; i < reservations_.size(); ++i) {
            if (reservations_[i].rejoin_token == r.rejoin_token) {
                const Reservation& x = reservations_[i];
                slot = x.slot;
                token = r.rejoin_token;
                reservation = std::ptrdiff_t(i);
                // Coming back after a silence spends nothing, and gets no fresh allowance either.
                rejoin_allowance =
                    std::min(rejoin_burst, x.rejoin_allowance + (now - x.last_rejoin) / params_.link_timeout);
                chat_allowance = x.chat_allowance;
                last_chat_time = x.last_chat_time;
                break;
            }
        }
        if (slot < 0) {
            for (std::size_t i = 0; i < clients_.size(); ++i) {
                if (clients_[i]->rejoin_token != r.rejoin_token) continue;
                slot = clients_[i]->slot;
                token = r.rejoin_token;
                remove_client(i, leave_reason::timed_out, now, !(clients_[i]->address == from));
                std::erase_if(reservations_, [token](const Reservation& x) { return x.rejoin_token == token; });
                break;
            }
        }
    }
    // An unknown token is still a new join; an expired reservation ends this way too, and so do
    // the players of a host that was started again. Taken as a new player, it is bounded by the
    // address's joins, so it counts only against the host's budget of guesses; the address's own
    // count of failures would shut out players behind one router coming back to a new host.
    const bool unknown_token = r.rejoin_token != 0 && slot < 0;

    // A kept slot counts as taken until its player is back or its time is up: a new player never
    // takes it, so its player finds room while it lasts. A rejoin refused because the session is
    // full keeps its reservation.
    const std::size_t kept = reservations_.size() - (reservation >= 0 ? 1 : 0);
    if (int(clients_.size() + kept) + 1 >= info_.max_players) {
        if (unknown_token) wrong_guess(from, now);
        return reject(from, r.nonce, reject_reason::full);
    }
    if (reservation >= 0) reservations_.erase(reservations_.begin() + reservation);

    if (slot < 0) {
        auto taken = [this](int s) {
            return std::any_of(clients_.begin(), clients_.end(), [s](const auto& c) { return c->slot == s; }) ||
                   std::any_of(reservations_.begin(), reservations_.end(), [s](const auto& x) { return x.slot == s; });
        };
        for (int s = 1; s < int(max_players) && slot < 0; ++s) {
            if (!taken(s)) slot = s;
        }
        if (slot < 0) {
            if (unknown_token) wrong_guess(from, now);
            return reject(from, r.nonce, reject_reason::full);
        }
        token = draw();
    }
    if (unknown_token) miss_a_token(now);

    if (!returning) spend_join(from.ip);
    auto c = std::make_unique<Client>(draw(), params_);
    c->address = from;
    c->slot = std::uint8_t(slot);
    c->nonce = r.nonce;
    c->rejoin_token = token;
    c->hero_class = checked_hero_class(r.hero_class);
    c->name = r.name.empty() ? "Spieler " + std::to_string(slot) : r.name;
    c->channel.set_last_receive_time(now);
    if (token == r.rejoin_token) {
        c->rejoin_allowance = rejoin_allowance;
        c->last_rejoin = now;
        c->chat_allowance = chat_allowance;
        c->last_chat_time = last_chat_time;
    }

    send(from, accept_datagram(*c));
    // The newcomer has been told nothing yet: its roster brings every player; the others hear of it
    // through theirs.
    tell_roster(*c, now);

    RemotePeer peer;
    peer.slot = c->slot;
    peer.hero_class = c->hero_class;
    peer.name = c->name;
    peers_.push_back(std::move(peer));
    events_.push(session_event::player_joined, c->slot, c->name, from.to_string());
    clients_.push_back(std::move(c));
}

void NetHost::reserve(const Client& c, double expiry) {
    // One reservation a slot keeps the list at most 15 long.
    const std::uint8_t slot = c.slot;
    std::erase_if(reservations_, [slot](const Reservation& x) { return x.slot == slot; });
    reservations_.push_back({slot, c.rejoin_token, expiry, c.address, c.rejoin_allowance, c.last_rejoin,
                             c.chat_allowance, c.last_chat_time});
}

void NetHost::remove_client(std::size_t index, std::uint8_t reason, double now, bool tell) {
    std::unique_ptr<Client> c = std::move(clients_[index]);
    clients_.erase(clients_.begin() + std::ptrdiff_t(index));
    // Its client learns at once rather than from its own time-out, while what it sends is lost; a
    // silent one may still hear it.
    if (tell && reason != leave_reason::left) {
        const auto leave = control(peer_kind::leave, c->connection_id, u8_payload(reason));
        for (int i = 0; i < 3; ++i) send(c->address, leave);
    }
    // A player dropped for a full queue gets its slot back when its client rejoins with its token.
    if (reason == leave_reason::timed_out || reason == leave_reason::removed) reserve(*c, now + reservation_time);
    const std::uint8_t slot = c->slot;
    std::erase_if(peers_, [slot](const RemotePeer& p) { return p.slot == slot; });
    // The others' rosters tell it with this reason, if they knew this player.
    for (auto& other : clients_) {
        Client::Told& t = other->told[slot];
        if (t.present && t.token == c->rejoin_token) t.left_reason = reason;
    }
    std::string text = leave_reason_text(reason);
    if (reason == leave_reason::removed) {
        text += " (" + std::to_string(params_.max_unacked) + " Nachrichten unbestätigt)";
    }
    events_.push(session_event::player_left, slot, c->name, text);
}

const NetHost::Client* NetHost::client_in(std::uint8_t slot) const {
    for (const auto& c : clients_) {
        if (c->slot == slot) return c.get();
    }
    return nullptr;
}

void NetHost::tell_roster(Client& c, double now) {
    std::array<const Client*, max_players> in_slot{};
    for (const auto& other : clients_) in_slot[other->slot] = other.get();
    for (std::uint8_t slot = 0; slot < max_players; ++slot) {
        if (slot == c.slot) continue;
        if (!tell_slot(c, slot, in_slot[slot], now, false)) return;
    }
}

// False when the player's queue refused a notice.
bool NetHost::tell_slot(Client& c, std::uint8_t slot, const Client* who, double now, bool for_line) {
    Client::Told& t = c.told[slot];
    // Every update, so that no sequence stays long enough to be taken for a newer one.
    t.forget_acknowledged(c.channel);
    if (t.in_flight && !for_line) {
        if (!c.channel.acknowledged(t.sequence)) return true;
        t.in_flight = false;
    }
    const bool present = slot == 0 || who;
    const std::uint32_t token = who ? who->rejoin_token : 0;
    const std::uint8_t hero_class = who ? who->hero_class : checked_hero_class(identity_.hero_class);
    const std::string& name = who ? who->name : identity_.name;
    if (t.present == present && (!present || t.names(token, hero_class, name))) return true;
    // The lines of the player this one was told of go out before the news that it left or changed.
    if (!for_line && std::any_of(t.waiting.begin(), t.waiting.end(), [&t](const Client::Told::Line& line) {
            return t.names(line.token, line.hero_class, line.name);
        })) {
        return true;
    }
    if (now - t.sent < roster_notice_interval) return true;
    if (t.present && (!present || t.token != token)) {
        const std::vector<std::uint8_t> left{slot, t.left_reason};
        if (!c.channel.queue_reliable(peer_kind::player_left, left)) {
            c.overflowed = true;
            return false;
        }
        t.queued.push_back(c.channel.last_queued());
        t.present = false;
    }
    if (present) {
        if (!c.channel.queue_reliable(peer_kind::player_info, encode_player_info({slot, hero_class, name}))) {
            c.overflowed = true;
            return false;
        }
        t.queued.push_back(c.channel.last_queued());
        t.present = true;
        t.token = token;
        t.hero_class = hero_class;
        t.name = name;
        t.left_reason = leave_reason::left;
    }
    t.sequence = c.channel.last_queued();
    t.in_flight = true;
    t.sent = now;
    return true;
}

// Queues the slot's waiting lines to this player as far as the slot's share of its queue allows,
// each after a round that names its sender where the player's roster does not yet.
void NetHost::relay_chat(Client& c, std::uint8_t slot, double now) {
    Client::Told& t = c.told[slot];
    t.forget_acknowledged(c.channel);
    const Client* who = client_in(slot);
    while (!t.waiting.empty()) {
        const Client::Told::Line& line = t.waiting.front();
        const bool named = t.names(line.token, line.hero_class, line.name);
        const bool here =
            who && who->rejoin_token == line.token && who->hero_class == line.hero_class && who->name == line.name;
        if (!named && !here) {
            // Its sender left before this player heard of it: no name would be the right one. This is
            // also where a player that comes back with its own token under another name or class, and
            // back again before this player was told of the one in between (A, B, A, B within one
            // round: a quarter second after the slot's last round, or until the slot's share of this
            // player's queue is acknowledged), loses here the lines it said as the one in between.
            t.waiting.pop_front();
            continue;
        }
        // A line from a player this one has not heard of waits for the slot's next round.
        if (!named && now - t.sent < roster_notice_interval) return;
        const std::size_t round = named ? 0 : (t.present ? 2 : 1);
        if (t.queued.size() + round + 1 > slot_chat_bound) return;
        if (!named && !tell_slot(c, slot, who, now, true)) return;
        if (!c.channel.queue_reliable(peer_kind::chat, line.payload)) {
            c.overflowed = true;
            return;
        }
        t.queued.push_back(c.channel.last_queued());
        t.waiting.pop_front();
    }
}

// The lines one player has waiting for another are bounded on their own: the one that would be the
// seventeenth costs that player its oldest, never a line of anyone else, so a predecessor's burst
// cannot push out what the next player in its place says. The lines of players that left before this
// one heard of them go first, as they would go unsaid anyway; so once room is made, a slot holds the
// lines of at most two players here, the one this player knows and the one speaking now. A player
// loses its own lines this way only when more than twenty of them wait unacknowledged: at five at once
// and one a second, a link that acknowledges nothing for 17 s, and the host drops a link it has not
// heard from for 10 s.
void NetHost::make_room(Client::Told& t, const Client& speaker) {
    auto spoken_by_speaker = [&speaker](const Client::Told::Line& line) {
        return line.token == speaker.rejoin_token && line.hero_class == speaker.hero_class && line.name == speaker.name;
    };
    std::erase_if(t.waiting, [&](const Client::Told::Line& line) {
        return !t.names(line.token, line.hero_class, line.name) && !spoken_by_speaker(line);
    });
    if (std::size_t(std::count_if(t.waiting.begin(), t.waiting.end(), spoken_by_speaker)) <= max_waiting_lines) return;
    t.waiting.erase(std::find_if(t.waiting.begin(), t.waiting.end(), spoken_by_speaker));
}

bool NetHost::knows_occupant(const Client& c, std::uint8_t slot, const Client* who) const {
    const Client::Told& t = c.told[slot];
    const bool named = who ? t.names(who->rejoin_token, who->hero_class, who->name) : t.present;
    return named && (!t.in_flight || c.channel.acknowledged(t.sequence));
}

void NetHost::queue_to(Client& c, std::uint8_t kind, std::span<const std::uint8_t> payload) {
    if (!c.channel.queue_reliable(kind, payload)) c.overflowed = true;
}

// Only a link that acknowledges nothing fills its queue: the roster holds a few messages a slot.
void NetHost::drop_overflowed(double now) {
    for (std::size_t i = clients_.size(); i-- > 0;) {
        if (!clients_[i]->overflowed) continue;
        remove_client(i, leave_reason::removed, now);
        i = clients_.size();
    }
}

bool NetHost::holds_token(std::uint32_t token) const {
    if (token == 0) return false;
    return std::any_of(reservations_.begin(), reservations_.end(),
                       [token](const Reservation& x) { return x.rejoin_token == token; }) ||
           std::any_of(clients_.begin(), clients_.end(), [token](const auto& c) { return c->rejoin_token == token; });
}

// A kept slot whose time is up is free again, and the join its player spent goes back to the
// address it last played from: the slot bounded that join, and it is over.
void NetHost::expire_reservations(double now) {
    for (const Reservation& x : reservations_) {
        if (x.expiry < now) give_join_back(x.address.ip, now);
    }
    std::erase_if(reservations_, [now](const Reservation& r) { return r.expiry < now; });
}

// The address's own allowance when the table has it or room for it, else the one that the
// addresses without room share.
NetHost::JoinAllowance& NetHost::allowance_of(std::uint32_t ip, double now) {
    auto it = join_allowances_.find(ip);
    if (it != join_allowances_.end()) return it->second;
    if (join_allowances_.size() >= max_joining_ && now >= next_room_) forget_full_joining_addresses(now);
    if (join_allowances_.size() >= max_joining_) return strangers_;
    // Full at once: the table may forget it again as soon as it needs room.
    next_room_ = now;
    return join_allowances_.emplace(ip, JoinAllowance{accepted_join_burst, now}).first->second;
}

// Whether the address may have one more join accepted; when its allowance is spent it is refused
// for a while.
bool NetHost::join_allowed(std::uint32_t ip, double now) {
    JoinAllowance& a = allowance_of(ip, now);
    if (now < a.paused_until) return false;
    a.allowance = std::min(accepted_join_burst, a.allowance + (now - a.last) / accepted_join_refill);
    a.last = now;
    if (a.allowance >= 1) return true;
    a.paused_until = now + join_silence_seconds;
    if (!a.reported) {
        a.reported = true;
        report_address(pause_report_, ip, now);
    }
    return false;
}

// Only addresses back at a full allowance, and not refused, are forgotten: one that comes again
// gets what it would have had. The search notes when the next entry can be full again.
void NetHost::forget_full_joining_addresses(double now) {
    double next = now + accepted_join_burst * accepted_join_refill;
    for (auto it = join_allowances_.begin(); it != join_allowances_.end();) {
        const JoinAllowance& a = it->second;
        const double full_at =
            std::max(a.paused_until, a.last + (accepted_join_burst - a.allowance) * accepted_join_refill);
        if (now >= full_at) {
            it = join_allowances_.erase(it);
            continue;
        }
        next = std::min(next, full_at);
        ++it;
    }
    next_room_ = next;
}

// Spends from the allowance join_allowed took the join from.
void NetHost::spend_join(std::uint32_t ip) {
    const auto it = join_allowances_.find(ip);
    JoinAllowance& a = it != join_allowances_.end() ? it->second : strangers_;
    a.allowance -= 1;
}

// One join back, and the refusal lifted with it; an address the table forgot was full already.
void NetHost::give_join_back(std::uint32_t ip, double now) {
    const auto it = join_allowances_.find(ip);
    if (it == join_allowances_.end()) return;
    JoinAllowance& a = it->second;
    a.allowance = std::min(accepted_join_burst, a.allowance + (now - a.last) / accepted_join_refill + 1);
    a.last = now;
    a.paused_until = -1;
    next_room_ = std::min(next_room_, now + (accepted_join_burst - a.allowance) * accepted_join_refill);
}

void NetHost::handle_master(const Datagram& d, double now, int& introductions) {
    if (master_.port == 0 || !(d.sender == master_)) return;
    PacketReader r(d.bytes);
    MasterHeader h;
    if (!decode_master_header(r, h)) return;
    // Registered and Refused count only as the answer to our latest registration.
    if ((h.kind == master_kind::registered || h.kind == master_kind::refused) && h.nonce != register_nonce_) return;
    if (h.kind == master_kind::registered) {
        Registered reg;
        if (!decode_registered(r, reg)) return;
        if (public_number_ == 0) {
            events_.push(session_event::registered, 0, identity_.name,
                         std::to_string(reg.public_number) + " (gesehen als " + reg.public_address.to_string() + ")");
        }
        public_number_ = reg.public_number;
        public_address_ = reg.public_address;
        acknowledged_nonce_ = h.nonce;
        heartbeat_ = reg.heartbeat_seconds >= 2 && reg.heartbeat_seconds <= 120 ? reg.heartbeat_seconds : 10.0;
        next_registration_ = now + heartbeat_;
    } else if (h.kind == master_kind::introduce) {
        // Only the master that holds our current registration knows its nonce: a datagram
        // that merely claims the master's address punches nothing.
        const bool current = h.nonce != 0 && (h.nonce == register_nonce_ || h.nonce == acknowledged_nonce_);
        if (!current) return;
        Introduction intro;
        if (!decode_introduce(r, intro) || intro.client.ip == 0 || intro.client.port == 0) return;
        if (++introductions > max_introductions_per_update) return;
        if (!punch_allowed(intro.client, now)) return;
        const auto punch = control(peer_kind::hole_punch, 0, {});
        for (int i = 0; i < 3; ++i) send(intro.client, punch);
    } else if (h.kind == master_kind::refused) {
        const std::uint8_t reason = r.get_u8();
        if (r.ok()) events_.push(session_event::refused, 0, identity_.name, master_refusal_text(reason));
        next_registration_ = now + refused_retry;
    }
}

bool NetHost::punch_allowed(const NetAddress& target, double now) {
    for (PunchBudget& b : punch_budgets_) {
        if (!(b.target == target)) continue;
        b.allowance = std::min(b.allowance + (now - b.last) / punch_refill, punch_burst);
        b.last = now;
        if (b.allowance < 1) return false;
        b.allowance -= 1;
        return true;
    }
    // Budgets back at full are forgotten; when every entry is still spending, new targets wait.
    std::erase_if(punch_budgets_,
                  [&](const PunchBudget& b) { return b.allowance + (now - b.last) / punch_refill >= punch_burst; });
    if (punch_budgets_.size() >= max_punch_targets) return false;
    punch_budgets_.push_back({target, punch_burst - 1, now});
    return true;
}

bool NetHost::holds_token_at(std::uint32_t token, const NetAddress& at) const {
    for (const auto& c : clients_) {
        if (c->rejoin_token == token && c->address == at) return true;
    }
    for (const Reservation& x : reservations_) {
        if (x.rejoin_token == token && x.address == at) return true;
    }
    return false;
}

void NetHost::end_silence(SenderMap::iterator it) {
    SenderRecord& s = it->second;
    s.silent = false;
    s.failures = 0;
    // Its last failure lies a minute back: among the first to be forgotten.
    failing_senders_.splice(failing_senders_.begin(), silenced_senders_, s.at);
}

bool NetHost::sender_silenced(std::uint32_t ip, double now) {
    const auto it = senders_.find(ip);
    if (it == senders_.end() || !it->second.silent) return false;
    if (now < it->second.silent_until) return true;
    end_silence(it);
    return false;
}

// Senders quiet for a minute are forgotten first; then the one that failed longest ago; a
// silenced sender only when every one is, so that a flood of spoofed addresses buys an attacker
// back its guesses only at great cost. Both lists keep their order by themselves, since every
// failure and every silence happens at the latest time yet: the choice costs nothing.
void NetHost::forget_a_sender(double now) {
    const bool silence_over = !silenced_senders_.empty() && now >= senders_.at(silenced_senders_.front()).silent_until;
    std::list<std::uint32_t>& from = silence_over || failing_senders_.empty() ? silenced_senders_ : failing_senders_;
    if (from.empty()) return;
    senders_.erase(from.front());
    from.pop_front();
}

void NetHost::join_failure(const NetAddress& from, double now) {
    auto it = senders_.find(from.ip);
    if (it == senders_.end()) {
        if (senders_.size() >= max_senders_) forget_a_sender(now);
        it = senders_.emplace(from.ip, SenderRecord{}).first;
        it->second.at = failing_senders_.insert(failing_senders_.end(), from.ip);
    } else if (it->second.silent) {
        // Only a returning player's endpoint is heard while its address is silenced.
        if (now < it->second.silent_until) return;
        end_silence(it);
    }
    SenderRecord& s = it->second;
    if (now - s.last_failure > join_silence_seconds) s.failures = 0;
    s.last_failure = now;
    failing_senders_.splice(failing_senders_.end(), failing_senders_, s.at);
    if (++s.failures < join_failure_budget) return;
    s.failures = 0;
    s.silent = true;
    s.silent_until = now + join_silence_seconds;
    silenced_senders_.splice(silenced_senders_.end(), failing_senders_, s.at);
    if (s.reported) return;
    s.reported = true;
    report_address(silence_report_, from.ip, now);
}

// One line names an address and counts the others since the last line: the log grows by a line a
// minute however many addresses a flood uses.
void NetHost::report_address(AddressReport& report, std::uint32_t ip, double now) {
    if (now < report.next) {
        ++report.unreported;
        report.last_ip = ip;
        return;
    }
    write_report(report, ip, report.unreported, now);
}

void NetHost::flush_report(AddressReport& report, double now) {
    if (report.unreported == 0 || now < report.next) return;
    write_report(report, report.last_ip, report.unreported - 1, now);
}

void NetHost::write_report(AddressReport& report, std::uint32_t ip, int others, double now) {
    events_.push(report.kind, 0, others > 0 ? std::to_string(others) : "", ipv4_text(ip));
    report.unreported = 0;
    report.last_ip = 0;
    report.next = now + silence_report_interval;
}

void NetHost::wrong_guess(const NetAddress& from, double now) {
    join_failure(from, now);
    miss_a_token(now);
}

void NetHost::miss_a_token(double now) {
    const double closed_for = guesses_.miss(now);
    if (closed_for > 0) {
        events_.push(session_event::rejoins_closed, 0, "", std::to_string(saturate_cast<int>(std::ceil(closed_for))));
    }
}

// While either budget is spent, guesses from this address are neither looked at nor counted.
bool NetHost::guesses_closed(std::uint32_t ip, double now) { return guesses_.closed(now) || sender_silenced(ip, now); }

void NetHost::register_at_master(double now) {
    RegisterRequest m;
    m.session_id = session_id_;
    m.session_key = session_key_;
    m.players = std::uint8_t(clients_.size() + 1);
    m.max_players = std::uint8_t(info_.max_players);
    m.addon = info_.addon;
    m.difficulty = std::uint8_t(info_.difficulty);
    m.host_class = std::uint8_t(info_.host_class);
    m.stamp = identity_.stamp;
    m.mod_hash = identity_.mod_hash;
    m.name = info_.name;
    register_nonce_ = draw();
    send(master_, encode_register(register_nonce_, m));
    registered_count_ = std::int32_t(clients_.size() + 1);
    next_registration_ = now + (public_number_ == 0 ? unregistered_retry : heartbeat_);
}

void NetHost::set_master(const NetAddress& master) {
    master_ = master;
    public_number_ = 0;
    register_nonce_ = 0;
    acknowledged_nonce_ = 0;
    next_registration_ = 0;
    registered_count_ = -1;
}

void NetHost::send_chat(const std::string& text) {
    const std::string clean = sanitize_text(text, max_chat_text);
    if (clean.empty()) return;
    const auto payload = encode_chat(ChatLine{0, clean});
    for (auto& c : clients_) queue_to(*c, peer_kind::chat, payload);
    events_.push(session_event::chat, 0, identity_.name, clean);
    drop_overflowed(last_update_);
}

void NetHost::close(double) {
    for (auto& c : clients_) {
        const auto leave = control(peer_kind::leave, c->connection_id, u8_payload(leave_reason::host_closed));
        for (int i = 0; i < 3; ++i) send(c->address, leave);
    }
    clients_.clear();
    peers_.clear();
    if (master_.port != 0) send(master_, encode_unregister(draw(), session_id_, session_key_));
    master_ = NetAddress{};
    public_number_ = 0;
    register_nonce_ = 0;
    acknowledged_nonce_ = 0;
}

}  // namespace orvane::net
