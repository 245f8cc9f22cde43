#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

#include "net/datagrams.hpp"

namespace orvane::net {

// Filled identically by host and client and copied into every channel.
struct ChannelParams {
    double link_timeout = 10.0;  // read by the owners to declare a link dead
    double ping_interval = 1.0;
    double min_resend = 0.1;
    double max_resend = 1.0;
    double initial_resend = 0.25;  // before any round-trip sample
    std::uint32_t max_unacked = 512;
};

// What the channel hands to its owner.
struct ChannelMessage {
    std::uint8_t kind = 0;
    bool reliable = false;
    std::vector<std::uint8_t> payload;
};

struct ChannelCounters {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    std::uint64_t resends = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t early = 0;
    std::uint64_t stale = 0;
    std::uint64_t ack_only = 0;
};

using DatagramList = std::vector<std::vector<std::uint8_t>>;

// One link between the host and one client. Reliable messages are numbered, acknowledged,
// resent and delivered once and in order; unreliable ones are numbered only so that stale ones
// can be dropped. Acknowledgements ride on every datagram; pings measure the round trip. The
// channel does no socket work: it fills the caller's lists, and the owner checks the sender.
class ReliableChannel {
public:
    // Sequences more than this far ahead of the expected one are not buffered.
    static constexpr int max_early_distance = 256;
    static constexpr int max_sends_per_tick = 64;
    // Pings answered per tick; a flood of pings cannot grow the pong list further.
    static constexpr std::size_t max_pending_pongs = 16;

    ReliableChannel(std::uint32_t connection_id, const ChannelParams& params);

    // False (nothing queued) while max_unacked messages wait for their acknowledgement.
    bool queue_reliable(std::uint8_t kind, std::span<const std::uint8_t> payload);
    void send_unreliable(std::uint8_t kind, std::span<const std::uint8_t> payload, double now, DatagramList& out);
    // Appends the datagrams due now: first sends, resends, pongs, a ping, a lone ack.
    void tick(double now, DatagramList& out);
    // Takes one decoded datagram of this link; appends what is ready for the owner.
    void receive(const PeerHeader& header, std::span<const std::uint8_t> payload, double now,
                 std::vector<ChannelMessage>& delivered);

    std::uint32_t connection_id() const { return connection_id_; }
    double last_receive_time() const { return last_receive_; }
    void set_last_receive_time(double t) { last_receive_ = t; }
    double rtt() const { return rtt_; }  // -1 before any sample
    double link_timeout() const { return params_.link_timeout; }
    double resend_time() const;
    const ChannelCounters& counters() const { return counters_; }
    std::size_t unacked_count() const { return unacked_.size(); }
    // The sequence the latest queued reliable message took, and whether the other side has
    // acknowledged it: owners that keep one message in flight per subject ask these.
    std::uint16_t last_queued() const { return std::uint16_t(next_reliable_ - 1); }
    bool acknowledged(std::uint16_t sequence) const;
    std::size_t early_count() const { return early_.size(); }

private:
    struct Outgoing {
        std::uint16_t sequence = 0;
        std::uint8_t kind = 0;
        std::vector<std::uint8_t> payload;
        double first_send = -1;
        double last_send = -1;
        std::uint32_t send_count = 0;
    };

    void build(std::uint8_t kind, bool reliable, std::uint16_t sequence, std::span<const std::uint8_t> payload,
               double now, DatagramList& out);
    void add_rtt_sample(double s);

    std::uint32_t connection_id_;
    ChannelParams params_;
    std::uint16_t next_reliable_ = 1;
    std::uint16_t next_expected_ = 1;
    std::uint16_t next_unreliable_ = 1;
    std::uint16_t last_unreliable_ = 0;
    bool unreliable_seen_ = false;
    std::uint16_t newest_sent_ = 0;  // newest reliable sequence ever sent
    std::deque<Outgoing> unacked_;
    std::map<std::uint16_t, ChannelMessage> early_;
    bool ack_pending_ = false;
    std::vector<std::uint32_t> pending_pongs_;
    double last_send_ = -1e9;
    double last_receive_ = 0;
    double last_ping_ = -1e9;
    double rtt_ = -1;
    ChannelCounters counters_;
};

// floor(now * 1000) as the low 32 bits: the millisecond clock that pings carry.
std::uint32_t clock_ms(double now);

}  // namespace orvane::net
