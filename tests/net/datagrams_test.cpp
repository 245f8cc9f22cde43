/*
 * Checks the encoders and decoders of peer and master datagrams against bytes that Wire lays down
 * by hand, so a mistake shared by an encoder and its decoder still shows. The layout tests compare
 * encoder output with Wire output. The round-trip test runs complete and shortened messages
 * through the decoders, using Wire bytes for the three that stand behind a master header. The
 * remaining tests cover range limits, the cleaning of received text, hero states and facing, the
 * mod hash and the German reason texts.
 */
#include "net/datagrams.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orvane::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds expected wire bytes by hand, independently of PacketWriter.
struct Wire {
    // Holds what has been written so far. The methods return *this, so a message is one chained
    // expression, and `.b` is copied or compared before the temporary Wire is gone.
    Bytes b;
    Wire& u8(unsigned v) {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    // Low byte first: 0x1234 becomes 34 12. u32 writes its low half first through this method, so
    // 0xA1B2C3D4 becomes D4 C3 B2 A1.
    Wire& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Wire& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Sends the float's bit pattern, copied with memcpy because reading a float through an integer
    // pointer is undefined. 1.5f is 0x3FC00000 and goes out as 00 00 C0 3F.
    Wire& f32(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    // One length byte, then the characters without a terminator: "Ana" becomes 03 41 6E 61. The
    // length is cut to 8 bits while all characters are appended, so s must not exceed 255 bytes.
    Wire& str(const std::string& s) {
        u8(unsigned(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Writes 16 bytes: four letters, a u16 of 1, then kind at offset 6, the reliable flag at 7,
    // the id at 8, the sequence at 12 and the ack at 14. The tests below patch and cut headers by
    // these offsets.
    Wire& peer(unsigned kind, unsigned reliable, std::uint32_t id, unsigned seq, unsigned ack) {
        b.insert(b.end(), {'O', 'P', 'X', 'N'});
        return u16(1).u8(kind).u8(reliable).u32(id).u16(seq).u16(ack);
    }
    // Writes 12 bytes: four letters, a u16 of 1, the kind at offset 6, a zero byte at 7 and the
    // nonce at 8.
    Wire& master(unsigned kind, std::uint32_t nonce) {
        b.insert(b.end(), {'O', 'P', 'X', 'M'});
        return u16(1).u8(kind).u8(0).u32(nonce);
    }
};

TEST(Datagrams, HeadersHaveTheirFixedLayout) {
    PeerHeader h;
    h.kind = peer_kind::chat;
    h.reliable = true;
    h.connection_id = 0xA1B2C3D4;
    h.sequence = 0x1234;
    h.ack = 0xFFFF;
    const Bytes payload = {9, 8};
    const Bytes d = encode_peer_datagram(h, payload);
    // The kind is written as the literal 20 and not as peer_kind::chat, so renumbering the
    // constant fails here instead of changing both sides together.
    Wire expected;
    expected.peer(20, 1, 0xA1B2C3D4, 0x1234, 0xFFFF).u8(9).u8(8);
    EXPECT_EQ(d, expected.b);

    PacketReader r(d);
    PeerHeader back;
    ASSERT_TRUE(decode_peer_header(r, back));
    EXPECT_EQ(back.kind, 20);
    EXPECT_TRUE(back.reliable);
    EXPECT_EQ(back.connection_id, 0xA1B2C3D4u);
    EXPECT_EQ(back.sequence, 0x1234);
    EXPECT_EQ(back.ack, 0xFFFF);
    // Header decoding must stop right behind the 16 header bytes, leaving the reader on the
    // payload bytes 9 and 8.
    EXPECT_EQ(r.remaining(), 2u);

    const Bytes m = encode_master_header(master_kind::list_request, 0x01020304).take();
    EXPECT_EQ(m, Wire().master(4, 0x01020304).b);
    PacketReader mr(m);
    MasterHeader mh;
    ASSERT_TRUE(decode_master_header(mr, mh));
    EXPECT_EQ(mh.kind, 4);
    EXPECT_EQ(mh.nonce, 0x01020304u);
}

TEST(Datagrams, RecognisesAndRejectsHeaders) {
    const Bytes peer = Wire().peer(5, 0, 0, 0, 0).b;
    const Bytes master = Wire().master(2, 7).b;
    EXPECT_TRUE(is_peer_datagram(peer.data(), peer.size()));
    // 15 is one byte short of a peer header, as 11 further down is for a master header; the right
    // opening letters do not make up for a missing byte.
    EXPECT_FALSE(is_peer_datagram(peer.data(), 15));
    EXPECT_FALSE(is_peer_datagram(master.data(), master.size()));
    EXPECT_TRUE(is_master_datagram(master.data(), master.size()));
    EXPECT_FALSE(is_master_datagram(master.data(), 11));
    EXPECT_FALSE(is_master_datagram(peer.data(), peer.size()));
    EXPECT_FALSE(is_peer_datagram(nullptr, 0));

    auto peer_ok = [](const Bytes& b) {
        PacketReader r(b);
        PeerHeader h;
        return decode_peer_header(r, h);
    };
    auto master_ok = [](const Bytes& b) {
        PacketReader r(b);
        MasterHeader h;
        return decode_master_header(r, h);
    };
    Bytes v2 = master;
    // Offset 4 is the low byte of the u16 behind the four letters. With 2 in it the value is no
    // longer 1, and the whole header is refused.
    v2[4] = 2;
    EXPECT_FALSE(master_ok(v2));
    Bytes reserved = master;
    reserved[7] = 0x55;  // not checked
    EXPECT_TRUE(master_ok(reserved));
    Bytes pv2 = peer;
    pv2[4] = 2;
    EXPECT_FALSE(peer_ok(pv2));
    // In a peer header offset 7 is the reliable flag, and a 2 there is refused. The same offset in
    // a master header is ignored, as the reserved case above shows.
    Bytes flag = peer;
    flag[7] = 2;
    EXPECT_FALSE(peer_ok(flag));
    EXPECT_FALSE(peer_ok(master));
    EXPECT_FALSE(peer_ok(Bytes(peer.begin(), peer.end() - 1)));
    EXPECT_FALSE(master_ok(Bytes(master.begin(), master.end() - 1)));
}

TEST(Datagrams, ControlDatagramsHaveTheirLayout) {
    JoinRequest jr;
    jr.nonce = 0x11111111;
    jr.mod_hash = 0x22222222;
    jr.rejoin_token = 0x33333333;
    jr.hero_class = 3;
    jr.name = "Ana";
    // jr.stamp is left at its default, which appears on the wire as the 1 between nonce and
    // mod_hash. A new default would change these bytes.
    EXPECT_EQ(encode_join_request(jr),
              Wire().peer(1, 0, 0, 0, 0).u32(0x11111111).u32(1).u32(0x22222222).u32(0x33333333).u8(3).str("Ana").b);

    JoinAccept ja;
    ja.nonce = 0x11111111;
    ja.slot = 2;
    ja.rejoin_token = 0x44444444;
    ja.session = {"Runde", 6, true, 2, 5};
    // The connection id travels in the header, where the join request and the reject carry 0. The
    // session's fields follow the rejoin token, with the addon flag as one byte.
    EXPECT_EQ(encode_join_accept(0xCAFEF00D, ja), Wire()
                                                      .peer(2, 0, 0xCAFEF00D, 0, 0)
                                                      .u32(0x11111111)
                                                      .u8(2)
                                                      .u32(0x44444444)
                                                      .str("Runde")
                                                      .u8(6)
                                                      .u8(1)
                                                      .u8(2)
                                                      .u8(5)
                                                      .b);

    EXPECT_EQ(encode_join_reject({0x11111111, reject_reason::other_mods}),
              Wire().peer(3, 0, 0, 0, 0).u32(0x11111111).u8(3).b);
}

TEST(Datagrams, ChannelPayloadsHaveTheirLayout) {
    EXPECT_EQ(encode_player_info({4, 2, "Bo"}), Wire().u8(4).u8(2).str("Bo").b);
    EXPECT_EQ(encode_chat({0, "hi"}), Wire().u8(0).str("hi").b);
    const HeroState s{1.5f, -2.0f, 3, 1, 0x4000};
    EXPECT_EQ(encode_own_state({77, s}), Wire().u32(77).f32(1.5f).f32(-2.0f).u8(3).u8(1).u16(0x4000).b);

    WorldState ws;
    ws.host_ms = 1000;
    // Twenty entries overrun the cap. One entry takes 13 bytes (slot 1, x 4, y 4, level 1, gait 1,
    // facing 2), so the capped message has 4 + 1 + 208 = 213 bytes. The count at offset 4 must be
    // capped as well, or it would promise the reader entries that do not follow.
    for (int i = 0; i < 20; ++i) ws.entries.push_back({std::uint8_t(i), s});
    const Bytes w = encode_world_state(ws);
    EXPECT_EQ(w.size(), 4u + 1 + 16 * 13);  // never more than 16 entries
    EXPECT_EQ(w[4], 16);
}

TEST(Datagrams, MasterRequestsHaveTheirLayout) {
    RegisterRequest reg;
    reg.session_id = 0xA;
    reg.session_key = 0xB;
    reg.players = 2;
    reg.max_players = 4;
    reg.addon = true;
    reg.difficulty = 1;
    reg.host_class = 3;
    reg.mod_hash = 0xC;
    reg.name = "Orvane";
    // Between host_class and mod_hash the wire has a zero byte and a u32 of 1, although the test
    // sets no field for either. The order of the byte-sized values matters too: players 2,
    // max_players 4, addon 1, difficulty 1, host_class 3.
    EXPECT_EQ(
        encode_register(99, reg),
        Wire().master(1, 99).u32(0xA).u32(0xB).u8(2).u8(4).u8(1).u8(1).u8(3).u8(0).u32(1).u32(0xC).str("Orvane").b);
    EXPECT_EQ(encode_unregister(5, 0xA, 0xB), Wire().master(3, 5).u32(0xA).u32(0xB).b);

    const Bytes list = encode_list_request(6, 3);
    // The 12-byte header and the u16 page make 14 bytes, and 114 zero bytes fill the request up to
    // 128. The introduce request below has 12 + 4 = 16 bytes of content and 16 of filling.
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(Bytes(list.begin(), list.begin() + 14), Wire().master(4, 6).u16(3).b);
    EXPECT_EQ(Bytes(list.begin() + 14, list.end()), Bytes(114, 0));

    const Bytes intro = encode_introduce_me(7, 0x1234);
    ASSERT_EQ(intro.size(), 32u);
    EXPECT_EQ(Bytes(intro.begin(), intro.begin() + 16), Wire().master(6, 7).u32(0x1234).b);
    EXPECT_EQ(Bytes(intro.begin() + 16, intro.end()), Bytes(16, 0));
}

// A decoder run over bytes: true when the message was accepted.
using Decode = std::function<bool(PacketReader&)>;

// Puts header decoding in front of a body decoder on the same reader; && keeps the body from
// running when the header is refused. `body` is captured by value because the returned function
// outlives the parameter. The kind in `h` is not compared with the message under test.
Decode after_peer_header(std::function<bool(PacketReader&)> body) {
    return [body](PacketReader& r) {
        PeerHeader h;
        return decode_peer_header(r, h) && body(r);
    };
}

// Does the same for bodies behind the 12-byte master header, so cuts inside the header and cuts
// inside the body go through one loop.
Decode after_master_header(std::function<bool(PacketReader&)> body) {
    return [body](PacketReader& r) {
        MasterHeader h;
        return decode_master_header(r, h) && body(r);
    };
}

TEST(Datagrams, EveryKindRoundTripsAndEveryTruncationIsRejected) {
    const HeroState s{100.25f, 2000.5f, 2, 1, 16384};

    JoinRequest jr{0x5EED, 1, 0xABCD, 7, 2, "R\xC3\xA4tsel"};
    // The `_back` records live outside the case table so that the lambdas can fill them by
    // reference. In the loop the complete message is decoded after its shortened forms, so the
    // checks at the end see the values of the complete one.
    JoinRequest jr_back;
    JoinAccept ja{0x5EED, 15, 9, {"Sitzung", 16, false, 3, 4}};
    JoinAccept ja_back;
    JoinReject jj_back;
    PlayerInfo pi_back;
    WorldState ws{123456, {{0, s}, {3, s}}};
    WorldState ws_back;
    OwnState os_back;
    ChatLine ch_back;
    Registered rg_back;
    ListPage lp_back;
    Introduction in_back;

    const Bytes registered = Wire().master(2, 1).u32(42).u16(30).u32(0x5DB8D822).u16(40000).b;
    // Page 1 of 3 with two entries. An entry has 26 fixed bytes followed by its name with a length
    // byte. The second name is empty, so the message ends in a length byte of 0, and cutting off
    // that single byte must still be noticed.
    const Bytes list_page = Wire()
                                .master(5, 1)
                                .u16(1)
                                .u16(3)
                                .u16(0xFFFF)
                                .u8(2)
                                .u32(900)
                                .u32(0x0A000005)
                                .u16(26180)
                                .u8(2)
                                .u8(4)
                                .u8(1)
                                .u8(2)
                                .u8(3)
                                .u8(0)
                                .u32(1)
                                .u32(0xABCD)
                                .u16(7)
                                .str("Erste")
                                .u32(901)
                                .u32(0x0A000006)
                                .u16(26181)
                                .u8(1)
                                .u8(8)
                                .u8(0)
                                .u8(0)
                                .u8(1)
                                .u8(0)
                                .u32(2)
                                .u32(0)
                                .u16(0)
                                .str("")
                                .b;
    const Bytes introduce = Wire().master(8, 1).u32(0).u32(0xC0A80002).u16(5555).b;

    struct Case {
        const char* name;
        Bytes bytes;
        Decode decode;
    };
    const Case cases[] = {
        {"JoinRequest", encode_join_request(jr),
         after_peer_header([&](PacketReader& r) { return decode_join_request(r, jr_back); })},
        {"JoinAccept", encode_join_accept(1, ja),
         after_peer_header([&](PacketReader& r) { return decode_join_accept(r, ja_back); })},
        {"JoinReject", encode_join_reject({0x5EED, 2}),
         after_peer_header([&](PacketReader& r) { return decode_join_reject(r, jj_back); })},
        {"PlayerInfo", encode_player_info({5, 1, "Kira"}),
         [&](PacketReader& r) { return decode_player_info(r, pi_back); }},
        {"WorldState", encode_world_state(ws), [&](PacketReader& r) { return decode_world_state(r, ws_back); }},
        {"OwnState", encode_own_state({99, s}), [&](PacketReader& r) { return decode_own_state(r, os_back); }},
        {"Chat", encode_chat({3, "Hallo"}), [&](PacketReader& r) { return decode_chat(r, ch_back); }},
        {"Registered", registered, after_master_header([&](PacketReader& r) { return decode_registered(r, rg_back); })},
        {"ListPage", list_page, after_master_header([&](PacketReader& r) { return decode_list_page(r, lp_back); })},
        {"Introduce", introduce, after_master_header([&](PacketReader& r) { return decode_introduce(r, in_back); })},
    };
    // Each message is tried at every length from 0 to one byte short, then whole. The JoinRequest
    // has 16 header bytes, four u32 values, the class byte, a length byte and 7 name bytes, 41 in
    // all: lengths 0 to 40 must fail and 41 must pass.
    for (const Case& c : cases) {
        for (std::size_t n = 0; n < c.bytes.size(); ++n) {
            PacketReader r(c.bytes.data(), n);
            EXPECT_FALSE(c.decode(r)) << c.name << " cut to " << n;
        }
        PacketReader r(c.bytes);
        EXPECT_TRUE(c.decode(r)) << c.name;
    }

    EXPECT_EQ(jr_back.nonce, 0x5EEDu);
    EXPECT_EQ(jr_back.stamp, 1u);
    EXPECT_EQ(jr_back.mod_hash, 0xABCDu);
    EXPECT_EQ(jr_back.rejoin_token, 7u);
    EXPECT_EQ(jr_back.hero_class, 2);
    EXPECT_EQ(jr_back.name, "R\xC3\xA4tsel");
    EXPECT_EQ(ja_back.slot, 15);
    EXPECT_EQ(ja_back.rejoin_token, 9u);
    EXPECT_EQ(ja_back.session.name, "Sitzung");
    EXPECT_EQ(ja_back.session.max_players, 16);
    EXPECT_FALSE(ja_back.session.addon);
    EXPECT_EQ(ja_back.session.difficulty, 3);
    EXPECT_EQ(ja_back.session.host_class, 4);
    EXPECT_EQ(jj_back.nonce, 0x5EEDu);
    EXPECT_EQ(jj_back.reason, 2);
    EXPECT_EQ(pi_back.slot, 5);
    EXPECT_EQ(pi_back.name, "Kira");
    EXPECT_EQ(ws_back.host_ms, 123456u);
    ASSERT_EQ(ws_back.entries.size(), 2u);
    EXPECT_EQ(ws_back.entries[1].slot, 3);
    // Exact comparison of floats is right here, because the coordinates travel as bit patterns and
    // are not rounded on the way.
    EXPECT_EQ(ws_back.entries[1].state.x, 100.25f);
    EXPECT_EQ(ws_back.entries[1].state.y, 2000.5f);
    EXPECT_EQ(ws_back.entries[1].state.facing, 16384);
    EXPECT_EQ(os_back.client_ms, 99u);
    EXPECT_EQ(os_back.state.level, 2);
    EXPECT_EQ(os_back.state.gait, 1);
    EXPECT_EQ(ch_back.slot, 3);
    EXPECT_EQ(ch_back.text, "Hallo");
    EXPECT_EQ(rg_back.public_number, 42u);
    EXPECT_EQ(rg_back.heartbeat_seconds, 30);
    EXPECT_EQ(rg_back.public_address, (NetAddress{0x5DB8D822, 40000}));
    EXPECT_EQ(lp_back.page, 1);
    EXPECT_EQ(lp_back.page_count, 3);
    ASSERT_EQ(lp_back.entries.size(), 2u);
    EXPECT_EQ(lp_back.entries[0].public_number, 900u);
    EXPECT_EQ(lp_back.entries[0].host, (NetAddress{0x0A000005, 26180}));
    EXPECT_EQ(lp_back.entries[0].max_players, 4);
    EXPECT_EQ(lp_back.entries[0].addon, 1);
    EXPECT_EQ(lp_back.entries[0].mod_hash, 0xABCDu);
    EXPECT_EQ(lp_back.entries[0].name, "Erste");
    EXPECT_EQ(lp_back.entries[1].stamp, 2u);
    EXPECT_EQ(lp_back.entries[1].name, "");
    EXPECT_EQ(in_back.client, (NetAddress{0xC0A80002, 5555}));
}

TEST(Datagrams, RangeChecksRejectMessagesAndLeaveRecordsAlone) {
    // Builds the body alone, since decode_join_accept is called below without a header decoder in
    // front of it.
    auto accept = [](unsigned slot, unsigned max) {
        return Wire().u32(1).u8(slot).u32(9).str("S").u8(max).u8(0).u8(0).u8(1).b;
    };
    auto rejects = [](const Bytes& b, auto decode) {
        PacketReader r(b);
        return !decode(r);
    };
    JoinAccept ja;
    // 7 is a marker that none of the refused messages carries, so a decoder that wrote the slot
    // before finishing its checks would be caught.
    ja.slot = 7;
    auto dec_accept = [&](PacketReader& r) { return decode_join_accept(r, ja); };
    EXPECT_TRUE(rejects(accept(1, 0), dec_accept));
    EXPECT_TRUE(rejects(accept(1, 17), dec_accept));
    EXPECT_TRUE(rejects(accept(16, 4), dec_accept));
    EXPECT_EQ(ja.slot, 7);  // unchanged by a rejected message
    // Slot 15 passes even with max_players 1: the slot is held below 16 and is not compared with
    // the session's size. This case comes after the marker check because an accepted message
    // overwrites ja.
    EXPECT_FALSE(rejects(accept(15, 1), dec_accept));

    PlayerInfo pi;
    EXPECT_TRUE(rejects(Wire().u8(16).u8(1).str("x").b, [&](PacketReader& r) { return decode_player_info(r, pi); }));

    JoinRequest jr;
    // The nonce of 0 is what gets this request refused; the cleaning test below has the same
    // numbers with nonce 1 and is accepted.
    EXPECT_TRUE(rejects(Wire().u32(0).u32(1).u32(0).u32(0).u8(1).str("x").b,
                        [&](PacketReader& r) { return decode_join_request(r, jr); }));

    WorldState ws;
    // All 17 entries are really present, so the refusal must come from the count being above 16
    // and not from missing bytes.
    Wire too_many;
    too_many.u32(0).u8(17);
    for (int i = 0; i < 17; ++i) too_many.u8(1).f32(0).f32(0).u8(0).u8(0).u16(0);
    EXPECT_TRUE(rejects(too_many.b, [&](PacketReader& r) { return decode_world_state(r, ws); }));

    ListPage lp;
    EXPECT_TRUE(rejects(Wire().u16(0).u16(1).u16(0).u8(9).b, [&](PacketReader& r) { return decode_list_page(r, lp); }));

    ChatLine ch;
    // Each of these texts is empty or becomes so once blanks and control characters are removed.
    // Such a chat line is refused as a whole, not delivered as a blank one.
    for (const char* empty : {"", "   ", "\t\r\n", "\x01\x7F"}) {
        EXPECT_TRUE(rejects(Wire().u8(1).str(empty).b, [&](PacketReader& r) { return decode_chat(r, ch); })) << empty;
    }
    EXPECT_TRUE(rejects(Wire().u8(1).u8(121).b, [&](PacketReader& r) { return decode_chat(r, ch); }));
}

TEST(Datagrams, ReceivedTextsAreCleaned) {
    JoinRequest jr;
    // The outer blanks are trimmed, the escape character and the tab vanish, and the broken byte
    // 0xFF turns into a question mark. The printable rest of the escape sequence, "[31m", stays.
    const Bytes b1 = Wire().u32(1).u32(1).u32(0).u32(0).u8(1).str(" \x1B[31mEvil\xFF\tName ").b;
    PacketReader r1(b1);
    ASSERT_TRUE(decode_join_request(r1, jr));
    EXPECT_EQ(jr.name, "[31mEvil?Name");

    ChatLine ch;
    // CR and LF vanish, while each of the two broken bytes becomes its own question mark.
    // append_typed_text differs here: it drops broken bytes without a trace.
    const Bytes b2 = Wire().u8(2).str("a\r\nb\xC0\xAF").b;
    PacketReader r2(b2);
    ASSERT_TRUE(decode_chat(r2, ch));
    EXPECT_EQ(ch.text, "ab??");
}

TEST(Datagrams, HeroStatesAreValidatedAndFacingIsPacked) {
    // A full turn has 65536 steps, counted from +x towards +y, so a quarter turn is 16384 and
    // three quarters are 49152. 65536 itself does not fit into 16 bits, hence the wrap to 0.
    EXPECT_EQ(pack_facing(1, 0), 0);
    EXPECT_EQ(pack_facing(0, 1), 16384);
    EXPECT_EQ(pack_facing(-1, 0), 32768);
    EXPECT_EQ(pack_facing(0, -1), 49152);
    EXPECT_EQ(pack_facing(1, -1e-9), 0);  // just below a full turn wraps to 0
    EXPECT_EQ(pack_facing(std::nan(""), 1), 0);
    // Unpacking yields a direction of length 1. The comparison needs a tolerance because the
    // cosine of a quarter turn does not come out as exactly 0 in floating point.
    const auto [fx, fy] = unpack_facing(16384);
    EXPECT_NEAR(fx, 0, 1e-9);
    EXPECT_NEAR(fy, 1, 1e-9);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(validate_hero_state({400000, -1000, 15, 3, 0}));
    // NaN needs its own case: comparisons such as x < low and x > high are both false for it, so a
    // plain range check would let it through. The limits themselves are allowed, as 400000 and
    // -1000 above show.
    EXPECT_FALSE(validate_hero_state({nan, 0, 0, 0, 0}));
    EXPECT_FALSE(validate_hero_state({0, inf, 0, 0, 0}));
    EXPECT_FALSE(validate_hero_state({0, -1000.5f, 0, 0, 0}));
    EXPECT_FALSE(validate_hero_state({400001, 0, 0, 0, 0}));
    EXPECT_FALSE(validate_hero_state({0, 0, 16, 0, 0}));
    EXPECT_FALSE(validate_hero_state({0, 0, 0, 4, 0}));
}

TEST(Datagrams, ModSetHashAndReasonTexts) {
    // An empty mod list hashes to 0 and not to the FNV start value 0x811C9DC5. Otherwise each
    // entry is lowercased and closed with a newline before hashing.
    EXPECT_EQ(mod_set_hash(std::vector<std::string>{}), 0u);
    const std::string line = "mymod 1.0\n";
    const std::uint32_t expected = fnv1a(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), 0x811C9DC5u);
    EXPECT_EQ(mod_set_hash({"MyMod 1.0"}), expected);
    EXPECT_EQ(mod_set_hash({"a 1", "b 1"}), mod_set_hash({"A 1", "B 1"}));
    // The order of the list counts, so two players with the same mods in a different order get
    // different hashes.
    EXPECT_NE(mod_set_hash({"a 1", "b 1"}), mod_set_hash({"b 1", "a 1"}));
    EXPECT_NE(mod_set_hash({"a 1"}), mod_set_hash({"a 2"}));
    const std::uint8_t one = 'a';
    EXPECT_EQ(fnv1a(&one, 1, 0x811C9DC5u), 0xE40C292Cu);  // FNV-1a 32 of "a"

    // The functions return C strings, so EXPECT_STREQ compares the characters where EXPECT_EQ
    // would compare pointers. Codes without a text of their own, such as 0, 9 and 6 below, get a
    // general wording.
    EXPECT_STREQ(leave_reason_text(1), "hat das Spiel verlassen");
    EXPECT_STREQ(leave_reason_text(4), "Host hat die Sitzung beendet");
    EXPECT_STREQ(leave_reason_text(0), "weg");
    EXPECT_STREQ(reject_reason_text(2), "anderer Engine-Stand");
    EXPECT_STREQ(reject_reason_text(9), "abgewiesen");
    EXPECT_STREQ(master_refusal_text(5), "fehlerhafte Anfrage");
    EXPECT_STREQ(master_refusal_text(6), "abgelehnt");
}

}  // namespace
}  // namespace orvane::net
