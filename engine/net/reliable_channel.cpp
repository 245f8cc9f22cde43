/*
 * Turns queued messages into datagrams and received datagrams back into messages for one link.
 * queue_reliable() only numbers and stores; tick() sends, and receive() drops stored messages once
 * the peer's ack covers them. Early reliable messages wait in early_ until the gap before them
 * closes, while unreliable ones pass at once or are dropped. The round trip measured in receive()
 * sets the resend pace in tick(), so both need the same clock.
 */
#include "net/reliable_channel.hpp"
#include "data/saturate_cast.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::net {

namespace {

// Sequence order on the signed 16-bit difference, so numbers wrap from 65535 to 0.
int seq_diff(std::uint16_t a, std::uint16_t b) { return std::int16_t(std::uint16_t(a - b)); }

std::vector<std::uint8_t> u32_payload(std::uint32_t v) {
    PacketWriter w;
    w.put_u32(v);
    return w.take();
}

}  // namespace

std::uint32_t clock_ms(double now) {
    double ms = std::floor(now * 1000.0);
    if (!(ms >= 0)) return 0;  // negative or NaN
    // Wraps after 2^32 ms, about 49.7 days; the pong arithmetic in receive() allows for it.
    ms = std::fmod(ms, 4294967296.0);
    return saturate_cast<std::uint32_t>(ms);
}

ReliableChannel::ReliableChannel(std::uint32_t connection_id, const ChannelParams& params)
    : connection_id_(connection_id), params_(params) {}

bool ReliableChannel::queue_reliable(std::uint8_t kind, std::span<const std::uint8_t> payload) {
    if (unacked_.size() >= params_.max_unacked) return false;
    Outgoing m;
    m.sequence = next_reliable_++;
    m.kind = kind;
    m.payload.assign(payload.begin(), payload.end());
    unacked_.push_back(std::move(m));
    return true;
}

// The queue holds consecutive sequences from the oldest unacknowledged one on.
bool ReliableChannel::acknowledged(std::uint16_t sequence) const {
    return unacked_.empty() || seq_diff(unacked_.front().sequence, sequence) > 0;
}

void ReliableChannel::build(std::uint8_t kind, bool reliable, std::uint16_t sequence,
                            std::span<const std::uint8_t> payload, double now, DatagramList& out) {
    PeerHeader h;
    h.kind = kind;
    h.reliable = reliable;
    h.connection_id = connection_id_;
    h.sequence = sequence;
    // The last sequence received without a gap. It starts at 0, which acknowledges nothing because
    // numbering starts at 1.
    h.ack = std::uint16_t(next_expected_ - 1);
    out.push_back(encode_peer_datagram(h, payload));
    // Any datagram carries the ack, so none is owed after this one.
    ack_pending_ = false;
    last_send_ = now;
    ++counters_.sent;
}

void ReliableChannel::send_unreliable(std::uint8_t kind, std::span<const std::uint8_t> payload, double now,
                                      DatagramList& out) {
    build(kind, false, next_unreliable_++, payload, now, out);
}

double ReliableChannel::resend_time() const {
    if (rtt_ < 0) return params_.initial_resend;
    // A round trip of 0.1 s gives 0.18 s; one of 0.02 s gives 0.06 s, raised to the default
    // minimum of 0.1 s.
    return std::clamp(rtt_ * 1.5 + 0.03, params_.min_resend, params_.max_resend);
}

void ReliableChannel::tick(double now, DatagramList& out) {
    const double r = resend_time();
    int sends = 0;
    for (Outgoing& m : unacked_) {
        // The queue runs from oldest to newest, so under the cap the oldest due messages go first
        // and the rest wait for a later tick.
        if (sends >= max_sends_per_tick) break;
        bool due = m.send_count == 0;
        // From the fifth send on the wait doubles, which eases the load on a link that does not
        // answer.
        if (!due) due = now - m.last_send >= (m.send_count < 5 ? r : 2 * r);
        if (!due) continue;
        if (m.send_count == 0) {
            m.first_send = now;
            // First sends happen in queue order, so this only moves forward; receive() measures
            // incoming acks against it.
            newest_sent_ = m.sequence;
        } else {
            ++counters_.resends;
        }
        build(m.kind, true, m.sequence, m.payload, now, out);
        m.last_send = now;
        ++m.send_count;
        ++sends;
    }

    for (std::uint32_t v : pending_pongs_) send_unreliable(peer_kind::pong, u32_payload(v), now, out);
    pending_pongs_.clear();

    if (now - last_ping_ >= params_.ping_interval) {
        send_unreliable(peer_kind::ping, u32_payload(clock_ms(now)), now, out);
        last_ping_ = now;
    }

    // Must stay last: whatever went out above has already carried the ack and cleared the flag.
    if (ack_pending_) send_unreliable(peer_kind::ack, {}, now, out);
}

void ReliableChannel::add_rtt_sample(double s) {
    // Written as a negated range so that NaN is refused too.
    if (!(s >= 0 && s <= 10)) return;
    if (rtt_ < 0) {
        rtt_ = s;
    } else if (s < rtt_) {
        rtt_ = (rtt_ + s) / 2;  // falls fast
    } else {
        // From 0.2 s, a sample of 0.3 s gives 0.2125 s, while one of 0.1 s gives 0.15 s in the
        // branch above.
        rtt_ = 0.875 * rtt_ + 0.125 * s;  // rises slowly
    }
}

void ReliableChannel::receive(const PeerHeader& header, std::span<const std::uint8_t> payload, double now,
                              std::vector<ChannelMessage>& delivered) {
    // Datagrams of another session or an earlier link must neither feed this one nor keep it alive.
    if (header.connection_id != connection_id_) return;
    ++counters_.received;
    last_receive_ = now;

    // Cumulative acknowledgement. An ack past anything this side ever sent cannot come from the
    // peer's real state; honouring it would discard messages that never arrived.
    if (seq_diff(header.ack, newest_sent_) <= 0) {
        while (!unacked_.empty() && seq_diff(unacked_.front().sequence, header.ack) <= 0) {
            const Outgoing& m = unacked_.front();
            // After a resend the ack could answer either copy, so only messages sent once are
            // timed.
            if (m.send_count == 1) add_rtt_sample(now - m.first_send);
            unacked_.pop_front();
        }
    }

    if (header.reliable) {
        // Set for duplicates as well: the peer resends when our ack was lost, and would go on
        // until another arrives.
        ack_pending_ = true;
        const int d = seq_diff(header.sequence, next_expected_);
        if (d < 0) {
            ++counters_.duplicates;
        } else if (d == 0) {
            delivered.push_back({header.kind, true, {payload.begin(), payload.end()}});
            ++next_expected_;
            // If 5 was expected and 6 and 7 are held, the arrival of 5 delivers 5, 6 and 7 and
            // leaves 8 expected. A message further ahead than the limit is dropped without being
            // acknowledged, so the peer's resend brings it again.
            for (auto it = early_.find(next_expected_); it != early_.end(); it = early_.find(next_expected_)) {
                delivered.push_back(std::move(it->second));
                early_.erase(it);
                ++next_expected_;
            }
        } else if (d <= max_early_distance) {
            if (early_.count(header.sequence)) {
                ++counters_.duplicates;
            } else {
                early_.emplace(header.sequence, ChannelMessage{header.kind, true, {payload.begin(), payload.end()}});
                ++counters_.early;
            }
        }
        return;
    }

    if (header.kind == peer_kind::ack) {
        ++counters_.ack_only;
        return;
    }
    // The first unreliable datagram passes whatever its number, as there is nothing yet to compare
    // it with.
    if (unreliable_seen_ && seq_diff(header.sequence, last_unreliable_) < 1) {
        ++counters_.stale;
        return;
    }
    unreliable_seen_ = true;
    last_unreliable_ = header.sequence;

    if (header.kind == peer_kind::ping) {
        PacketReader r(payload);
        const std::uint32_t v = r.get_u32();
        if (r.ok() && pending_pongs_.size() < max_pending_pongs) pending_pongs_.push_back(v);
    } else if (header.kind == peer_kind::pong) {
        PacketReader r(payload);
        const std::uint32_t v = r.get_u32();
        // The unsigned difference survives the clock's wrap: a ping stamped 4294967290 and
        // answered at 10 gives 16 ms.
        if (r.ok()) add_rtt_sample(double(std::uint32_t(clock_ms(now) - v)) / 1000.0);
    } else {
        delivered.push_back({header.kind, false, {payload.begin(), payload.end()}});
    }
}

}  // namespace orvane::net
