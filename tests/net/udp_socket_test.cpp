/*
 * Exercises UdpSocket over the loopback interface with live sockets, so no outside network is
 * needed. Sockets are bound to port 0 and peers are addressed through local_address(), which keeps
 * the receiving ends free of fixed port numbers. The sockets share one start-up count,
 * network_users(), and the exact values expected of it hold only if sockets from earlier tests
 * have gone out of scope.
 */
#include "net/udp_socket.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/platform_system.hpp"

namespace orvane::net {
namespace {

const NetAddress loopback_any_port{0x7F000001, 0};

// Polls until a datagram arrives or about two seconds have passed.
bool wait_receive(UdpSocket& s, Datagram& d) {
    for (int i = 0; i < 400; ++i) {
        if (s.receive(d)) return true;
        platform::sleep_ms(5);
    }
    return false;
}

TEST(UdpSocket, SendsAndReceivesOnLoopback) {
    UdpSocket a, b;
    std::string err;
    ASSERT_TRUE(a.open(loopback_any_port, &err)) << err;
    ASSERT_TRUE(b.open(loopback_any_port, &err)) << err;
    EXPECT_EQ(a.local_address().ip, 0x7F000001u);
    EXPECT_NE(a.local_address().port, 0);
    EXPECT_NE(a.local_address().port, b.local_address().port);

    Datagram d;
    EXPECT_FALSE(b.receive(d));  // nothing waiting: returns at once

    const std::vector<std::uint8_t> first = {'O', 'P', 'X', 'N', 1, 2, 3};
    ASSERT_TRUE(a.send_to(b.local_address(), first.data(), first.size()));
    ASSERT_TRUE(wait_receive(b, d));
    EXPECT_EQ(d.bytes, first);
    EXPECT_EQ(d.sender, a.local_address());

    // An oversized datagram is passed over; the one after it still arrives.
    const std::vector<std::uint8_t> big(3000, 0xAB), small = {42};
    ASSERT_TRUE(a.send_to(b.local_address(), big.data(), big.size()));
    ASSERT_TRUE(a.send_to(b.local_address(), small.data(), small.size()));
    ASSERT_TRUE(wait_receive(b, d));
    EXPECT_EQ(d.bytes, small);
    // The 3000-byte datagram was used up on the way to small, not left in the queue.
    EXPECT_FALSE(b.receive(d));

    // first, big and small were all sent, but the skipped big one is not counted as received.
    EXPECT_EQ(a.datagrams_sent(), 3u);
    EXPECT_EQ(b.datagrams_received(), 2u);

    // Replies go back to the reported sender.
    ASSERT_TRUE(b.send_to(d.sender, small.data(), small.size()));
    ASSERT_TRUE(wait_receive(a, d));
    EXPECT_EQ(d.sender, b.local_address());
}

TEST(UdpSocket, RefusesWhatCannotBeSent) {
    UdpSocket closed;
    const std::uint8_t byte = 1;
    Datagram d;
    EXPECT_FALSE(closed.is_open());
    EXPECT_FALSE(closed.send_to({0x7F000001, 5000}, &byte, 1));
    EXPECT_FALSE(closed.receive(d));

    UdpSocket s;
    ASSERT_TRUE(s.open(loopback_any_port));
    EXPECT_FALSE(s.send_to({0x7F000001, 0}, &byte, 1));
    EXPECT_FALSE(s.send_to(s.local_address(), &byte, 0));
    // A refused send, here to port 0 or with no bytes, leaves the counter alone.
    EXPECT_EQ(s.datagrams_sent(), 0u);
}

TEST(UdpSocket, BindFailureNamesStepAndAddressAndCanBeRetried) {
    UdpSocket first, second;
    ASSERT_TRUE(first.open(loopback_any_port));
    const NetAddress taken = first.local_address();
    std::string err;
    EXPECT_FALSE(second.open(taken, &err));
    EXPECT_FALSE(second.is_open());
    // The number after the prefix comes from the system and can differ between platforms, so only
    // the text around it is compared.
    const std::string prefix = "bind fehlgeschlagen an " + taken.to_string() + " (Fehler ";
    EXPECT_EQ(err.substr(0, prefix.size()), prefix) << err;
    EXPECT_EQ(err.back(), ')');
    EXPECT_EQ(network_users(), 1);  // the failed open gave its start-up back
    EXPECT_TRUE(second.open(loopback_any_port, &err)) << err;
}

TEST(UdpSocket, StartUpIsCountedAcrossSockets) {
    ASSERT_EQ(network_users(), 0);
    {
        // The inner scope ends before the last check, so the destructors must give back what is
        // still open: b's start-up, and nothing more for a.
        UdpSocket a, b;
        ASSERT_TRUE(a.open(loopback_any_port));
        ASSERT_TRUE(b.open(loopback_any_port));
        EXPECT_EQ(network_users(), 2);
        ASSERT_TRUE(a.open(loopback_any_port));  // reopening gives back the old start-up first
        EXPECT_EQ(network_users(), 2);
        a.close();
        EXPECT_EQ(network_users(), 1);  // still started for b
        // Closing twice must not count twice, or b would lose its start-up here.
        a.close();
        EXPECT_EQ(network_users(), 1);
    }
    EXPECT_EQ(network_users(), 0);
}

}  // namespace
}  // namespace orvane::net
