/*
 * Pins down how IPv4 addresses and ports are written and read: formatting, the strict dotted-quad
 * parser, and parse_address, which also takes a port and a host name. Failing cases start from a
 * filled output and check that it is unchanged, so a caller's value survives a failed parse.
 */
#include "net/net_address.hpp"

#include <gtest/gtest.h>

#include <string>

#include "net/udp_socket.hpp"

namespace orvane::net {
namespace {

TEST(NetAddress, FormatsDottedQuadAndPort) {
    // The first octet sits in the highest byte: C0, A8, 01, 14 gives 192.168.1.20.
    EXPECT_EQ(ipv4_text(0xC0A80114), "192.168.1.20");
    EXPECT_EQ(ipv4_text(0), "0.0.0.0");
    EXPECT_EQ((NetAddress{0x0A000005, 26180}).to_string(), "10.0.0.5:26180");
    EXPECT_EQ((NetAddress{0xFFFFFFFF, 65535}).to_string(), "255.255.255.255:65535");
}

TEST(NetAddress, ParsesIpv4Strictly) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    // Leading zeros do not mean octal: 010 is read as 10 (0x0A), not 8. Spaces and ports are
    // refused here, unlike in parse_address.
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"010.001.0.9", true, 0x0A010009},
        {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4 ", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1234.1.1.1", false, 0},
        {"1..2.3", false, 0},
        {"1.2.3.", false, 0},
        {"1.2.3.4:80", false, 0},
        {"", false, 0},
        {"a.b.c.d", false, 0},
    };
    for (const Case& c : cases) {
        // A filler that differs from 0 and from each expected value, so a write during a failed
        // parse shows up.
        std::uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(parse_ipv4(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 0xDEADBEEF) << c.text;
    }
}

TEST(NetAddress, ParseAddressAcceptsTrimmedTextAndDefaultPort) {
    NetAddress a;
    std::string err;
    ASSERT_TRUE(parse_address("  192.168.1.20:27000 \t\r", 26180, a, err)) << err;
    EXPECT_EQ(a, (NetAddress{0xC0A80114, 27000}));
    ASSERT_TRUE(parse_address("192.168.1.20", 26180, a, err)) << err;
    EXPECT_EQ(a, (NetAddress{0xC0A80114, 26180}));
    // A default port of 0 does no harm while the text names a port; without one it is an error, as
    // the table below shows.
    ASSERT_TRUE(parse_address("10.0.0.1:65535", 0, a, err)) << err;
    EXPECT_EQ(a.port, 65535);
}

TEST(NetAddress, ParseAddressErrorsLeaveTheAddressAlone) {
    struct Case {
        const char* text;
        std::uint16_t default_port;
        const char* error;
    };
    // A missing or overlong port quotes the whole untrimmed input, leading space included; a port
    // that is no number quotes just the port.
    const Case cases[] = {
        {"  \t", 26180, "keine Adresse angegeben"},
        {"host:", 26180, "Port fehlt oder ist zu lang: \"host:\""},
        {" host:123456", 26180, "Port fehlt oder ist zu lang: \" host:123456\""},
        {"host:12a", 26180, "Port ist keine Zahl: \"12a\""},
        {"host:-1", 26180, "Port ist keine Zahl: \"-1\""},
        {"host:0", 26180, "Port außerhalb 1 bis 65535"},
        {"host:70000", 26180, "Port außerhalb 1 bis 65535"},
        {"1.2.3.4", 0, "Port außerhalb 1 bis 65535"},
        {":5000", 26180, "Rechnername fehlt"},
        {"my_host:5000", 26180, "ungültiger Rechnername \"my_host\""},
        {"a b:5000", 26180, "ungültiger Rechnername \"a b\""},
        {"[::1]:5000", 26180, "ungültiger Rechnername \"[::1]\""},
    };
    for (const Case& c : cases) {
        NetAddress a{0x01020304, 99};
        std::string err;
        EXPECT_FALSE(parse_address(c.text, c.default_port, a, err)) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
        EXPECT_EQ(a, (NetAddress{0x01020304, 99})) << c.text;
    }
    EXPECT_EQ(network_users(), 0);  // every look-up gave its start-up back
}

TEST(NetAddress, ResolvesLocalhost) {
    NetAddress a;
    std::string err;
    // Needs a machine that resolves localhost to 127.0.0.1.
    ASSERT_TRUE(parse_address("localhost:4000", 26180, a, err)) << err;
    EXPECT_EQ(a, (NetAddress{0x7F000001, 4000}));
    EXPECT_EQ(network_users(), 0);
}

}  // namespace
}  // namespace orvane::net
