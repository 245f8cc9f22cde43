/*
 * Drives NetClient through joining, playing, losing its link and giving up, on a simulated clock,
 * so that minutes pass without waiting. Tests of the client alone mostly use ClientRig, whose
 * FakeHost answers only when told to; those with several players use SessionRig and a host that is
 * updated along with them. Datagrams wait in a MemoryNetwork until the receiver polls, so the
 * usual order is to send from the host, run the client and then check its state and the events
 * gathered.
 */
#include "net/net_client.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "net/session_rig.hpp"

namespace orvane::net {
namespace {

using test::address;
using test::host_address;
using test::master_address;
using test::of_kind;
using test::peer_header_of;
using test::Probe;
using test::SessionRig;
using test::test_mod_hash;

// The connection id that accept hands to the client and that the fake host's channel is built
// with, so both ends agree after a join.
constexpr std::uint32_t token = 0x5E55107;

// A hand-driven host: answers with chosen datagrams and speaks through a channel of its own.
struct FakeHost {
    FakeHost(test::MemoryNetwork& network, NetAddress self, NetAddress client_address)
        : probe(network, self), client(client_address), channel(token, ChannelParams{}) {}

    // The nonce of the last JoinRequest that arrived (0 = none).
    std::uint32_t last_nonce(int* count = nullptr) {
        // Draining empties the host's inbox, other kinds of datagram included. Some tests call
        // this just to clear it before they count what follows.
        std::uint32_t nonce = 0;
        for (const auto& d : probe.drain()) {
            PacketReader r(nullptr, 0);
            JoinRequest req;
            if (peer_header_of(d.bytes, &r).kind == peer_kind::join_request && decode_join_request(r, req)) {
                nonce = req.nonce;
                if (count) ++*count;
            }
        }
        return nonce;
    }
    void accept(std::uint32_t nonce, std::uint8_t slot, std::uint32_t id = token) {
        JoinAccept a;
        a.nonce = nonce;
        a.slot = slot;
        a.rejoin_token = 42;
        a.session = SessionInfo{"Fern", 4, true, 9, 200};  // difficulty and class out of range
        probe.send(client, encode_join_accept(id, a));
    }
    // Queuing alone sends nothing; the tick in flush produces the datagrams, and the probe sends
    // them so that they come from the host's address.
    void reliable(std::uint8_t kind, const std::vector<std::uint8_t>& payload, double now) {
        channel.queue_reliable(kind, payload);
        flush(now);
    }
    void unreliable(std::uint8_t kind, const std::vector<std::uint8_t>& payload, double now) {
        DatagramList out;
        channel.send_unreliable(kind, payload, now, out);
        for (const auto& b : out) probe.send(client, b);
    }
    // Also called with nothing new queued, to keep the client's link from timing out.
    void flush(double now) {
        DatagramList out;
        channel.tick(now, out);
        for (const auto& b : out) probe.send(client, b);
    }

    Probe probe;
    NetAddress client;
    // Used for sending only: nothing the probe drains is handed to it, so it learns of no
    // acknowledgement and confirms nothing the client sends. AFullQueueStartsTheLinkOver depends
    // on this.
    ReliableChannel channel;
};

struct ClientRig {
    ClientRig()
        : transport(network, self),
          client(transport, host_address, PeerIdentity{4, "Carla", test_mod_hash, 1}, 99, ChannelParams{}),
          host(network, host_address, self) {}

    void run(double seconds, double dt = 0.01) {
        // Adding 0.5 rounds to the nearest step. 10.05 / 0.05 may come out just under 201 as a
        // double, and plain truncation would then lose a step.
        const int steps = int(seconds / dt + 0.5);
        for (int i = 0; i < steps; ++i) {
            now += dt;
            client.update(now);
            // The client's events are fetched after each step and piled up, so a test sees
            // everything since the rig was made, not just the last run.
            auto e = client.take_events();
            events.insert(events.end(), e.begin(), e.end());
        }
    }
    // The first step makes the client send its join request, whose nonce the host has to echo; the
    // second lets it read the accept. The client ends up in slot 2 with rejoin token 42. A failed
    // ASSERT leaves only this function, so the calling test would carry on.
    void connect() {
        run(0.01);
        host.accept(host.last_nonce(), 2);
        run(0.01);
        ASSERT_EQ(client.state(), ClientState::connected);
    }

    // Members are built in this order: network and self must stand before transport, and transport
    // before client, because each is used to build the later ones.
    test::MemoryNetwork network{77};
    NetAddress self = address(10, 0, 0, 30, 4000);
    test::MemoryTransport transport;
    NetClient client;
    FakeHost host;
    std::vector<SessionEvent> events;
    double now = 5.0;
};

TEST(NetClientTest, SilentHostFailsAfterTenSeconds) {
    test::MemoryNetwork network(1);
    Probe host(network, address(10, 0, 0, 5, 26180));
    test::MemoryTransport transport(network, address(10, 0, 0, 30, 4000));
    NetClient client(transport, host.self(), PeerIdentity{4, "Carla", 0, 1}, 0, ChannelParams{});
    std::vector<SessionEvent> events;
    double now = 3.0;
    for (int i = 0; i < 1005; ++i) {  // 10.05 s
        client.update(now);
        now += 0.01;
    }
    auto e = client.take_events();
    EXPECT_STREQ(client.state_name(), "fehlgeschlagen");
    EXPECT_EQ(client.error(), "Host 10.0.0.5:26180 antwortet nicht");
    ASSERT_EQ(of_kind(e, session_event::failed).size(), 1u);
    const auto sent = host.drain();
    // Ten seconds at four requests a second give 40, or 41 if the one due at exactly 10 s still
    // goes out; the tolerance also covers rounding in the summed time steps.
    EXPECT_NEAR(double(sent.size()), 40.0, 1.0);  // a join request every 0.25 s
    EXPECT_STREQ(client_state_name(9), "?");
}

TEST(NetClientTest, AcceptsOnlyTheHostsAnswerToTheCurrentRequest) {
    ClientRig rig;
    rig.run(0.01);
    const std::uint32_t nonce = rig.host.last_nonce();
    ASSERT_NE(nonce, 0u);

    // Right nonce, wrong endpoint; wrong nonce from the host; a session token of 0.
    Probe stranger(rig.network, address(10, 0, 0, 66, 26180));
    JoinAccept forged;
    forged.nonce = nonce;
    forged.slot = 3;
    forged.rejoin_token = 1;
    forged.session.name = "Falle";
    stranger.send(rig.self, encode_join_accept(token, forged));
    rig.host.accept(nonce + 1, 2);
    rig.host.accept(nonce, 2, 0);
    rig.host.probe.send(rig.self, encode_join_reject(JoinReject{nonce + 1, 1}));
    // All four answers are read in this step. None may end the attempt, or the proper accept below
    // would find the client no longer connecting.
    rig.run(0.01);
    EXPECT_EQ(rig.client.state(), ClientState::connecting);

    rig.host.accept(nonce, 2);
    rig.run(0.01);
    ASSERT_EQ(rig.client.state(), ClientState::connected);
    EXPECT_EQ(rig.client.slot(), 2);
    EXPECT_EQ(rig.client.session_info().name, "Fern");
    EXPECT_TRUE(rig.client.session_info().addon);
    EXPECT_EQ(rig.client.session_info().difficulty, 4);  // clamped
    EXPECT_EQ(rig.client.session_info().host_class, 1);  // unknown class replaced
    EXPECT_EQ(rig.client.channel().connection_id(), token);
    const auto connected = of_kind(rig.events, session_event::connected);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].text, "Fern");

    // Once connected, a late reject changes nothing.
    rig.host.probe.send(rig.self, encode_join_reject(JoinReject{nonce, 1}));
    rig.run(0.01);
    EXPECT_EQ(rig.client.state(), ClientState::connected);
}

TEST(NetClientTest, RejectNamesTheReason) {
    ClientRig rig;
    rig.run(0.01);
    rig.host.probe.send(rig.self, encode_join_reject(JoinReject{rig.host.last_nonce(), 3}));
    // Half a second has room for two more requests at one every 0.25 s, so a count of zero shows
    // that the client stopped. The first request was already taken out when its nonce was read.
    rig.run(0.5);
    EXPECT_EQ(rig.client.state(), ClientState::rejected);
    EXPECT_EQ(rig.client.error(), "andere Mods");
    int requests = 0;
    rig.host.last_nonce(&requests);
    EXPECT_EQ(requests, 0);  // no more join requests once rejected
}

TEST(NetClientTest, AppliesPlayersStatesAndChatFromTheHostOnly) {
    ClientRig rig;
    rig.connect();
    auto& h = rig.host;
    h.reliable(peer_kind::player_info, encode_player_info({0, 5, "Hans"}), rig.now);
    h.reliable(peer_kind::player_info, encode_player_info({3, 250, "Ida"}), rig.now);
    h.reliable(peer_kind::player_info, encode_player_info({2, 5, "Ich"}), rig.now);  // own slot
    rig.run(0.02);
    // The client has held slot 2 since connect, so only slots 0 and 3 become peers, and peers()[1]
    // is Ida.
    ASSERT_EQ(rig.client.peers().size(), 2u);
    EXPECT_EQ(rig.client.peers()[1].hero_class, 1u);  // class 250 replaced

    WorldState ws;
    ws.host_ms = 1000;
    // A bad entry costs only itself: the infinite position leaves Ida without a sample, while Hans
    // gets his from the same datagram.
    ws.entries = {{0, HeroState{10, 20, 0, 1, 0}},
                  {2, HeroState{99, 99, 0, 0, 0}},  // own slot: never applied
                  {3, HeroState{std::numeric_limits<float>::infinity(), 0, 0, 0, 0}},
                  {7, HeroState{1, 1, 0, 0, 0}}};  // unknown slot
    h.unreliable(peer_kind::world_state, encode_world_state(ws), rig.now);
    // The same from the right endpoint with another session's token.
    PeerHeader foreign;
    foreign.kind = peer_kind::chat;
    foreign.reliable = true;
    foreign.connection_id = token + 1;
    foreign.sequence = 4;
    h.probe.send(rig.self, encode_peer_datagram(foreign, encode_chat({0, "fremd"})));
    h.reliable(peer_kind::chat, encode_chat({3, "hallo"}), rig.now);
    rig.run(0.02);

    const auto& peers = rig.client.peers();
    EXPECT_TRUE(peers[0].has_samples);
    EXPECT_EQ(peers[0].snapshots.samples().back().state.x, 10.0f);
    EXPECT_FALSE(peers[1].has_samples);
    const auto chats = of_kind(rig.events, session_event::chat);
    ASSERT_EQ(chats.size(), 1u);
    // The chat message names its sender by slot only; the client looks up the name from the
    // earlier player_info for slot 3.
    EXPECT_EQ(chats[0].name, "Ida");
    EXPECT_EQ(chats[0].text, "hallo");

    // The payload is the slot and then the reason: slot 3 left with reason 2, which the client
    // words as a time-out.
    h.reliable(peer_kind::player_left, {3, 2}, rig.now);
    rig.run(0.02);
    ASSERT_EQ(rig.client.peers().size(), 1u);
    const auto left = of_kind(rig.events, session_event::player_left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "Ida");
    EXPECT_EQ(left[0].text, "Zeitüberschreitung");
}

TEST(NetClientTest, ReconnectsAfterALinkTimeOutAndKeepsItsSlot) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.5);
    ASSERT_EQ(anna.slot(), 1);
    const std::uint32_t old_nonce = anna.nonce();

    // Anna's link breaks: everything between her and the host is lost for 10.5 s.
    const NetAddress anna_address = rig.transports[0]->local_address();
    // Host and clients are stepped by hand so that datagrams can be removed between the updates.
    // Anna's inbox is emptied after the host has spoken and before she updates; the host's inbox
    // is filtered after both clients have spoken.
    for (int i = 0; i < 1050; ++i) {
        rig.now += 0.01;
        rig.host->update(rig.now);
        net::Datagram d;
        while (rig.network.take(anna_address, d)) {
        }
        bert.update(rig.now);
        anna.update(rig.now);
        // The network can pick datagrams by receiver only, so the host's whole inbox is taken out
        // and Bert's part posted again. Posting inside the loop would never end, since take would
        // find the same datagram again.
        std::vector<net::Datagram> keep;
        while (rig.network.take(host_address, d)) {
            if (!(d.sender == anna_address)) keep.push_back(d);
        }
        for (auto& k : keep) rig.network.post(k.sender, host_address, k.bytes);
    }
    EXPECT_EQ(anna.state(), ClientState::reconnecting);
    EXPECT_NE(anna.nonce(), old_nonce);
    // Only Bert is left, so the host has given up Anna's place as well; that she gets slot 1 again
    // below is therefore the work of a new join.
    EXPECT_TRUE(rig.host->clients().size() == 1u);
    auto events = anna.take_events();
    const auto reconnecting = of_kind(events, session_event::reconnecting);
    ASSERT_EQ(reconnecting.size(), 1u);
    EXPECT_EQ(reconnecting[0].text, "Zeitüberschreitung, verbinde neu");

    rig.run(0.5);  // the link is back
    EXPECT_EQ(anna.state(), ClientState::connected);
    EXPECT_EQ(anna.slot(), 1);
    const auto& after = rig.client_events[0];
    EXPECT_EQ(of_kind(after, session_event::reconnected).size(), 1u);
    EXPECT_EQ(of_kind(after, session_event::connected).size(), 1u);  // the first join only
    // Bert saw Anna leave and come back in her old slot.
    const auto joined = of_kind(rig.client_events[1], session_event::player_joined);
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(joined.back().slot, 1);
    EXPECT_EQ(joined.back().name, "Anna");
}

// Everything between the client and the host is lost for `seconds`; the others play on.
void break_link(SessionRig& rig, std::size_t client, double seconds) {
    const NetAddress at = rig.transports[client]->local_address();
    // Same order of steps as in the test above. No events are fetched here: they stay in the host
    // and the clients until someone takes them.
    for (int i = 0; i < int(seconds / 0.01 + 0.5); ++i) {
        rig.now += 0.01;
        rig.host->update(rig.now);
        Datagram d;
        while (rig.network.take(at, d)) {
        }
        for (auto& c : rig.clients) c->update(rig.now);
        std::vector<Datagram> keep;
        while (rig.network.take(host_address, d)) {
            if (!(d.sender == at)) keep.push_back(d);
        }
        for (auto& k : keep) rig.network.post(k.sender, host_address, k.bytes);
    }
}

// Lines said while the client reconnects wait for the link: the player sees at once that they wait,
// and once it is back they go out under its name at the pace the host takes them, eight of them too.
// When the link does not come back, the player sees each of them as not sent, and so any line said then.
TEST(NetClientTest, LinesSaidWhileReconnectingGoOutOnceTheLinkIsBack) {
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "the link comes back" : "the link stays down");
        SessionRig rig;
        NetClient& anna = rig.add_client("Anna");
        rig.add_client("Bert");
        rig.run(0.5);
        break_link(rig, 0, ChannelParams{}.link_timeout + 0.5);
        ASSERT_EQ(anna.state(), ClientState::reconnecting);
        // Throws away what gathered during the break, so that the chat_held events read below
        // belong to the eight lines alone.
        anna.take_events();
        std::vector<std::string> said;
        for (int i = 1; i <= 8; ++i) {
            said.push_back("Zeile " + std::to_string(i));
            anna.send_chat(said.back());
        }
        std::vector<std::string> held;
        for (const auto& e : of_kind(anna.take_events(), session_event::chat_held)) held.push_back(e.text);
        EXPECT_EQ(held, said);

        if (back) {
            rig.run(12.0);
        } else {
            break_link(rig, 0, NetClient::reconnect_timeout + 1.0);
            // The break has now outlasted the reconnect time-out and the client has failed, so
            // this line cannot be held and has to be reported as unsent, behind the eight held
            // ones.
            anna.send_chat("Zeile 9");
            said.push_back("Zeile 9");
            // break_link fetches no events, so they are added by hand to the list that rig.run
            // fills in the other case.
            auto e = anna.take_events();
            rig.client_events[0].insert(rig.client_events[0].end(), e.begin(), e.end());
        }
        std::vector<std::string> heard, at_host, own, unsent;
        for (const auto& e : of_kind(rig.client_events[1], session_event::chat)) {
            // A line heard under another name gets that name appended, so the comparison with the
            // lines said fails and shows whose name it was.
            heard.push_back(e.name == "Anna" ? e.text : e.text + " as \"" + e.name + "\"");
        }
        for (const auto& e : of_kind(rig.host_events, session_event::chat)) at_host.push_back(e.text);
        for (const auto& e : of_kind(rig.client_events[0], session_event::chat)) own.push_back(e.text);
        for (const auto& e : of_kind(rig.client_events[0], session_event::chat_unsent)) unsent.push_back(e.text);
        const std::vector<std::string> none;
        // Comparing whole lists checks order and number too: a line delivered twice, or out of
        // turn after the reconnect, would fail.
        EXPECT_EQ(heard, back ? said : none);
        EXPECT_EQ(at_host, back ? said : none);
        EXPECT_EQ(own, back ? said : none);
        EXPECT_EQ(unsent, back ? none : said);
        EXPECT_EQ(anna.state(), back ? ClientState::connected : ClientState::failed);
    }
}

TEST(NetClientTest, EveryNonceIsAFreshDrawOfItsSource) {
    // The generator a client might use to derive each nonce from the one before. Anyone who saw
    // one nonce could then work out the next, so the reconnect nonce must differ from this result.
    auto xorshift = [](std::uint32_t x) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    // A source the client cannot reproduce: each nonce must be exactly its next draw.
    std::vector<std::uint32_t> drawn;
    // Yields 0x0BAD0000, 0x0BAD1111, 0x0BAD2222 and so on, and records each, so the test can tell
    // which draw the client used for what.
    auto scripted = [&drawn] {
        drawn.push_back(0x0BAD0000u + std::uint32_t(drawn.size()) * 0x1111u);
        return drawn.back();
    };
    // And the system's source: the reconnect nonce is not the old generator's next value.
    for (bool system : {false, true}) {
        SCOPED_TRACE(system ? "system source" : "scripted source");
        test::MemoryNetwork network(5);
        const NetAddress self = address(10, 0, 0, 31, 4000);
        test::MemoryTransport transport(network, self);
        NetClient client(transport, host_address, PeerIdentity{4, "Carla", test_mod_hash, 1},
                         system ? RandomSource(os_random) : RandomSource(scripted), ChannelParams{});
        FakeHost host(network, host_address, self);
        // Has to come before the first update: with a master set, that update draws a second
        // number for the introduction, which the count of 2 below relies on.
        client.set_master(master_address, 7);
        double now = 1.0;
        client.update(now);
        const std::uint32_t first = client.nonce();
        if (!system) {
            ASSERT_EQ(drawn.size(), 2u);  // the join nonce, then the introduction's
            EXPECT_EQ(first, drawn[0]);
        }
        ASSERT_EQ(host.last_nonce(), first);
        host.accept(first, 2);
        now += 0.01;
        client.update(now);
        ASSERT_EQ(client.state(), ClientState::connected);
        // A single jump past the ten-second time-out, so that one update both starts the reconnect
        // and asks for a new introduction. That is why the join nonce is the last draw but one.
        now += 10.5;  // the host falls silent
        client.update(now);
        ASSERT_EQ(client.state(), ClientState::reconnecting);
        EXPECT_NE(client.nonce(), first);
        EXPECT_NE(client.nonce(), xorshift(first));
        if (!system) {
            EXPECT_EQ(client.nonce(), drawn[drawn.size() - 2]);  // then the introduction's
        }
    }
}

TEST(NetClientTest, GivesUpReconnectingAfterThirtySeconds) {
    ClientRig rig;
    rig.connect();
    rig.run(10.05, 0.05);  // the host goes silent
    EXPECT_EQ(rig.client.state(), ClientState::reconnecting);
    rig.run(30.1, 0.05);
    EXPECT_EQ(rig.client.state(), ClientState::failed);
    EXPECT_EQ(rig.client.error(), "Verbindung zum Host verloren");
    int requests = 0;
    // connect already took the very first join request out of the inbox, so only those of the
    // reconnect are counted. The nonce returned is the newest one, which makes the late accept
    // below fail for its lateness and not for a wrong nonce.
    const std::uint32_t nonce = rig.host.last_nonce(&requests);
    EXPECT_NEAR(double(requests), 1.0 + 120.0, 2.0);  // the first, then four a second for 30 s
    // An accept for the last attempt comes too late.
    rig.host.accept(nonce, 2);
    rig.run(0.1);
    EXPECT_EQ(rig.client.state(), ClientState::failed);
}

TEST(NetClientTest, LeaveSendsOnlyWhenConnected) {
    ClientRig rig;
    rig.run(0.01);
    // Clears the join request already sent, so that the empty inbox checked below speaks only for
    // the time after leave.
    rig.host.last_nonce();
    rig.client.leave(rig.now);
    EXPECT_STREQ(rig.client.state_name(), "getrennt");
    rig.run(1.0);
    EXPECT_TRUE(rig.host.probe.drain().empty());

    ClientRig connected;
    connected.connect();
    connected.client.leave(connected.now);
    int leaves = 0;
    for (const auto& d : connected.host.probe.drain()) {
        PacketReader r(nullptr, 0);
        // peer_header_of sets r to the payload, whose first byte is the reason for leaving.
        const PeerHeader h = peer_header_of(d.bytes, &r);
        if (h.kind == peer_kind::leave && h.connection_id == token && r.get_u8() == leave_reason::left) ++leaves;
    }
    // One call sends three copies, so the host still learns of it when two of them are lost.
    EXPECT_EQ(leaves, 3);
}

// Wrong connection ids from the host's endpoint are someone guessing the one that ends this
// client's session: sixteen tries in two minutes are looked at, and while they are spent not even
// a Leave with the right id is acted on. Two minutes on, the host's Leave counts again.
TEST(NetClientTest, LeavesWithWrongIdsMeetABudget) {
    struct Case {
        const char* what;
        int wrong;  // Leaves with wrong ids before the one with the right id
        bool left;
    };
    const Case cases[] = {
        {"the sixteenth try is still looked at", 15, true},
        {"the seventeenth is not", 16, false},
        {"nor one after a flood", 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRig rig;
        rig.connect();
        // Goes out through the probe and not through the host's channel, which could only send
        // with its own, correct id.
        const auto leave = [&](std::uint32_t id, std::uint8_t reason) {
            PeerHeader h;
            h.kind = peer_kind::leave;
            h.connection_id = id;
            rig.host.probe.send(rig.self, encode_peer_datagram(h, std::vector<std::uint8_t>{reason}));
        };
        for (int i = 0; i < c.wrong; ++i) {
            // i + 1 is never 0, so the exclusive or gives a different wrong id each time and never
            // the right one.
            leave(token ^ std::uint32_t(i + 1), leave_reason::host_closed);
            // 5000 tries make 50 pauses of 0.5 s, 25 s in all: longer than the link time-out,
            // which is why the host must flush, yet well inside the two minutes of the budget.
            // With 15 or 16 tries there is no pause, and all of them are read in the single step
            // below.
            if (i % 100 == 99) {
                rig.host.flush(rig.now);  // the link stays alive meanwhile
                rig.run(0.5);
            }
        }
        leave(token, leave_reason::host_closed);
        rig.run(0.01);
        if (c.left) {
            EXPECT_EQ(rig.client.state(), ClientState::disconnected);
            EXPECT_TRUE(of_kind(rig.events, session_event::host_leaves_closed).empty());
            continue;
        }
        EXPECT_EQ(rig.client.state(), ClientState::connected);
        const auto closed = of_kind(rig.events, session_event::host_leaves_closed);
        // Reported once, even when thousands more follow. The text is the length of the pause in
        // seconds as bare digits.
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].text, "120");
        // 121 s outlast the two minutes with one second to spare. Without the flush in each round
        // the silent link would time out first, and the client would be reconnecting instead of
        // connected.
        for (int s = 0; s < 121; ++s) {
            rig.host.flush(rig.now);
            rig.run(1.0);
        }
        ASSERT_EQ(rig.client.state(), ClientState::connected);
        leave(token, leave_reason::host_closed);
        rig.run(0.01);
        EXPECT_EQ(rig.client.state(), ClientState::disconnected);
        EXPECT_EQ(rig.client.error(), "Host: Host hat die Sitzung beendet");
    }
}

// A host that keeps the link alive but acknowledges none of the client's chat lines: once the
// queue is full the client does not drop a line unnoticed but starts over with a new link.
TEST(NetClientTest, AFullQueueStartsTheLinkOver) {
    ClientRig rig;
    rig.connect();
    const std::uint32_t nonce = rig.client.nonce();
    // One line more than the queue holds: the first max_unacked fill it, and the last finds it
    // full.
    for (int i = 0; i < int(ChannelParams{}.max_unacked) + 1; ++i) {
        rig.client.send_chat("Zeile " + std::to_string(i));
        if (i % 100 == 99) {
            rig.host.flush(rig.now);
            rig.run(0.2);
        }
    }
    rig.host.flush(rig.now);
    rig.run(0.02);
    // The line that did not fit raises no chat event of its own, so the count is exactly the size
    // of the queue.
    EXPECT_EQ(of_kind(rig.events, session_event::chat).size(), ChannelParams{}.max_unacked);
    EXPECT_EQ(rig.client.state(), ClientState::reconnecting);
    EXPECT_NE(rig.client.nonce(), nonce);
    const auto reconnecting = of_kind(rig.events, session_event::reconnecting);
    ASSERT_EQ(reconnecting.size(), 1u);
    EXPECT_EQ(reconnecting[0].text, "Host bestätigt nichts mehr, verbinde neu");
    // Its join request carries the rejoin token.
    JoinRequest last;
    // The inbox also holds the client's chat datagrams, hence the check of the kind. connect took
    // the first join request out, so what is found here comes from the new attempt and carries the
    // 42 that FakeHost::accept gave out.
    for (const auto& d : rig.host.probe.drain()) {
        PacketReader r(nullptr, 0);
        if (peer_header_of(d.bytes, &r).kind == peer_kind::join_request) {
            ASSERT_TRUE(decode_join_request(r, last));
        }
    }
    EXPECT_EQ(last.rejoin_token, 42u);
}

TEST(NetClientTest, AsksTheMasterForAnIntroductionAtMostOnceASecond) {
    ClientRig rig;
    Probe master(rig.network, master_address);
    rig.client.set_master(master_address, 4711);
    // The host never answers, so the client is still joining the whole time and keeps asking the
    // master alongside its join requests.
    rig.run(2.5);
    int introductions = 0;
    for (const auto& d : master.drain()) {
        PacketReader r(d.bytes);
        MasterHeader h;
        ASSERT_TRUE(decode_master_header(r, h));
        ASSERT_EQ(h.kind, master_kind::introduce_me);
        EXPECT_EQ(d.bytes.size(), introduce_me_size);
        // Decoding the header leaves r at the payload, which starts with the number given to
        // set_master.
        EXPECT_EQ(r.get_u32(), 4711u);
        ++introductions;
    }
    EXPECT_EQ(introductions, 3);  // at 0, 1 and 2 s
}

TEST(NetClientTest, MutatedDatagramsFromTheHostNeverBreakTheClient) {
    ClientRig rig;
    rig.connect();
    std::vector<std::vector<std::uint8_t>> samples;
    // Collects datagrams as the host's own channel builds them, with valid headers and the right
    // connection id, but does not send them. The loop below sends altered copies.
    auto capture = [&](std::uint8_t kind, const std::vector<std::uint8_t>& payload, bool reliable) {
        DatagramList out;
        if (reliable) {
            rig.host.channel.queue_reliable(kind, payload);
            rig.host.channel.tick(rig.now, out);
        } else {
            rig.host.channel.send_unreliable(kind, payload, rig.now, out);
        }
        samples.insert(samples.end(), out.begin(), out.end());
    };
    capture(peer_kind::player_info, encode_player_info({1, 2, "Jo"}), true);
    capture(peer_kind::chat, encode_chat({1, "hi"}), true);
    capture(peer_kind::player_left, {1, 1}, true);
    WorldState ws;
    ws.entries = {{1, HeroState{1, 2, 0, 0, 0}}, {3, HeroState{3, 4, 0, 0, 0}}};
    capture(peer_kind::world_state, encode_world_state(ws), false);

    std::uint32_t x = 0xBEEF;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = samples[next() % samples.size()];
        // Keep the header's magic, kind and token mostly intact so the payload decoders get the blows.
        for (int f = 0; f < 3; ++f) {
            // Offsets start at 16: a datagram of 20 bytes is hit at 16 to 19. One of 16 bytes or
            // fewer yields exactly 16, which the next check discards.
            const std::size_t at = 16 + next() % (bytes.size() > 16 ? bytes.size() - 16 : 1);
            if (at < bytes.size()) bytes[at] = std::uint8_t(next());
        }
        // A quarter of the rounds are cut to a random length from 0 to the full size, so the cut
        // may reach into the header. Empty results are skipped below.
        if (next() % 4 == 0) bytes.resize(next() % (bytes.size() + 1));
        if (next() % 8 == 0 && bytes.size() > 12) bytes[12 + next() % 2] = std::uint8_t(next());  // sequence
        if (bytes.empty()) continue;
        rig.host.probe.send(rig.self, bytes);
        // Datagrams pile up and are read about fifty at a time. The 60 steps here and the final
        // 0.1 s make 0.7 s, far below the link time-out, so the client stays connected whether or
        // not any datagram was accepted.
        if (round % 50 == 0) rig.run(0.01);
    }
    rig.run(0.1);
    EXPECT_EQ(rig.client.state(), ClientState::connected);
    EXPECT_LE(rig.client.peers().size(), std::size_t(max_players));
    for (const auto& p : rig.client.peers()) {
        EXPECT_LT(p.slot, max_players);
        // The altered bytes can put any value into the class field, so these bounds hold only
        // because the client replaces unknown classes.
        EXPECT_GE(p.hero_class, 1u);
        EXPECT_LE(p.hero_class, 9u);
    }
}

TEST(NetClientTest, SendsItsStateTwentyTimesASecond) {
    ClientRig rig;
    rig.connect();
    // Drops what the client sent while connecting, so that only the measured second is counted.
    rig.host.probe.drain();
    rig.client.set_own_state(HeroState{1, 2, 0, 1, 0});
    rig.run(1.0);
    int states = 0;
    for (const auto& d : rig.host.probe.drain()) states += peer_header_of(d.bytes).kind == peer_kind::own_state;
    // One state every 50 ms makes 20; the tolerance allows for where in the interval the second
    // begins.
    EXPECT_NEAR(double(states), 20.0, 1.0);
}

}  // namespace
}  // namespace orvane::net
