/*
 * Drives ReliableChannel in two ways. Link joins two channels over an in-memory network and steps
 * both on one simulated clock, while the loss and wrap tests send numbered payloads and compare
 * the numbers that come out. The remaining tests feed a single channel hand-made headers with
 * explicit times and inspect the datagrams tick() puts out, so sequence and timing rules can be
 * checked to exact values. Time moves only through the values handed to tick, receive and
 * send_unreliable.
 */
#include "net/reliable_channel.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "net/memory_network.hpp"

namespace orvane::net {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t channel_token = 0x600DF00D;

Bytes u32_bytes(std::uint32_t v) {
    PacketWriter w;
    w.put_u32(v);
    return w.take();
}

// An empty or short payload reads as 0 without reporting anything, because the reader's ok() is
// not looked at.
std::uint32_t u32_of(const Bytes& b) {
    PacketReader r(b);
    return r.get_u32();
}

// The default ack of 0 acknowledges nothing in these tests, as a channel's first reliable message
// has sequence 1.
PeerHeader header(std::uint8_t kind, bool reliable, std::uint16_t seq, std::uint16_t ack = 0) {
    PeerHeader h;
    h.kind = kind;
    h.reliable = reliable;
    h.connection_id = channel_token;
    h.sequence = seq;
    h.ack = ack;
    return h;
}

PeerHeader decoded(const Bytes& datagram) {
    PacketReader r(datagram);
    PeerHeader h;
    EXPECT_TRUE(decode_peer_header(r, h));
    return h;
}

int count_kind(const DatagramList& out, std::uint8_t kind) {
    int n = 0;
    for (const Bytes& d : out) n += decoded(d).kind == kind;
    return n;
}

// Two channels joined by an in-memory network with faults from a fixed seed.
struct Link {
    test::MemoryNetwork network{20261214};
    NetAddress a_addr{0x7F000001, 1001}, b_addr{0x7F000001, 1002};
    test::MemoryTransport a_net{network, a_addr}, b_net{network, b_addr};
    // Both ends need the same token, since a channel ignores datagrams that carry another
    // connection id.
    ReliableChannel a{channel_token, ChannelParams{}}, b{channel_token, ChannelParams{}};
    std::vector<ChannelMessage> a_got, b_got;
    double now = 0;

    void send(test::MemoryTransport& from, const NetAddress& to, const DatagramList& out) {
        for (const Bytes& d : out) from.send_to(to, d.data(), d.size());
    }
    void drain(test::MemoryTransport& t, const NetAddress& expected, ReliableChannel& c,
               std::vector<ChannelMessage>& got) {
        Datagram d;
        while (t.receive(d)) {
            // Foreign senders and datagrams that are not peer traffic are skipped before decoding,
            // so the channel sees only what the other end sent.
            if (d.sender != expected || !is_peer_datagram(d.bytes.data(), d.bytes.size())) continue;
            PacketReader r(d.bytes);
            PeerHeader h;
            if (decode_peer_header(r, h)) c.receive(h, r.rest(), now, got);
        }
    }
    // Both channels tick before either inbox is drained. What b receives in one step is therefore
    // acknowledged in the next step at the earliest, which adds up to one dt to the measured round
    // trip.
    void step(double dt) {
        now += dt;
        DatagramList out;
        a.tick(now, out);
        send(a_net, b_addr, out);
        out.clear();
        b.tick(now, out);
        send(b_net, a_addr, out);
        drain(b_net, a_addr, b, b_got);
        drain(a_net, b_addr, a, a_got);
    }
};

// Sends messages [first, last) from a to b, each carrying its index, and checks that b
// delivers them once and in order. Returns false when the loop limit was reached.
bool transfer(Link& link, std::uint32_t first, std::uint32_t last, int max_steps) {
    // next is the first index not yet queued and expect the first not yet delivered. When the
    // channel's queue is full, next stays put and queueing resumes in a later step.
    std::uint32_t next = first, expect = first;
    for (int step = 0; step < max_steps; ++step) {
        while (next < last && link.a.queue_reliable(peer_kind::chat, u32_bytes(next))) ++next;
        link.step(0.01);
        for (const ChannelMessage& m : link.b_got) {
            if (!m.reliable) continue;
            EXPECT_EQ(m.kind, peer_kind::chat);
            EXPECT_EQ(u32_of(m.payload), expect);
            // Stop at the first gap or repeat, because each later index would then be reported as
            // well.
            if (u32_of(m.payload) != expect) return false;
            ++expect;
        }
        link.b_got.clear();
        // Delivery alone is not enough: the last acknowledgements must also be back, so that a
        // following transfer starts with an empty send queue.
        if (expect == last && link.a.unacked_count() == 0) return true;
    }
    return false;
}

TEST(ReliableChannel, DeliversOnceAndInOrderThroughALossyNetwork) {
    Link link;
    link.network.set_faults({0.25, 0.10, 0.20});
    std::uint32_t unreliable_sent = 0, unreliable_got = 0, last_unreliable = 0;
    std::uint32_t next = 0, expect = 0;
    constexpr std::uint32_t total = 3000;
    for (int step = 0; step < 20000 && !(expect == total && link.a.unacked_count() == 0); ++step) {
        while (next < total && link.a.queue_reliable(peer_kind::player_info, u32_bytes(next))) ++next;
        DatagramList out;
        // Numbering starts at 1, so the first arrival passes the strict comparison with
        // last_unreliable, which starts at 0.
        link.a.send_unreliable(peer_kind::own_state, u32_bytes(++unreliable_sent), link.now, out);
        link.send(link.a_net, link.b_addr, out);
        link.step(0.01);
        for (const ChannelMessage& m : link.b_got) {
            if (m.reliable) {
                ASSERT_EQ(u32_of(m.payload), expect);
                ++expect;
            } else {
                ASSERT_EQ(m.kind, peer_kind::own_state);
                ASSERT_GT(u32_of(m.payload), last_unreliable);  // never an older one after a newer one
                last_unreliable = u32_of(m.payload);
                ++unreliable_got;
            }
        }
        link.b_got.clear();
    }
    EXPECT_EQ(expect, total);
    EXPECT_EQ(link.a.unacked_count(), 0u);
    EXPECT_EQ(link.b.early_count(), 0u);
    EXPECT_GT(link.a.counters().resends, 0u);
    EXPECT_GT(link.b.counters().duplicates, 0u);
    EXPECT_GT(link.b.counters().early, 0u);
    EXPECT_GT(link.b.counters().stale, 0u);
    EXPECT_LT(unreliable_got, unreliable_sent);
    EXPECT_GT(unreliable_got, unreliable_sent / 2);
    EXPECT_GT(link.a.rtt(), 0.0);  // pings answered with pongs
    EXPECT_GT(link.b.rtt(), 0.0);
    // b queues no messages of its own, and its pings, pongs and acks are consumed inside a's
    // channel instead of being handed out.
    EXPECT_TRUE(link.a_got.empty());
}

TEST(ReliableChannel, SequencesWrapAroundUnderLoss) {
    Link link;
    // Index i travels as sequence i + 1 modulo 65536. This run brings the counter close to the
    // wrap quickly; in the next one index 65534 gets 65535 and index 65535 gets 0.
    ASSERT_TRUE(transfer(link, 0, 65400, 5000));  // sequences 1..65400, lossless
    link.network.set_faults({0.3, 0.1, 0.3});
    EXPECT_TRUE(transfer(link, 65400, 66000, 5000));  // across 65535 -> 0
    EXPECT_GT(link.a.counters().resends, 0u);
}

TEST(ReliableChannel, BuffersEarlyMessagesAndDropsDuplicatesAndFarAhead) {
    ReliableChannel c(channel_token, ChannelParams{});
    std::vector<ChannelMessage> got;
    // Sequence 1 is expected first, so 2 and 3 are held back. The repeated 3 counts as a duplicate
    // although it has not been delivered yet.
    c.receive(header(20, true, 2), Bytes{2}, 1.0, got);
    c.receive(header(20, true, 3), Bytes{3}, 1.0, got);
    c.receive(header(20, true, 3), Bytes{3}, 1.0, got);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(c.early_count(), 2u);
    // Filling the gap releases 1, 2 and 3 in order within this one call.
    c.receive(header(20, true, 1), Bytes{1}, 1.0, got);
    ASSERT_EQ(got.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].payload, Bytes{std::uint8_t(i + 1)});
        EXPECT_TRUE(got[i].reliable);
    }
    // Already delivered, so this is the second duplicate.
    c.receive(header(20, true, 2), Bytes{2}, 1.0, got);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(c.counters().duplicates, 2u);

    // Expected is 4 now: 300 ahead is not buffered, 256 ahead is.
    c.receive(header(20, true, 304), Bytes{}, 1.0, got);
    EXPECT_EQ(c.early_count(), 0u);
    c.receive(header(20, true, 260), Bytes{}, 1.0, got);
    EXPECT_EQ(c.early_count(), 1u);
    EXPECT_EQ(c.last_receive_time(), 1.0);
}

TEST(ReliableChannel, DropsStaleUnreliableButNeverAnAck) {
    ReliableChannel c(channel_token, ChannelParams{});
    std::vector<ChannelMessage> got;
    // The first unreliable sequence is accepted whatever it is. Measured against an assumed start
    // of 0, 65535 would count as one behind and be dropped.
    c.receive(header(19, false, 65535), Bytes{1}, 1.0, got);
    c.receive(header(19, false, 65535), Bytes{2}, 1.0, got);  // not newer
    c.receive(header(19, false, 65000), Bytes{3}, 1.0, got);  // older
    // Sequence 5 is six ahead of 65535. If an Ack moved the mark that kind 19 is judged by, the 0
    // that follows would be five behind and be lost.
    c.receive(header(peer_kind::ack, false, 5), Bytes{}, 1.0, got);
    c.receive(header(19, false, 0), Bytes{4}, 1.0, got);  // newer across the wrap
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, Bytes{1});
    EXPECT_EQ(got[1].payload, Bytes{4});
    EXPECT_FALSE(got[1].reliable);
    EXPECT_EQ(c.counters().stale, 2u);
    EXPECT_EQ(c.counters().ack_only, 1u);
}

TEST(ReliableChannel, AcknowledgesCumulativelyAndSamplesOnlyFirstSends) {
    ReliableChannel c(channel_token, ChannelParams{});
    std::vector<ChannelMessage> got;
    DatagramList out;
    ASSERT_TRUE(c.queue_reliable(16, Bytes{1}));
    c.tick(0.0, out);
    // Sent at 0.0 and acknowledged at 0.05: the first sample becomes the round trip unsmoothed.
    c.receive(header(peer_kind::ack, false, 1, 1), Bytes{}, 0.05, got);
    EXPECT_EQ(c.unacked_count(), 0u);
    EXPECT_DOUBLE_EQ(c.rtt(), 0.05);

    ASSERT_TRUE(c.queue_reliable(16, Bytes{2}));
    c.tick(1.0, out);
    c.tick(1.5, out);  // resent
    EXPECT_EQ(c.counters().resends, 1u);
    // This ack could answer the send at 1.0 or the one at 1.5, giving 0.6 or 0.1 s. As nobody can
    // tell which, no sample is taken.
    c.receive(header(peer_kind::ack, false, 2, 2), Bytes{}, 1.6, got);
    EXPECT_EQ(c.unacked_count(), 0u);
    EXPECT_DOUBLE_EQ(c.rtt(), 0.05);  // a resent message gives no sample
}

TEST(ReliableChannel, IgnoresAcksOfMessagesNeverSent) {
    ReliableChannel c(channel_token, ChannelParams{});
    std::vector<ChannelMessage> got;
    DatagramList out;
    for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(c.queue_reliable(16, Bytes{i}));
    c.tick(0.0, out);  // sequences 1..3 sent
    // These two get sequences 4 and 5 but stay queued, as no tick follows. Accepting an ack for
    // them would drop messages that the peer never received.
    for (std::uint8_t i = 0; i < 2; ++i) ASSERT_TRUE(c.queue_reliable(16, Bytes{i}));
    c.receive(header(peer_kind::ack, false, 1, 5), Bytes{}, 0.1, got);       // 4 and 5 never went out
    c.receive(header(peer_kind::ack, false, 2, 0x8003), Bytes{}, 0.1, got);  // half the number space away
    EXPECT_EQ(c.unacked_count(), 5u);
    // A single ack of 3 clears 1, 2 and 3 together and leaves the two unsent messages.
    c.receive(header(peer_kind::ack, false, 3, 3), Bytes{}, 0.1, got);
    EXPECT_EQ(c.unacked_count(), 2u);
}

TEST(ReliableChannel, IgnoresDatagramsOfAnotherConnection) {
    ReliableChannel c(channel_token, ChannelParams{});
    std::vector<ChannelMessage> got;
    PeerHeader h = header(20, true, 1);
    h.connection_id = channel_token + 1;
    c.receive(h, Bytes{1}, 5.0, got);
    EXPECT_TRUE(got.empty());
    // The id is checked before any state changes, so another connection's traffic cannot make a
    // silent peer look alive.
    EXPECT_EQ(c.last_receive_time(), 0.0);
    EXPECT_EQ(c.counters().received, 0u);
}

TEST(ReliableChannel, ResendTimeFollowsTheRoundTripAndBacksOff) {
    std::vector<ChannelMessage> got;
    ReliableChannel fast(channel_token, ChannelParams{});
    EXPECT_DOUBLE_EQ(fast.resend_time(), 0.25);
    // A pong carries a millisecond stamp, here 10000 - 20 = 9980, and the round trip is the time
    // since that stamp.
    fast.receive(header(peer_kind::pong, false, 1), u32_bytes(clock_ms(10.0) - 20), 10.0, got);
    EXPECT_NEAR(fast.rtt(), 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(fast.resend_time(), 0.1);
    ReliableChannel slow(channel_token, ChannelParams{});
    slow.receive(header(peer_kind::pong, false, 1), u32_bytes(clock_ms(10.0) - 1000), 10.0, got);
    // Round trips of 0.02 s and 1.0 s give waits of 0.1 s and 1.0 s, so the wait is not one fixed
    // multiple of the round trip.
    EXPECT_DOUBLE_EQ(slow.resend_time(), 1.0);
    // A pong from the future (or older than ten seconds) is no sample.
    ReliableChannel odd(channel_token, ChannelParams{});
    odd.receive(header(peer_kind::pong, false, 1), u32_bytes(clock_ms(10.0) + 5), 10.0, got);
    // -1.0 means no sample so far.
    EXPECT_EQ(odd.rtt(), -1.0);

    // Without a sample R = 0.25: five sends R apart, then 2R.
    ReliableChannel c(channel_token, ChannelParams{});
    ASSERT_TRUE(c.queue_reliable(16, Bytes{1}));
    std::vector<double> sends;
    // Ticks 25 ms apart land on each multiple of 0.25 s: i = 10 is 0.25 s, and i = 80 is 2.0 s,
    // when the seventh send is due.
    for (int i = 0; i <= 80; ++i) {
        const double now = i * 0.025;
        DatagramList out;
        c.tick(now, out);
        // Pings leave through the same tick, so only the queued message's kind is counted.
        if (count_kind(out, 16) > 0) sends.push_back(now);
    }
    ASSERT_GE(sends.size(), 7u);
    const double expected[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(sends[i], expected[i], 1e-9) << i;
}

TEST(ReliableChannel, BoundsQueueSendsPerTickAndPongs) {
    ReliableChannel c(channel_token, ChannelParams{});
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(c.queue_reliable(16, Bytes{}));
    EXPECT_FALSE(c.queue_reliable(16, Bytes{}));
    // Queued messages count as unacknowledged even before their first send.
    EXPECT_EQ(c.unacked_count(), 512u);

    DatagramList out;
    c.tick(0.0, out);
    EXPECT_EQ(count_kind(out, 16), 64);
    out.clear();
    c.tick(0.0, out);
    EXPECT_EQ(count_kind(out, 16), 64);  // the next 64 of those never sent

    std::vector<ChannelMessage> got;
    // Sequence 1 went out in the first tick, so this ack is valid and frees exactly one slot.
    c.receive(header(peer_kind::ack, false, 1, 1), Bytes{}, 0.01, got);
    EXPECT_TRUE(c.queue_reliable(16, Bytes{}));  // room again after an acknowledgement

    // Each ping asks for a pong, but only max_pending_pongs are kept. The surplus is dropped
    // rather than postponed, which is why the second tick below sends none.
    for (std::uint16_t seq = 1; seq <= 100; ++seq)
        c.receive(header(peer_kind::ping, false, seq), u32_bytes(seq), 0.01, got);
    out.clear();
    c.tick(0.01, out);
    EXPECT_EQ(count_kind(out, peer_kind::pong), int(ReliableChannel::max_pending_pongs));
    out.clear();
    c.tick(0.02, out);
    EXPECT_EQ(count_kind(out, peer_kind::pong), 0);
}

TEST(ReliableChannel, TickSendsOneLoneAckAfterAReliableArrival) {
    ReliableChannel c(channel_token, ChannelParams{});
    DatagramList out;
    c.tick(0.0, out);  // the first ping
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(decoded(out[0]).kind, peer_kind::ping);
    // The header takes 16 bytes; after it comes the ping's clock in milliseconds, 0 at time 0.0.
    EXPECT_EQ(u32_of(Bytes(out[0].begin() + 16, out[0].end())), 0u);

    std::vector<ChannelMessage> got;
    c.receive(header(20, true, 1), Bytes{7}, 0.2, got);
    out.clear();
    c.tick(0.3, out);
    ASSERT_EQ(out.size(), 1u);
    const PeerHeader h = decoded(out[0]);
    EXPECT_EQ(h.kind, peer_kind::ack);
    EXPECT_FALSE(h.reliable);
    EXPECT_EQ(h.ack, 1);
    EXPECT_EQ(h.connection_id, channel_token);
    // A lone Ack is a bare header without payload.
    EXPECT_EQ(out[0].size(), 16u);
    out.clear();
    c.tick(0.4, out);
    // The ack was owed once and has been sent, and the next ping is not due yet.
    EXPECT_TRUE(out.empty());

    // A datagram that goes out anyway carries the ack: no separate Ack, but a due Ping.
    c.receive(header(20, true, 2), Bytes{8}, 1.1, got);
    ASSERT_TRUE(c.queue_reliable(16, Bytes{1}));
    out.clear();
    c.tick(1.2, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(decoded(out[0]).kind, 16);
    EXPECT_EQ(decoded(out[0]).ack, 2);
    EXPECT_EQ(decoded(out[1]).kind, peer_kind::ping);
    EXPECT_EQ(u32_of(Bytes(out[1].begin() + 16, out[1].end())), 1200u);
}

}  // namespace
}  // namespace orvane::net
