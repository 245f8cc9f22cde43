// The Session's own failure lines, written where the Session writes them, through a flood of other
// lines and a kill.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/log.hpp"
#include "data/log_tally.hpp"
#include "net/net_start_request.hpp"
#include "net/udp_socket.hpp"
#include "save/save_slots.hpp"
#include "session_driver.hpp"
#include "shell/session.hpp"
#include "support/log_kill.hpp"
#include "world/game_session.hpp"
#include "world/game_start.hpp"

namespace orvane::test {
namespace {

// The log's clock, held while the Session does the work that fails: to the log its failure lines
// come right after the flood, however long the passes take on this machine, so that no credit the
// flood left unspent is refilled in between.
std::atomic<std::uint64_t> held_ms{0};

std::uint64_t steady_ms() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::uint64_t held_clock() {
    const std::uint64_t held = held_ms.load();
    return held != 0 ? held : steady_ms();
}

// Passes until the game left its loading screen; the child ends with `code` when it never does.
void leave_loading(SessionDriver& d, int code) {
    if (!d.run_until([&] { return d.state() != FlowState::loading; })) _exit(code);
}

// A run killed a second and a half after a flood from one call site and from 260 places of 19 lines
// each, which leave the other lines no room. Right after it the Session fails at its own work: a
// hosted game on a port that is taken, a load of a broken hero file, a load of a save that does not
// apply, a save into a folder that cannot be made, a picture into a folder that does not exist. Each
// failure line is in the file; the Session's other lines of that time are not.
TEST(SessionLogKilled, TheFailureLinesAreOnDiskAfterAFloodOverManyPlaces) {
    TempDir dir;
    const std::string path = dir.str("orvane.log");
    log_and_kill(
        path,
        [&dir, &path] {
            net::UdpSocket taken;
            if (!taken.open(net::NetAddress{0x7F000001u, 0})) _exit(2);
            const std::string port = std::to_string(taken.local_address().port);
            auto driver = std::make_unique<SessionDriver>(
                std::vector<std::string>{"-bind", "127.0.0.1", "-port", port, "-name", "Hostin"});
            SessionDriver& d = *driver;
            // The killed child leaves the driver's folder to the test.
            write_text(dir.path() / "driver.txt", d.dir.str());
            // The driver logs to a file of its own: the test's file takes over.
            LogLimits limits;
            limits.clock_ms = held_clock;
            set_log_limits(limits);
            if (open_log_file(path) == nullptr) _exit(3);

            flood_of_names();
            flood_over_places(260, 19);
            held_ms = held_clock();

            GameStart hosted;
            hosted.hero_class = 1;
            NetStartRequest request;
            request.mode = 1;
            request.session_name = "Probe";
            request.player_name = "Hostin";
            d.session().start_net_game(hosted, request);

            write_text(d.dir.path() / "broken.hro", "kein Held");
            GameStart broken;
            broken.hero_class = 1;
            broken.hero_file = d.dir.str("broken.hro");
            SessionAccess::start_game(d.session(), broken);
            leave_loading(d, 4);

            SessionAccess::saves(d.session())->pendingPayload = {1, 2, 3, 4, 5, 6, 7, 8};
            GameStart loaded;
            loaded.hero_class = 1;
            SessionAccess::start_game(d.session(), loaded);
            leave_loading(d, 5);

            GameStart fresh;
            fresh.hero_class = 2;
            SessionAccess::start_game(d.session(), fresh);
            if (!d.run_until_state(FlowState::game)) _exit(6);
            std::filesystem::remove_all(d.dir.path() / "save");
            write_text(d.dir.path() / "save", "kein Ordner");
            SessionAccess::saves(d.session())->save(3, "Abend", &d.game(), d.game().interaction);
            SessionAccess::screenshot(d.session(), d.dir.str("fehlt/bild.bmp"));
            d.run_passes(5);
            held_ms = 0;
            // Killed while the Session runs: nothing ends it or closes the log.
            static_cast<void>(driver.release());
        },
        std::chrono::milliseconds(1500));
    if (std::filesystem::exists(dir.path() / "driver.txt")) {
        std::filesystem::remove_all(read_text_lf(dir.path() / "driver.txt"));
    }

    const LogTally t = tally_log(read_text_lf(path));
    struct Expected {
        const char* what;
        const char* line;
    };
    const Expected failures[] = {
        {"the network", R"(Mehrspieler: Sitzung nicht geöffnet, UDP-Port [0-9]+ belegt oder gesperrt \(.+\))"},
        {"the hosted game", R"(Sitzung: Hosten nicht möglich: Sitzung nicht geöffnet, .+)"},
        {"the load of a hero file", R"(Sitzung: Laden fehlgeschlagen: .+)"},
        {"the load of a save", R"(Spielstand: Laden fehlgeschlagen: .+)"},
        {"the save", R"(Spielstand: Platz 3 "Abend" NICHT geschrieben \([0-9]+ Byte\))"},
        {"the picture", R"(Bild .*bild\.bmp nicht gespeichert: .+)"},
    };
    for (const Expected& e : failures) {
        const std::regex line(e.line);
        EXPECT_TRUE(std::any_of(t.lines.begin(), t.lines.end(),
                                [&](const std::string& written) { return std::regex_match(written, line); }))
            << e.what << ": " << t.written << " lines written, the last: " << (t.lines.empty() ? "" : t.lines.back());
    }
    // The flood left no room: the game that started after it is not in the file.
    EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), "Sitzung: Spiel läuft"), 0);
}

}  // namespace
}  // namespace orvane::test
