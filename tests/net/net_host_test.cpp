#include "net/net_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "data/saturate_cast.hpp"
#include "net/cookie_forgery.hpp"
#include "net/net_session.hpp"
#include "net/session_rig.hpp"
#include "support/timing.hpp"

namespace orvane::net {
namespace {

using test::address;
using test::FloodTransport;
using test::host_address;
using test::master_address;
using test::MemoryNetwork;
using test::MemoryTransport;
using test::of_kind;
using test::peer_header_of;
using test::Probe;
using test::SeenCookie;
using test::SessionRig;
using test::test_mod_hash;

std::vector<std::uint8_t> join_request(std::uint32_t nonce, std::uint32_t token = 0, std::uint8_t hero_class = 3,
                                       const std::string& name = "Rohling", std::uint32_t cookie = 0) {
    JoinRequest r;
    r.nonce = nonce;
    r.mod_hash = test_mod_hash;
    r.rejoin_token = token;
    r.hero_class = hero_class;
    r.name = name;
    return encode_join_request(r, cookie);
}

// The host's challenge to a request with this nonce among the datagrams; 0 when there is none.
std::uint32_t challenge_cookie(const std::vector<Datagram>& ds, std::uint32_t nonce) {
    for (const auto& d : ds) {
        PacketReader r(nullptr, 0);
        const PeerHeader h = peer_header_of(d.bytes, &r);
        if (h.kind == peer_kind::join_challenge && r.get_u32() == nonce && r.ok()) return h.connection_id;
    }
    return 0;
}

// Joins the way a client does: a request, the host's challenge, the request with its cookie.
void send_join(SessionRig& rig, Probe& probe, std::uint32_t nonce, std::uint32_t token = 0, std::uint8_t hero_class = 3,
               const std::string& name = "Rohling") {
    probe.send(host_address, join_request(nonce, token, hero_class, name));
    rig.run(0.01);
    const std::uint32_t cookie = challenge_cookie(probe.drain(), nonce);
    ASSERT_NE(cookie, 0u) << "no challenge for nonce " << nonce;
    probe.send(host_address, join_request(nonce, token, hero_class, name, cookie));
}

// The JoinAccepts among the datagrams.
std::vector<JoinAccept> accepts(const std::vector<Datagram>& ds) {
    std::vector<JoinAccept> out;
    for (const auto& d : ds) {
        PacketReader r(nullptr, 0);
        JoinAccept a;
        if (peer_header_of(d.bytes, &r).kind == peer_kind::join_accept && decode_join_accept(r, a)) out.push_back(a);
    }
    return out;
}

int count_kind(const std::vector<Datagram>& ds, std::uint8_t kind) {
    int n = 0;
    for (const auto& d : ds) n += peer_header_of(d.bytes).kind == kind;
    return n;
}

TEST(NetHostTest, JoinIsAcceptedOnlyWithSameStampModsAndRoom) {
    struct Case {
        std::uint32_t stamp;
        std::uint32_t hash;
        int max_players;
        int clients_before;
        const char* error;  // nullptr = accepted
    };
    const Case cases[] = {
        {1, test_mod_hash, 4, 0, nullptr},
        {2, test_mod_hash, 4, 0, "anderer Engine-Stand"},
        {1, 0x0BADF00D, 4, 0, "andere Mods"},
        {1, test_mod_hash, 2, 1, "Sitzung voll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "accepted");
        SessionRig rig(c.max_players);
        for (int i = 0; i < c.clients_before; ++i) rig.add_client("Vorher");
        rig.run(0.2);
        NetClient& client = rig.add_client("Anna", c.hash, c.stamp);
        rig.run(0.2);
        const auto& events = rig.client_events.back();
        if (!c.error) {
            EXPECT_EQ(client.state(), ClientState::connected);
            EXPECT_EQ(client.slot(), 1);
            EXPECT_EQ(client.session_info().name, "Testsitzung");
            ASSERT_EQ(of_kind(events, session_event::connected).size(), 1u);
            EXPECT_EQ(of_kind(events, session_event::connected)[0].text, "Testsitzung");
            const auto joined = of_kind(rig.host_events, session_event::player_joined);
            ASSERT_EQ(joined.size(), 1u);
            EXPECT_EQ(joined[0].name, "Anna");
            EXPECT_EQ(joined[0].text, "10.0.0.2:5000");
            // The host is announced to the newcomer as slot 0.
            ASSERT_EQ(client.peers().size(), 1u);
            EXPECT_EQ(client.peers()[0].name, "Gastgeber");
        } else {
            EXPECT_EQ(client.state(), ClientState::rejected);
            EXPECT_STREQ(client.state_name(), "abgewiesen");
            EXPECT_EQ(client.error(), c.error);
            ASSERT_EQ(of_kind(events, session_event::rejected).size(), 1u);
            EXPECT_EQ(rig.host->clients().size(), std::size_t(c.clients_before));
        }
    }
}

TEST(NetHostTest, RepeatedAndReplacedJoinRequestsKeepSlotsConsistent) {
    SessionRig rig;
    Probe probe(rig.network, address(10, 0, 0, 50, 7000));
    send_join(rig, probe, 111);
    rig.run(0.01);
    auto first = accepts(probe.drain());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].slot, 1);
    ASSERT_NE(first[0].rejoin_token, 0u);

    // The same request again (its accept was lost): same slot and token, no second PlayerInfo.
    send_join(rig, probe, 111);
    rig.run(0.01);
    auto again = accepts(probe.drain());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].slot, 1);
    EXPECT_EQ(again[0].rejoin_token, first[0].rejoin_token);
    ASSERT_EQ(rig.host->clients().size(), 1u);
    EXPECT_EQ(rig.host->clients()[0]->channel.unacked_count(), 1u);  // host's PlayerInfo only

    // A new nonce with the old token from the same endpoint takes the old slot over.
    send_join(rig, probe, 222, first[0].rejoin_token);
    rig.run(0.01);
    auto taken = accepts(probe.drain());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].slot, 1);
    EXPECT_EQ(taken[0].rejoin_token, first[0].rejoin_token);
    EXPECT_TRUE(rig.host->reservations().empty());

    // A new nonce without the token from the same endpoint evicts nobody while the player is
    // heard from (another program behind the same address, or a forged request).
    send_join(rig, probe, 333);
    rig.run(0.01);
    EXPECT_TRUE(accepts(probe.drain()).empty());
    ASSERT_EQ(rig.host->clients().size(), 1u);
    EXPECT_EQ(rig.host->clients()[0]->nonce, 222u);
    EXPECT_TRUE(rig.host->reservations().empty());

    // Once the player has gone silent past the time-out, it does: lowest free slot, the old one
    // stays reserved.
    rig.now += 10.5;
    send_join(rig, probe, 444);
    rig.run(0.01);
    auto fresh = accepts(probe.drain());
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].slot, 2);
    EXPECT_NE(fresh[0].rejoin_token, first[0].rejoin_token);
    ASSERT_EQ(rig.host->reservations().size(), 1u);
    EXPECT_EQ(rig.host->reservations()[0].slot, 1);
    EXPECT_EQ(rig.host->clients().size(), 1u);
}

TEST(NetHostTest, TimedOutSlotIsReservedForSixtySeconds) {
    SessionRig rig;
    Probe a(rig.network, address(10, 0, 0, 50, 7000));
    Probe b(rig.network, address(10, 0, 0, 51, 7000));
    send_join(rig, a, 1);
    rig.run(0.01);
    const JoinAccept first = accepts(a.drain()).at(0);

    rig.run(10.1, 0.05);  // a never answers
    EXPECT_TRUE(rig.host->clients().empty());
    const auto left = of_kind(rig.host_events, session_event::player_left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "Zeitüberschreitung");

    send_join(rig, b, 2);  // the reserved slot is not handed out
    rig.run(0.01);
    EXPECT_EQ(accepts(b.drain()).at(0).slot, 2);

    send_join(rig, a, 3, first.rejoin_token);
    rig.run(0.01);
    const JoinAccept back = accepts(a.drain()).at(0);
    EXPECT_EQ(back.slot, 1);
    EXPECT_EQ(back.rejoin_token, first.rejoin_token);

    // After the reservation ran out a rejoin is a plain new join.
    rig.run(10.1, 0.05);  // both time out, slots 1 and 2 reserved
    rig.run(61, 0.5);
    EXPECT_TRUE(rig.host->reservations().empty());
    send_join(rig, a, 4, first.rejoin_token);
    rig.run(0.01);
    const JoinAccept late = accepts(a.drain()).at(0);
    EXPECT_EQ(late.slot, 1);
    EXPECT_NE(late.rejoin_token, first.rejoin_token);
}

// A kept slot counts as taken while it lasts: in a session of three, a player that timed out leaves
// room for one new player only, and gets its own slot back; a new player after that finds the
// session full, and one more once the kept slot's time is up.
TEST(NetHostTest, AKeptSlotIsNotHandedToANewPlayer) {
    SessionRig rig(3);
    Probe a(rig.network, address(10, 0, 0, 50, 7000));
    Probe b(rig.network, address(10, 0, 0, 51, 7000));
    Probe c(rig.network, address(10, 0, 0, 52, 7000));
    send_join(rig, a, 1);
    rig.run(0.01);
    const JoinAccept first = accepts(a.drain()).at(0);
    rig.run(10.1, 0.05);  // a times out
    ASSERT_EQ(rig.host->reservations().size(), 1u);
    send_join(rig, b, 2);
    send_join(rig, c, 3);
    rig.run(0.01);
    EXPECT_EQ(accepts(b.drain()).size(), 1u);
    EXPECT_EQ(count_kind(c.drain(), peer_kind::join_reject), 1);
    ASSERT_EQ(rig.host->clients().size(), 1u);
    send_join(rig, a, 4, first.rejoin_token);
    rig.run(0.01);
    const auto back = accepts(a.drain());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].slot, first.slot);
    EXPECT_TRUE(rig.host->reservations().empty());

    // While both play the session is full; when both have timed out their kept slots fill it; once
    // their time is up a new player gets in.
    rig.run(5.0, 0.05);
    send_join(rig, c, 5);
    rig.run(0.01);
    EXPECT_EQ(count_kind(c.drain(), peer_kind::join_reject), 1);
    rig.run(10.0, 0.05);  // neither probe says anything
    ASSERT_EQ(rig.host->reservations().size(), 2u);
    send_join(rig, c, 6);
    rig.run(0.01);
    EXPECT_EQ(count_kind(c.drain(), peer_kind::join_reject), 1);
    rig.run(NetHost::reservation_time, 0.5);
    EXPECT_TRUE(rig.host->reservations().empty());
    send_join(rig, c, 7);
    rig.run(0.01);
    EXPECT_EQ(accepts(c.drain()).size(), 1u);
}

TEST(NetHostTest, RelaysHeroStatesTwentyTimesASecond) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.5);
    ASSERT_EQ(anna.state(), ClientState::connected);
    ASSERT_EQ(bert.state(), ClientState::connected);

    rig.host->set_own_state(HeroState{100, 200, 0, 0, 0});
    anna.set_own_state(HeroState{300, 400, 1, 2, 16384});
    bert.set_own_state(HeroState{500, 600, 0, 1, 0});
    rig.run(1.0);  // settle: the first states are under way
    std::size_t before = 0;
    for (const auto& p : bert.peers()) before += p.snapshots.samples().size();
    rig.run(1.0);

    ASSERT_EQ(bert.peers().size(), 2u);  // host and Anna, never itself
    for (const RemotePeer& p : bert.peers()) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(p.has_samples);
        const HeroState& last = p.snapshots.samples().back().state;
        EXPECT_EQ(last.x, p.slot == 0 ? 100.0f : 300.0f);
        if (p.slot != 0) {
            EXPECT_EQ(last.level, 1);
            EXPECT_EQ(last.facing, 16384);
        }
    }
    std::size_t after = 0;
    for (const auto& p : bert.peers()) after += p.snapshots.samples().size();
    const double per_second_each = double(after - before) / 2.0;
    EXPECT_NEAR(per_second_each, 20.0, 1.0);

    // The host hears each client's own state at the same rate.
    ASSERT_EQ(rig.host->peers().size(), 2u);
    EXPECT_TRUE(rig.host->peers()[0].has_samples);
    EXPECT_GE(rig.host->peers()[0].ping, 0.0);
}

TEST(NetHostTest, InvalidHeroStatesAreNotRelayed) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.5);
    anna.set_own_state(HeroState{std::numeric_limits<float>::quiet_NaN(), 5, 0, 0, 0});
    bert.set_own_state(HeroState{1, 1, 16, 0, 0});  // floor level out of range
    rig.run(1.0);
    EXPECT_FALSE(rig.host->clients()[0]->state_received);
    EXPECT_FALSE(rig.host->clients()[1]->state_received);
    for (const auto& p : rig.host->peers()) EXPECT_FALSE(p.has_samples);
}

TEST(NetHostTest, ChatIsRelayedAndFloodsAreCut) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    rig.add_client("Bert");
    rig.run(0.5);
    for (int i = 0; i < 6; ++i) anna.send_chat("Zeile " + std::to_string(i));
    rig.host->send_chat("  Willkommen\x01  ");
    rig.run(0.5);

    // The host's own line is raised at once; five of Anna's six follow.
    const auto at_host = of_kind(rig.host_events, session_event::chat);
    ASSERT_EQ(at_host.size(), 6u);
    EXPECT_EQ(at_host[0].text, "Willkommen");
    EXPECT_EQ(at_host[1].name, "Anna");
    EXPECT_EQ(at_host[1].slot, anna.slot());
    EXPECT_EQ(at_host[1].text, "Zeile 0");
    EXPECT_EQ(at_host[5].text, "Zeile 4");

    const auto at_bert = of_kind(rig.client_events[1], session_event::chat);
    ASSERT_EQ(at_bert.size(), 6u);
    EXPECT_EQ(at_bert[0].slot, 0);
    EXPECT_EQ(at_bert[0].name, "Gastgeber");
    EXPECT_EQ(at_bert[1].name, "Anna");
    EXPECT_EQ(at_bert[5].text, "Zeile 4");
    // Anna sees her own lines once (raised locally) and the host's line, not her lines relayed back.
    EXPECT_EQ(of_kind(rig.client_events[0], session_event::chat).size(), 7u);

    rig.run(2.0);  // the allowance grows back by one line a second
    anna.send_chat("wieder da");
    rig.run(0.2);
    EXPECT_EQ(of_kind(rig.client_events[1], session_event::chat).back().text, "wieder da");
}

// A place changes hands: X joins, stays 0.05 s and leaves, and Y takes its slot at every spacing from
// 0 to 0.5 s later and chats at once; both send hero states. Every observer, one a quarter second
// away, hears each line under Y's name and never moves one player's hero under the other's name.
TEST(NetHostTest, APlaceChangingHandsNamesEveryLineAndHeroByItsPlayer) {
    SessionRig rig(16);
    rig.add_client("Obs0");
    rig.add_far_client("Obs1", 0.25);
    rig.run(1.0);
    const std::size_t observers = 2;
    // X of round k moves at x = 1000 + k with class 1, Y at 2000 + k with class 4.
    int wrong_heroes = 0;
    std::string first_wrong;
    auto step = [&](double seconds) {
        for (int i = 0; i < int(seconds / 0.01 + 0.5); ++i) {
            rig.run(0.01);
            for (std::size_t o = 0; o < observers; ++o) {
                for (const RemotePeer& p : rig.clients[o]->peers()) {
                    if (!p.has_samples || p.slot == 0) continue;
                    const int x = int(p.snapshots.samples().back().state.x);
                    const bool y = x >= 2000;
                    const std::string mover = (y ? "Y" : "X") + std::to_string(x % 1000);
                    if (p.name == mover && p.hero_class == (y ? 4u : 1u)) continue;
                    if (wrong_heroes++ == 0) first_wrong = mover + " moved as " + p.name;
                }
            }
        }
    };
    auto until_connected = [&](const NetClient& c) {
        for (int i = 0; i < 200 && c.state() != ClientState::connected; ++i) step(0.01);
        ASSERT_EQ(c.state(), ClientState::connected) << c.error();
    };
    constexpr int rounds = 32;
    for (int k = 0; k < rounds; ++k) {
        const double spacing = 0.5 * k / (rounds - 1);
        NetClient& x = rig.add_far_client("X" + std::to_string(k), 0, 1);
        x.set_own_state(HeroState{1000.0f + float(k), 0, 0, 0, 0});
        until_connected(x);
        step(0.05);
        x.leave(rig.now);
        step(spacing);
        NetClient& y = rig.add_far_client("Y" + std::to_string(k), 0, 4);
        y.set_own_state(HeroState{2000.0f + float(k), 0, 0, 0, 0});
        until_connected(y);
        EXPECT_EQ(y.slot(), x.slot());
        y.send_chat("Zeile " + std::to_string(k));
        step(0.6);
        if (k + 1 < rounds) y.leave(rig.now);
    }
    for (std::size_t o = 0; o < observers; ++o) {
        int right = 0;
        std::string wrong;
        for (const auto& e : of_kind(rig.client_events[o], session_event::chat)) {
            if (e.name == "Y" + e.text.substr(6)) {
                ++right;
            } else if (wrong.empty()) {
                wrong = e.text + " as \"" + e.name + "\"";
            }
        }
        std::printf("Obs%zu: %d of %d lines under the right name\n", o, right, rounds);
        EXPECT_EQ(right, rounds) << "Obs" << o << ", first wrong: " << wrong;
    }
    std::printf("heroes moved under another player's name: %d\n", wrong_heroes);
    EXPECT_EQ(wrong_heroes, 0) << first_wrong;
    // Y's hero is seen at all: its states are held back only until its name is known.
    for (std::size_t o = 0; o < observers; ++o) {
        const auto& peers = rig.clients[o]->peers();
        const auto y = std::find_if(peers.begin(), peers.end(),
                                    [&](const RemotePeer& p) { return p.name == "Y" + std::to_string(rounds - 1); });
        ASSERT_NE(y, peers.end());
        EXPECT_TRUE(y->has_samples);
    }
}

// A slow player and a speaker: the observer, `rtt` away, has heard the speaker join; from the speaker's
// first line its client stops for `stall` seconds (it sends and reads nothing). The speaker says five
// lines at once and then one a second (10 ms more, for the frame clock) until `talk` seconds after its
// first, then stays or leaves; with a successor a new player takes the place at once and says five lines
// at once and one a second until `successor_talk` seconds past the stall's end (at least two more).
// Lines are "Name n".
struct SlowObserver {
    double stall = 0;
    double rtt = 0;
    double talk = 3.03;
    enum Then { stays, leaves, replaced } then = leaves;
    double successor_talk = 0;
};

struct ObserverStory {
    std::vector<std::string> said;   // the slot's story as it happened: "Name n", "-Name", "+Name"
    std::vector<std::string> heard;  // as the observer heard it
    int lines_said = 0, lines_heard = 0;
    bool dropped = false;                                             // the link was dropped for silence, at either end
    std::vector<std::string> said_after_return;                       // lines said once a dropped observer was back
    std::size_t most_queued = 0, most_waiting = 0, most_unacked = 0;  // the host's, for the observer
    // The longest a line took to be heard beyond the link's one-way delay, from when it was said or the
    // stall ended, whichever came later.
    double most_late = 0;
    double successor_first_late = 0;  // the same for the successor's first line
};

ObserverStory play_slow_observer(const SlowObserver& k) {
    SessionRig rig(16);
    if (k.rtt > 0) {
        rig.add_far_client("Obs", k.rtt);
    } else {
        rig.add_client("Obs");
    }
    rig.run(1.0);
    NetClient& speaker = rig.add_client("Sprecher");
    ObserverStory story;
    double stall_end = -1;
    double back = -1;  // when a dropped observer was connected again
    std::map<std::string, double> said_at;
    std::size_t seen = 0;
    auto step = [&](double seconds) {
        for (int i = 0; i < int(seconds / 0.01 + 0.5); ++i) {
            rig.run(0.01, 0.01, rig.now < stall_end ? 0 : -1);
            for (; seen < rig.client_events[0].size(); ++seen) {
                const SessionEvent& e = rig.client_events[0][seen];
                const auto it = said_at.find(e.text);
                if (e.kind != session_event::chat || it == said_at.end()) continue;
                const double late = rig.now - std::max(it->second, stall_end) - k.rtt / 2;
                story.most_late = std::max(story.most_late, late);
                if (e.text == "Neu 1") story.successor_first_late = late;
            }
            for (const auto& c : rig.host->clients()) {
                if (c->name != "Obs") continue;
                story.most_unacked = std::max(story.most_unacked, c->channel.unacked_count());
                for (const auto& t : c->told) {
                    story.most_queued = std::max(story.most_queued, t.queued.size());
                    story.most_waiting = std::max(story.most_waiting, t.waiting.size());
                }
            }
            if (back < 0 && !of_kind(rig.client_events[0], session_event::reconnected).empty()) back = rig.now;
            if (!story.dropped && (!of_kind(rig.client_events[0], session_event::reconnecting).empty() ||
                                   (!of_kind(rig.host_events, session_event::player_left).empty() &&
                                    of_kind(rig.host_events, session_event::player_left).back().name == "Obs"))) {
                story.dropped = true;
            }
        }
    };
    auto say = [&](NetClient& who, const std::string& name, int n) {
        const std::string line = name + " " + std::to_string(n);
        who.send_chat(line);
        said_at[line] = rig.now;
        story.said.push_back(line);
        if (back >= 0) story.said_after_return.push_back(line);
        ++story.lines_said;
    };
    step(1.0 + k.rtt);
    const std::uint8_t slot = speaker.slot();

    stall_end = rig.now + k.stall;
    const double start = rig.now;
    int n = 0;
    for (; n < 5; ++n) say(speaker, "Sprecher", n + 1);
    for (double next = start + 1.01; next <= start + k.talk + 1e-9; next += 1.01) {
        step(next - rig.now);
        say(speaker, "Sprecher", ++n);
    }
    if (k.then != SlowObserver::stays) {
        step(0.1);
        speaker.leave(rig.now);
        story.said.push_back("-Sprecher");
    }
    if (k.then == SlowObserver::replaced) {
        NetClient& next = rig.add_client("Neu");
        for (int i = 0; i < 100 && next.state() != ClientState::connected; ++i) step(0.01);
        EXPECT_EQ(next.slot(), slot);
        story.said.push_back("+Neu");
        const double first = rig.now;
        int m = 0;
        for (; m < 5; ++m) say(next, "Neu", m + 1);
        const double until = std::max(first + 2.02, stall_end + k.successor_talk);
        for (double at = first + 1.01; at <= until + 1e-9; at += 1.01) {
            step(at - rig.now);
            say(next, "Neu", ++m);
        }
    }
    // A link catches up at the slot's share a round trip: 23 messages take four.
    step(std::max(0.0, stall_end - rig.now) + 6 * k.rtt + 2.0);

    // The slot was the speaker's first.
    for (const SessionEvent& e : rig.client_events[0]) {
        if (e.slot != slot) continue;
        if (e.kind == session_event::chat) {
            story.heard.push_back(e.text.substr(0, e.name.size()) == e.name ? e.text
                                                                            : e.text + " as \"" + e.name + "\"");
            ++story.lines_heard;
        } else if (e.kind == session_event::player_left) {
            story.heard.push_back("-" + e.name);
        } else if (e.kind == session_event::player_joined) {
            story.heard.push_back("+" + e.name);
        }
    }
    story.said.insert(story.said.begin(), "+Sprecher");
    return story;
}

// A player whose client stops for a while (a hitch) or whose link is slow still hears every line of
// a player it was told of, and that player's leave only after them: a speaker says five lines at once
// and three a second apart and leaves.
TEST(NetHostTest, ASlowPlayerHearsAKnownSpeakersLinesBeforeItsLeave) {
    std::printf("stall s  rtt s  lines heard of said  most late s\n");
    for (const double rtt : {0.0, 0.25, 1.0, 3.0}) {
        for (const double stall : {0.0, 1.0, 2.0, 4.0, 6.0}) {
            SCOPED_TRACE("stall " + std::to_string(stall) + " s, round trip " + std::to_string(rtt) + " s");
            const ObserverStory s = play_slow_observer({stall, rtt});
            std::printf("%7.0f  %5.2f  %d of %-16d  %.2f\n", stall, rtt, s.lines_heard, s.lines_said, s.most_late);
            EXPECT_FALSE(s.dropped);
            EXPECT_EQ(s.heard, s.said);
        }
    }
}

// A speaker at its full allowance beside an observer 0 to 12 s stalled and 0.25 to 3 s away: it talks
// on past the stall, or leaves while the stall lasts, or leaves and a new player takes its place at once
// and talks at its own full allowance past the stall. The observer hears every line under its
// speaker's name, each leave after its player's lines and the newcomer's lines after that, and what the
// host holds for it stays within the slot's share. Only a stall past the link time-out gets the observer
// dropped, as any silent player is; back in its place it hears every line said from then on.
TEST(NetHostAttackTest, ASpeakerAtFullAllowanceLosesNoLineAtAStalledPlayer) {
    std::printf(
        "stall s  rtt s  then      lines heard of said  dropped  most queued/waiting/unacknowledged  most late s"
        "  (successor's first)\n");
    const char* then_names[] = {"stays", "leaves", "replaced"};
    for (const double rtt : {0.25, 1.0, 3.0}) {
        for (const double stall : {0.0, 2.0, 4.0, 6.0, 8.0, 12.0}) {
            for (const auto then : {SlowObserver::stays, SlowObserver::leaves, SlowObserver::replaced}) {
                SCOPED_TRACE("stall " + std::to_string(stall) + " s, round trip " + std::to_string(rtt) + " s, " +
                             then_names[then]);
                // A staying speaker talks on past the stall; one that leaves does so while it lasts, and
                // its successor talks on past it.
                const double talk = then == SlowObserver::stays ? stall + 3.0 : std::max(0.0, stall - 1.5);
                const ObserverStory s = play_slow_observer({stall, rtt, talk, then, 3.0});
                std::printf("%7.0f  %5.2f  %-8s  %2d of %-10d  %-7s  %2zu/%2zu/%-29zu  %.2f", stall, rtt,
                            then_names[then], s.lines_heard, s.lines_said, s.dropped ? "yes" : "no", s.most_queued,
                            s.most_waiting, s.most_unacked, s.most_late);
                if (then == SlowObserver::replaced) std::printf(" (%.2f)", s.successor_first_late);
                std::printf("\n");
                EXPECT_LE(s.most_queued, NetHost::slot_chat_bound + 2);
                EXPECT_LE(s.most_waiting, NetHost::max_waiting_lines);
                // The client also counts the time the first datagrams after the stall take to reach it.
                const bool timed_out = stall + rtt / 2 > ChannelParams{}.link_timeout;
                EXPECT_EQ(s.dropped, timed_out);
                if (!timed_out) {
                    EXPECT_EQ(s.heard, s.said);
                    continue;
                }
                for (const std::string& e : s.heard) EXPECT_EQ(e.find(" as "), std::string::npos) << e;
                for (const std::string& line : s.said_after_return) {
                    EXPECT_NE(std::find(s.heard.begin(), s.heard.end(), line), s.heard.end()) << line;
                }
            }
        }
    }
}

// An endpoint whose client acknowledges what it hears only every `every` seconds: the header of each
// datagram it sends carries the acknowledgement it gave last, however much more it has taken in.
class StaleAckTransport final : public DatagramTransport {
public:
    StaleAckTransport(MemoryNetwork& network, NetAddress self, const double& clock, double every)
        : inner_(network, self), clock_(clock), every_(every) {}

    bool send_to(const NetAddress& to, const std::uint8_t* data, std::size_t size) override {
        PacketReader r(data, size);
        PeerHeader h;
        if (!decode_peer_header(r, h) || h.connection_id == 0) return inner_.send_to(to, data, size);
        if (clock_ >= next_) {
            given_ = h.ack;
            next_ = clock_ + every_;
        }
        h.ack = given_;
        const auto bytes = encode_peer_datagram(h, r.rest());
        return inner_.send_to(to, bytes.data(), bytes.size());
    }
    bool receive(Datagram& out) override { return inner_.receive(out); }
    NetAddress local_address() const override { return inner_.local_address(); }

private:
    MemoryTransport inner_;
    const double& clock_;
    double every_;
    double next_ = 0;
    std::uint16_t given_ = 0;
};

// A player in one place, then the next: the first opens `rejoins` more links at once with its own token
// from further ports of its address and says five lines on each, or talks at its allowance for `talk`
// seconds, and leaves; `taken` seconds later a new player takes the place and says five lines at once
// and seven a second apart. One observer watches, near, `rtt` away, stalled from the first line for
// `stall` seconds, or acknowledging only every `ack_every` seconds.
struct PlaceTakenOver {
    int rejoins = 0;
    double taken = 0;
    double rtt = 0;
    double stall = 0;
    double ack_every = 0;
    double talk = 0;
};

struct PlaceStory {
    int first_said = 0;              // lines the first player sent
    int first_relayed = 0;           // of them, taken by the host
    int first_heard = 0;             // by the observer
    int newcomer_heard = 0;          // of its 12, by the observer
    std::vector<std::string> wrong;  // lines heard under another name, or a leave heard before its lines
    bool dropped = false;
};

PlaceStory play_place_taken_over(const PlaceTakenOver& k) {
    SessionRig rig(16);
    if (k.ack_every > 0) {
        rig.transports.push_back(
            std::make_unique<StaleAckTransport>(rig.network, address(10, 0, 0, 2, 5000), rig.now, k.ack_every));
        rig.add_client_on("Obs");
    } else if (k.rtt > 0) {
        rig.add_far_client("Obs", k.rtt);
    } else {
        rig.add_client("Obs");
    }
    double stall_end = -1;
    auto step = [&](double seconds) {
        for (int i = 0; i < int(seconds / 0.01 + 0.5); ++i) rig.run(0.01, 0.01, rig.now < stall_end ? 0 : -1);
    };
    step(1.0 + k.rtt);

    // The first player's links: each joins the way a client does, from its own port.
    std::vector<std::unique_ptr<Probe>> ports;
    std::uint32_t token = 0, id = 0;
    std::uint8_t slot = 0;
    auto open_link = [&]() {
        ports.push_back(
            std::make_unique<Probe>(rig.network, address(10, 0, 0, 70, std::uint16_t(7000 + ports.size()))));
        Probe& p = *ports.back();
        const auto nonce = std::uint32_t(900 + ports.size());
        p.send(host_address, join_request(nonce, token, 3, "Erster"));
        step(0.01);
        p.send(host_address, join_request(nonce, token, 3, "Erster", challenge_cookie(p.drain(), nonce)));
        step(0.01);
        for (const auto& d : p.drain()) {
            PacketReader r(nullptr, 0);
            JoinAccept a;
            if (peer_header_of(d.bytes, &r).kind != peer_kind::join_accept || !decode_join_accept(r, a)) continue;
            id = peer_header_of(d.bytes).connection_id;
            token = a.rejoin_token;
            slot = a.slot;
        }
    };
    PlaceStory story;
    std::uint16_t sequence = 0;
    auto say = [&]() {
        PeerHeader h;
        h.kind = peer_kind::chat;
        h.reliable = true;
        h.connection_id = id;
        h.sequence = ++sequence;
        ports.back()->send(
            host_address,
            encode_peer_datagram(h, encode_chat(ChatLine{0, "Erster " + std::to_string(++story.first_said)})));
    };
    open_link();
    EXPECT_NE(id, 0u);
    step(1.0 + k.rtt);  // the observer knows it

    stall_end = rig.now + k.stall;
    for (int link = 0; link <= k.rejoins; ++link) {
        if (link > 0) {
            open_link();
            sequence = 0;
        }
        for (int n = 0; n < 5; ++n) say();
    }
    const double first = rig.now;
    for (double at = first + 1.01; at <= first + k.talk + 1e-9; at += 1.01) {
        step(at - rig.now);
        say();
    }
    step(0.05);
    PeerHeader leave;
    leave.kind = peer_kind::leave;
    leave.connection_id = id;
    ports.back()->send(host_address, encode_peer_datagram(leave, std::vector<std::uint8_t>{leave_reason::left}));
    step(0.01 + k.taken);

    NetClient& next = rig.add_client("Neu");
    for (int i = 0; i < 100 && next.state() != ClientState::connected; ++i) step(0.01);
    EXPECT_EQ(next.slot(), slot);
    int m = 0;
    for (; m < 5; ++m) next.send_chat("Neu " + std::to_string(m + 1));
    const double from = rig.now;
    for (; m < 12; ++m) {
        step(from + 1.01 * (m - 4) - rig.now);
        next.send_chat("Neu " + std::to_string(m + 1));
    }
    step(std::max(0.0, stall_end - rig.now) + 6 * k.rtt + 5 * k.ack_every + 2.0);

    for (const auto& e : of_kind(rig.host_events, session_event::chat)) story.first_relayed += e.name == "Erster";
    bool first_left = false;
    for (const SessionEvent& e : rig.client_events[0]) {
        if (e.kind == session_event::player_left && e.name == "Erster") first_left = true;
        if (e.kind == session_event::reconnecting) story.dropped = true;
        if (e.kind != session_event::chat) continue;
        const std::string speaker = e.text.substr(0, e.text.find(' '));
        if (e.name != speaker || (speaker == "Erster" && first_left))
            story.wrong.push_back(e.text + " as \"" + e.name + "\"");
        story.first_heard += speaker == "Erster";
        story.newcomer_heard += speaker == "Neu";
    }
    return story;
}

// However many links a player opens at once, it says what one player may: five lines at once and one
// a second. So the player who takes its place next is heard whole by everyone, near, far, stalled or
// acknowledging only every 16 s, whether it comes at once or a moment later.
TEST(NetHostAttackTest, ARejoinBurstCostsTheNextPlayerInThePlaceNothing) {
    struct Watcher {
        const char* what;
        double rtt, stall, ack_every = 0;
    };
    std::printf("rejoins  taken s  observer      first's lines said/taken/heard  newcomer's heard of 12\n");
    for (const Watcher& w :
         {Watcher{"near", 0, 0}, Watcher{"0.25 s away", 0.25, 0}, Watcher{"1 s away", 1, 0}, Watcher{"3 s away", 3, 0},
          Watcher{"stalled 4 s", 0, 4}, Watcher{"stalled 8 s", 0, 8}, Watcher{"acks every 16 s", 0, 0, 16}}) {
        for (const int rejoins : {0, 1, 2, 3}) {
            for (const double taken : {0.0, 0.25, 1.0}) {
                SCOPED_TRACE(std::string(w.what) + ", " + std::to_string(rejoins) + " rejoins, taken after " +
                             std::to_string(taken) + " s");
                PlaceTakenOver k;
                k.rejoins = rejoins;
                k.taken = taken;
                k.rtt = w.rtt;
                k.stall = w.stall;
                k.ack_every = w.ack_every;
                const PlaceStory s = play_place_taken_over(k);
                std::printf("%7d  %7.2f  %-12s  %2d/%d/%-25d  %d\n", rejoins, taken, w.what, s.first_said,
                            s.first_relayed, s.first_heard, s.newcomer_heard);
                EXPECT_EQ(s.first_said, 5 * (rejoins + 1));
                // Its links share one allowance: the lines of a tenth of a second.
                EXPECT_LE(s.first_relayed, 5);
                EXPECT_EQ(s.first_heard, s.first_relayed);
                EXPECT_EQ(s.newcomer_heard, 12);
                EXPECT_TRUE(s.wrong.empty()) << s.wrong.front();
                EXPECT_FALSE(s.dropped);
            }
        }
    }
}

// A player's lines waiting for an observer are bounded on their own: before a new player in the place
// says a line, its predecessor, talking at its allowance until it left, has most of its lines waiting at
// an observer that acknowledges only every 16 s (alive, so never dropped); the newcomer's twelve arrive
// all the same, and so do its predecessor's.
TEST(NetHostAttackTest, APredecessorsWaitingLinesPushOutNoneOfTheNewcomers) {
    PlaceTakenOver k;
    k.ack_every = 16;
    k.talk = 12;
    const PlaceStory s = play_place_taken_over(k);
    std::printf("first's lines said/taken/heard %d/%d/%d, newcomer's heard %d of 12\n", s.first_said, s.first_relayed,
                s.first_heard, s.newcomer_heard);
    EXPECT_EQ(s.first_relayed, s.first_said);
    EXPECT_EQ(s.first_heard, s.first_said);
    EXPECT_EQ(s.newcomer_heard, 12);
    EXPECT_TRUE(s.wrong.empty()) << s.wrong.front();
    EXPECT_FALSE(s.dropped);
}

TEST(NetHostTest, LeaveAndCloseAreAnnounced) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.5);
    anna.leave(rig.now);
    EXPECT_STREQ(anna.state_name(), "getrennt");
    rig.run(0.5);
    ASSERT_EQ(rig.host->clients().size(), 1u);
    const auto left = of_kind(rig.host_events, session_event::player_left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "Anna");
    EXPECT_EQ(left[0].text, "hat das Spiel verlassen");
    const auto bert_left = of_kind(rig.client_events[1], session_event::player_left);
    ASSERT_EQ(bert_left.size(), 1u);
    EXPECT_EQ(bert_left[0].name, "Anna");
    EXPECT_TRUE(rig.host->reservations().empty());  // a clean leave reserves nothing

    rig.host->close(rig.now);
    rig.run(0.2);
    EXPECT_EQ(bert.state(), ClientState::disconnected);
    EXPECT_EQ(bert.error(), "Host: Host hat die Sitzung beendet");
    const auto failed = of_kind(rig.client_events[1], session_event::failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text, "Host: Host hat die Sitzung beendet");
    EXPECT_TRUE(bert.peers().empty());
}

TEST(NetHostTest, ForeignSpoofedAndMalformedDatagramsAreIgnored) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    rig.run(0.5);
    ASSERT_EQ(rig.host->clients().size(), 1u);
    const std::uint32_t token = rig.host->clients()[0]->connection_id;
    const NetAddress anna_address = rig.transports[0]->local_address();

    auto control = [](std::uint8_t kind, std::uint32_t id, std::vector<std::uint8_t> payload) {
        PeerHeader h;
        h.kind = kind;
        h.connection_id = id;
        return encode_peer_datagram(h, payload);
    };
    Probe stranger(rig.network, address(10, 0, 0, 66, 6666));
    Probe spoof(rig.network, anna_address);  // same endpoint as Anna, no session token

    // A Leave with the right token from the wrong endpoint, and from Anna's endpoint with the
    // wrong token: neither removes her.
    stranger.send(host_address, control(peer_kind::leave, token, {1}));
    spoof.send(host_address, control(peer_kind::leave, token ^ 1, {1}));
    // A lobby ping is answered with the value echoed; Anna's endpoint with a wrong id is not.
    stranger.send(host_address, control(peer_kind::ping, 0, {1, 2, 3, 4}));
    spoof.send(host_address, control(peer_kind::ping, 0, {9, 9, 9, 9}));
    // Oversized, short, wrong version and truncated join requests.
    std::vector<std::uint8_t> huge = control(peer_kind::ping, 0, {5, 6, 7, 8});
    huge.resize(1300);
    stranger.send(host_address, huge);
    stranger.send(host_address, {'O', 'P', 'X', 'N', 1, 0, 1});
    auto wrong_version = join_request(77);
    wrong_version[4] = 2;
    stranger.send(host_address, wrong_version);
    auto truncated = join_request(78);
    truncated.resize(truncated.size() - 3);
    stranger.send(host_address, truncated);

    rig.host->update(rig.now + 0.001);
    const auto to_stranger = stranger.drain();
    ASSERT_EQ(to_stranger.size(), 1u);
    PacketReader r(nullptr, 0);
    EXPECT_EQ(peer_header_of(to_stranger[0].bytes, &r).kind, peer_kind::pong);
    EXPECT_EQ(r.get_u32(), 0x04030201u);
    EXPECT_EQ(count_kind(spoof.drain(), peer_kind::pong), 0);  // taken off Anna's queue too
    EXPECT_EQ(rig.host->clients().size(), 1u);
    rig.run(0.5);
    EXPECT_EQ(anna.state(), ClientState::connected);
    EXPECT_TRUE(of_kind(rig.host_events, session_event::player_left).empty());

    // A hero class byte outside the classes is not kept.
    Probe odd(rig.network, address(10, 0, 0, 67, 6667));
    send_join(rig, odd, 500, 0, 200, "");
    rig.run(0.02);
    ASSERT_EQ(rig.host->clients().size(), 2u);
    EXPECT_EQ(rig.host->clients()[1]->hero_class, 1);
    EXPECT_EQ(rig.host->clients()[1]->name, "Spieler 2");
}

TEST(NetHostTest, MutatedDatagramsNeverBreakTheHost) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    rig.host->set_master(address(10, 1, 0, 0, 4000));  // one of the fuzzing endpoints
    rig.run(0.3);
    anna.set_own_state(HeroState{10, 10, 0, 1, 0});
    anna.send_chat("hallo");
    // Collect what Anna sends, then replay mutated copies from many endpoints.
    PacketWriter intro = encode_master_header(master_kind::introduce, 0);
    intro.put_u32(0);
    intro.put_u32(0x0A000063);
    intro.put_u16(9);
    std::vector<std::vector<std::uint8_t>> samples = {join_request(9), intro.take()};
    for (int i = 0; i < 5; ++i) {
        rig.now += 0.05;
        anna.update(rig.now);
        Datagram d;
        while (rig.network.take(host_address, d)) samples.push_back(d.bytes);
    }
    ASSERT_GE(samples.size(), 4u);

    std::uint32_t x = 0xC0FFEE;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = samples[next() % samples.size()];
        const int flips = 1 + int(next() % 4);
        for (int f = 0; f < flips && !bytes.empty(); ++f) bytes[next() % bytes.size()] = std::uint8_t(next());
        if (next() % 5 == 0) bytes.resize(next() % (bytes.size() + 1));
        if (bytes.empty()) continue;
        const NetAddress from = address(10, 1, std::uint8_t(next() % 4), std::uint8_t(next() % 8), 4000);
        rig.network.post(from, host_address, bytes);
        if (round % 50 == 0) rig.run(0.01);
    }
    rig.run(0.5);
    EXPECT_LE(rig.host->clients().size(), 3u);
    EXPECT_LE(rig.host->reservations().size(), 15u);
    EXPECT_LE(rig.host->take_events().size(), max_queued_events);
    EXPECT_EQ(anna.state(), ClientState::connected);
}

TEST(NetHostTest, RegistersAtTheMasterAndAnswersItsReplies) {
    SessionRig rig;
    Probe master(rig.network, master_address);
    rig.host->set_master(master_address);
    rig.run(0.01);

    std::uint32_t last_nonce = 0;  // the master echoes it in its reply
    auto take_registers = [&] {
        std::vector<std::vector<std::uint8_t>> out;
        for (auto& d : master.drain()) {
            PacketReader r(d.bytes);
            MasterHeader h;
            if (decode_master_header(r, h) && h.kind == master_kind::register_session) {
                out.push_back(d.bytes);
                last_nonce = h.nonce;
            }
        }
        return out;
    };
    auto players_of = [](const std::vector<std::uint8_t>& bytes) {
        PacketReader r(bytes);
        MasterHeader h;
        decode_master_header(r, h);
        r.get_u32();
        r.get_u32();
        return r.get_u8();
    };

    auto first = take_registers();
    ASSERT_EQ(first.size(), 1u);
    {
        PacketReader r(first[0]);
        MasterHeader h;
        ASSERT_TRUE(decode_master_header(r, h));
        r.get_u32();
        r.get_u32();
        EXPECT_EQ(r.get_u8(), 1);  // players
        EXPECT_EQ(r.get_u8(), 4);  // max players
        EXPECT_EQ(r.get_u8(), 0);  // add-on
        EXPECT_EQ(r.get_u8(), 2);  // difficulty
        EXPECT_EQ(r.get_u8(), 2);  // host class
        r.get_u8();
        EXPECT_EQ(r.get_u32(), 1u);
        EXPECT_EQ(r.get_u32(), test_mod_hash);
        EXPECT_EQ(r.get_string(32), "Testsitzung");
        EXPECT_TRUE(r.ok());
    }
    rig.run(2.05);  // unanswered: repeated every 2 s
    EXPECT_EQ(take_registers().size(), 1u);

    auto registered = [&](std::uint16_t heartbeat, std::uint32_t nonce_flip = 0) {
        PacketWriter w = encode_master_header(master_kind::registered, last_nonce ^ nonce_flip);
        w.put_u32(77);
        w.put_u16(heartbeat);
        w.put_u32(0x01020304);
        w.put_u16(999);
        return w.take();
    };
    // A reply from anywhere but the master is not believed.
    Probe fake(rig.network, address(10, 0, 0, 8, 26181));
    fake.send(host_address, registered(30));
    rig.run(0.01);
    EXPECT_EQ(rig.host->public_session_number(), 0u);
    // Nor one from the master that answers another request.
    master.send(host_address, registered(30, 1));
    rig.run(0.01);
    EXPECT_EQ(rig.host->public_session_number(), 0u);

    master.send(host_address, registered(500));
    rig.run(0.01);
    EXPECT_EQ(rig.host->public_session_number(), 77u);
    EXPECT_EQ(rig.host->heartbeat_interval(), 10.0);
    EXPECT_NEAR(rig.host->next_registration_time(), rig.now + 10.0, 1e-9);
    const auto reg_events = of_kind(rig.host_events, session_event::registered);
    ASSERT_EQ(reg_events.size(), 1u);
    EXPECT_EQ(reg_events[0].text, "77 (gesehen als 1.2.3.4:999)");
    master.send(host_address, registered(20));  // a refresh raises no second event
    rig.run(0.01);
    EXPECT_EQ(rig.host->heartbeat_interval(), 20.0);
    EXPECT_EQ(of_kind(rig.host_events, session_event::registered).size(), 1u);
    take_registers();

    // A player joining re-registers at once with the new count.
    rig.add_client("Anna");
    rig.run(0.1);
    auto after_join = take_registers();
    ASSERT_EQ(after_join.size(), 1u);
    EXPECT_EQ(players_of(after_join[0]), 2);

    PacketWriter refused = encode_master_header(master_kind::refused, last_nonce);
    refused.put_u8(2);
    master.send(host_address, refused.take());
    rig.run(0.01);
    const auto ref = of_kind(rig.host_events, session_event::refused);
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_EQ(ref[0].text, "Master-Server voll");
    EXPECT_NEAR(rig.host->next_registration_time(), rig.now + 30.0, 1e-9);

    // An introduction opens the host's NAT with three hole punches.
    Probe newcomer(rig.network, address(10, 0, 0, 77, 6000));
    PacketWriter intro = encode_master_header(master_kind::introduce, last_nonce);
    intro.put_u32(0);
    intro.put_u32(newcomer.self().ip);
    intro.put_u16(newcomer.self().port);
    master.send(host_address, intro.take());
    rig.run(0.01);
    EXPECT_EQ(count_kind(newcomer.drain(), peer_kind::hole_punch), 3);

    rig.host->close(rig.now);
    bool unregistered = false;
    for (auto& d : master.drain()) {
        PacketReader r(d.bytes);
        MasterHeader h;
        unregistered |= decode_master_header(r, h) && h.kind == master_kind::unregister;
    }
    EXPECT_TRUE(unregistered);
    EXPECT_EQ(rig.host->public_session_number(), 0u);
}

}  // namespace
}  // namespace orvane::net

namespace orvane::net {
namespace {

TEST(NetHostAttackTest, SpoofedJoinGetsOnlyASmallChallenge) {
    SessionRig rig;
    Probe victim(rig.network, address(10, 0, 0, 80, 8000));
    const auto request = join_request(4242, 0, 3, "");  // the smallest request
    for (int i = 0; i < 3; ++i) victim.send(host_address, request);
    rig.run(12.0, 0.05);
    const auto got = victim.drain();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& d : got) {
        EXPECT_EQ(peer_header_of(d.bytes).kind, peer_kind::join_challenge);
        EXPECT_LE(d.bytes.size(), request.size());
    }
    EXPECT_TRUE(rig.host->clients().empty());
    EXPECT_TRUE(rig.host->reservations().empty());
    EXPECT_TRUE(rig.host->take_events().empty());

    // A guessed cookie, or one for another nonce, still gets only a challenge.
    const std::uint32_t cookie = challenge_cookie(got, 4242);
    victim.send(host_address, join_request(4243, 0, 3, "", cookie));
    victim.send(host_address, join_request(4242, 0, 3, "", cookie ^ 1));
    rig.run(0.05);
    EXPECT_EQ(count_kind(victim.drain(), peer_kind::join_challenge), 2);
    EXPECT_TRUE(rig.host->clients().empty());
}

TEST(NetHostAttackTest, CookiesFromThreeOwnAddressesForgeNoJoin) {
    // The attacker's tool itself works: its mixer runs backwards.
    for (std::uint32_t x : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) EXPECT_EQ(test::backward_mix(test::forward_mix(x)), x);

    SessionRig rig;
    std::vector<SeenCookie> seen;
    const NetAddress own[] = {address(10, 0, 0, 66, 5000), address(10, 0, 0, 66, 5001), address(10, 0, 0, 67, 5000)};
    std::uint32_t nonce = 700;
    for (const NetAddress& at : own) {
        Probe probe(rig.network, at);
        probe.send(host_address, join_request(++nonce, 0, 3, "Faelscher"));
        rig.run(0.02);
        const std::uint32_t cookie = challenge_cookie(probe.drain(), nonce);
        ASSERT_NE(cookie, 0u);
        seen.push_back({at, nonce, cookie});
    }
    // Victims: another port on the attacker's own machine, and a machine elsewhere.
    for (const NetAddress& victim : {address(10, 0, 0, 66, 6000), address(10, 0, 0, 80, 8000)}) {
        Probe probe(rig.network, victim);
        const std::uint32_t forged_nonce = 900;
        const auto cookies = test::forged_cookies(seen, victim, forged_nonce);
        for (std::uint32_t c : cookies) probe.send(host_address, join_request(forged_nonce, 0, 3, "Faelscher", c));
        rig.run(0.05);
        const auto got = probe.drain();
        EXPECT_EQ(count_kind(got, peer_kind::join_accept), 0) << victim.to_string();
        // Each wrong cookie is challenged until the sender's budget is spent.
        EXPECT_EQ(count_kind(got, peer_kind::join_challenge),
                  std::min(int(cookies.size()), NetHost::join_failure_budget))
            << victim.to_string();
    }
    EXPECT_TRUE(rig.host->clients().empty());
    EXPECT_TRUE(of_kind(rig.host->take_events(), session_event::player_joined).empty());
}

TEST(NetHostAttackTest, CookiesAreKeyedPerHostAndExpireAfterTheNextEpoch) {
    // Two hosts replaying the same token sequence still have keys of their own.
    SessionRig first, second;
    Probe a(first.network, address(10, 0, 0, 70, 7000));
    Probe b(second.network, address(10, 0, 0, 70, 7000));
    a.send(host_address, join_request(55));
    b.send(host_address, join_request(55));
    first.run(0.02);
    second.run(0.02);
    const std::uint32_t cookie = challenge_cookie(a.drain(), 55);
    ASSERT_NE(cookie, 0u);
    EXPECT_NE(challenge_cookie(b.drain(), 55), cookie);

    // The cookie is the MAC of ip, port, nonce and epoch (little-endian), folded to 32 bits.
    SessionRig keyed;
    SipKey key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0xA0 + i);
    keyed.host->use_cookie_key(key);
    Probe c(keyed.network, address(10, 0, 0, 70, 7000));
    c.send(host_address, join_request(55));
    keyed.run(0.02);
    const std::vector<std::uint8_t> message{0x46, 0, 0, 10, 0x58, 0x1B, 55, 0, 0, 0, 0, 0, 0, 0};
    const std::uint64_t mac = siphash_2_4(key, message);
    EXPECT_EQ(challenge_cookie(c.drain(), 55), std::uint32_t(mac) ^ std::uint32_t(mac >> 32));

    // A cookie answers in the epoch it was made and in the next; later it is only challenged.
    const double epoch = NetHost::cookie_epoch_seconds;
    first.run(epoch + 1.0, 0.5);
    a.drain();
    a.send(host_address, join_request(55, 0, 3, "Rohling", cookie));
    first.run(0.02);
    EXPECT_EQ(accepts(a.drain()).size(), 1u);  // one epoch later: still good

    Probe late(first.network, address(10, 0, 0, 71, 7000));
    late.send(host_address, join_request(56));
    first.run(0.02);
    const std::uint32_t late_cookie = challenge_cookie(late.drain(), 56);
    ASSERT_NE(late_cookie, 0u);
    first.run(2 * epoch, 0.5);
    late.drain();
    late.send(host_address, join_request(56, 0, 3, "Rohling", late_cookie));
    first.run(0.02);
    const auto got = late.drain();
    EXPECT_TRUE(accepts(got).empty());
    EXPECT_EQ(count_kind(got, peer_kind::join_challenge), 1);
    // The first joiner, silent since, has timed out; the late one never came in.
    EXPECT_TRUE(first.host->clients().empty());
}

// A sender that keeps guessing cookies or tokens is heard no more for a minute, at every port of
// its address: trying a live player's 32-bit token takes ages, not hours, and that player stays.
TEST(NetHostAttackTest, WrongCookiesOrTokensSilenceTheSenderForAMinute) {
    for (const bool guess_tokens : {false, true}) {
        SCOPED_TRACE(guess_tokens ? "tokens" : "cookies");
        SessionRig rig(2);  // full with one player
        NetClient& anna = rig.add_client("Anna");
        rig.run(0.3);
        ASSERT_EQ(rig.host->clients().size(), 1u);
        const std::uint32_t token = rig.host->clients()[0]->rejoin_token;

        Probe guesser(rig.network, address(10, 0, 0, 66, 6000));
        const std::uint32_t nonce = 500;
        guesser.send(host_address, join_request(nonce));  // without a cookie: no guess
        rig.run(0.01);
        const std::uint32_t cookie = challenge_cookie(guesser.drain(), nonce);
        ASSERT_NE(cookie, 0u);
        // Every guess is answered (a new challenge, or "full" to a join with a wrong token)
        // until the budget is spent.
        auto guess = [&](std::uint32_t right_cookie, std::uint32_t i) {
            guesser.send(host_address, guess_tokens ? join_request(nonce, token ^ i, 3, "Rohling", right_cookie)
                                                    : join_request(nonce, 0, 3, "Rohling", right_cookie ^ i));
            rig.run(0.01);
            return guesser.drain().size();
        };
        const auto budget = std::uint32_t(NetHost::join_failure_budget);
        for (std::uint32_t i = 1; i < budget; ++i) EXPECT_EQ(guess(cookie, i), 1u) << i;
        // Failures a minute apart do not add up.
        rig.run(NetHost::join_silence_seconds + 1.0, 0.1);
        guesser.send(host_address, join_request(nonce));
        rig.run(0.01);
        const std::uint32_t fresh = challenge_cookie(guesser.drain(), nonce);
        ASSERT_NE(fresh, 0u);
        for (std::uint32_t i = 1; i <= budget; ++i) EXPECT_EQ(guess(fresh, i), 1u) << i;

        // Silence, even for the right cookie with the right token, and from any port there.
        guesser.send(host_address, join_request(nonce, token, 3, "Rohling", fresh));
        Probe next_port(rig.network, address(10, 0, 0, 66, 6001));
        next_port.send(host_address, join_request(nonce + 1));
        Probe elsewhere(rig.network, address(10, 0, 0, 67, 6000));
        elsewhere.send(host_address, join_request(nonce + 2));
        rig.run(0.5);
        EXPECT_TRUE(guesser.drain().empty());
        EXPECT_TRUE(next_port.drain().empty());
        EXPECT_NE(challenge_cookie(elsewhere.drain(), nonce + 2), 0u);
        ASSERT_EQ(rig.host->clients().size(), 1u);
        EXPECT_EQ(rig.host->clients()[0]->name, "Anna");
        EXPECT_EQ(anna.state(), ClientState::connected);
        auto silenced = of_kind(rig.host_events, session_event::sender_silenced);
        ASSERT_EQ(silenced.size(), 1u);
        EXPECT_EQ(silenced[0].text, "10.0.0.66");

        // A minute later the address is heard again; spending the budget again is not logged again.
        rig.run(NetHost::join_silence_seconds + 0.5, 0.1);
        guesser.send(host_address, join_request(nonce + 3));
        rig.run(0.01);
        const std::uint32_t later = challenge_cookie(guesser.drain(), nonce + 3);
        ASSERT_NE(later, 0u);
        for (std::uint32_t i = 1; i <= budget; ++i)
            guesser.send(host_address, join_request(nonce + 3, 0, 3, "R", later ^ i));
        rig.run(0.01);
        guesser.drain();
        guesser.send(host_address, join_request(nonce + 4));
        rig.run(0.01);
        EXPECT_TRUE(guesser.drain().empty());
        EXPECT_EQ(of_kind(rig.host_events, session_event::sender_silenced).size(), 1u);
    }
}

// The table of senders stays bounded under a flood of spoofed addresses, and the flood does not
// buy a silenced sender its guesses back.
TEST(NetHostAttackTest, SenderTableIsBoundedAndKeepsTheSilencedLongest) {
    SessionRig rig;
    Probe guesser(rig.network, address(10, 0, 0, 66, 6000));
    for (int i = 1; i <= NetHost::join_failure_budget; ++i) guesser.send(host_address, join_request(9, 0, 3, "R", i));
    rig.run(0.01);
    EXPECT_EQ(count_kind(guesser.drain(), peer_kind::join_challenge), NetHost::join_failure_budget);

    const int spoofed = int(NetHost::max_join_senders) * 2;
    for (int i = 0; i < spoofed; ++i) {
        Probe p(rig.network, address(10, 3, std::uint8_t(i >> 8), std::uint8_t(i), 1000));
        p.send(host_address, join_request(9, 0, 3, "R", 1));
        if (i % 256 == 255) rig.run(0.01);
    }
    rig.run(0.05);
    EXPECT_LE(rig.host->tracked_senders(), NetHost::max_join_senders);
    guesser.send(host_address, join_request(10));
    rig.run(0.01);
    EXPECT_TRUE(guesser.drain().empty());

    // Quiet senders are forgotten once their minute is over: the table makes room again.
    rig.run(NetHost::join_silence_seconds + 1.0, 0.5);
    Probe late(rig.network, address(10, 4, 0, 1, 1000));
    late.send(host_address, join_request(11, 0, 3, "R", 1));
    rig.run(0.01);
    EXPECT_EQ(count_kind(late.drain(), peer_kind::join_challenge), 1);
    EXPECT_LE(rig.host->tracked_senders(), NetHost::max_join_senders);
    guesser.send(host_address, join_request(12));
    rig.run(0.01);
    EXPECT_NE(challenge_cookie(guesser.drain(), 12), 0u);
}

// Rejoin tokens guessed in turn from more addresses than the host keeps records of: no address
// ever spends a budget of its own, yet together they get no more guesses than the host's one
// budget allows, and the player whose token is among them keeps its slot. Joins without a token
// go on meanwhile.
TEST(NetHostAttackTest, TokenGuessesFromManyAddressesMeetOneBudgetOfTheHost) {
    for (const int addresses : {1100, 2048}) {
        SCOPED_TRACE(addresses);
        SessionRig rig(2);  // full with one player: every guess that is heard is refused as full
        rig.open_to_flood();
        NetClient& anna = rig.add_client("Anna");
        rig.run(0.3);
        ASSERT_EQ(rig.host->clients().size(), 1u);
        const std::uint32_t token = anna.rejoin_token();

        const auto guesser = [](int i) { return address(11, 0, std::uint8_t(i >> 8), std::uint8_t(i), 4000); };
        const auto nonce = [](int i) { return std::uint32_t(1000 + i); };
        // A request without a token fetches an address's cookie and is no guess; cookies expire,
        // so the guessers fetch new ones every 20 s.
        const auto fetch_cookies = [&] {
            for (int i = 0; i < addresses; ++i) rig.flood.from(guesser(i), join_request(nonce(i)));
            rig.run(0.1);
        };
        // Six minutes of 100 guesses a second, one address after the other; the right token comes
        // in the fourth round.
        const double start = rig.now;
        const int guesses = 6 * 60 * 100;
        const int right_one = addresses * 7 / 2;
        double next_fetch = start;
        for (int g = 0; g < guesses;) {
            if (rig.now >= next_fetch) {
                fetch_cookies();
                next_fetch = rig.now + 20.0;
            }
            for (int k = 0; k < 2; ++k, ++g) {
                const int i = g % addresses;
                const std::uint32_t guess = g == right_one ? token : token ^ std::uint32_t(g + 1);
                rig.flood.from(guesser(i),
                               join_request(nonce(i), guess, 3, "Rater", rig.flood.heard(guesser(i)).cookie));
            }
            rig.run(0.02);
        }
        const double seconds = rig.now - start;
        const double budget = NetHost::rejoin_miss_budget;
        EXPECT_GE(rig.flood.answers, int(budget));
        EXPECT_LE(rig.flood.answers, int(budget * (1.0 + seconds / NetHost::rejoin_closed_seconds)));
        const auto closed = of_kind(rig.host_events, session_event::rejoins_closed);
        EXPECT_GE(closed.size(), 2u);
        EXPECT_LE(closed.size(), std::size_t(1.0 + seconds / NetHost::rejoin_closed_seconds));
        // No address was heard often enough to be silenced on its own.
        EXPECT_TRUE(of_kind(rig.host_events, session_event::sender_silenced).empty());
        // Nobody took Anna's slot, not even for the ten seconds until her client would win it back.
        EXPECT_EQ(of_kind(rig.host_events, session_event::player_joined).size(), 1u);
        EXPECT_TRUE(of_kind(rig.host_events, session_event::player_left).empty());
        EXPECT_EQ(anna.state(), ClientState::connected);
        ASSERT_EQ(rig.host->clients().size(), 1u);
        EXPECT_EQ(rig.host->clients()[0]->name, "Anna");
        EXPECT_EQ(rig.host->clients()[0]->rejoin_token, token);

        // While token rejoins are closed, a join without a token is answered ("full"), one with
        // a token is not even challenged.
        EXPECT_TRUE(rig.host->rejoins_closed(rig.now));
        const NetAddress newcomer = address(11, 1, 0, 1, 4000), returner = address(11, 1, 0, 2, 4000);
        rig.flood.from(newcomer, join_request(7));
        rig.flood.from(returner, join_request(8, token ^ 0x55u));
        rig.run(0.02);
        rig.flood.from(newcomer, join_request(7, 0, 3, "Neu", rig.flood.heard(newcomer).cookie));
        rig.run(0.02);
        EXPECT_EQ(rig.flood.heard(newcomer).answers, 1);
        EXPECT_EQ(rig.flood.heard(returner).challenges, 0);
    }
}

// A player whose link dropped comes back from the endpoint its slot last had, with its token,
// through the silence that a forger keeps on its address with wrong cookies from another port,
// and while guessers elsewhere keep token rejoins closed. Its token from another endpoint, or
// another player's token from its endpoint, gets no answer: nobody guesses that way, and one who
// forges the player's endpoint would not see the answer anyway.
TEST(NetHostAttackTest, PlayerComingBackFromItsLastEndpointPassesEverySilence) {
    SessionRig rig(3);
    rig.open_to_flood();
    NetClient& anna = rig.add_client("Anna");  // at 10.0.0.2:5000
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.3);
    ASSERT_EQ(rig.host->clients().size(), 2u);
    const std::uint32_t anna_token = anna.rejoin_token(), bert_token = bert.rejoin_token();

    for (int i = 0; i < int(NetHost::rejoin_miss_budget); ++i) {
        const NetAddress guesser = address(11, 0, 0, std::uint8_t(i), 4000);
        rig.flood.from(guesser, join_request(40));
        rig.run(0.02);
        rig.flood.from(guesser,
                       join_request(40, 0x5EED0000u + std::uint32_t(i), 3, "Rater", rig.flood.heard(guesser).cookie));
        rig.run(0.02);
    }
    EXPECT_TRUE(rig.host->rejoins_closed(rig.now));

    Probe forger(rig.network, address(10, 0, 0, 2, 5001));
    Probe at_anna(rig.network, address(10, 0, 0, 2, 5000));  // takes what would reach Anna
    std::uint32_t wrong_cookie = 1;
    const auto forge_for = [&](double seconds, bool link_down) {
        for (int i = 0; i < int(seconds * 8); ++i) {
            forger.send(host_address, join_request(77, 0, 3, "Faelscher", wrong_cookie++));
            rig.run(0.125, 0.01, link_down ? 0 : -1);
            if (link_down) at_anna.drain();
        }
    };
    forge_for(10.5, true);
    ASSERT_EQ(rig.host->clients().size(), 1u);  // Anna timed out; her slot is reserved
    ASSERT_EQ(rig.host->reservations().size(), 1u);
    const auto silenced = of_kind(rig.host_events, session_event::sender_silenced);
    ASSERT_EQ(silenced.size(), 1u);
    EXPECT_EQ(silenced[0].text, "10.0.0.2");

    Probe other_port(rig.network, address(10, 0, 0, 2, 5002));
    at_anna.send(host_address, join_request(90, bert_token));
    at_anna.send(host_address, join_request(91, anna_token ^ 1u));
    other_port.send(host_address, join_request(92, anna_token));
    other_port.send(host_address, join_request(93));
    rig.run(0.05, 0.01, 0);
    EXPECT_TRUE(at_anna.drain().empty());
    EXPECT_TRUE(other_port.drain().empty());

    // Anna's link is back: her client rejoins with its token while the forger goes on.
    for (int i = 0; i < 8 && rig.host->clients().size() < 2; ++i) forge_for(1.0, false);
    EXPECT_EQ(of_kind(rig.client_events[0], session_event::reconnected).size(), 1u);
    EXPECT_EQ(anna.state(), ClientState::connected);
    EXPECT_EQ(anna.slot(), 1);
    EXPECT_EQ(anna.rejoin_token(), anna_token);
    EXPECT_EQ(bert.state(), ClientState::connected);
    ASSERT_EQ(rig.host->clients().size(), 2u);
    EXPECT_TRUE(rig.host->reservations().empty());
    EXPECT_TRUE(rig.host->rejoins_closed(rig.now));
    other_port.send(host_address, join_request(94));
    rig.run(0.05);
    EXPECT_TRUE(other_port.drain().empty());  // the forger's address is still unheard
}

// Making room for a new sender looks at a record or two, not at the whole table: a flood of new
// senders keeps the table full, and each of their failures would otherwise search it. Measured as
// the host's time for a batch of new senders' wrong cookies with its table full, against the same
// batch with a table 64 times as large and as full: a pass over the table per sender makes the
// second dozens of times the first, while the upkeep of a record or two grows by a few tree levels.
// Both are timed on the thread's clock, side by side in rounds of a tenth of a second, the least
// round counting and the whole measured again before it fails, so a busy machine does not blur it.
TEST(NetHostAttackTest, RoomForANewSenderIsMadeWithoutSearchingTheTable) {
    int next_sender = 0;
    const auto sender = [](int i) {
        return address(11, std::uint8_t(i >> 16), std::uint8_t(i >> 8), std::uint8_t(i), 1000);
    };
    const auto wrong_cookies = [&](SessionRig& rig, int count, int each) {
        for (int i = 0; i < count; ++i, ++next_sender) {
            for (int k = 1; k <= each; ++k) rig.flood.from(sender(next_sender), join_request(9, 0, 3, "R", k));
        }
        while (rig.flood.waiting() > 0) rig.host->update(rig.now += 0.001);
    };
    // A hundred silenced senders, and a table full of failing ones.
    const auto full_table = [&](SessionRig& rig, std::size_t size) {
        rig.open_to_flood();
        rig.host->use_sender_table_size(size);
        const int first_silenced = next_sender;
        wrong_cookies(rig, 100, NetHost::join_failure_budget);
        wrong_cookies(rig, int(size) - 100, 1);
        return first_silenced;
    };
    SessionRig usual, large;
    const int silenced = full_table(usual, NetHost::max_join_senders);
    full_table(large, 64 * NetHost::max_join_senders);

    const int batch = 256;
    int last_in_usual = 0;
    const test::GrowthCheck check = test::growth_check({[&] {
                                                            last_in_usual = next_sender;
                                                            wrong_cookies(usual, batch, 1);
                                                        },
                                                        [&] { wrong_cookies(large, batch, 1); }},
                                                       [](const std::vector<double>& s) { return s[1] < 4.0 * s[0]; });
    EXPECT_EQ(usual.host->tracked_senders(), NetHost::max_join_senders);
    EXPECT_EQ(large.host->tracked_senders(), 64 * NetHost::max_join_senders);
    EXPECT_TRUE(check.held) << "a batch of " << batch
                            << " new senders: " << check.text({"with 1,024 records", "with 65,536"});
    EXPECT_EQ(usual.flood.heard(sender(last_in_usual)).challenges, 1);
    // The silenced ones were kept: they are still unheard.
    usual.flood.from(sender(silenced), join_request(10));
    usual.host->update(usual.now += 0.001);
    EXPECT_EQ(usual.flood.heard(sender(silenced)).challenges, NetHost::join_failure_budget);
}

TEST(NetHostAttackTest, IntroductionsNeedTheCurrentRegistrationAndPunchSparingly) {
    SessionRig rig;
    Probe master(rig.network, master_address);
    rig.host->set_master(master_address);
    rig.run(0.01);
    std::uint32_t nonce = 0;  // of the latest registration; unanswered, it is repeated every 2 s
    auto follow_registration = [&] {
        for (auto& d : master.drain()) {
            PacketReader r(d.bytes);
            MasterHeader h;
            if (decode_master_header(r, h) && h.kind == master_kind::register_session) nonce = h.nonce;
        }
    };
    follow_registration();
    ASSERT_NE(nonce, 0u);
    auto introduce = [&](std::uint32_t with, const NetAddress& client) {
        PacketWriter w = encode_master_header(master_kind::introduce, with);
        w.put_u32(0);
        w.put_u32(client.ip);
        w.put_u16(client.port);
        master.send(host_address, w.take());
        rig.run(0.01);
    };
    Probe victim(rig.network, address(10, 0, 0, 81, 8100));
    // From the master's address but without the registration's nonce: nothing.
    for (std::uint32_t wrong : {0u, nonce ^ 1u, nonce + 1u}) introduce(wrong, victim.self());
    EXPECT_EQ(count_kind(victim.drain(), peer_kind::hole_punch), 0);

    // The registration's nonce: three introductions of one address are punched, then one
    // more every few seconds; another address has a budget of its own.
    for (int i = 0; i < 10; ++i) introduce(nonce, victim.self());
    EXPECT_EQ(count_kind(victim.drain(), peer_kind::hole_punch), 9);
    Probe other(rig.network, address(10, 0, 0, 82, 8200));
    introduce(nonce, other.self());
    EXPECT_EQ(count_kind(other.drain(), peer_kind::hole_punch), 3);
    rig.run(NetHost::punch_refill + 0.1, 0.1);
    const std::uint32_t earlier = nonce;
    follow_registration();
    ASSERT_NE(nonce, earlier);
    introduce(earlier, victim.self());  // a registration that was replaced
    EXPECT_EQ(count_kind(victim.drain(), peer_kind::hole_punch), 0);
    for (int i = 0; i < 3; ++i) introduce(nonce, victim.self());
    EXPECT_EQ(count_kind(victim.drain(), peer_kind::hole_punch), 3);

    // Many spoofed targets never grow the host's bookkeeping without bound: once the budgets
    // are back at full, a new address is punched again.
    for (int i = 0; i < 200; ++i) introduce(nonce, address(10, 2, std::uint8_t(i / 100), std::uint8_t(i % 100), 9));
    rig.run(NetHost::punch_refill * NetHost::punch_burst + 0.5, 0.1);
    follow_registration();
    Probe late(rig.network, address(10, 0, 0, 83, 8300));
    introduce(nonce, late.self());
    EXPECT_EQ(count_kind(late.drain(), peer_kind::hole_punch), 3);
}

// A host registered at a stand-in master, which introduces clients to it.
struct IntroductionRig {
    SessionRig rig;
    Probe master{rig.network, master_address};
    std::uint32_t nonce = 0;

    IntroductionRig() {
        rig.host->set_master(master_address);
        rig.run(0.01);
        for (auto& d : master.drain()) {
            PacketReader r(d.bytes);
            MasterHeader h;
            if (decode_master_header(r, h) && h.kind == master_kind::register_session) nonce = h.nonce;
        }
        // Answered with the longest heartbeat, the registration's nonce holds for two minutes.
        PacketWriter w = encode_master_header(master_kind::registered, nonce);
        w.put_u32(77);
        w.put_u16(120);
        w.put_u32(0x01020304);
        w.put_u16(999);
        master.send(host_address, w.take());
        rig.run(0.01);
    }
    // Queues an introduction of `client`; the next update handles it.
    void introduce(const NetAddress& client) {
        PacketWriter w = encode_master_header(master_kind::introduce, nonce);
        w.put_u32(0);
        w.put_u32(client.ip);
        w.put_u16(client.port);
        master.send(host_address, w.take());
    }
};

TEST(NetHostAttackTest, AtMostFourIntroductionsAreAnsweredPerUpdate) {
    IntroductionRig t;
    ASSERT_NE(t.nonce, 0u);
    std::vector<std::unique_ptr<Probe>> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(std::make_unique<Probe>(t.rig.network, address(10, 0, 5, std::uint8_t(i), 7000)));
    }
    for (int update = 0; update < 2; ++update) {
        for (int i = 0; i < 6; ++i) t.introduce(clients[std::size_t(update * 6 + i)]->self());
        t.rig.run(0.01);
        std::vector<int> punched;
        for (int i = 0; i < 6; ++i)
            punched.push_back(count_kind(clients[std::size_t(update * 6 + i)]->drain(), peer_kind::hole_punch));
        // The first four of the update get their three punches; the rest are dropped, not kept.
        EXPECT_EQ(punched, (std::vector<int>{3, 3, 3, 3, 0, 0})) << "update " << update;
    }
    t.rig.run(0.5);
    EXPECT_EQ(count_kind(clients[4]->drain(), peer_kind::hole_punch), 0);
}

// The punch budget of one address: three introductions at once, then one every five seconds,
// never more than three saved up.
TEST(NetHostAttackTest, PunchBudgetOfOneAddress) {
    struct Round {
        double wait;  // seconds before the round
        int introductions;
    };
    struct Case {
        const char* what;
        std::vector<Round> rounds;
        std::vector<int> punched;  // introductions punched per round
    };
    const Case cases[] = {
        {"a burst of three", {{0, 5}}, {3}},
        {"one more after five seconds", {{0, 3}, {NetHost::punch_refill + 0.1, 3}}, {3, 1}},
        {"two after ten", {{0, 3}, {2 * NetHost::punch_refill + 0.1, 3}}, {3, 2}},
        {"never more than three saved up", {{0, 3}, {60, 5}}, {3, 3}},
        {"a client's few tries are never cut", {{0, 1}, {1, 1}, {NetHost::punch_refill, 1}, {10, 1}}, {1, 1, 1, 1}},
        {"just short of a refill", {{0, 3}, {NetHost::punch_refill - 0.2, 1}}, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntroductionRig t;
        Probe client(t.rig.network, address(10, 0, 6, 1, 7000));
        std::vector<int> punched;
        for (const Round& round : c.rounds) {
            if (round.wait > 0) t.rig.run(round.wait, 0.1);
            for (int i = 0; i < round.introductions; ++i) {
                t.introduce(client.self());
                t.rig.run(0.01);
            }
            punched.push_back(count_kind(client.drain(), peer_kind::hole_punch) / 3);
        }
        EXPECT_EQ(punched, c.punched);
    }
}

// The table of punch budgets holds 64 addresses that are still spending; a new one waits until
// one has its budget back at full.
TEST(NetHostAttackTest, PunchBudgetTableHoldsSixtyFourSpendingAddresses) {
    IntroductionRig t;
    auto punched = [&](const NetAddress& a) {
        Probe p(t.rig.network, a);
        t.introduce(a);
        t.rig.run(0.01);
        return count_kind(p.drain(), peer_kind::hole_punch);
    };
    for (std::size_t i = 0; i < NetHost::max_punch_targets; ++i) {
        EXPECT_EQ(punched(address(10, 0, 7, std::uint8_t(i), 7000)), 3) << i;
    }
    EXPECT_EQ(punched(address(10, 0, 8, 1, 7000)), 0);
    EXPECT_EQ(punched(address(10, 0, 7, 0, 7000)), 3);  // a known address keeps its own budget
    t.rig.run(NetHost::punch_refill - 1.0, 0.1);
    EXPECT_EQ(punched(address(10, 0, 8, 1, 7000)), 0);  // every one still short of full
    t.rig.run(1.5, 0.1);
    EXPECT_EQ(punched(address(10, 0, 8, 1, 7000)), 3);
}

TEST(NetHostAttackTest, MembersCannotForgeEachOthersLeaveOrState) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.5);
    ASSERT_EQ(rig.host->clients().size(), 2u);
    const std::uint32_t anna_id = rig.host->clients()[0]->connection_id;
    const std::uint32_t bert_id = rig.host->clients()[1]->connection_id;
    EXPECT_NE(anna_id, bert_id);
    EXPECT_EQ(bert.channel().connection_id(), bert_id);
    anna.set_own_state(HeroState{100, 100, 0, 0, 0});
    rig.run(0.2);

    // Bert, who knows only his own id, sends as Anna's endpoint: a Leave and a hero state.
    Probe as_anna(rig.network, rig.transports[0]->local_address());
    PeerHeader h;
    h.kind = peer_kind::leave;
    h.connection_id = bert_id;
    as_anna.send(host_address, encode_peer_datagram(h, std::vector<std::uint8_t>{1}));
    ReliableChannel forged(bert_id, ChannelParams{});
    DatagramList out;
    forged.send_unreliable(peer_kind::own_state, encode_own_state(OwnState{999999, HeroState{5000, 5000, 0, 2, 0}}),
                           rig.now, out);
    for (const auto& bytes : out) as_anna.send(host_address, bytes);
    // And Anna's id (had he seen it) from his own endpoint.
    Probe as_bert(rig.network, rig.transports[1]->local_address());
    h.connection_id = anna_id;
    as_bert.send(host_address, encode_peer_datagram(h, std::vector<std::uint8_t>{1}));
    rig.run(0.2);

    ASSERT_EQ(rig.host->clients().size(), 2u);
    EXPECT_TRUE(of_kind(rig.host_events, session_event::player_left).empty());
    EXPECT_FLOAT_EQ(rig.host->clients()[0]->last_state.x, 100.0f);
    EXPECT_EQ(anna.state(), ClientState::connected);
}

// Leaves with guessed connection ids from a player's endpoint: its address gets eight tries a
// minute looked at, and while they are spent no Leave from there is acted on, right id or not. A
// forger who knows the player's endpoint needs about 2^31 tries to find the id: 500 years.
TEST(NetHostAttackTest, ForgedLeavesMeetTheBudgetOfWrongGuesses) {
    struct Case {
        const char* what;
        int wrong;  // Leaves with wrong ids before the one with the right id, a hundred a second
        bool kicked;
    };
    const Case cases[] = {
        {"the eighth try is still looked at", NetHost::join_failure_budget - 1, true},
        {"the ninth is not", NetHost::join_failure_budget, false},
        {"nor one in half a minute of guesses", 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRig rig(3);
        NetClient& anna = rig.add_client("Anna");
        rig.add_client("Bert");
        rig.run(0.3);
        ASSERT_EQ(rig.host->clients().size(), 2u);
        const std::uint32_t anna_id = rig.host->clients()[0]->connection_id;
        Probe forger(rig.network, rig.transports[0]->local_address());  // sends as Anna's endpoint
        const auto leave = [&](std::uint32_t id) {
            PeerHeader h;
            h.kind = peer_kind::leave;
            h.connection_id = id;
            forger.send(host_address, encode_peer_datagram(h, std::vector<std::uint8_t>{leave_reason::left}));
        };
        for (int i = 0; i < c.wrong; ++i) {
            leave(anna_id ^ std::uint32_t(i + 1));
            if (i % 2 == 1) rig.run(0.02);
        }
        leave(anna_id);
        rig.run(0.02);
        const auto left = of_kind(rig.host_events, session_event::player_left);
        if (c.kicked) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].name, "Anna");
            continue;
        }
        EXPECT_TRUE(left.empty());
        ASSERT_EQ(rig.host->clients().size(), 2u);
        EXPECT_EQ(anna.state(), ClientState::connected);
        const auto silenced = of_kind(rig.host_events, session_event::sender_silenced);
        ASSERT_EQ(silenced.size(), 1u);
        EXPECT_EQ(silenced[0].text, "10.0.0.2");
        // Once the forger has stopped and the minute is over, Anna's own Leave counts again.
        rig.run(NetHost::join_silence_seconds + 1.0, 0.05);
        anna.leave(rig.now);
        rig.run(0.1);
        const auto gone = of_kind(rig.host_events, session_event::player_left);
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0].name, "Anna");
        EXPECT_EQ(gone[0].text, "hat das Spiel verlassen");
    }
}

// Wrong connection ids from players' endpoints also spend the host's one budget of wrong
// guesses: a forger whose address table entry is pushed out by a flood of other senders still
// gets no more than that budget.
TEST(NetHostAttackTest, WrongIdsSpendTheHostsBudgetToo) {
    SessionRig rig(3);
    rig.open_to_flood();
    NetClient& anna = rig.add_client("Anna");
    rig.run(0.3);
    ASSERT_EQ(rig.host->clients().size(), 1u);
    const std::uint32_t anna_id = rig.host->clients()[0]->connection_id;
    Probe forger(rig.network, rig.transports[0]->local_address());
    const auto leave = [&](std::uint32_t id) {
        PeerHeader h;
        h.kind = peer_kind::leave;
        h.connection_id = id;
        forger.send(host_address, encode_peer_datagram(h, std::vector<std::uint8_t>{leave_reason::left}));
    };
    // Seven wrong ids, then a table's worth of other senders that pushes the record of Anna's
    // address out, twice over.
    int sender = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < NetHost::join_failure_budget - 1; ++i) leave(anna_id ^ std::uint32_t(round * 100 + i + 1));
        rig.run(0.01);
        for (std::size_t k = 0; k < NetHost::max_join_senders; ++k, ++sender) {
            rig.flood.from(address(11, 5, std::uint8_t(sender >> 8), std::uint8_t(sender), 1000),
                           join_request(9, 0, 3, "R", 1));
        }
        rig.run(0.05);
    }
    EXPECT_TRUE(rig.host->rejoins_closed(rig.now));
    leave(anna_id);
    rig.run(0.02);
    EXPECT_TRUE(of_kind(rig.host_events, session_event::player_left).empty());
    EXPECT_EQ(anna.state(), ClientState::connected);
    EXPECT_EQ(of_kind(rig.host_events, session_event::rejoins_closed).size(), 1u);
}

enum class CycleResult { accepted, refused, unanswered };

// One join and, once accepted, one Leave from the probe, as a stranger cycling through the
// session does; `refusal` gets the reason of a JoinReject.
CycleResult join_and_leave(SessionRig& rig, Probe& probe, std::uint32_t nonce, std::uint8_t* refusal = nullptr) {
    const std::string name = "Zykler " + std::to_string(nonce);
    probe.send(host_address, join_request(nonce, 0, 3, name));
    rig.run(0.01);
    const std::uint32_t cookie = challenge_cookie(probe.drain(), nonce);
    if (cookie == 0) return CycleResult::unanswered;
    probe.send(host_address, join_request(nonce, 0, 3, name, cookie));
    rig.run(0.01);
    for (const auto& d : probe.drain()) {
        PacketReader r(nullptr, 0);
        const PeerHeader h = peer_header_of(d.bytes, &r);
        JoinReject reject;
        if (h.kind == peer_kind::join_reject && decode_join_reject(r, reject)) {
            if (refusal) *refusal = reject.reason;
            return CycleResult::refused;
        }
        if (h.kind != peer_kind::join_accept) continue;
        PeerHeader leave;
        leave.kind = peer_kind::leave;
        leave.connection_id = h.connection_id;
        probe.send(host_address, encode_peer_datagram(leave, std::vector<std::uint8_t>{leave_reason::left}));
        rig.run(0.01);
        return CycleResult::accepted;
    }
    return CycleResult::unanswered;
}

// One address that joins and leaves over and over for five minutes: a burst, then one join every
// 15 s at most; the rest are refused with a reason (logged once), and a player at that address
// is told why; a guest's list of players matches the host's.
TEST(NetHostAttackTest, JoinAndLeaveCyclingFromOneAddressIsRefused) {
    SessionRig rig(16);
    NetClient& anna = rig.add_client("Anna");
    rig.run(0.3);
    ASSERT_EQ(anna.state(), ClientState::connected);
    Probe cycler(rig.network, address(10, 0, 0, 70, 7000));
    int accepted = 0, refused = 0, unanswered = 0;
    std::uint32_t nonce = 100;
    bool told = false;
    const double start = rig.now;
    const double seconds = 300.0;
    while (rig.now - start < seconds) {
        std::uint8_t reason = 0;
        switch (join_and_leave(rig, cycler, ++nonce, &reason)) {
            case CycleResult::accepted:
                ++accepted;
                break;
            case CycleResult::refused:
                ++refused;
                EXPECT_EQ(reason, reject_reason::too_many_joins);
                rig.run(0.25);  // a client repeats its request four times a second
                break;
            case CycleResult::unanswered:
                ++unanswered;
                break;
        }
        if (refused == 1 && !told) {
            // A player at another port of that address is refused too, and its client says why.
            told = true;
            NetClient& late = rig.add_client_at("Spaet", address(10, 0, 0, 70, 7001));
            rig.run(0.5);
            EXPECT_EQ(late.state(), ClientState::rejected);
            EXPECT_EQ(late.error(), "zu viele Beitritte von dieser Adresse, bitte in einer Minute erneut versuchen");
        }
    }
    rig.run(1.0);
    // Fifteen at once, then one every 15 s: at most 15 + 300 / 15. The refusals of a minute each
    // leave it fewer (15 + 4 a minute after the first), but no fewer than 25.
    EXPECT_GE(accepted, 25);
    EXPECT_LE(accepted, 35);
    EXPECT_GT(refused, 100);
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(int(of_kind(rig.host_events, session_event::player_joined).size()), 1 + accepted);
    const auto paused = of_kind(rig.host_events, session_event::joins_paused);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].text, "10.0.0.70");
    // The guest's list: the host and nobody else, as the session has it.
    ASSERT_EQ(rig.host->clients().size(), 1u);
    ASSERT_EQ(anna.peers().size(), 1u);
    EXPECT_EQ(anna.peers()[0].slot, 0);
    // Another address joins at once.
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.3);
    EXPECT_EQ(bert.state(), ClientState::connected);
}

// A host started again knows none of the tokens its players come back with: they come in as new
// players, each address within its joins, and players behind one router all get back.
TEST(NetHostTest, PlayersComeBackToAHostStartedAgain) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "behind one address" : "each at its own address");
        SessionRig rig(16);
        for (int i = 0; i < 15; ++i) {
            const std::string name = "Spieler " + std::to_string(i);
            if (shared) {
                rig.add_client_at(name, address(10, 0, 0, 60, std::uint16_t(5000 + i)));
            } else {
                rig.add_client(name);
            }
            rig.run(1.0);
        }
        ASSERT_EQ(rig.host->clients().size(), 15u);
        rig.host.reset();
        rig.run(2.0);
        rig.host = std::make_unique<NetHost>(rig.host_transport, rig.info,
                                             PeerIdentity{2, "Gastgeber", test_mod_hash, 1}, 99u, ChannelParams{});
        rig.run(NetClient::connect_timeout + NetClient::reconnect_timeout);
        for (const auto& c : rig.clients) EXPECT_EQ(c->state(), ClientState::connected) << c->error();
        EXPECT_EQ(rig.host->clients().size(), 15u);
    }
}

// Addresses in 11.0.0.0/8 that join and leave through the host's second way in, each asking once a
// second with a valid cookie, a few at a time so that the session's room never limits them. With
// `silent_every` n, every nth accepted one goes silent instead of leaving, as a cycler that missed
// its accept does: its slot is then kept for a minute.
struct JoinFlood {
    SessionRig& rig;
    int addresses;
    int silent_every = 0;
    int accepted = 0, refused = 0, full = 0;
    int round = 0;
    int paused = -1;  // a client the rig does not update

    static NetAddress at(int i) { return address(11, 1, std::uint8_t(i >> 8), std::uint8_t(i), 9000); }

    void second() {
        const double end = rig.now + 1.0;
        ++round;
        constexpr int group = 8;
        for (int first = 0; first < addresses; first += group) {
            const int last = std::min(addresses, first + group);
            auto nonce = [this](int i) { return std::uint32_t(round) << 16 | std::uint32_t(i + 1); };
            for (int i = first; i < last; ++i) rig.flood.from(at(i), join_request(nonce(i)));
            rig.run(0.001, 0.001, paused);
            std::vector<FloodTransport::Heard> before;
            for (int i = first; i < last; ++i) {
                before.push_back(rig.flood.heard(at(i)));
                rig.flood.from(at(i), join_request(nonce(i), 0, 3, "Zykler", before.back().cookie));
            }
            rig.run(0.001, 0.001, paused);
            for (int i = first; i < last; ++i) {
                const FloodTransport::Heard& was = before[std::size_t(i - first)];
                const FloodTransport::Heard& h = rig.flood.heard(at(i));
                if (h.accepts == was.accepts) {
                    if (h.answers > was.answers) ++(h.reason == reject_reason::full ? full : refused);
                    continue;
                }
                ++accepted;
                if (silent_every > 0 && accepted % silent_every == 0) continue;
                PeerHeader leave;
                leave.kind = peer_kind::leave;
                leave.connection_id = h.connection_id;
                rig.flood.from(at(i), encode_peer_datagram(leave, std::vector<std::uint8_t>{leave_reason::left}));
            }
            rig.run(0.001, 0.001, paused);
        }
        if (end > rig.now) rig.run(end - rig.now, end - rig.now, paused);
    }
};

// Joins accepted in 130 s from `addresses` joining and leaving over and over, each asking once a
// second, where the host counts joins for 64 addresses: long enough for every address's burst, a
// minute's refusal and what it got back meanwhile.
int joins_accepted(int addresses) {
    SessionRig rig(16);
    rig.open_to_flood();
    rig.host->use_joining_table_size(64);
    JoinFlood flood{rig, addresses};
    for (int i = 0; i < 130; ++i) flood.second();
    EXPECT_LE(rig.host->tracked_joining_addresses(), 64u);
    return flood.accepted;
}

// However many addresses join and leave, the host accepts no more joins than from the addresses it
// counts joins for and one more: the control is that many addresses in the same run.
TEST(NetHostAttackTest, AJoinFloodFromManyAddressesKeepsTheRateOfTheTable) {
    const int control = joins_accepted(64);
    // Each of the 64: fifteen at once, then one every 15 s, less the minute it is refused.
    EXPECT_GE(control, 64 * 15);
    EXPECT_LE(control, 64 * (15 + 130 / 15));
    for (const int addresses : {128, 1024}) {
        const int joins = joins_accepted(addresses);
        std::printf("joins accepted in 130 s: %d from 64 addresses, %d from %d\n", control, joins, addresses);
        EXPECT_LE(joins, control + control / 64 + 4) << addresses << " addresses against " << control;
    }
}

// In a flood from a thousand addresses with valid cookies, of which some go silent and leave their
// slots kept for a minute, a player whose link dropped for 12 s comes back to its own slot. The
// refusals make a line a minute, whatever the number of addresses.
TEST(NetHostAttackTest, AReturningPlayerGetsItsSlotBackInAFloodFromManyAddresses) {
    SessionRig rig(16);
    rig.open_to_flood();
    NetClient& anna = rig.add_client("Anna");
    rig.run(0.3);
    ASSERT_EQ(anna.state(), ClientState::connected);
    const int anna_slot = anna.slot();
    rig.host->use_joining_table_size(64);
    JoinFlood flood{rig, 1000, 10};
    const double start = rig.now;
    double dropped_until = -1, anna_back = -1;
    while (rig.now - start < 100.0) {
        flood.second();
        const double t = rig.now - start;
        if (dropped_until < 0 && t >= 30.0) {
            // Anna's link drops for 12 s: what either side sends meanwhile is lost.
            dropped_until = t + 12.0;
            flood.paused = 0;
            while (rig.now - start < dropped_until) {
                flood.second();
                Datagram lost;
                while (rig.transports[0]->receive(lost)) {
                }
            }
            flood.paused = -1;
        }
        if (anna_back < 0 && !of_kind(rig.client_events[0], session_event::reconnected).empty()) anna_back = t;
    }
    EXPECT_GT(flood.accepted, 100);
    EXPECT_GT(flood.full, 0) << "the silent cyclers never filled the session";
    ASSERT_GE(anna_back, 0.0) << "the returning player never got back: " << anna.error();
    EXPECT_LT(anna_back - dropped_until, NetClient::reconnect_timeout);
    EXPECT_EQ(anna.slot(), anna_slot);
    const auto paused = of_kind(rig.host_events, session_event::joins_paused);
    EXPECT_GE(paused.size(), 1u);
    EXPECT_LE(paused.size(), 1 + std::size_t(100.0 / 60.0));
}

// An address refused for joining too often stays refused for its minute however many other
// addresses join meanwhile: the host forgets an address to make room only once it is owed nothing.
TEST(NetHostAttackTest, ARefusedAddressIsNotForgottenToMakeRoom) {
    SessionRig rig(16);
    rig.open_to_flood();
    rig.host->use_joining_table_size(8);
    Probe cycler(rig.network, address(10, 0, 0, 70, 7000));
    std::uint32_t nonce = 100;
    std::uint8_t reason = 0;
    int accepted = 0;
    while (join_and_leave(rig, cycler, ++nonce, &reason) == CycleResult::accepted) ++accepted;
    ASSERT_EQ(reason, reject_reason::too_many_joins);
    EXPECT_EQ(accepted, 15);
    // Two hundred addresses join and leave once each, many times the table's size.
    JoinFlood flood{rig, 200};
    flood.second();
    EXPECT_GT(flood.accepted, 8);
    EXPECT_LE(rig.host->tracked_joining_addresses(), 8u);
    rig.run(5.0);
    reason = 0;
    EXPECT_EQ(join_and_leave(rig, cycler, ++nonce, &reason), CycleResult::refused);
    EXPECT_EQ(reason, reject_reason::too_many_joins);
}

// Players behind one router share its address: eight joining 2 s apart all get in, all come back
// to their slots after a 12 s link drop, and seven more fill the session within the minute.
TEST(NetHostTest, PlayersBehindOneAddressJoinAndComeBack) {
    SessionRig rig(16);
    const double start = rig.now;
    for (int i = 0; i < 8; ++i) {
        rig.add_client_at("Spieler " + std::to_string(i), address(10, 0, 0, 60, std::uint16_t(5000 + i)));
        rig.run(2.0);
    }
    std::vector<int> slots;
    for (const auto& c : rig.clients) {
        EXPECT_EQ(c->state(), ClientState::connected) << c->error();
        slots.push_back(c->slot());
    }
    rig.network.set_faults({1.0, 0, 0});
    rig.run(12.0);
    rig.network.set_faults({});
    rig.run(3.0);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rig.clients[i]->state(), ClientState::connected) << i << ": " << rig.clients[i]->error();
        EXPECT_EQ(rig.clients[i]->slot(), slots[i]);
        EXPECT_EQ(of_kind(rig.client_events[i], session_event::reconnected).size(), 1u) << i;
    }
    for (int i = 8; i < 15; ++i) {
        rig.add_client_at("Spieler " + std::to_string(i), address(10, 0, 0, 60, std::uint16_t(5000 + i)));
        rig.run(2.0);
    }
    EXPECT_LT(rig.now - start, 60.0);
    EXPECT_EQ(rig.host->clients().size(), 15u);
    for (const auto& c : rig.clients) EXPECT_EQ(c->state(), ClientState::connected) << c->error();
    EXPECT_TRUE(of_kind(rig.host_events, session_event::joins_paused).empty());
}

// A player whose client starts again from a new port while its old link still counts comes back
// with its token to its own slot every time, however many joins its address has had: twelve
// neighbours behind its router joined first, and it starts again twenty times 2 s apart. Its
// client asks four times a second; beyond the first few, each start waits for its slot's allowance,
// one a link time-out.
TEST(NetHostTest, APlayerComingBackFromANewPortSpendsNoJoin) {
    SessionRig rig(16);
    std::vector<std::unique_ptr<Probe>> probes;
    auto probe_at = [&](std::uint16_t port) -> Probe& {
        probes.push_back(std::make_unique<Probe>(rig.network, address(10, 0, 0, 60, port)));
        return *probes.back();
    };
    std::uint32_t nonce = 0;
    for (int i = 0; i < 12; ++i) {
        Probe& neighbour = probe_at(std::uint16_t(5000 + i));
        send_join(rig, neighbour, ++nonce);
        rig.run(0.01);
        ASSERT_EQ(accepts(neighbour.drain()).size(), 1u) << i;
        rig.run(2.0);
    }
    Probe& first = probe_at(6000);
    send_join(rig, first, ++nonce);
    rig.run(0.01);
    const JoinAccept joined = accepts(first.drain()).at(0);
    const double link_timeout = ChannelParams{}.link_timeout;
    for (int restart = 1; restart <= 20; ++restart) {
        rig.run(2.0);
        Probe& again = probe_at(std::uint16_t(6000 + restart));
        const double asked = rig.now;
        std::vector<JoinAccept> back;
        while (back.empty() && rig.now - asked < link_timeout + 1) {
            send_join(rig, again, ++nonce, joined.rejoin_token);
            rig.run(0.01);
            back = accepts(again.drain());
            if (back.empty()) rig.run(0.23);
        }
        ASSERT_EQ(back.size(), 1u) << "restart " << restart << " was refused";
        EXPECT_LE(rig.now - asked, link_timeout + 0.5) << restart;
        EXPECT_EQ(back[0].slot, joined.slot);
        EXPECT_EQ(back[0].rejoin_token, joined.rejoin_token);
    }
    EXPECT_TRUE(of_kind(rig.host_events, session_event::joins_paused).empty());
}

// Fifteen players behind one router lose their link for 75 s: their clients give up, the host keeps
// their slots for a minute and then frees them. When they join again as new players, every one of
// them gets in, since the slots they freed gave their address its joins back.
TEST(NetHostTest, PlayersBehindOneAddressGetBackInAfterTheirPlacesRanOut) {
    SessionRig rig(16);
    for (int i = 0; i < 15; ++i) {
        rig.add_client_at("Spieler " + std::to_string(i), address(10, 0, 0, 60, std::uint16_t(5000 + i)));
        rig.run(2.0);
    }
    ASSERT_EQ(rig.host->clients().size(), 15u);
    rig.network.set_faults({1.0, 0, 0});
    rig.run(75.0, 0.05);
    rig.network.set_faults({});
    EXPECT_TRUE(rig.host->clients().empty());
    EXPECT_TRUE(rig.host->reservations().empty());
    for (int i = 0; i < 15; ++i) EXPECT_EQ(rig.clients[std::size_t(i)]->state(), ClientState::failed) << i;
    for (int i = 0; i < 15; ++i) {
        rig.add_client_at("Wieder " + std::to_string(i), address(10, 0, 0, 60, std::uint16_t(6000 + i)));
        rig.run(1.0);
    }
    for (int i = 15; i < 30; ++i) {
        EXPECT_EQ(rig.clients[std::size_t(i)]->state(), ClientState::connected)
            << i - 15 << ": " << rig.clients[std::size_t(i)]->error();
    }
    EXPECT_EQ(rig.host->clients().size(), 15u);
}

// A guest that acknowledges nothing while its queue fills is dropped with a line, and the others
// are told: no reliable message is lost without notice. Its slot waits for it, and once it is
// heard again it rejoins with its token, and every list matches the session's.
TEST(NetHostAttackTest, AGuestWhoseQueueOverflowsIsDroppedAndToldToOthers) {
    SessionRig rig;
    NetClient& anna = rig.add_client("Anna");
    NetClient& bert = rig.add_client("Bert");
    rig.run(0.5);
    ASSERT_EQ(rig.host->clients().size(), 2u);
    for (int i = 0; i < 600; ++i) {
        rig.host->send_chat("Zeile " + std::to_string(i));
        if (i % 50 == 49) rig.run(0.02, 0.01, 0);  // Anna hears nothing and answers nothing
    }
    rig.run(0.2, 0.01, 0);
    const auto left = of_kind(rig.host_events, session_event::player_left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "Anna");
    EXPECT_EQ(left[0].text, "entfernt (512 Nachrichten unbestätigt)");
    ASSERT_EQ(rig.host->clients().size(), 1u);
    ASSERT_EQ(rig.host->reservations().size(), 1u);
    const auto bert_heard = of_kind(rig.client_events[1], session_event::player_left);
    ASSERT_EQ(bert_heard.size(), 1u);
    EXPECT_EQ(bert_heard[0].text, "entfernt");
    EXPECT_EQ(bert.peers().size(), 1u);

    rig.run(12.0);  // Anna's link times out; she rejoins with her token
    EXPECT_EQ(of_kind(rig.client_events[0], session_event::reconnected).size(), 1u);
    ASSERT_EQ(rig.host->clients().size(), 2u);
    EXPECT_EQ(anna.slot(), 1);
    std::vector<int> at_bert, at_anna;
    for (const auto& p : bert.peers()) at_bert.push_back(p.slot);
    for (const auto& p : anna.peers()) at_anna.push_back(p.slot);
    std::sort(at_bert.begin(), at_bert.end());
    std::sort(at_anna.begin(), at_anna.end());
    EXPECT_EQ(at_bert, (std::vector<int>{0, 1}));
    EXPECT_EQ(at_anna, (std::vector<int>{0, 2}));
}

// Others' joins and leaves never fill the queue of a guest that keeps its link alive but
// acknowledges nothing: it is told the roster a round a slot, and the next round waits for the
// acknowledgement. Only the host's own chat, which it never acknowledges either, can fill it.
TEST(NetHostAttackTest, JoinAndLeaveTrafficNeverFillsAGuestsQueue) {
    SessionRig rig(16);
    Probe mute(rig.network, address(10, 0, 0, 50, 7000));
    send_join(rig, mute, 4242, 0, 3, "Stumm");
    rig.run(0.01);
    std::uint32_t id = 0;
    for (const auto& d : mute.drain()) {
        if (peer_header_of(d.bytes).kind == peer_kind::join_accept) id = peer_header_of(d.bytes).connection_id;
    }
    ASSERT_NE(id, 0u);
    std::vector<std::unique_ptr<Probe>> cyclers;
    for (int i = 0; i < 40; ++i) {
        cyclers.push_back(std::make_unique<Probe>(rig.network, address(10, 2, 0, std::uint8_t(i + 1), 7000)));
    }
    std::uint16_t sequence = 0;
    std::uint32_t nonce = 5000;
    int cycles = 0;
    std::size_t most = 0;
    for (int round = 0; round < 10; ++round) {
        for (auto& c : cyclers) {
            cycles += join_and_leave(rig, *c, ++nonce) == CycleResult::accepted;
            most = std::max(most, rig.host->clients().empty() ? 0 : rig.host->clients()[0]->channel.unacked_count());
        }
        // A ping now and then keeps the mute guest's link alive; its ack stays at 0.
        PeerHeader ping;
        ping.kind = peer_kind::ping;
        ping.connection_id = id;
        ping.sequence = ++sequence;
        PacketWriter w;
        w.put_u32(0);
        mute.send(host_address, encode_peer_datagram(ping, w.bytes()));
        mute.drain();
    }
    rig.run(0.1);
    EXPECT_GE(cycles, 400);
    EXPECT_TRUE(of_kind(rig.host_events, session_event::player_left).size() == std::size_t(cycles));
    ASSERT_EQ(rig.host->clients().size(), 1u);
    // The host's PlayerInfo and a PlayerLeft and a PlayerInfo for each of the cyclers' slots at most.
    EXPECT_LE(most, 1 + 2 * std::size_t(max_players - 1));

    for (int i = 0; i < 600; ++i) rig.host->send_chat("Zeile " + std::to_string(i));
    rig.run(0.1);
    ASSERT_TRUE(rig.host->clients().empty());
    const auto left = of_kind(rig.host_events, session_event::player_left);
    EXPECT_EQ(left.back().name, "Stumm");
    EXPECT_EQ(left.back().text, "entfernt (512 Nachrichten unbestätigt)");
    // It is told why, with the link it had.
    bool told = false;
    for (const auto& d : mute.drain()) {
        PacketReader r(nullptr, 0);
        const PeerHeader h = peer_header_of(d.bytes, &r);
        told |= h.kind == peer_kind::leave && h.connection_id == id && r.get_u8() == leave_reason::removed;
    }
    EXPECT_TRUE(told);
}

// A live player's own token replaces its link a few times at once and then once a link time-out;
// the rest go unanswered. The same player back in its slot with its name and class is no news to
// the others: thousands of such joins a second, from either port of its address, leave their
// queues and lists untouched.
TEST(NetHostAttackTest, ALivePlayersOwnTokenCostsOnlyItsOwnSlot) {
    SessionRig rig(16);
    rig.add_client("Anna");
    rig.add_client("Bert");
    rig.run(0.5);
    Probe ports[2] = {Probe(rig.network, address(10, 0, 0, 80, 7000)), Probe(rig.network, address(10, 0, 0, 80, 7001))};
    send_join(rig, ports[0], 1, 0, 3, "Angreifer");
    rig.run(0.01);
    std::pair<int, std::uint32_t> link{0, 0};  // port and connection id
    int pings = 0;
    for (const auto& d : ports[0].drain()) {
        if (peer_header_of(d.bytes).kind == peer_kind::join_accept) link.second = peer_header_of(d.bytes).connection_id;
    }
    ASSERT_NE(link.second, 0u);
    const std::uint32_t token = rig.host->clients().back()->rejoin_token;
    const std::uint8_t slot = rig.host->clients().back()->slot;
    rig.run(0.5);
    const std::size_t heard_before = rig.client_events[0].size() + rig.client_events[1].size();
    std::uint32_t nonce = 100;
    int links = 0;
    std::size_t most = 0;
    for (int round = 0; round < 3; ++round) {
        // 3,000 joins with its token in 0.3 s, each fresh nonce with its cookie.
        for (int step = 0; step < 30; ++step) {
            std::vector<std::uint32_t> asked[2];
            for (int i = 0; i < 50; ++i) {
                const int p = i % 2;
                asked[p].push_back(++nonce);
                ports[p].send(host_address, join_request(nonce, token, 3, "Angreifer"));
            }
            rig.run(0.01);
            for (int p = 0; p < 2; ++p) {
                const auto got = ports[p].drain();
                for (const std::uint32_t n : asked[p]) {
                    ports[p].send(host_address, join_request(n, token, 3, "Angreifer", challenge_cookie(got, n)));
                }
            }
            rig.run(0.01);
            for (const auto& c : rig.host->clients()) {
                if (c->name != "Angreifer") most = std::max(most, c->channel.unacked_count());
            }
            for (int p = 0; p < 2; ++p) {
                for (const auto& d : ports[p].drain()) {
                    const PeerHeader h = peer_header_of(d.bytes);
                    if (h.kind != peer_kind::join_accept) continue;
                    ++links;
                    link = {p, h.connection_id};
                }
            }
        }
        // It keeps its link alive between the rounds.
        for (int i = 0; i < 10; ++i) {
            PeerHeader ping;
            ping.kind = peer_kind::ping;
            ping.connection_id = link.second;
            ping.sequence = std::uint16_t(++pings);
            PacketWriter w;
            w.put_u32(0);
            ports[link.first].send(host_address, encode_peer_datagram(ping, w.bytes()));
            rig.run(0.5);
            ports[link.first].drain();
        }
    }
    // Three at once, one more every link time-out: the rounds span 11 s.
    std::printf("links the attacker got for 9,000 joins with its token: %d\n", links);
    EXPECT_GE(links, 3);
    EXPECT_LE(links, int(NetHost::rejoin_burst) + 2);
    EXPECT_LE(most, 2u);
    EXPECT_EQ(rig.client_events[0].size() + rig.client_events[1].size(), heard_before);
    ASSERT_EQ(rig.host->clients().size(), 3u);
    for (const auto& c : rig.clients) EXPECT_EQ(c->state(), ClientState::connected);
    EXPECT_EQ(rig.host->clients().back()->slot, slot);
}

// A player the host drops hears it at once, with the reason, and comes back to its slot with its
// token rather than after its own link time-out.
TEST(NetHostAttackTest, ADroppedPlayerIsToldWhyAtOnce) {
    struct Case {
        const char* how;
        const char* said;
    };
    for (const Case& k : {Case{"overflow", "Host: entfernt, verbinde neu"},
                          Case{"time-out", "Host: Zeitüberschreitung, verbinde neu"}}) {
        SCOPED_TRACE(k.how);
        SessionRig rig;
        NetClient& anna = rig.add_client("Anna");
        rig.add_client("Bert");
        rig.run(0.5);
        const std::uint8_t slot = anna.slot();
        if (std::string(k.how) == "overflow") {
            for (int i = 0; i < 600; ++i) rig.host->send_chat("Zeile " + std::to_string(i));
            rig.run(0.2, 0.01, 0);  // Anna hears nothing and answers nothing
        } else {
            rig.run(ChannelParams{}.link_timeout + 0.5, 0.01, 0);
        }
        ASSERT_EQ(rig.host->clients().size(), 1u);
        rig.run(0.1);
        const auto said = of_kind(rig.client_events[0], session_event::reconnecting);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].text, k.said);
        rig.run(0.5);
        EXPECT_EQ(anna.state(), ClientState::connected);
        EXPECT_EQ(anna.slot(), slot);
        EXPECT_EQ(rig.host->clients().size(), 2u);
    }
}

TEST(NetHostAttackTest, TokensComeFromTheRandomSourceAlone) {
    // Every token is a fresh draw: a host fed a known sequence hands out exactly those values,
    // so nothing is derived from a state that an observed token would reveal.
    std::vector<std::uint32_t> drawn;
    std::uint32_t n = 0;
    MemoryNetwork network(7);
    MemoryTransport transport(network, host_address);
    NetHost host(
        transport, SessionInfo{"S", 4, false, 0, 1}, PeerIdentity{1, "H", test_mod_hash, 1},
        [&] {
            drawn.push_back(0x1000u + ++n);
            return drawn.back();
        },
        ChannelParams{});
    Probe probe(network, address(10, 0, 0, 90, 9000));
    probe.send(host_address, join_request(77));
    host.update(0.01);
    const std::uint32_t cookie = challenge_cookie(probe.drain(), 77);
    probe.send(host_address, join_request(77, 0, 3, "Rohling", cookie));
    const std::size_t before = drawn.size();
    host.update(0.02);
    ASSERT_EQ(host.clients().size(), 1u);
    ASSERT_EQ(drawn.size(), before + 2);
    EXPECT_EQ(host.clients()[0]->rejoin_token, drawn[before]);
    EXPECT_EQ(host.clients()[0]->connection_id, drawn[before + 1]);

    // From the system's source, tokens of two hosts never repeat.
    std::vector<std::uint32_t> tokens;
    for (int i = 0; i < 8; ++i) {
        MemoryTransport t(network, address(10, 0, 1, std::uint8_t(i), 1));
        tokens.push_back(
            NetHost(t, SessionInfo{"S", 4, false, 0, 1}, PeerIdentity{}, os_random, ChannelParams{}).session_token());
    }
    std::sort(tokens.begin(), tokens.end());
    EXPECT_EQ(std::adjacent_find(tokens.begin(), tokens.end()), tokens.end());
}

// A generator of what one joined peer can send, at full rate: joins with its own token (the nonce
// of its link, or fresh ones, from its socket, from another port of its address or from many
// addresses), fresh joins, Leaves, chat, hero states, pings and acknowledgements, and joins and
// leaves from 600 addresses of its own (10,000 in a last case), with or without five chat lines from
// each link. Each kind runs alone for a while, then seeded mixes of them; everything is drawn from one
// seed.
class OneJoinedPeer {
public:
    // In the order the test runs them alone: new players the peer brings stay until they time out.
    enum Kind {
        link_nonce_join,
        own_token_join,
        chat,
        hero_state,
        ping,
        ack,
        leave,
        churn,
        churn_chat,
        own_token_many,
        fresh_join,
        kinds
    };
    OneJoinedPeer(SessionRig& rig, std::uint32_t seed, int addresses) : rig_(rig), state_(seed) {
        churners_.resize(std::size_t(addresses));
        move_home();
    }

    // Sends `datagrams` datagrams of the kinds in `mask` and takes the host's answers.
    void send(unsigned mask, int datagrams) {
        answers();
        std::vector<int> chosen;
        for (int k = 0; k < kinds; ++k) {
            if (mask & (1u << k)) chosen.push_back(k);
        }
        for (int i = 0; i < datagrams && !chosen.empty(); ++i) {
            switch (chosen[next() % chosen.size()]) {
                case link_nonce_join:
                    sockets_[link_socket_]->send(host_address,
                                                 join_request(link_nonce_, token_, 3, "Angreifer", link_cookie_));
                    break;
                case own_token_join:
                    join_fresh(token_);
                    break;
                case own_token_many:
                    churn_step(true);
                    break;
                case fresh_join:
                    join_fresh(0);
                    break;
                case leave:
                    // and back as soon as it can, from an address whose joins are not spent
                    if (id_ == 0) break;
                    sockets_[link_socket_]->send(host_address, control_datagram(peer_kind::leave, {1}));
                    id_ = 0;
                    move_home();
                    break;
                case chat: {
                    PeerHeader h;
                    h.kind = peer_kind::chat;
                    h.reliable = true;
                    h.connection_id = id_;
                    h.sequence = ++reliable_;
                    sockets_[link_socket_]->send(host_address,
                                                 encode_peer_datagram(h, encode_chat(ChatLine{0, "Laerm"})));
                    break;
                }
                case hero_state:
                    sockets_[link_socket_]->send(
                        host_address, control_datagram(peer_kind::own_state,
                                                       encode_own_state(OwnState{next(), HeroState{100, 100}})));
                    break;
                case ping: {
                    PacketWriter w;
                    w.put_u32(next());
                    sockets_[link_socket_]->send(host_address, control_datagram(peer_kind::ping, w.bytes()));
                    break;
                }
                case ack: {
                    PeerHeader h;
                    h.kind = peer_kind::ack;
                    h.connection_id = id_;
                    h.sequence = ++unreliable_;
                    h.ack = std::uint16_t(next());
                    sockets_[link_socket_]->send(host_address, encode_peer_datagram(h, std::vector<std::uint8_t>{}));
                    break;
                }
                case churn:
                    churn_step(false);
                    break;
                case churn_chat:
                    churn_step(false, 5);
                    break;
            }
        }
    }

    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    int links = 0;  // accepts it got, at its own sockets and at the many addresses with its token
    int churned = 0;

private:
    struct Churner {
        int step = 0;
        std::uint32_t nonce = 0;
        std::uint32_t token = 0;
        int challenges = 0, answers = 0, accepts = 0;  // heard before its request
        int waits = 0;
        int lines = 0;  // it says once accepted: those of the kind that sent its request
    };

    std::vector<std::uint8_t> control_datagram(std::uint8_t kind, std::vector<std::uint8_t> payload) {
        PeerHeader h;
        h.kind = kind;
        h.connection_id = id_;
        h.sequence = ++unreliable_;
        return encode_peer_datagram(h, payload);
    }

    // Two ports of a new address of its own, and a new player from there.
    void move_home() {
        const auto home = std::uint8_t(80 + sockets_.size() / 2);
        for (std::uint16_t port : {7000, 7001}) {
            sockets_.push_back(std::make_unique<Probe>(rig_.network, address(10, 0, 0, home, port)));
        }
        join_fresh(0);
    }

    void join_fresh(std::uint32_t token) {
        const std::uint32_t nonce = ++nonce_;
        const std::size_t socket = sockets_.size() - 2 + next() % 2;
        sockets_[socket]->send(host_address, join_request(nonce, token, 3, "Angreifer"));
        if (asked_.size() > 4096) asked_.clear();
        asked_[nonce] = {socket, token};
    }

    // A challenge is answered with the cookie, an accept taken as the new link.
    void answers() {
        for (std::size_t socket = 0; socket < sockets_.size(); ++socket) {
            for (const auto& d : sockets_[socket]->drain()) {
                PacketReader r(nullptr, 0);
                const PeerHeader h = peer_header_of(d.bytes, &r);
                if (h.kind == peer_kind::join_challenge) {
                    const std::uint32_t nonce = r.get_u32();
                    const auto it = asked_.find(nonce);
                    if (it == asked_.end()) continue;
                    sockets_[socket]->send(host_address,
                                           join_request(nonce, it->second.second, 3, "Angreifer", h.connection_id));
                    cookies_[nonce] = h.connection_id;
                    asked_.erase(it);
                } else if (JoinAccept a; h.kind == peer_kind::join_accept && decode_join_accept(r, a)) {
                    if (h.connection_id != id_ || a.nonce != link_nonce_) ++links;
                    id_ = h.connection_id;
                    token_ = a.rejoin_token;
                    link_socket_ = socket;
                    link_nonce_ = a.nonce;
                    link_cookie_ = cookies_[a.nonce];
                    if (cookies_.size() > 4096) cookies_.clear();
                    reliable_ = 0;
                }
            }
        }
    }

    // The addresses that chat go by another name, so that their lines can be counted.
    static std::string churner_name(int lines) { return lines > 0 ? "Sager" : "Zykler"; }

    // One step of one of the many addresses: a request, its cookie once the challenge is there, once
    // accepted the chat lines of the request's kind (`lines`) and a Leave; an address that waits too
    // long for an answer asks anew.
    void churn_step(bool own_token, int lines = 0) {
        const int i = int(next() % churners_.size());
        Churner& c = churners_[std::size_t(i)];
        const NetAddress at = address(11, 3, std::uint8_t(i >> 8), std::uint8_t(i), 9000);
        const FloodTransport::Heard& heard = rig_.flood.heard(at);
        if (c.step == 1 && heard.challenges > c.challenges) {
            rig_.flood.from(at, join_request(c.nonce, c.token, 3, churner_name(c.lines), heard.cookie));
            c.step = 2;
            c.waits = 0;
            return;
        }
        if (c.step == 2 && heard.accepts > c.accepts) {
            if (c.token != 0) {
                ++links;
            } else {
                ++churned;
                PeerHeader h;
                h.connection_id = heard.connection_id;
                h.kind = peer_kind::chat;
                h.reliable = true;
                for (int n = 1; n <= c.lines; ++n) {
                    h.sequence = std::uint16_t(n);
                    rig_.flood.from(at, encode_peer_datagram(h, encode_chat(ChatLine{0, "Zyklus"})));
                }
                h.kind = peer_kind::leave;
                h.reliable = false;
                h.sequence = 0;
                rig_.flood.from(at, encode_peer_datagram(h, std::vector<std::uint8_t>{leave_reason::left}));
            }
        } else if (c.step != 0 && heard.answers == c.answers && ++c.waits < 8) {
            return;
        }
        c.nonce = next() | 1;
        c.token = own_token ? token_ : 0;
        c.lines = lines;
        c.challenges = heard.challenges;
        c.answers = heard.answers;
        c.accepts = heard.accepts;
        c.waits = 0;
        rig_.flood.from(at, join_request(c.nonce, c.token, 3, churner_name(lines)));
        c.step = 1;
    }

    SessionRig& rig_;
    std::uint32_t state_;
    std::vector<std::unique_ptr<Probe>> sockets_;                           // two ports of each of its addresses
    std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>> asked_;  // nonce: socket, token
    std::map<std::uint32_t, std::uint32_t> cookies_;                        // nonce: cookie
    std::vector<Churner> churners_;
    std::uint32_t nonce_ = 0x70000000u;
    std::uint32_t token_ = 0;
    std::uint32_t id_ = 0;
    std::size_t link_socket_ = 0;
    std::uint32_t link_nonce_ = 0;
    std::uint32_t link_cookie_ = 0;
    std::uint16_t reliable_ = 0;
    std::uint16_t unreliable_ = 0;
};

// Whatever one joined peer sends, alone or mixed, from one socket or many addresses: nobody who
// plays on is dropped or loses a chat line, no staying player's queue passes a quarter of its limit
// (one of them half a second away, and one stalled 4 s of every 7 holds at most a share and a round a
// slot), the notices each gets a second stay within the roster's pace, and at the end every player's
// list is the session's.
TEST(NetHostAttackTest, WhatOneJoinedPeerSendsCostsTheOthersABoundedShare) {
    struct Case {
        int max_players;
        std::uint32_t seed;
        int addresses = 600;
        unsigned only = 0;  // the one phase of these kinds, else each kind alone and mixes
        double phase_seconds = 2.0;
        // A table of joining addresses that holds them all: every address joins at its own rate.
        std::size_t joining_table = 0;
        int datagrams = 30;  // every 10 ms
    };
    for (const Case& k : {Case{16, 0x5EED0001u}, Case{4, 0x5EED0002u},
                          Case{16, 0x5EED0003u, 10000, 1u << OneJoinedPeer::churn_chat, 20.0, 10000, 300}}) {
        SCOPED_TRACE(std::to_string(k.max_players) + " players, " + std::to_string(k.addresses) + " addresses");
        SessionRig rig(k.max_players);
        rig.open_to_flood();
        if (k.joining_table > 0) rig.host->use_joining_table_size(k.joining_table);
        std::vector<std::string> stayers{"Gast", "Zwei"};
        if (k.max_players > 4) stayers.push_back("Drei");
        // And one whose client stops for 4 s of every 7 (a hitch), where the session has room for it.
        int stalled = -1;
        if (k.max_players > 4) {
            stalled = int(stayers.size());
            stayers.push_back("Steht");
        }
        for (const auto& name : stayers) {
            // One of them half a second away, where the queue fills the most.
            if (name == "Zwei") {
                rig.add_far_client(name, 0.5);
            } else {
                rig.add_client(name);
            }
            rig.run(0.8);
        }
        OneJoinedPeer peer(rig, k.seed, k.addresses);
        for (int i = 0; i < 10; ++i) {
            peer.send(0, 0);
            rig.run(0.01);
        }
        ASSERT_GE(peer.links, 1);
        ASSERT_EQ(rig.host->clients().size(), stayers.size() + 1);

        // Each kind alone, then mixes; the sender is the generator's.
        std::vector<unsigned> phases{k.only};
        if (k.only == 0) {
            phases.clear();
            for (int kind = 0; kind < OneJoinedPeer::kinds; ++kind) phases.push_back(1u << kind);
            for (int i = 0; i < 6; ++i) phases.push_back(peer.next() & ((1u << OneJoinedPeer::kinds) - 1));
        }
        std::size_t most_unacked = 0, stalled_unacked = 0;
        const double stalls_from = rig.now;
        auto paused = [&] { return stalled >= 0 && std::fmod(rig.now - stalls_from, 7.0) < 4.0 ? stalled : -1; };
        std::map<std::pair<std::size_t, int>, int> notices;  // player, second: joins and leaves it heard
        std::vector<std::size_t> seen(stayers.size());
        int lines = 0;
        double next_line = rig.now;
        for (const unsigned mask : phases) {
            const double end = rig.now + k.phase_seconds;
            std::size_t phase_unacked = 0;
            int phase_notices = 0;
            while (rig.now < end) {
                if (rig.now >= next_line) {
                    rig.clients[0]->send_chat("Zeile " + std::to_string(++lines));
                    next_line += 2.6;
                }
                peer.send(mask, k.datagrams);
                rig.run(0.01, 0.01, paused());
                for (const auto& c : rig.host->clients()) {
                    if (c->name == "Steht") {
                        stalled_unacked = std::max(stalled_unacked, c->channel.unacked_count());
                    } else if (std::find(stayers.begin(), stayers.end(), c->name) != stayers.end()) {
                        phase_unacked = std::max(phase_unacked, c->channel.unacked_count());
                    }
                }
                for (std::size_t p = 0; p < stayers.size(); ++p) {
                    const auto& events = rig.client_events[p];
                    for (; seen[p] < events.size(); ++seen[p]) {
                        const std::uint8_t kind = events[seen[p]].kind;
                        if (kind == session_event::player_joined || kind == session_event::player_left) {
                            ++notices[{p, orvane::saturate_cast<int>(std::floor(rig.now))}];
                            ++phase_notices;
                        }
                    }
                }
            }
            // What each kind alone and each mix costs a staying player.
            std::printf("kinds %03x: at a staying player at most %zu unacknowledged, %.1f joins and leaves a second\n",
                        mask, phase_unacked, phase_notices / 2.0 / double(stayers.size()));
            most_unacked = std::max(most_unacked, phase_unacked);
        }
        rig.run(3.0);  // a stall ends here
        int most_notices = 0;
        for (const auto& [at, n] : notices) most_notices = std::max(most_notices, n);
        std::printf(
            "%d players: the peer got %d links and %d joins from its addresses; at a staying player at most "
            "%zu unacknowledged and %d joins and leaves a second\n",
            k.max_players, peer.links, peer.churned, most_unacked, most_notices);
        EXPECT_LE(most_unacked, ChannelParams{}.max_unacked / 4);
        if (stalled >= 0) {
            // What one slot may hold: a full share and a round, for every other slot.
            std::printf("the stalled player: at most %zu unacknowledged\n", stalled_unacked);
            EXPECT_LE(stalled_unacked, (NetHost::slot_chat_bound + 2) * (max_players - 1));
        }
        // A PlayerLeft and a PlayerInfo per slot and round.
        EXPECT_LE(double(most_notices), 2 * k.max_players / NetHost::roster_notice_interval);
        for (const auto& e : of_kind(rig.host_events, session_event::player_left)) {
            EXPECT_EQ(std::find(stayers.begin(), stayers.end(), e.name), stayers.end()) << e.name << ": " << e.text;
        }
        // Every line of the guest reached the host and the others.
        int at_host = 0;
        for (const auto& e : of_kind(rig.host_events, session_event::chat)) at_host += e.name == "Gast";
        EXPECT_EQ(at_host, lines);
        for (std::size_t p = 1; p < stayers.size(); ++p) {
            int heard = 0;
            for (const auto& e : of_kind(rig.client_events[p], session_event::chat)) heard += e.name == "Gast";
            EXPECT_EQ(heard, lines) << stayers[p];
        }
        // Every chatting address a staying player heard join, it heard say all five lines before its leave.
        for (std::size_t p = 0; p < stayers.size(); ++p) {
            std::array<int, max_players> lines_of{};  // of the chatting address in the slot, -1 for anyone else
            lines_of.fill(-1);
            int whole = 0;
            for (const auto& e : rig.client_events[p]) {
                if (e.slot >= max_players) continue;
                int& n = lines_of[e.slot];
                if (e.kind == session_event::player_joined) {
                    n = e.name == "Sager" ? 0 : -1;
                } else if (e.kind == session_event::chat && n >= 0) {
                    n += e.text == "Zyklus";
                } else if (e.kind == session_event::player_left && n >= 0) {
                    EXPECT_EQ(n, 5) << stayers[p] << ", slot " << int(e.slot);
                    whole += n == 5;
                    n = -1;
                }
            }
            std::printf("%s heard %d chatting addresses come, say five lines and go\n", stayers[p].c_str(), whole);
            if (k.only == 1u << OneJoinedPeer::churn_chat) {
                EXPECT_GT(whole, 0) << stayers[p];
            }
        }
        // What the host keeps of each staying player's queue is bounded too.
        for (const auto& c : rig.host->clients()) {
            for (const auto& t : c->told) {
                EXPECT_LE(t.queued.size(), NetHost::slot_chat_bound + 2) << c->name;
                EXPECT_LE(t.waiting.size(), NetHost::max_waiting_lines) << c->name;
            }
        }
        // Every staying player's list is the session's: who is in which slot with which class and name.
        std::map<int, std::pair<std::uint32_t, std::string>> session{{0, {2, "Gastgeber"}}};
        for (const auto& c : rig.host->clients()) session[c->slot] = {c->hero_class, c->name};
        for (std::size_t p = 0; p < stayers.size(); ++p) {
            const NetClient& c = *rig.clients[p];
            EXPECT_EQ(c.state(), ClientState::connected) << stayers[p];
            EXPECT_TRUE(of_kind(rig.client_events[p], session_event::reconnecting).empty()) << stayers[p];
            std::map<int, std::pair<std::uint32_t, std::string>> known{{c.slot(), {3, stayers[p]}}};
            for (const auto& peer_seen : c.peers()) known[peer_seen.slot] = {peer_seen.hero_class, peer_seen.name};
            EXPECT_EQ(known, session) << stayers[p];
        }
    }
}

}  // namespace
}  // namespace orvane::net
