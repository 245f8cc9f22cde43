/*
 * Runs a LobbyQuery on an in-memory network with a Probe in the master server's place, and checks
 * how it collects list pages, turns entries into rows, pings the listed hosts and words its
 * status. Most tests use LobbyRig, whose clock moves when step is called. A test therefore reads
 * the pending request, sends an answer carrying its nonce, and then steps so that the query can
 * take it in.
 */
#include "net/lobby_query.hpp"

#include <gtest/gtest.h>

#include "net/master_pages.hpp"
#include "net/session_rig.hpp"

namespace orvane::net {
namespace {

using test::address;
using test::list_page;
using test::master_address;
using test::Probe;
using test::test_mod_hash;

const NetAddress lobby_address = address(10, 0, 0, 40, 3000);

// n goes into the number, the last address byte and the name, so a row can be traced back to its
// entry. The address byte keeps 8 bits, so n has to stay below 256 for distinct hosts.
ListEntry session(std::uint32_t n) {
    ListEntry e;
    e.public_number = 100 + n;
    e.host = address(10, 2, 0, std::uint8_t(n), 26180);
    e.players = 1;
    e.max_players = 4;
    e.addon = 1;
    e.difficulty = 2;
    e.host_class = 3;
    e.stamp = 1;
    e.mod_hash = test_mod_hash;
    e.name = "Sitzung " + std::to_string(n);
    return e;
}

struct Request {
    std::uint32_t nonce;
    std::uint16_t page;
};

// Empties the master's inbox, so each call returns just the requests that came in since the last
// one. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<Request> requests(Probe& master) {
    std::vector<Request> out;
    for (const auto& d : master.drain()) {
        PacketReader r(d.bytes);
        MasterHeader h;
        EXPECT_TRUE(decode_master_header(r, h));
        EXPECT_EQ(h.kind, master_kind::list_request);
        EXPECT_EQ(d.bytes.size(), list_request_size);
        out.push_back({h.nonce, r.get_u16()});
    }
    return out;
}

// The order of the members matters: they are built from top to bottom and destroyed in reverse, so
// the network outlives the transport and the probe, and the transport outlives the query.
struct LobbyRig {
    test::MemoryNetwork network{5};
    test::MemoryTransport transport{network, lobby_address};
    Probe master{network, master_address};
    LobbyQuery query{transport, master_address, test_mod_hash, 11};
    double now = 2.0;

    void step(double dt = 0.01) {
        now += dt;
        query.update(now);
    }
};

TEST(LobbyQueryTest, ReadsAllPagesBeforeShowingTheList) {
    LobbyRig rig;
    std::vector<ListEntry> all;
    for (std::uint32_t i = 0; i < 20; ++i) all.push_back(session(i + 1));
    rig.query.start(rig.now);
    EXPECT_EQ(rig.query.status_text(), "frage den Master-Server");

    std::vector<std::uint16_t> asked;
    std::vector<std::uint8_t> first_page;
    for (int round = 0; round < 3; ++round) {
        const auto reqs = requests(rig.master);
        ASSERT_EQ(reqs.size(), 1u);
        asked.push_back(reqs[0].page);
        // Pages hold 8 entries, so 20 sessions make pages of 8, 8 and 4. Page 2 starts at 16, and
        // min(24, 20) ends it at 20.
        const std::size_t from = reqs[0].page * 8u;
        std::vector<ListEntry> part(all.begin() + from, all.begin() + std::min<std::size_t>(from + 8, all.size()));
        auto page = list_page(reqs[0].nonce, reqs[0].page, 3, part);
        if (round == 0) first_page = page;
        // It goes out ahead of the real answer. Counted as page 1, it would list the first eight
        // sessions twice.
        if (round == 1) rig.master.send(lobby_address, first_page);  // a late duplicate of page 0
        rig.master.send(lobby_address, page);
        EXPECT_TRUE(rig.query.entries().empty());
        rig.step();
    }
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(rig.query.status(), LobbyStatus::complete);
    ASSERT_EQ(rig.query.entries().size(), 20u);
    EXPECT_EQ(rig.query.status_text(), "20 Sitzungen");
    const auto rows = rig.query.rows();
    EXPECT_EQ(rows[19].name, "Sitzung 20");
    EXPECT_EQ(rows[19].address, "10.2.0.20:26180");
    EXPECT_EQ(rows[19].session_number, 120u);
    EXPECT_TRUE(rows[19].addon);
    EXPECT_EQ(rows[19].ping_ms, -1);
}

TEST(LobbyQueryTest, StopsAfterSixteenPages) {
    LobbyRig rig;
    rig.query.start(rig.now);
    int asked = 0;
    // The master claims 40 pages with one session each, and the loop would serve them all. It ends
    // early because the query stops asking after 16.
    for (int round = 0; round < 40; ++round) {
        const auto reqs = requests(rig.master);
        if (reqs.empty()) break;
        ++asked;
        rig.master.send(lobby_address, list_page(reqs[0].nonce, reqs[0].page, 40, {session(reqs[0].page)}));
        rig.step();
    }
    EXPECT_EQ(asked, 16);
    EXPECT_EQ(rig.query.entries().size(), 16u);
}

TEST(LobbyQueryTest, MarksCompatibilityAndCleansRows) {
    LobbyRig rig;
    rig.query.start(rig.now);
    const auto req = requests(rig.master).at(0);
    // The three entries differ from a matching session in one respect each: the stamp, the mod
    // hash, or values that concern display alone. The last stays compatible, with its difficulty
    // of 200 limited to 4.
    ListEntry other_stamp = session(1);
    other_stamp.stamp = 2;
    ListEntry other_mods = session(2);
    other_mods.mod_hash = 7;
    ListEntry odd = session(3);
    odd.difficulty = 200;
    odd.addon = 2;
    // An answer to an older query is ignored; so is a page from someone else.
    rig.master.send(lobby_address, list_page(req.nonce + 1, 0, 1, {session(9)}));
    Probe stranger(rig.network, address(10, 0, 0, 66, 26181));
    stranger.send(lobby_address, list_page(req.nonce, 0, 1, {session(8)}));
    rig.step();
    EXPECT_EQ(rig.query.status(), LobbyStatus::asking);

    rig.master.send(lobby_address, list_page(req.nonce, 0, 1, {other_stamp, other_mods, odd}));
    rig.step();
    const auto rows = rig.query.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].compatible);
    EXPECT_FALSE(rows[1].compatible);
    EXPECT_TRUE(rows[2].compatible);
    EXPECT_EQ(rows[2].difficulty, 4u);
    EXPECT_FALSE(rows[2].addon);  // only a flag byte of 1 counts
}

TEST(LobbyQueryTest, PingsListedHostsThreeTimes) {
    LobbyRig rig;
    // One listed host is a real session, the other never answers.
    test::MemoryTransport host_transport(rig.network, address(10, 2, 0, 1, 26180));
    // The host listens at exactly the address that session(1) advertises, so the query's pings
    // reach it.
    NetHost host(host_transport, SessionInfo{"Echt", 4, false, 0, 1}, PeerIdentity{1, "H", test_mod_hash, 1}, 3,
                 ChannelParams{});
    Probe silent(rig.network, address(10, 2, 0, 2, 26180));
    rig.query.start(rig.now);
    const auto req = requests(rig.master).at(0);
    rig.master.send(lobby_address, list_page(req.nonce, 0, 1, {session(1), session(2)}));
    rig.step();
    ASSERT_EQ(rig.query.status(), LobbyStatus::complete);

    // A forged pong from the silent host claiming an absurd round trip is not taken.
    PeerHeader pong;
    pong.kind = peer_kind::pong;
    silent.send(lobby_address, encode_peer_datagram(pong, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}));
    // 350 steps of 0.01 s cover 3.5 s. Host and query share the rig's clock, so the measured ping
    // depends on steps and not on the speed of the machine.
    for (int i = 0; i < 350; ++i) {
        host.update(rig.now);
        rig.step();
    }
    const auto rows = rig.query.rows();
    EXPECT_GE(rows[0].ping_ms, 0);
    EXPECT_LE(rows[0].ping_ms, 20);
    EXPECT_EQ(rows[1].ping_ms, -1);
    int pings = 0;
    for (const auto& d : silent.drain()) pings += test::peer_header_of(d.bytes).kind == peer_kind::ping;
    EXPECT_EQ(pings, 3);
}

TEST(LobbyQueryTest, EachQueryNonceIsAFreshDrawOfItsSource) {
    // Declared before the query because the nonce source holds a reference to it. The draws are
    // 0x0BAD0000 and 0x0BAD1111, so a reused nonce would show.
    std::vector<std::uint32_t> drawn;
    test::MemoryNetwork network(9);
    test::MemoryTransport transport(network, lobby_address);
    Probe master(network, master_address);
    LobbyQuery query(transport, master_address, test_mod_hash, [&drawn] {
        drawn.push_back(0x0BAD0000u + std::uint32_t(drawn.size()) * 0x1111u);
        return drawn.back();
    });
    query.start(1.0);
    query.start(2.0);
    const auto sent = requests(master);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(sent[0].nonce, drawn[0]);
    EXPECT_EQ(sent[1].nonce, drawn[1]);
}

TEST(LobbyQueryTest, StatusWithoutMasterOrAnswer) {
    test::MemoryNetwork network(9);
    test::MemoryTransport transport(network, lobby_address);
    LobbyQuery none(transport, NetAddress{}, 0, 1);
    none.start(1.0);
    EXPECT_EQ(none.status_text(), "kein Master-Server festgelegt");
    EXPECT_EQ(network.in_flight(), 0u);

    LobbyRig rig;
    rig.query.start(rig.now);
    // Counted from start: at 1.4 s there is still just the first request, at 1.6 s the repeat has
    // gone out, at 3.0 s the query is still waiting, and at 3.2 s it gives up without a third
    // request.
    rig.step(1.4);
    EXPECT_EQ(requests(rig.master).size(), 1u);
    rig.step(0.2);  // 1.6 s: one repeat of the page
    EXPECT_EQ(requests(rig.master).size(), 1u);
    rig.step(1.4);
    EXPECT_EQ(rig.query.status(), LobbyStatus::asking);
    rig.step(0.2);  // 3.2 s
    EXPECT_EQ(rig.query.status_text(), "Master-Server antwortet nicht");
    EXPECT_TRUE(requests(rig.master).empty());

    // Counting words: one session, none.
    LobbyRig one;
    one.query.start(one.now);
    auto req = requests(one.master).at(0);
    one.master.send(lobby_address, list_page(req.nonce, 0, 1, {session(1)}));
    one.step();
    EXPECT_EQ(one.query.status_text(), "1 Sitzung");
    // Starting again on the same query must drop the earlier session, or the status would still
    // count 1.
    one.query.start(one.now);
    req = requests(one.master).at(0);
    one.master.send(lobby_address, list_page(req.nonce, 0, 0, {}));
    one.step();
    EXPECT_EQ(one.query.status_text(), "0 Sitzungen");
}

}  // namespace
}  // namespace orvane::net
