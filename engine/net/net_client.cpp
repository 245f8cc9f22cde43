#include "net/net_client.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/saturate_cast.hpp"
#include "net/wire_text.hpp"

namespace orvane::net {

const char* client_state_name(std::uint8_t state) {
    switch (state) {
        case 0:
            return "verbinde";
        case 1:
            return "verbunden";
        case 2:
            return "verbinde neu";
        case 3:
            return "abgewiesen";
        case 4:
            return "fehlgeschlagen";
        case 5:
            return "getrennt";
        default:
            return "?";
    }
}

NetClient::NetClient(DatagramTransport& transport, const NetAddress& host, const PeerIdentity& identity,
                     std::uint32_t seed, const ChannelParams& params)
    : NetClient(transport, host, identity, seeded_random(seed), params) {}

NetClient::NetClient(DatagramTransport& transport, const NetAddress& host, const PeerIdentity& identity,
                     RandomSource random, const ChannelParams& params)
    : transport_(transport),
      host_(host),
      identity_(identity),
      random_(std::move(random)),
      params_(params),
      channel_(std::make_unique<ReliableChannel>(0, params)) {
    identity_.name = cut_utf8(identity_.name, max_player_name);
    nonce_ = draw();
}

std::uint32_t NetClient::draw() { return nonzero_draw(random_); }

void NetClient::send(const std::vector<std::uint8_t>& bytes, const NetAddress& to) {
    transport_.send_to(to, bytes.data(), bytes.size());
}

RemotePeer* NetClient::peer_of(std::uint8_t slot) {
    for (RemotePeer& p : peers_) {
        if (p.slot == slot) return &p;
    }
    return nullptr;
}

void NetClient::send_join(double now) {
    JoinRequest r;
    r.nonce = nonce_;
    r.stamp = identity_.stamp;
    r.mod_hash = identity_.mod_hash;
    r.rejoin_token = rejoin_token_;
    r.hero_class = checked_hero_class(identity_.hero_class);
    r.name = identity_.name;
    send(encode_join_request(r, cookie_), host_);
    last_join_ = now;
    if (master_.port != 0 && session_number_ != 0 && now - last_introduce_ >= introduce_interval - period_slack) {
        send(encode_introduce_me(draw(), session_number_), master_);
        last_introduce_ = now;
    }
}

void NetClient::fail(const std::string& text) {
    state_ = ClientState::failed;
    error_ = text;
    peers_.clear();
    events_.push(session_event::failed, slot_, identity_.name, text);
    give_up_held_lines();
}

// The link will not come back: the player sees which of its lines nobody heard.
void NetClient::give_up_held_lines() {
    for (const std::string& line : held_) events_.push(session_event::chat_unsent, slot_, identity_.name, line);
    held_.clear();
}

// Asks for its slot again with its token, on a new nonce.
void NetClient::reconnect(double now, const std::string& text) {
    state_ = ClientState::reconnecting;
    phase_start_ = now;
    nonce_ = draw();
    cookie_ = 0;
    overflowed_ = false;
    events_.push(session_event::reconnecting, slot_, identity_.name, text);
    send_join(now);
}

void NetClient::update(double now) {
    now_ = now;
    if (clock_start_ < 0) clock_start_ = now;
    if (phase_start_ < 0) phase_start_ = now;

    Datagram d;
    for (int i = 0; i < max_datagrams_per_update && transport_.receive(d); ++i) {
        if (d.sender == host_) handle(d, now);
    }

    switch (state_) {
        case ClientState::connecting:
        case ClientState::reconnecting: {
            const bool first = state_ == ClientState::connecting;
            if (now - phase_start_ > (first ? connect_timeout : reconnect_timeout)) {
                fail(first ? "Host " + host_.to_string() + " antwortet nicht" : "Verbindung zum Host verloren");
            } else if (now - last_join_ >= join_resend_interval - period_slack) {
                send_join(now);
            }
            break;
        }
        case ClientState::connected: {
            const bool silent = now - channel_->last_receive_time() > channel_->link_timeout();
            if (silent || overflowed_) {
                reconnect(now,
                          silent ? "Zeitüberschreitung, verbinde neu" : "Host bestätigt nichts mehr, verbinde neu");
                break;
            }
            send_held_lines();
            DatagramList out;
            if (own_state_set_ && now - last_own_state_ >= own_state_period - period_slack) {
                last_own_state_ = now;
                OwnState s;
                s.client_ms = saturate_cast<std::uint32_t>(
                    std::fmod(std::floor(std::max(0.0, now - clock_start_) * 1000.0), 4294967296.0));
                s.state = own_state_;
                channel_->send_unreliable(peer_kind::own_state, encode_own_state(s), now, out);
            }
            channel_->tick(now, out);
            for (const auto& bytes : out) send(bytes, host_);
            break;
        }
        default:
            break;
    }
}

void NetClient::handle(const Datagram& d, double now) {
    if (!is_peer_datagram(d.bytes.data(), d.bytes.size())) return;
    PacketReader r(d.bytes);
    PeerHeader h;
    if (!decode_peer_header(r, h)) return;
    const bool joining = state_ == ClientState::connecting || state_ == ClientState::reconnecting;

    if (h.kind == peer_kind::join_challenge) {
        // The host answers a request without its cookie with the cookie; the next request
        // carries it at once.
        const std::uint32_t nonce = r.get_u32();
        if (!joining || !r.ok() || nonce != nonce_ || h.connection_id == 0 || cookie_ == h.connection_id) return;
        cookie_ = h.connection_id;
        send_join(now);
        return;
    }
    if (h.kind == peer_kind::join_accept) {
        JoinAccept a;
        // A session token of 0 would let stray connection-less datagrams into the channel.
        if (!joining || !decode_join_accept(r, a) || a.nonce != nonce_ || h.connection_id == 0) return;
        slot_ = a.slot;
        rejoin_token_ = a.rejoin_token;
        info_ = a.session;
        info_.difficulty = checked_difficulty(info_.difficulty);
        info_.host_class = checked_hero_class(std::uint32_t(info_.host_class));
        channel_ = std::make_unique<ReliableChannel>(h.connection_id, params_);
        channel_->set_last_receive_time(now);
        peers_.clear();
        const bool again = state_ == ClientState::reconnecting;
        state_ = ClientState::connected;
        events_.push(again ? session_event::reconnected : session_event::connected, slot_, identity_.name, info_.name);
        return;
    }
    if (h.kind == peer_kind::join_reject) {
        JoinReject j;
        if (!joining || !decode_join_reject(r, j) || j.nonce != nonce_) return;
        state_ = ClientState::rejected;
        error_ = reject_reason_text(j.reason);
        events_.push(session_event::rejected, slot_, identity_.name, error_);
        give_up_held_lines();
        return;
    }
    if (state_ != ClientState::connected) return;
    if (h.connection_id != channel_->connection_id()) {
        // Id 0 is the host's answer to a lobby ping from this socket, not a guess.
        if (h.connection_id == 0 || id_guesses_.closed(now)) return;
        const double closed_for = id_guesses_.miss(now);
        if (closed_for > 0) {
            events_.push(session_event::host_leaves_closed, slot_, identity_.name,
                         std::to_string(saturate_cast<int>(std::ceil(closed_for))));
        }
        return;
    }
    if (h.kind == peer_kind::leave) {
        if (id_guesses_.closed(now)) return;
        const std::uint8_t reason = r.get_u8();  // 0 when missing
        // A host that dropped this player keeps its slot for a while: it says why, and the client
        // comes back with its token at once rather than after its own time-out.
        if (reason == leave_reason::timed_out || reason == leave_reason::removed) {
            reconnect(now, std::string("Host: ") + leave_reason_text(reason) + ", verbinde neu");
            return;
        }
        fail(std::string("Host: ") + leave_reason_text(reason));
        state_ = ClientState::disconnected;
        return;
    }
    std::vector<ChannelMessage> delivered;
    channel_->receive(h, r.rest(), now, delivered);
    for (const ChannelMessage& m : delivered) {
        if (state_ != ClientState::connected) break;
        handle_message(m, now);
    }
}

void NetClient::handle_message(const ChannelMessage& m, double now) {
    PacketReader r(m.payload);
    switch (m.kind) {
        case peer_kind::player_info: {
            PlayerInfo p;
            if (!decode_player_info(r, p) || p.slot == slot_) return;
            RemotePeer* peer = peer_of(p.slot);
            if (!peer) {
                peers_.emplace_back();
                peer = &peers_.back();
            }
            peer->slot = p.slot;
            peer->hero_class = checked_hero_class(p.hero_class);
            peer->name = p.name;
            events_.push(session_event::player_joined, p.slot, p.name, "");
            break;
        }
        case peer_kind::player_left: {
            const std::uint8_t slot = r.get_u8();
            const std::uint8_t reason = r.get_u8();
            if (!r.ok() || slot >= max_players) return;
            std::string name;
            if (RemotePeer* p = peer_of(slot)) name = p->name;
            std::erase_if(peers_, [slot](const RemotePeer& p) { return p.slot == slot; });
            events_.push(session_event::player_left, slot, name, leave_reason_text(reason));
            break;
        }
        case peer_kind::world_state: {
            WorldState ws;
            if (!decode_world_state(r, ws)) return;
            for (const WorldEntry& e : ws.entries) {
                if (e.slot == slot_ || !validate_hero_state(e.state)) continue;
                if (RemotePeer* p = peer_of(e.slot)) {
                    p->snapshots.push(ws.host_ms, e.state, now);
                    p->has_samples = true;
                }
            }
            break;
        }
        case peer_kind::chat: {
            ChatLine line;
            if (!decode_chat(r, line) || line.slot >= max_players) return;
            std::string name;
            if (RemotePeer* p = peer_of(line.slot)) name = p->name;
            events_.push(session_event::chat, line.slot, name, line.text);
            break;
        }
        default:
            break;
    }
}

void NetClient::send_chat(const std::string& text) {
    const std::string clean = sanitize_text(text, max_chat_text);
    if (clean.empty()) return;
    // Behind lines still waiting for the host's allowance, in the order said.
    if (state_ == ClientState::connected && !overflowed_ && held_.empty() && send_line(clean)) return;
    const bool linked = state_ == ClientState::connected && !overflowed_;
    // A link that is down or starting over is coming back; a line then waits for it, and the player is
    // told so at once unless the link is up and only the pace holds it. Without a link to come back, or
    // with too many waiting, the player sees at once that it was not sent.
    const bool coming_back = state_ == ClientState::reconnecting || state_ == ClientState::connected;
    if (!coming_back || held_.size() >= max_held_lines) {
        events_.push(session_event::chat_unsent, slot_, identity_.name, clean);
        return;
    }
    held_.push_back(clean);
    if (!linked) events_.push(session_event::chat_held, slot_, identity_.name, clean);
}

double NetClient::chat_allowance(double now) const {
    return std::min(chat_burst, chat_allowance_ + (now - last_chat_));
}

bool NetClient::send_line(const std::string& clean) {
    // A host that hears this client but acknowledges nothing fills the queue: rather than lose
    // lines without notice the client starts over with a new link.
    if (!channel_->queue_reliable(peer_kind::chat, encode_chat(ChatLine{slot_, clean}))) {
        overflowed_ = true;
        return false;
    }
    // Counted as the host counts it, a line beyond the allowance spending nothing.
    chat_allowance_ = chat_allowance(now_);
    last_chat_ = now_;
    if (chat_allowance_ >= 1) chat_allowance_ -= 1;
    events_.push(session_event::chat, slot_, identity_.name, clean);
    return true;
}

// Lines held while the link was down go out as the host's allowance lets them, under this player's
// name on the link it has now.
void NetClient::send_held_lines() {
    while (!held_.empty() && chat_allowance(now_) >= 1 + held_line_margin) {
        if (!send_line(held_.front())) return;
        held_.pop_front();
    }
}

void NetClient::leave(double) {
    if (state_ == ClientState::connected) {
        PeerHeader h;
        h.kind = peer_kind::leave;
        h.connection_id = channel_->connection_id();
        const std::uint8_t reason[1] = {leave_reason::left};
        const auto bytes = encode_peer_datagram(h, reason);
        for (int i = 0; i < 3; ++i) send(bytes, host_);
    }
    state_ = ClientState::disconnected;
    peers_.clear();
    give_up_held_lines();
}

void NetClient::set_master(const NetAddress& master, std::uint32_t session_number) {
    master_ = master;
    session_number_ = session_number;
}

}  // namespace orvane::net
