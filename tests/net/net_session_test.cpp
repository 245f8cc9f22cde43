/*
 * Drives NetSession through hosting, joining, chat, hero positions, its event log and the game
 * search, and ends with the check that hides remote heroes far off screen. The tests pass the time
 * in themselves while datagrams cross real loopback sockets, so loops waiting for a packet advance
 * a simulated clock and also sleep briefly. host() or join() opens a session, tick() moves it on,
 * poll_join() tells how a join ended and close() ends it. The fixture leaves the master server
 * empty; tests that need one open a socket to stand in for it.
 */
#include "net/net_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "data/settings.hpp"
#include "net/master_pages.hpp"
#include "net/session_rig.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "ui/menu_command.hpp"
#include "world/game_start.hpp"

namespace orvane::net {
namespace {

// World units per cell: the tests multiply cell counts by it to get hero positions, and the
// culling test uses it to turn screen offsets into world offsets.
constexpr double cell = 53.66563;

class NetSessionTest : public testing::Test {
protected:
    // Runs before each test, so every test gets its own game directory, no mods and no master
    // server unless it sets one.
    void SetUp() override {
        files_ = std::make_unique<GameFiles>(dir_.str("game"), dir_.str("no_mods"));
        install_mods(nullptr);
        settings_.master_server.clear();
    }

    std::unique_ptr<NetSession> make(NetSwitches switches, const Settings* settings = nullptr) {
        std::uint32_t counter = 0;
        // The counter is captured by value, so each session counts from the start: the first draw
        // is 0x01000193, the second 0x02000326. Two sessions made here therefore draw the same
        // sequence, and runs are repeatable.
        return std::make_unique<NetSession>(*files_, settings != nullptr ? *settings : settings_, switches,
                                            [counter]() mutable { return ++counter * 0x01000193u; });
    }

    // A port nobody on this machine holds right now.
    static std::uint16_t free_port() {
        // Binding to port 0 lets the system choose; the probe gives the port up when it goes out
        // of scope. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        UdpSocket probe;
        EXPECT_TRUE(probe.open(NetAddress{0x7F000001u, 0}));
        return probe.local_address().port;
    }

    static NetSwitches loopback(std::uint16_t port, const std::string& name) {
        NetSwitches s;
        s.bind = "127.0.0.1";
        s.port = std::to_string(port);
        s.name = name;
        return s;
    }

    // Steps both sessions with a frame clock until done() holds; false after 10 simulated seconds.
    bool step_until(NetSession& a, NetSession& b, const std::function<bool()>& done,
                    const std::function<void()>& frame = nullptr) {
        // Each pass is 0.01 s of session time, so 1000 passes make the 10 s, while the real sleep
        // gives datagrams time to arrive. The frame callback runs after both ticks and before
        // done(), and now_ carries on from one call to the next, so session time never jumps back.
        for (int i = 0; i < 1000; ++i) {
            now_ += 0.01;
            a.tick(now_);
            b.tick(now_);
            if (frame) frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    test::TempDir dir_;
    std::unique_ptr<GameFiles> files_;
    Settings settings_;
    double now_ = 0.0;
};

TEST_F(NetSessionTest, SettingsAndSwitchesGiveMasterBindPortAndName) {
    struct Case {
        const char* master_setting;
        std::optional<std::string> master_switch;
        std::int32_t net_port;
        std::optional<std::string> port_switch;
        std::optional<std::string> bind_switch;
        const char* background;
        const char* master_text;
        std::uint16_t port;
        std::uint32_t bind;
    };
    // Row by row: nothing set gives the defaults. A master without a port gets 26181, the port
    // switch 70000 is out of range and yields to the setting, and background "1" binds to
    // loopback. In the third row the switches win over the settings, and an explicit bind address
    // wins over background. In the last, a bad master port is reported, while the unusable port
    // and the three-part address fall back to the setting and to 0.
    const Case cases[] = {
        {"", std::nullopt, 0, std::nullopt, std::nullopt, "",
         "Master-Server: noch nicht festgelegt (orvane.ini master_server = host:port oder -master)", 26180, 0},
        {"10.0.0.9", std::nullopt, 26300, std::string("70000"), std::nullopt, "1",
         "Master-Server: 10.0.0.9 (10.0.0.9:26181)", 26300, 0x7F000001u},
        {"10.0.0.9", std::string("10.0.0.8:4000"), 70000, std::string("26400"), std::string("10.1.2.3"), "1",
         "Master-Server: 10.0.0.8:4000", 26400, 0x0A010203u},
        {"", std::string("10.0.0.8:notaport"), 26180, std::string("x1"), std::string("10.1.2"), "0",
         "Master-Server ungültig: ", 26180, 0},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.master_server = c.master_setting;
        settings.net_port = c.net_port;
        settings.player_name = "Ana";
        NetSwitches switches;
        switches.master = c.master_switch;
        switches.port = c.port_switch;
        switches.bind = c.bind_switch;
        switches.background = c.background;
        const auto session = make(switches, &settings);
        SCOPED_TRACE(c.master_text);
        // rfind with start 0 yields 0 just when the text begins with the expected part, so the
        // reason that follows "ungültig: " is left open.
        EXPECT_EQ(session->master_text().rfind(c.master_text, 0), 0u) << session->master_text();
        EXPECT_EQ(session->game_port(), c.port);
        EXPECT_EQ(session->bind_address().ip, c.bind);
        EXPECT_EQ(session->player_name(), "Ana");
        EXPECT_EQ(session->identity(3).name, "Ana");
    }
    NetSwitches unnamed;
    // Neither the switches nor the settings were given a name here, which brings out the fallback.
    EXPECT_EQ(make(unnamed)->identity(2).name, "Held");

    // Without a master the game search only explains the direct join.
    const auto session = make(unnamed);
    session->refresh_lobby(0.0);
    JoinDialog dialog;
    session->update_join_dialog(0.0, dialog);
    EXPECT_EQ(dialog.status, "Ohne Master-Server: \"Direkt verbinden\" mit IP:Port des Hosts.");
}

// The game search's name field is the player's: emptied, it stays empty frame after frame; only
// when the game search opens does an empty field take the stored name again.
TEST_F(NetSessionTest, GameSearchNameIsKeptAsTypedAndRefilledOnlyWhenItOpens) {
    NetSwitches named;
    named.name = "Ana";
    const auto session = make(named);
    JoinDialog dialog;
    // opened stands for the frame in which the game search appears; with the field still empty,
    // the stored name is filled in.
    dialog.opened = true;
    session->update_join_dialog(0.0, dialog);
    EXPECT_EQ(dialog.player_name, "Ana");

    dialog.opened = false;
    // Each value is one frame of typing. The three empty frames at the end would show a refill
    // that comes a frame late.
    for (const char* typed : {"AnaBob", "Bo", "B", "", "", ""}) {
        dialog.player_name = typed;
        session->update_join_dialog(0.0, dialog);
        EXPECT_EQ(dialog.player_name, typed);
    }
    EXPECT_EQ(session->player_name(), "B");  // the last name the field held

    dialog.opened = true;
    session->update_join_dialog(0.0, dialog);
    // The refill takes the stored "Ana", not the "B" that player_name() still reports, so these
    // are two separate values.
    EXPECT_EQ(dialog.player_name, "Ana");
    dialog.player_name = "Cleo";
    session->update_join_dialog(0.0, dialog);
    EXPECT_EQ(dialog.player_name, "Cleo");  // a name in the field stays when the search opens
}

TEST_F(NetSessionTest, HostAndGuestSeeEachOtherChatAndPart) {
    const std::uint16_t port = free_port();
    const auto host = make(loopback(port, "Hostin"));
    // The guest is given the host's port as well; its join has to work while the host is holding
    // that port.
    const auto guest = make(loopback(port, "Gast"));

    GameStart host_start;
    host_start.hero_class = 6;
    host_start.difficulty = 2;
    host_start.addon_world = true;
    NetStartRequest request;
    request.mode = 1;
    request.max_players = 1;  // a session is for at least two
    std::string error;
    ASSERT_TRUE(host->host(host_start, request, now_, error)) << error;
    ASSERT_NE(host->net_host(), nullptr);
    // The requested 1 is raised to 2, and a request without a session name gets "Orvane".
    EXPECT_EQ(host->net_host()->session_info().max_players, 2);
    EXPECT_EQ(host->net_host()->session_info().name, "Orvane");

    GameStart guest_start;
    guest_start.hero_class = 3;
    NetStartRequest join;
    join.mode = 2;
    join.address = "127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(guest->join(guest_start, join, now_, error)) << error;
    EXPECT_TRUE(guest->joining());

    GameStart joined;
    int result = 0;
    // poll_join gives 0 while the attempt is running, 1 on success and -1 on failure. The
    // predicate stops at either end and stores the value, so the next line can tell them apart and
    // print the reason.
    ASSERT_TRUE(step_until(*host, *guest, [&] { return (result = guest->poll_join(joined, error)) != 0; }));
    ASSERT_EQ(result, 1) << error;
    EXPECT_FALSE(guest->joining());
    // The guest keeps its own class, 3, while world class, addon and difficulty come from the
    // host's start.
    EXPECT_EQ(joined.hero_class, 3u);
    EXPECT_EQ(joined.world_class, 6u);
    EXPECT_TRUE(joined.addon_world);
    EXPECT_EQ(joined.difficulty, 2);

    // Each frame both send their hero; the host's walks along x.
    HeroState host_hero{100.0f * float(cell), 50.0f * float(cell), 0, 2, pack_facing(1.0, 0.0)};
    const HeroState guest_hero{40.0f * float(cell), 41.0f * float(cell), 0, 0, pack_facing(0.0, 1.0)};
    WorldCamera camera;
    // Captures by reference, so the host's hero moves on by 3 units per call. The guest waits to
    // see it past 101 cells: from 100 cells that is 53.67 units, which the host first exceeds in
    // its 18th frame (54).
    const auto frame = [&] {
        host_hero.x += 3.0f;
        host->game_frame(host_hero, now_, now_, 0.01, camera);
        guest->game_frame(guest_hero, now_, now_, 0.01, camera);
    };
    ASSERT_TRUE(step_until(
        *host, *guest,
        [&] { return !host->views().empty() && !guest->views().empty() && guest->views()[0].x > 101.0 * cell; },
        frame));
    // The host sits in slot 0 and the first guest in slot 1; each side lists the other and not
    // itself.
    EXPECT_EQ(host->view_slots(), std::vector<std::uint8_t>{1});
    EXPECT_NEAR(host->views()[0].x, guest_hero.x, 0.01);
    EXPECT_NEAR(host->views()[0].y, guest_hero.y, 0.01);
    EXPECT_FALSE(host->views()[0].moving);
    EXPECT_EQ(guest->view_slots(), std::vector<std::uint8_t>{0});
    EXPECT_TRUE(guest->views()[0].moving);
    // The host walks along x alone, so y has to match even though the x seen by the guest may lag
    // behind.
    EXPECT_NEAR(guest->views()[0].y, host_hero.y, 0.01);

    // Chat lines carry the speaker's name, while the session's own messages have an empty one;
    // comparing both fields keeps the two kinds apart.
    const auto has_line = [](const NetSession& s, const std::string& name, const std::string& text) {
        for (const NetLogLine& line : s.event_log()) {
            if (line.name == name && line.text == text) return true;
        }
        return false;
    };
    // Chat both ways: Enter opens, typed text, Enter sends.
    EXPECT_TRUE(guest->chat_input(ChatInput{true, false, false, ""}));
    // chat_input returns true when the session has used the input, also for the Enter that merely
    // opens the line.
    EXPECT_TRUE(guest->chat_open());
    EXPECT_TRUE(guest->chat_input(ChatInput{false, false, false, "Hallo Host"}));
    EXPECT_TRUE(guest->chat_input(ChatInput{true, false, false, ""}));
    EXPECT_FALSE(guest->chat_open());
    host->send_chat("Hallo Gast");
    ASSERT_TRUE(step_until(*host, *guest, [&] {
        return has_line(*host, "Gast", "Hallo Host") && has_line(*guest, "Hostin", "Hallo Gast");
    }));
    const OverlayFrame overlay = guest->overlay_frame(0.0, 0.0, 0, camera, now_);
    ASSERT_NE(overlay.last_chat, nullptr);
    // last_chat is keyed by slot, so the host's greeting must be found under 0.
    EXPECT_EQ(overlay.last_chat->count(0), 1u);
    EXPECT_EQ(overlay.status.rfind("Mehrspieler: \"Orvane\" bei 127.0.0.1:", 0), 0u) << overlay.status;

    // The guest leaves; the host tells and drops its hero.
    guest->close(now_);
    EXPECT_FALSE(guest->active());
    ASSERT_TRUE(step_until(*host, *guest, [&] { return host->net_host()->clients().empty(); }));
    EXPECT_TRUE(has_line(*host, "", "Gast: hat das Spiel verlassen"));
    host->close(now_);
    EXPECT_EQ(host->event_log().back().text, "Sitzung beendet");
    // Without a session the Enter key is not taken, so the chat line cannot open.
    EXPECT_FALSE(host->chat_input(ChatInput{true, false, false, ""}));
}

// A line a guest says once its host has ended the session reaches nobody: its own chat says so at once.
TEST_F(NetSessionTest, ALineNobodyWillHearShowsAsNotSent) {
    const std::uint16_t port = free_port();
    const auto host = make(loopback(port, "Hostin"));
    const auto guest = make(loopback(port, "Gast"));
    std::string error;
    NetStartRequest request;
    request.mode = 1;
    ASSERT_TRUE(host->host(GameStart{}, request, now_, error)) << error;
    NetStartRequest join;
    join.mode = 2;
    join.address = "127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(guest->join(GameStart{}, join, now_, error)) << error;
    GameStart joined;
    ASSERT_TRUE(step_until(*host, *guest, [&] { return guest->poll_join(joined, error) == 1; })) << error;
    // Asks for an empty name, so the guest's text shown as ordinary chat would not count; it has
    // to be a message from the session itself.
    const auto has_line = [&](const std::string& text) {
        for (const NetLogLine& line : guest->event_log()) {
            if (line.name.empty() && line.text == text) return true;
        }
        return false;
    };
    host->close(now_);
    // The guest must have heard of the end before it speaks; otherwise its line could still be on
    // its way to a host it believes to be there.
    ASSERT_TRUE(step_until(*host, *guest, [&] { return has_line("Verbindung: Host: Host hat die Sitzung beendet"); }));
    guest->send_chat("Noch jemand da?");
    // One tick without any time passing has to be enough for the notice.
    guest->tick(now_);
    EXPECT_TRUE(has_line("Nicht gesendet: Noch jemand da?"));
}

TEST_F(NetSessionTest, FailedStartsSayWhyAndTheLogKeeps32Lines) {
    const std::uint16_t port = free_port();
    UdpSocket holder;
    // Occupies the game port so that the first host() fails on it. The error is compared up to the
    // bracket, since the system's own reason follows there.
    ASSERT_TRUE(holder.open(NetAddress{0x7F000001u, port}));
    const auto session = make(loopback(port, "Ana"));
    std::string error;
    NetStartRequest request;
    request.max_players = 40;
    EXPECT_FALSE(session->host(GameStart{}, request, 0.0, error));
    EXPECT_EQ(error.rfind("Sitzung nicht geöffnet, UDP-Port " + std::to_string(port) + " belegt oder gesperrt (", 0),
              0u)
        << error;
    EXPECT_FALSE(session->active());
    // Once the port is free, the same session and request must succeed, so a failed start may
    // leave nothing behind that blocks the next one. The wish for 40 players is cut to 16.
    holder.close();
    ASSERT_TRUE(session->host(GameStart{}, request, 0.0, error)) << error;
    EXPECT_EQ(session->net_host()->session_info().max_players, 16);

    // 300 does not fit into one byte of an IPv4 address, so the text is refused before any packet
    // is sent.
    request.address = "300.1.1.1:5";
    EXPECT_FALSE(session->join(GameStart{}, request, 0.0, error));
    EXPECT_EQ(error.rfind("Adresse \"300.1.1.1:5\": ", 0), 0u) << error;
    EXPECT_FALSE(session->active());  // a join closes any hosted session first

    // 40 lines into a log of 32 push out the first 8 and whatever the earlier starts logged, which
    // leaves "Zeile 8" in front.
    for (int i = 0; i < 40; ++i) session->log_line("Zeile " + std::to_string(i), double(i));
    ASSERT_EQ(session->event_log().size(), NetSession::max_log_lines);
    EXPECT_EQ(session->event_log().front().text, "Zeile 8");
}

// 400,000 wrong cookies in 20 s, eight from each of 50,000 addresses, silence every one of those
// addresses, yet the log gets a line a minute: each names one address and counts the others.
TEST_F(NetSessionTest, AFloodOfSilencedAddressesLogsALineAMinute) {
    // Set up before the session so that its output is caught from the start.
    test::LogCapture log(dir_);
    // This session neither hosts nor joins. The rig runs the host under flood, and the session
    // just turns the collected events into log lines.
    const auto session = make(NetSwitches{});
    test::SessionRig rig;
    rig.open_to_flood();
    JoinRequest request;
    request.nonce = 5;
    request.mod_hash = test::test_mod_hash;
    request.name = "Flut";
    std::vector<std::vector<std::uint8_t>> wrong_cookies;
    // The eight requests are encoded once and reused for every address; encoding them 400,000
    // times would bring nothing new.
    for (std::uint32_t cookie = 1; cookie <= 8; ++cookie) wrong_cookies.push_back(encode_join_request(request, cookie));
    const int addresses = 50000;
    for (int i = 0; i < addresses; ++i) {
        for (const auto& bytes : wrong_cookies) rig.flood.from(NetAddress{0x0B000000u + std::uint32_t(i), 1000}, bytes);
        // Runs the clock after every 25th address: 2000 runs of 0.01 s give the 20 s, with 200
        // requests in each.
        if (i % 25 == 24) rig.run(0.01);
    }
    // Addresses silenced after the first line are held back for the next report, so the clock has
    // to pass one more interval before the log is complete.
    rig.run(NetHost::silence_report_interval + 1.0, 0.1);
    ASSERT_EQ(rig.flood.senders_heard(), std::size_t(addresses));
    session->log_events(rig.host_events, rig.now);

    const std::string text = log.text();
    const std::regex line(
        "Mehrspieler: Beitrittsanfragen und Abmeldungen von 11\\.[0-9.]+( und ([0-9]+) weiteren Adressen)? "
        "eine Minute lang ignoriert \\(zu viele falsche Cookies, Tokens oder Kennungen\\)\n");
    int lines = 0, silenced = 0;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), line); m != std::sregex_iterator(); ++m) {
        ++lines;
        // A line stands for the address it names plus the optional count. If the first names one
        // address alone, the second must say 49998 more: 1 + 1 + 49998 = 50000.
        silenced += 1 + ((*m)[2].matched ? std::stoi((*m)[2].str()) : 0);
    }
    EXPECT_EQ(silenced, addresses);
    EXPECT_EQ(lines, 2);
    EXPECT_LT(text.size(), 1000u) << text.substr(0, 1000);
}

TEST_F(NetSessionTest, JoinToNobodyFailsAndCancelEndsTheAttempt) {
    const std::uint16_t port = free_port();
    const auto guest = make(loopback(port, "Gast"));
    NetStartRequest join;
    join.address = "127.0.0.1:" + std::to_string(port);
    std::string error;
    ASSERT_TRUE(guest->join(GameStart{}, join, 0.0, error));
    GameStart out;
    int result = 0;
    // Whole seconds go by without any real waiting, because no answer is expected. The loop stops
    // at the first result, which has to come within 12 s of session time.
    for (int i = 0; i < 12 && result == 0; ++i) {
        guest->tick(double(i + 1));
        result = guest->poll_join(out, error);
    }
    EXPECT_EQ(result, -1);
    EXPECT_NE(error.find("antwortet nicht"), std::string::npos) << error;
    EXPECT_FALSE(guest->joining());

    ASSERT_TRUE(guest->join(GameStart{}, join, 20.0, error));
    guest->cancel_join(20.5);
    EXPECT_FALSE(guest->joining());
    EXPECT_FALSE(guest->active());
    // A cancelled attempt is forgotten rather than reported as failed: 0, not -1.
    EXPECT_EQ(guest->poll_join(out, error), 0);
}

TEST_F(NetSessionTest, NoncesOfJoinAndLobbyAreDrawnFromTheSessionsSource) {
    UdpSocket master;
    ASSERT_TRUE(master.open(NetAddress{0x7F000001u, 0}));
    Settings settings = settings_;
    settings.master_server = master.local_address().to_string();
    std::vector<std::uint32_t> drawn;
    // Each draw gives a different value, 0x0BAD0000, 0x0BAD1111 and so on, and is written down, so
    // a nonce can be traced to the draw it came from. The list is declared before the session and
    // so outlives the source that refers to it.
    NetSession guest(*files_, settings, loopback(free_port(), "Gast"), [&drawn] {
        drawn.push_back(0x0BAD0000u + std::uint32_t(drawn.size()) * 0x1111u);
        return drawn.back();
    });

    NetStartRequest join;
    join.address = "127.0.0.1:" + std::to_string(free_port());
    std::string error;
    ASSERT_TRUE(guest.join(GameStart{}, join, 0.0, error)) << error;
    ASSERT_NE(guest.net_client(), nullptr);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(guest.net_client()->nonce(), drawn.back());
    guest.cancel_join(0.1);

    const std::size_t before = drawn.size();
    guest.refresh_lobby(1.0);
    // Exactly one draw belongs to a refresh; this makes drawn.back() the list request's nonce
    // further down.
    ASSERT_EQ(drawn.size(), before + 1);
    Datagram d;
    bool asked = false;
    // Waits up to 200 times 5 ms for the request. The session is not ticked meanwhile, so
    // refresh_lobby has to send it without further help.
    for (int i = 0; i < 200 && !asked; ++i) {
        asked = master.receive(d);
        if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(asked);
    PacketReader r(d.bytes);
    MasterHeader h;
    ASSERT_TRUE(decode_master_header(r, h));
    EXPECT_EQ(h.kind, master_kind::list_request);
    EXPECT_EQ(h.nonce, drawn.back());
}

// The game search against a stand-in master on this machine: the list shows once all its pages
// are in, each row as the master listed it, marked joinable or not, with the ping of a listed
// host that answers.
TEST_F(NetSessionTest, GameSearchShowsTheLiveListOfAStandInMaster) {
    UdpSocket master;
    ASSERT_TRUE(master.open(NetAddress{0x7F000001u, 0}));
    UdpSocket listed_host;
    ASSERT_TRUE(listed_host.open(NetAddress{0x7F000001u, 0}));
    Settings settings = settings_;
    settings.master_server = master.local_address().to_string();
    NetSession session(*files_, settings, loopback(free_port(), "Ana"), seeded_random(5));

    ListEntry ours;
    ours.public_number = 7;
    ours.host = listed_host.local_address();
    ours.players = 2;
    ours.max_players = 4;
    ours.difficulty = 1;
    ours.stamp = engine_build_stamp;
    ours.mod_hash = session.mod_hash();
    ours.name = "Netzprobe";
    // Differs from ours in a single bit of the mod hash while the build stamp stays equal, so the
    // hash alone must make the row not joinable.
    ListEntry foreign = ours;
    foreign.public_number = 8;
    foreign.host = NetAddress{0x7F000001u, 9};  // nobody answers there
    foreign.addon = 1;
    foreign.difficulty = 3;
    foreign.mod_hash = ours.mod_hash ^ 1u;
    foreign.name = "Fremde Mods";

    JoinDialog dialog;
    dialog.opened = true;
    session.refresh_lobby(now_);
    session.update_join_dialog(now_, dialog);
    EXPECT_EQ(dialog.status, "Master-Server: frage den Master-Server");
    EXPECT_TRUE(dialog.rows.empty());

    int pages_sent = 0;
    bool rows_after_first_page = false;
    // The session is not ticked in this loop: update_join_dialog has to fetch the pages and
    // measure the pings by itself. 3000 passes allow 30 s of session time.
    for (int i = 0; i < 3000; ++i) {
        now_ += 0.01;
        Datagram d;
        while (master.receive(d)) {
            PacketReader r(d.bytes);
            MasterHeader h;
            if (!decode_master_header(r, h) || h.kind != master_kind::list_request) continue;
            const std::uint16_t page = r.get_u16();
            // Returns the page that was asked for, with the request's nonce and a total of 2. With
            // one entry per page, the list needs both of them.
            const auto bytes = test::list_page(h.nonce, page, 2, {page == 0 ? ours : foreign});
            master.send_to(d.sender, bytes.data(), bytes.size());
            ++pages_sent;
        }
        while (listed_host.receive(d)) {
            PacketReader r(d.bytes);
            PeerHeader h;
            if (!decode_peer_header(r, h) || h.kind != peer_kind::ping) continue;
            PacketWriter w;
            // The pong repeats the ping's number and header, changing just the kind, so that the
            // session can match the answer to its question.
            w.put_u32(r.get_u32());
            h.kind = peer_kind::pong;
            const auto bytes = encode_peer_datagram(h, w.bytes());
            listed_host.send_to(d.sender, bytes.data(), bytes.size());
        }
        dialog.opened = false;
        session.update_join_dialog(now_, dialog);
        // One page out of two is not a list yet; rows showing up at this point would mean a
        // half-filled game search.
        if (pages_sent == 1 && !dialog.rows.empty()) rows_after_first_page = true;
        // The ping comes in later than the rows, so waiting for two rows alone would end the loop
        // too early.
        if (dialog.rows.size() == 2 && dialog.rows[0].ping_ms >= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(rows_after_first_page);
    EXPECT_EQ(dialog.status, "Liste: 2 Sitzungen");
    // Describes the last update before the loop ended, the one that brought the ping into the row.
    EXPECT_TRUE(dialog.rows_changed);
    ASSERT_EQ(dialog.rows.size(), 2u);
    const LobbyRow& a = dialog.rows[0];
    EXPECT_EQ(a.name, "Netzprobe");
    EXPECT_EQ(a.address, listed_host.local_address().to_string());
    EXPECT_EQ(a.players, 2u);
    EXPECT_EQ(a.max_players, 4u);
    EXPECT_FALSE(a.addon);
    EXPECT_EQ(a.difficulty, 1u);
    EXPECT_EQ(a.session_number, 7u);
    EXPECT_TRUE(a.compatible);
    EXPECT_GE(a.ping_ms, 0);
    const LobbyRow& b = dialog.rows[1];
    EXPECT_EQ(b.name, "Fremde Mods");
    EXPECT_EQ(b.address, "127.0.0.1:9");
    EXPECT_TRUE(b.addon);
    EXPECT_EQ(b.difficulty, 3u);
    EXPECT_FALSE(b.compatible);
    // -1 stands for no answer; the row is listed all the same.
    EXPECT_EQ(b.ping_ms, -1);

    // A message of the player's own stays over the list's line; the rows still follow the list.
    dialog.status = "Beitritt abgebrochen";
    // Clearing the rows shows that the update puts them back although it leaves the status
    // untouched.
    dialog.rows.clear();
    session.update_join_dialog(now_, dialog);
    EXPECT_EQ(dialog.status, "Beitritt abgebrochen");
    EXPECT_EQ(dialog.rows.size(), 2u);
}

// A system whose random source cannot be read opens no session: the start fails with the reason
// and the program goes on; a source that fails while a session runs ends the session only.
TEST_F(NetSessionTest, AnUnreadableRandomSourceFailsTheStartAndEndsNoProgram) {
    UdpSocket master;
    ASSERT_TRUE(master.open(NetAddress{0x7F000001u, 0}));
    Settings settings = settings_;
    settings.master_server = master.local_address().to_string();
    const std::uint16_t port = free_port();
    bool broken = true;
    std::uint32_t drawn = 0;
    // Reads broken by reference, so the test can switch the failure on and off while the session
    // lives.
    NetSession session(*files_, settings, loopback(port, "Ana"), [&]() -> std::uint32_t {
        if (broken) throw std::runtime_error("Zufallsquelle des Systems nicht lesbar (Fehler 38)");
        return ++drawn * 0x9E3779B9u;
    });

    std::string error;
    EXPECT_FALSE(session.host(GameStart{}, NetStartRequest{}, 0.0, error));
    EXPECT_EQ(error, "Sitzung nicht geöffnet: Zufallsquelle des Systems nicht lesbar (Fehler 38)");
    EXPECT_FALSE(session.active());
    ASSERT_FALSE(session.event_log().empty());
    // The reason given to the caller is also the last line in the event log.
    EXPECT_EQ(session.event_log().back().text, error);
    // The source fails after the port may already have been opened, so opening it here proves the
    // failed start let go of it. It is closed again for the later host().
    UdpSocket holder;  // the game port was given back
    EXPECT_TRUE(holder.open(NetAddress{0x7F000001u, port}));
    holder.close();

    NetStartRequest join;
    join.address = "127.0.0.1:" + std::to_string(port);
    EXPECT_FALSE(session.join(GameStart{}, join, 0.0, error));
    EXPECT_EQ(error, "Verbindung nicht möglich: Zufallsquelle des Systems nicht lesbar (Fehler 38)");
    EXPECT_FALSE(session.joining());
    // Refreshing has no error to return, so the reason is looked for in the event log, and the
    // dialog has to stay without rows.
    session.refresh_lobby(0.0);
    JoinDialog dialog;
    session.update_join_dialog(0.0, dialog);
    EXPECT_TRUE(dialog.rows.empty());
    EXPECT_EQ(session.event_log().back().text,
              "Spielsuche nicht möglich: Zufallsquelle des Systems nicht lesbar (Fehler 38)");

    broken = false;
    ASSERT_TRUE(session.host(GameStart{}, NetStartRequest{}, 1.0, error)) << error;
    // The exception thrown inside tick() must be caught there: the session ends and the call
    // returns normally.
    broken = true;  // the next registration at the master needs a draw
    session.tick(1.5);
    EXPECT_FALSE(session.active());
    bool aborted = false;
    for (const NetLogLine& line : session.event_log()) {
        // Searched for anywhere in the log, because closing the session adds "Sitzung beendet"
        // after it.
        aborted |= line.text == "Sitzung abgebrochen: Zufallsquelle des Systems nicht lesbar (Fehler 38)";
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(session.event_log().back().text, "Sitzung beendet");
}

}  // namespace
}  // namespace orvane::net

namespace orvane::net {
namespace {

// Uses cell from the unnamed namespace above, which is the same one when reopened in this source
// file.
TEST(RemoteHeroCulling, GenerousMarginAboveAndTwiceBelow) {
    WorldCamera camera;
    camera.zoom = 2.0;
    camera.width = 800;
    camera.height = 600;
    // Centre the view on a world point, then move the hero by whole screen pixels.
    const double wx = 3000.0, wy = 2000.0;
    double px = 0.0, py = 0.0;
    // The first call uses the camera's starting position to learn where the point falls. Moving
    // the camera by the distance from the centre (400, 300), divided by the zoom, brings it there,
    // and the second call confirms it.
    remote_hero_ground_point(camera, wx, wy, px, py);
    camera.x = (px - 400.0) / 2.0;
    camera.y = (py - 300.0) / 2.0;
    remote_hero_ground_point(camera, wx, wy, px, py);
    ASSERT_NEAR(px, 400.0, 1e-6);
    ASSERT_NEAR(py, 300.0, 1e-6);
    // A screen offset (dx, dy) is the world offset (dx / 2 + dy, dy - dx / 2) in screen units.
    const auto at = [&](double dx, double dy) {
        // Undoes zoom and tilt. For dx = 96, dy = 0: 96 / 2 * cell / 48 is one cell, so the world
        // offset is half a cell in x and minus half a cell in y.
        const double sx = dx / camera.zoom * cell / 48.0, sy = dy / camera.zoom * cell / 24.0;
        return std::pair<double, double>{wx + (sx + sy) / 2.0, wy + (sy - sx) / 2.0};
    };
    struct Case {
        double frame_x, frame_y;
        bool culled;
    };
    // The limits fit a margin of 400 on the left, right and top and 800 below, each times the zoom
    // of 2. On the left, -797 is still drawn and -999 is not; below, 1400 pixels past the edge is
    // drawn and 1602 is not. Above and to the right, 802 pixels out is culled.
    const Case cases[] = {
        {400, 300, false},
        {-500 * 2.0 + 1, 300, true},
        {-399 * 2.0 + 1, 300, false},
        {400, 600 + 700 * 2.0, false},
        {400, 600 + 801 * 2.0, true},
        {400, -401 * 2.0, true},
        {800 + 401 * 2.0, 300, true},
    };
    for (const Case& c : cases) {
        const auto [x, y] = at(c.frame_x - 400.0, c.frame_y - 300.0);
        double fx = 0.0, fy = 0.0;
        remote_hero_ground_point(camera, x, y, fx, fy);
        // Checks first that the hero landed on the intended pixel, so that a wrong verdict points
        // to the margins and not to the conversion.
        EXPECT_NEAR(fx, c.frame_x, 1e-6);
        EXPECT_NEAR(fy, c.frame_y, 1e-6);
        EXPECT_EQ(remote_hero_culled(camera, x, y), c.culled) << c.frame_x << ", " << c.frame_y;
    }
}

}  // namespace
}  // namespace orvane::net
