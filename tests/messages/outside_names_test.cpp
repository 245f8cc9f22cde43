// The table of names that could cut a text, forge a line or show differently on another build,
// run through every kind of message and log line that prints a name from outside: each is one
// line, shows the name in its shown form and nothing of it raw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav_reader.hpp"
#include "data/creature_table.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/item_table.hpp"
#include "data/mod_set.hpp"
#include "data/pak_archive.hpp"
#include "data/record_archive.hpp"
#include "data/settings.hpp"
#include "data/shown_name.hpp"
#include "data/sound_profiles.hpp"
#include "data/text_table.hpp"
#include "drive/autopilot.hpp"
#include "drive/flow_script.hpp"
#include "drive/route_file.hpp"
#include "launcher/launcher_text.hpp"
#include "net/master_pages.hpp"
#include "net/net_session.hpp"
#include "net/net_start_request.hpp"
#include "net/udp_socket.hpp"
#include "net/wire_text.hpp"
#include "render/model_archive.hpp"
#include "sample_game/creature_table_writer.hpp"
#include "sample_game/mdl_writer.hpp"
#include "sample_game/pak_writer.hpp"
#include "sample_game/record_writer.hpp"
#include "sample_game/script_writer.hpp"
#include "sample_game/text_table_writer.hpp"
#include "sample_game/world_sector_writer.hpp"
#include "script/script_memory.hpp"
#include "script/script_record.hpp"
#include "script/script_tree.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"
#include "world/cell_grid.hpp"
#include "world/creature_types.hpp"
#include "world/game_script_host.hpp"
#include "world/game_start.hpp"
#include "world/population.hpp"
#include "world/sector_store.hpp"

namespace orvane {
namespace {

using test::OutsideName;

// Where a name's shown form differs from it, the text holds none of its raw bytes.
void expect_no_raw(const std::string& text, const std::string& shown, const std::string& raw) {
    // When both forms are equal the name is expected in the text, so a search for the raw bytes
    // would fail on correct output. The same guard lets callers pass an empty pair: find("")
    // succeeds at position 0 in every string and would otherwise count as a raw hit.
    if (shown != raw) {
        EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
}

// What one name must look like in a text that printed it: no NUL, CR or LF, the shown form
// present, and, where the shown form differs, not the raw bytes.
void expect_shown(const std::string& text, const std::string& shown, const std::string& raw) {
    EXPECT_TRUE(test::one_line(text)) << text;
    // An empty shown form is found in every text, so for an empty pair only the one-line check
    // above has any force.
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    expect_no_raw(text, shown, raw);
}

// The log's lines; the log has none but whole lines, so a forged one would stand on its own.
bool has_line(const std::string& log, const std::string& line) {
    // Only whole lines are compared, so text before or after the expected line makes it a miss.
    // getline removes the LF alone; a stray CR stays in the line and also prevents a match.
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
        if (l == line) return true;
    }
    return false;
}

// The route parser splits a line into words at whitespace and cuts it at '#'.
bool fits_a_word(const std::string& raw) {
    // The cast matters because isspace is undefined for negative char values, which the bytes of
    // UTF-8 text can have where char is signed. An empty name fits, and so does a name with a NUL,
    // since NUL is neither '#' nor whitespace.
    return std::none_of(raw.begin(), raw.end(),
                        [](char c) { return c == '#' || std::isspace(static_cast<unsigned char>(c)) != 0; });
}

TEST(OutsideNames, RouteFilesNameTheirRouteAndWordsInTheShownForm) {
    // Counts the names the file system accepted. The file half of the test is skipped for the
    // others, and the check after the loop keeps it from passing with nothing tried.
    std::size_t named_files = 0;
    std::string files_named;  // the rows this system could name a file by, for the test's record
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        const auto error = [](const std::string& name, const std::string& text) {
            return test::error_of([&] { parse_route(name, text); });
        };
        // The name is passed directly here, so even names no file can carry are covered. The text
        // has a single line with an unknown command, hence "Zeile 1".
        EXPECT_EQ(error("r" + n.raw, "bogus"), "r" + n.shown + " Zeile 1: kein Befehl eines Spielers: \"bogus\"");
        // A name with whitespace or '#' would reach the parser in pieces, and the message would
        // quote only the first piece instead of the whole name.
        if (fits_a_word(n.raw)) {
            EXPECT_EQ(error("r", "w" + n.raw), "r Zeile 1: kein Befehl eines Spielers: \"w" + n.shown + "\"");
            EXPECT_EQ(error("r", "key k" + n.raw), "r Zeile 1: unbekannte Taste \"k" + n.shown + "\"");
        }
        // The route's name is its file's name.
        test::TempDir dir;
        // A refused file name is no failure: the round ends here, after the checks that need no
        // file.
        if (!test::write_named(dir.str(), "r" + n.raw + ".route", "bogus\n")) continue;
        ++named_files;
        files_named += (files_named.empty() ? "" : " ") + n.shown;
        // The folder holds just this one route file, so the error must come from it. The expected
        // text equals the one from parse_route above, which also shows that ".route" is not part
        // of the name.
        const std::string loaded = test::error_of([&] { load_routes(dir.str()); });
        EXPECT_EQ(loaded, "r" + n.shown + " Zeile 1: kein Befehl eines Spielers: \"bogus\"");
        expect_shown(loaded, n.shown, n.raw);
    }
    RecordProperty("files_named", files_named);
    EXPECT_GE(named_files, 2u);
}

// The program as the route runner sees it before any game: the menu, no targets.
class MenuView : public flow::AutopilotView {
public:
    std::uint32_t flow_state() const override { return 2; }
    // Without a session "await game" is never met and "expect quest" fails with "keine Sitzung";
    // the autopilot test relies on both.
    game::GameSession* game() override { return nullptr; }
    interact::Interaction* interaction() override { return nullptr; }
    const WorldCamera& camera() override { return camera_; }
    std::int32_t frame_width() const override { return camera_.width; }
    std::int32_t frame_height() const override { return camera_.height; }
    // The output coordinates stay unwritten, so a caller may read them only after a true result.
    // The same holds for key_point and row_point.
    bool target_point(const std::string&, float&, float&) override { return false; }
    flow::PickResult pick_at(float, float) override { return {}; }
    // Returned by reference, so the empty list has to be a member that lives as long as the view;
    // camera() needs camera_ for the same reason.
    const std::vector<scene::ActorHit>& actor_hits() override { return hits_; }
    bool key_point(std::uint32_t, float&, float&) override { return false; }
    bool row_point(int, float&, float&) override { return false; }
    bool inventory_open() override { return false; }

private:
    WorldCamera camera_{0.0, 0.0, 1.0, 640, 480};
    std::vector<scene::ActorHit> hits_;
};

// Plays the routes until the run ends; the reports, in order.
std::vector<std::string> play(std::vector<Route> routes) {
    // Declared before the pilot, because the callback stores into it by reference and the pilot
    // must not outlive it.
    std::vector<std::string> reports;
    Autopilot pilot(std::move(routes), "", [&](const std::string& line) { reports.push_back(line); });
    MenuView view;
    // An exit code of -1 means the run is still going. The cap of 100 frames turns a route that
    // never ends into a failed expectation below instead of an endless test.
    for (int i = 0; i < 100 && pilot.exit_code() == -1; ++i) pilot.frame(view);
    EXPECT_NE(pilot.exit_code(), -1);
    return reports;
}

TEST(OutsideNames, AutopilotReportsAndLogShowRouteNamesAndLinesInTheShownForm) {
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        // Words hold no whitespace; a name that does is shown through the route's name alone.
        const bool word = fits_a_word(n.raw);
        // For a name that is no single word both w and s become empty, so the step and gap are
        // plain "S" and "G", and the checks using this pair pass without looking for the name.
        const std::string w = word ? n.raw : "";
        const std::string s = word ? n.shown : "";
        test::TempDir dir;
        test::LogCapture log(dir);

        // A route that completes while a gap is noted.
        const std::vector<std::string> through = play({parse_route("q" + n.raw, "step S" + w + "\ngap G" + w)});
        // Compared as a whole list, so order and number of reports count too. The gap was noted
        // but the route got through, which yields the second report asking to remove the "gap"
        // line and the remark in the final one.
        EXPECT_EQ(through,
                  (std::vector<std::string>{"Abschnitt q" + n.shown + " fertig (S" + s + ")",
                                            "die vermerkte Lücke ist geschlossen, Zeile \"gap\" entfernen: G" + s,
                                            "Ende: durchgelaufen, obwohl eine Lücke vermerkt ist bei Schritt S" + s +
                                                ", Hilfen: 0, Tode 0, Heiltränke 0"}));

        // A route over its time limit, and one whose line cannot go on.
        std::vector<std::string> hung =
            play({parse_route("r" + n.raw, "step S" + w + "\ngap G" + w + "\nlimit 0\nawait game v" + w)});
        const std::vector<std::string> failed = play({parse_route("h" + n.raw, "expect quest v" + w)});
        // Both runs share one list, so the lines below are searched for in any position instead of
        // being compared in order.
        hung.insert(hung.end(), failed.begin(), failed.end());
        for (const std::string& line : {
                 "Zeitgrenze des Abschnitts r" + n.shown + " bei \"await game v" + s + "\"",
                 "Hänger in r" + n.shown + " Zeile 4 \"await game v" + s + "\": Zeitgrenze",
                 "bekannte Lücke: G" + s,
                 "Ende: an der bekannten Lücke beendet bei Schritt S" + s + ", Hilfen: 0, Tode 0, Heiltränke 0",
                 "Hänger in h" + n.shown + " Zeile 1 \"expect quest v" + s + "\": keine Sitzung",
             }) {
            EXPECT_NE(std::find(hung.begin(), hung.end(), line), hung.end()) << line;
        }
        // Each of the three reports carries the step or gap text, but not each carries the route's
        // name, so the pair s and w is the one that must be present in all of them.
        for (const std::string& line : through) expect_shown(line, s, w);
        for (const std::string& line : hung) {
            // Here some reports may hold no name at all, so only the absence of breaks and raw
            // bytes is required, not the presence of the shown form.
            EXPECT_TRUE(test::one_line(line)) << line;
            expect_no_raw(line, n.shown, n.raw);
        }

        // Each line done goes to the log only.
        const std::string text = log.text();
        // The log spans all three runs above, while these two lines come from the first one. The
        // ":1" is the number of the route's line, and "step" is its first.
        EXPECT_TRUE(has_line(text, "Autopilot q" + n.shown + ":1 step S" + s)) << text;
        EXPECT_TRUE(has_line(text, "Autopilot: Abschnitt q" + n.shown + " fertig (S" + s + ")")) << text;
        expect_no_raw(text, n.shown, n.raw);
        // None of the expected lines begins with "Forged", so such a line would mean that a line
        // break inside a name reached the log.
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
    }
}

TEST(OutsideNames, LauncherShowsAModsEngineVersionInTheShownForm) {
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        ModListEntry e;
        e.folder = "f";
        e.name = "n";
        e.active = true;
        e.exists = true;
        e.has_ini = true;
        e.min_engine = "9" + n.raw;
        // The leading 9 puts the wanted version above this engine's 0.15 whatever the name adds.
        // Without that the texts below would not mention the version at all, so the test stops
        // here if it does not hold.
        ASSERT_TRUE(e.needs_newer_engine());
        const std::string status = mod_status_text(e);
        EXPECT_EQ(status, "Needs engine 9" + n.shown + " (this is 0.15)");
        expect_shown(status, n.shown, n.raw);
        // The result has two lines joined by CR LF on purpose. The equality check covers all of
        // it, while expect_shown gets only the part before the break, since it rejects any CR or
        // LF. The bytes C2 B7 are the UTF-8 form of the middle dot.
        const std::string details = mod_details_text({e}, 0, "M");
        EXPECT_EQ(details, "n  \xC2\xB7  folder f  \xC2\xB7  needs engine 9" + n.shown + "\r\n(no description)");
        expect_shown(details.substr(0, details.find("\r\n")), n.shown, n.raw);
        test::TempDir dir;
        const std::string box = conflict_box(dir.str("game"), dir.str("mods"), {e}).text;
        // Only the first line of the box is about the engine version; what follows it is not
        // compared.
        const std::string first = box.substr(0, box.find("\r\n"));
        EXPECT_EQ(first, "\"n\" needs engine 9" + n.shown + " and will be skipped by this engine.");
        expect_shown(first, n.shown, n.raw);
    }
}

TEST(OutsideNames, ArchivesAndFilesAreNamedInTheShownForm) {
    std::size_t named_files = 0;
    std::string files_named;  // the rows this system could name a file by, for the test's record
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        test::TempDir dir;
        // Built from iterators, so NUL bytes inside the archive are kept; a conversion through a C
        // string would end at the first one.
        const auto bytes = [](const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); };
        const std::string missing = join_path(dir.str(), "gone" + n.raw);
        const std::string unread = test::error_of([&] { read_file(missing); });
        // The message shows the whole path, so the expected text is the shown form of the whole
        // path too. The next check then looks for the name's own part of it.
        EXPECT_EQ(unread, "Datei nicht lesbar: " + shown_name(missing));
        expect_shown(unread, "gone" + n.shown, "gone" + n.raw);

        const GameFiles files(dir.str(), dir.str("mods"));
        // Goes into the model archive further down, which thus has one entry and none with number
        // 7.
        sample::MdlModel hero;
        hero.name = "hero";
        const std::string required = test::error_of([&] { files.require("g" + n.raw); });
        // Only the start is compared, because the rest of the message holds the temporary folder's
        // path. rfind with position 0 matches at the very beginning or not at all.
        EXPECT_EQ(required.rfind("Spieldatei fehlt: g" + n.shown + " (Spielverzeichnis ", 0), 0u) << required;
        expect_shown(required, "g" + n.shown, "g" + n.raw);

        // Ids and tags inside files: a WAV block running past the end, a sound profile file's tag.
        std::string id = n.raw.substr(0, 4);
        // A block id has exactly four bytes, so a shorter name is filled up: "ab" becomes "abxx".
        // Cutting a longer one may split a multi-byte character, which is why the expected text is
        // made from id and not from n.shown.
        id.resize(4, 'x');
        // A RIFF header in little-endian order: the size 12 covers "WAVE" (4 bytes) and one block
        // header (8 bytes), so the file is 20 bytes long in all.
        std::vector<std::uint8_t> wav{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E'};
        wav.insert(wav.end(), id.begin(), id.end());
        // The block's size reads as 65535, yet the file ends right after it, which triggers the
        // error that names the block.
        wav.insert(wav.end(), {0xFF, 0xFF, 0, 0});
        const std::string block = test::error_of([&] { read_wav(ByteView(wav)); });
        EXPECT_EQ(block, "WAV-Block " + shown_name(id) + " länger als die Datei");
        expect_shown(block, shown_name(id), id);
        // As with the block id, three bytes may cut a character in two, so the shown form is taken
        // from the tag itself.
        const std::string tag = n.raw.substr(0, 3);
        test::write_bytes(dir.path() / "s.pak", sample::pak_archive_file(tag, 1, {}));
        const std::string profiles = test::error_of([&] { read_sound_profiles(dir.str("s.pak")); });
        EXPECT_EQ(profiles, "sndProfiles: unerwartete Kennung " + shown_name(tag));
        expect_shown(profiles, shown_name(tag), tag);

        // All three files have to be accepted; the first refusal skips the rest of the round.
        // Files already written go away with the temporary folder.
        if (!test::write_named(dir.str(), "p" + n.raw + ".pak", bytes(sample::pak_archive_file("TEX", 1, {}))) ||
            !test::write_named(dir.str(), "r" + n.raw + ".pak", bytes(sample::record_file("OBJ", 1, 64, {}))) ||
            !test::write_named(dir.str(), "m" + n.raw + ".pak", bytes(sample::mdl_archive_file({hero}, {})))) {
            continue;
        }
        ++named_files;
        files_named += (files_named.empty() ? "" : " ") + n.shown;
        const std::string pak_path = join_path(dir.str(), "p" + n.raw + ".pak");
        // Built outside error_of: the file is well formed, merely without entries, so opening it
        // must succeed and only the lookup of entry 5 may throw.
        const PakArchive pak(pak_path);
        const std::string entry = test::error_of([&] { pak.entry(5); });
        EXPECT_EQ(entry, "PAK-Eintrag 5 fehlt in " + shown_name(pak_path));
        expect_shown(entry, "p" + n.shown + ".pak", "p" + n.raw + ".pak");

        const std::string record_path = join_path(dir.str(), "r" + n.raw + ".pak");
        // Tag and record size repeat what record_file was given above, so the missing record 0 is
        // the only thing left to complain about.
        RecordArchive records(record_path, "OBJ", 64);
        const std::string record = test::error_of([&] { records.record(0); });
        EXPECT_EQ(record, "Datensatz 0 fehlt in " + shown_name(record_path));
        expect_shown(record, "r" + n.shown + ".pak", "r" + n.raw + ".pak");

        const std::string model_path = join_path(dir.str(), "m" + n.raw + ".pak");
        const ModelArchive models(model_path);
        const std::string model = test::error_of([&] { models.entry(7); });
        EXPECT_EQ(model, "MDL-Eintrag 7 fehlt in " + shown_name(model_path));
        expect_shown(model, "m" + n.shown + ".pak", "m" + n.raw + ".pak");
    }
    RecordProperty("files_named", files_named);
    // Keeps the archive checks from passing only because every file name was refused.
    EXPECT_GE(named_files, 2u);
}

TEST(OutsideNames, MissingTextKeysAreLoggedInTheShownForm) {
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        test::TempDir dir;
        test::LogCapture log(dir);
        // The capture above has to exist before this call, since the line goes to the log and is
        // returned nowhere.
        report_missing_text("outside names key " + n.raw);
        const std::string text = log.text();
        EXPECT_TRUE(has_line(text, "Text fehlt: outside names key " + n.shown)) << text;
        expect_no_raw(text, n.shown, n.raw);
    }
}

// One mod, "m", with one file below its folder, installed for the object's life.
class OneMod {
public:
    // The order matters: the load order and the mod's file have to be on disk before
    // read_load_order looks for them. The member dir is already constructed when this body runs.
    OneMod(const std::string& relative, const std::string& text) {
        test::write_text(dir.path() / "mods" / "load_order.txt", "m\n");
        test::write_text(dir.path() / "mods" / "m" / relative, text);
        install_mods(read_load_order(dir.str("game"), dir.str("mods")));
    }
    // The body of a destructor runs before its members are destroyed, so the mods are uninstalled
    // while their folder still exists.
    ~OneMod() { install_mods(nullptr); }
    // A copy's destructor would uninstall the mods while the original still counts on them.
    OneMod(const OneMod&) = delete;
    OneMod& operator=(const OneMod&) = delete;

    // Public so that a test can put its own game files and its log into the same folder.
    test::TempDir dir;
};

// A quoted CSV cell keeps every byte but the quote, line breaks included.
TEST(OutsideNames, ModTableColumnsAndCellsAreLoggedInTheShownForm) {
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        const std::string q = n.raw;
        // Each faulty place causes one refusal: the unknown column "bogus", the column "u8@" whose
        // offset is no number, and in row 1 a flags cell and an f32@40 cell that are no numbers.
        // The plain 7s belong to the two refused columns.
        const OneMod mod("tables/Creature.csv",
                         "id,\"bogus" + q + "\",\"u8@" + q + "\",flags,f32@40\n1,7,7,\"x" + q + "\",\"y" + q + "\"\n");
        sample::CreatureRecordSpec one;
        // The same id as in the CSV row, so the row meets a record that exists in the table.
        one.id = 1;
        const std::string path = mod.dir.str("Creature.pak");
        test::write_bytes(path, sample::creature_pak_file({sample::creature_record_bytes(one)}));
        test::LogCapture log(mod.dir);
        // Loading the table is what applies the mod's CSV, so the mod has to be installed and the
        // log captured before this call.
        load_creature_table(path);
        const std::string text = log.text();
        for (const std::string& line : {
                 "Mod-Tabelle Creature 1: unbekannte Spalte bogus" + n.shown,
                 "Mod-Tabelle Creature 1: Spalte u8@" + n.shown +
                     ": erwartet <typ>@<offset> mit typ u8, i8, u16, i16, u32, i32, f32",
                 "Mod-Tabelle Creature 1.flags: keine Zahl: x" + n.shown,
                 "Mod-Tabelle Creature 1.f32@40: keine Kommazahl: y" + n.shown,
             }) {
            EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        }
        expect_no_raw(text, n.shown, n.raw);
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
    }
}

// The script host's refusals name the creature a mod's script gave, as the record carried it.
TEST(OutsideNames, ScriptHostRefusalsNameCreaturesInTheShownForm) {
    // The installed mods are shared by the whole program; this clears whatever was set before, so
    // the host runs on the plain game files.
    install_mods(nullptr);
    test::TempDir dir;
    const sample::WorldSectorFiles world = sample::world_sector_files({sample::SectorSpec{}});
    test::write_bytes(dir.path() / "World" / "sectors.keyx", world.keyx);
    test::write_bytes(dir.path() / "World" / "sectors.wldx", world.wldx);
    test::write_bytes(dir.path() / "World" / "Static.PAK",
                      sample::record_file("OBJ", 1, 64, sample::static_record_bytes({})));
    test::write_bytes(dir.path() / "World" / "Floor.PAK",
                      sample::record_file("OBJ", 1, 16, sample::floor_record_bytes({})));
    game::SectorStore store(GameFiles(dir.str(), dir.str("no_mods")), 48);
    game::CellGrid grid(store);
    const ItemTable items;
    const CreatureTable creatures;
    game::CreatureTypes types(items, creatures, 1.0);
    const script::CallContext ctx;
    // 99999 lies far beyond the single sector written above, which is what makes the host refuse
    // the move.
    const script::ScriptPosition outside{true, "", false, false, 99999, 10, 0, 0};
    // A long name is shown whole, and a line cut later keeps whole characters.
    std::vector<OutsideName> names = test::outside_names();
    // 300 times a two-byte character gives 600 bytes. Its shown form is the same text, so the raw
    // check does nothing for it; the whole-line match and the UTF-8 check at the end are what test
    // it.
    std::string long_name;
    for (int i = 0; i < 300; ++i) long_name += "\xC3\x9C";
    names.push_back({long_name, long_name});
    for (const OutsideName& n : names) {
        SCOPED_TRACE(n.shown);
        // The prefix N keeps the name from being empty even if the outside name starts with a NUL.
        const sample::ScriptBytes bytes = sample::script_record(
            7, sample::concat({sample::operand_text(0x01, "N" + n.raw), sample::operand_i32s(0x02, {5})}));
        script::ScriptRecord equip;
        script::decode_script_record(bytes.data(), bytes.size(), 0, equip);
        // Stops the test before the pointer is used if the operand did not survive decoding.
        ASSERT_NE(equip.find_argument(0x01), nullptr);
        const std::string name = equip.find_argument(0x01)->text;  // a text operand ends at a NUL
        // Computed from the decoded name, since that can be shorter than what was written: a raw
        // "a", NUL, "b" comes back as "Na", and n.shown would then not fit.
        const std::string shown = shown_name(name);

        test::LogCapture log(dir);
        // Each host logs a kind of refusal once.
        for (int order = 0; order < 3; ++order) {
            // A fresh population and host for each call, so that one refusal cannot silence the
            // next.
            game::Population population;
            game::GameScriptHost host(population, types, grid);
            game::CreatureRecord c;
            c.name = name;
            // The creature already has as many pieces as allowed, so the single item 5 in the
            // record is one too many and gets refused.
            c.equipment.assign(game::equipment_limit, 1);
            ASSERT_NE(population.add_creature(c), nullptr);
            if (order == 0) host.teleport(name, outside, ctx);
            if (order == 1) host.send_to_cell(name, outside, ctx);
            if (order == 2) host.run_game_record(equip, ctx);
        }
        const std::string text = log.text();
        for (const std::string& line : {
                 "Skript: Teleport von " + shown + " liegt außerhalb der Welt, verworfen",
                 "Skript: NPC_Goto von " + shown + " liegt außerhalb der Welt, verworfen",
                 "Skript: mehr als " + std::to_string(game::equipment_limit) + " Ausrüstungsteile für " + shown +
                     ", weitere verworfen",
             }) {
            EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        }
        expect_no_raw(text, shown, name);
        // A line cut in the middle of one of the two-byte characters would leave half of it behind
        // and fail here.
        EXPECT_TRUE(is_well_formed_utf8(text));
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
    }
}

// A line of a mod's script file that the assembler refuses, quoted in its error: one line per kind
// of text an error quotes. Tokens end at spaces and tabs, lines at LF; a lone CR stays in a line.
TEST(OutsideNames, NetScriptErrorsQuoteTheFileInTheShownForm) {
    // A space or tab in a name would split the token and an LF would end the line, shifting the
    // line numbers expected below, so such names are left out.
    std::vector<OutsideName> names;
    for (const OutsideName& n : test::outside_names()) {
        if (n.raw.find_first_of(" \t\n") == std::string::npos) names.push_back(n);
    }
    names.push_back({"cr\rFehler:", "cr\\x0DFehler:"});
    for (const OutsideName& n : names) {
        SCOPED_TRACE(n.shown);
        const std::string& w = n.raw;
        const std::string& s = n.shown;
        std::string nsa = "funktion \"f\" q" + w + "\nfunktion \"g\"" + w + "\nQ" + w + "\nOp1 0B:" + w +
                          "\nOp1 0B:$\"v\"" + w + "\nOp1 0B:1" + w + "\nOp1 !" + w + "\nOp1 Z" + w + "\n";
        std::vector<std::string> errors = {
            "Zeile 1: unbekannte Angabe q" + s,
            "Zeile 2: Rest hinter dem Namen: " + s,
            "Zeile 3: unbekannter Datensatztyp Q" + s,
            "Zeile 4: Tag 0B: Zahl erwartet bei \"" + s + "\"",
            "Zeile 5: Tag 0B: Rest hinter dem Namen: " + s,
            "Zeile 6: Tag 0B: Komma erwartet bei \"" + s + "\"",
            "Zeile 7: Datensatz mit Markierung !" + s + " (abgeschnitten oder Fehler-Tag) ist nicht übersetzbar",
            "Zeile 8: Operand \"Z" + s + "\": erwartet TT oder TT:wert",
        };
        // An escape of the first byte the shown form writes as \xHH.
        const auto odd = std::find_if(w.begin(), w.end(), [](char c) {
            // Each byte is tried on its own, with its length given, so a NUL counts as a character
            // and does not end the text.
            return shown_name({&c, 1}) != std::string(1, c);
        });
        // Only names with such a byte get a ninth line and its error. For "cr\rFehler:" that byte
        // is the CR: the script holds a backslash and a CR, and the error must show a backslash
        // followed by \x0D.
        if (odd != w.end()) {
            nsa += "Op1 0B:\"\\" + std::string(1, *odd) + "\"\n";
            errors.push_back("Zeile 9: Tag 0B: unbekanntes Escape \\" + shown_name({&*odd, 1}));
        }
        const OneMod mod("netscript/bin/x.nsa", nsa);
        test::LogCapture log(mod.dir);
        script::ScriptTree tree;
        script::apply_script_mods(tree, "bin");
        const std::string text = log.text();
        for (const std::string& error : errors) {
            // The colon and space in front make sure the error is a complete part of the line;
            // what stands between the mod's name and it, such as the place of the file, is left
            // open.
            const std::string ending = ": " + error;
            bool found = false;
            std::istringstream in(text);
            for (std::string l; std::getline(in, l);) {
                // The length is tested before compare because the subtraction would wrap around on
                // a shorter line, and compare throws when its start lies past the end.
                found = found || (l.rfind("Mod \"m\": ", 0) == 0 && l.size() >= ending.size() &&
                                  l.compare(l.size() - ending.size(), ending.size(), ending) == 0);
            }
            EXPECT_TRUE(found) << error << "\n" << text;
        }
        expect_no_raw(text, s, w);
    }
}

// A mod's texts for a text table are named after the table's folder.
TEST(OutsideNames, ModTextsNameTheirTablesFolderInTheShownForm) {
    std::size_t named_folders = 0;
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        test::TempDir dir;
        // The table knows text 1 only and the mod sets text 2, which gives the counts in the
        // expected line: one text set, one of them new.
        const std::vector<unsigned char> table = sample::text_table_file({{1, "eins"}});
        if (!test::write_named(dir.str(), "mods/load_order.txt", "m\n") ||
            !test::write_named(dir.str(), "mods/m/text/s" + n.raw + ".txt", "2=zwei\n") ||
            !test::write_named(dir.str(), "game/s" + n.raw + "/global.res", std::string(table.begin(), table.end()))) {
            continue;
        }
        ++named_folders;
        install_mods(read_load_order(dir.str("game"), dir.str("mods")));
        test::LogCapture log(dir);
        // The folder's name, here "s" and the outside name, is what links this table to the mod's
        // text file of the same name.
        load_text_table(join_path(join_path(dir.str("game"), "s" + n.raw), "global.res"));
        // Uninstalled before the folder is removed at the end of the round; otherwise the shared
        // mod set would carry over into the next one.
        install_mods(nullptr);
        const std::string text = log.text();
        EXPECT_TRUE(has_line(text, "Mods: 1 Texte für \"s" + n.shown + "\" gesetzt (1 neu)")) << text;
        expect_no_raw(text, n.shown, n.raw);
    }
    EXPECT_GE(named_folders, 2u);
}

TEST(OutsideNames, ScriptTargetsAndScriptNamesAreLoggedInTheShownForm) {
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        // A flow script's step that it refuses, and a click target that nothing answers to; the
        // script splits at ';' and whitespace.
        const std::string refused = test::error_of([&] { FlowScript("click x" + n.raw); });
        // The quoted step is compared for every name, but the reason after the colon only for
        // single words, because a name with whitespace or ';' is taken apart and can be refused
        // for another reason.
        EXPECT_EQ(refused.rfind("Skriptschritt 1 (\"click x" + n.shown + "\"): ", 0), 0u) << refused;
        expect_shown(refused, n.shown, n.raw);
        if (fits_a_word(n.raw)) {
            EXPECT_EQ(refused, "Skriptschritt 1 (\"click x" + n.shown + "\"): unbekanntes Ziel \"x" + n.shown + "\"");
            FlowScript script("click hud:x" + n.raw);
            std::vector<std::string> lines;
            // The click is not given up at once, so script time runs on in steps of 16 up to 2000
            // until a line appears. No targets are passed in, so nothing can ever answer to the
            // name.
            for (std::int64_t t = 0; t < 2000 && lines.empty(); t += 16) lines = script.feed(t, "menu", {}).log_lines;
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "Skript: Ziel nicht gefunden (hud:x" + n.shown + ")");
            expect_shown(lines[0], n.shown, n.raw);
        }
        // A script folder without its tables.
        const std::string folder = "d" + n.raw;
        // The folder is only a name that was never created, so the first table looked for is
        // already missing.
        EXPECT_EQ(test::error_of([&] { script::load_start_script_tree(folder); }),
                  "d" + n.shown + ": keine Vectoren.bin");
        // A name a script's memory refuses to keep.
        test::TempDir dir;
        test::LogCapture log(dir);
        script::ScriptMemory memory;
        memory.refuse("Variable", "v" + n.raw, "zu viele Variablen");
        const std::string text = log.text();
        EXPECT_NE(text.find("NetScript: Variable \"v" + n.shown + "\" verworfen, zu viele Variablen"),
                  std::string::npos)
            << text;
        expect_no_raw(text, n.shown, n.raw);
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
    }
}

// Two sessions over loopback: the host's log shows the guest's name and chat, the guest's the
// session's name and the host's chat. Peers' texts are cleaned on arrival (control characters
// below U+0080 dropped, broken UTF-8 turned into '?'); what is left is logged in the shown form.
class OutsideNamesNet : public testing::Test {
protected:
    // The sessions should see the plain game files, so mods left installed by another test are
    // removed first.
    void SetUp() override { install_mods(nullptr); }

    std::unique_ptr<net::NetSession> make(std::uint16_t port, const std::string& name) {
        net::NetSwitches s;
        s.bind = "127.0.0.1";
        s.port = std::to_string(port);
        s.name = name;
        // Copied into the lambda, so each session counts for itself and gets the same repeatable
        // sequence: 0x01000193, then 0x02000326, and so on. The multiplier is odd, so numbers
        // repeat only after the 32-bit counter has wrapped.
        std::uint32_t counter = 0;
        return std::make_unique<net::NetSession>(files_, settings_, s,
                                                 [counter]() mutable { return ++counter * 0x01000193u; });
    }

    bool step_until(net::NetSession& a, net::NetSession& b, const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            // The sessions' clock is simulated: 10 ms a round, at most 10 seconds in all. It is a
            // member and keeps running from one call to the next, so time never goes backwards for
            // a session.
            now_ += 0.01;
            a.tick(now_);
            b.tick(now_);
            if (done()) return true;
            // Real time for the loopback packets to arrive; without it the rounds could run out
            // before the system has delivered anything.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    test::TempDir dir_;
    // Has to stay below dir_, since members are initialised in the order of their declaration and
    // this one uses its path.
    GameFiles files_{dir_.str("game"), dir_.str("no_mods")};
    Settings settings_;
    double now_ = 0.0;
};

TEST_F(OutsideNamesNet, PeerNamesChatAndSessionNamesAreLoggedInTheShownForm) {
    // Without a master the host announces itself nowhere, and its opening line ends with "(ohne
    // Master-Server)", as expected below.
    settings_.master_server.clear();
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        test::TempDir log_dir;
        test::LogCapture log(log_dir);
        std::uint16_t port = 0;
        {
            // A port nobody on this machine holds right now.
            net::UdpSocket probe;
            ASSERT_TRUE(probe.open(net::NetAddress{0x7F000001u, 0}));
            port = probe.local_address().port;
        }
        const auto host = make(port, "H" + n.raw);
        const auto guest = make(port, "G" + n.raw);

        NetStartRequest request;
        request.mode = 1;
        request.max_players = 2;
        request.session_name = "S" + n.raw;
        GameStart start;
        start.hero_class = 1;
        std::string error;
        ASSERT_TRUE(host->host(start, request, now_, error)) << error;
        NetStartRequest join;
        join.mode = 2;
        join.address = "127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(guest->join(start, join, now_, error)) << error;
        GameStart joined;
        int result = 0;
        // poll_join gives 0 while the join is still under way, so any other value ends the wait.
        // Whether it worked is decided only by the check for 1 that follows.
        ASSERT_TRUE(step_until(*host, *guest, [&] { return (result = guest->poll_join(joined, error)) != 0; }));
        ASSERT_EQ(result, 1) << error;
        guest->send_chat("C" + n.raw);
        host->send_chat("D" + n.raw);
        const auto chatted = [](const net::NetSession& s, const std::string& text) {
            for (const net::NetLogLine& line : s.event_log()) {
                // Lines with a negative slot are passed over even if their text matches, so a mere
                // notice cannot count as received chat.
                if (line.slot >= 0 && line.text == text) return true;
            }
            return false;
        };
        // What the other side receives: a raw "a", LF, "b" arrives as "ab". The waits and all
        // lines about received text must therefore build on this value, not on the raw name.
        const std::string got = net::sanitize_text(n.raw, 120);
        ASSERT_TRUE(step_until(*host, *guest, [&] { return chatted(*host, "C" + got) && chatted(*guest, "D" + got); }));
        // The players' view keeps what arrived.
        EXPECT_TRUE(std::any_of(host->event_log().begin(), host->event_log().end(),
                                [&](const net::NetLogLine& l) { return l.text == "G" + got + " ist dabei"; }));
        guest->close(now_);
        host->close(now_);

        const std::string shown = shown_name(got);
        const std::string text = log.text();
        // The first line uses n.shown because the host logs its own session name, which never
        // travelled. The others carry text that arrived at a peer, so they use the shown form of
        // the cleaned text. Both sessions run in this program, so one log holds the lines of both.
        for (const std::string& line : {
                 "Mehrspieler: Sitzung \"S" + n.shown + "\" offen auf UDP 127.0.0.1:" + std::to_string(port) +
                     ", bis 2 Spieler (ohne Master-Server)",
                 "Mehrspieler: G" + shown + " ist dabei",
                 "Mehrspieler: Verbunden mit der Sitzung \"S" + shown + "\" als Spieler 1",
                 "Chat G" + shown + ": C" + shown,
                 "Chat H" + shown + ": D" + shown,
             }) {
            EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
        }
        expect_no_raw(text, n.shown, n.raw);
        // The cleaned text can still differ from its shown form, so it is checked separately from
        // the uncleaned name.
        expect_no_raw(text, shown, got);
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
    }
}

// A stand-in master lists one session for each name; the game search logs its rows.
TEST_F(OutsideNamesNet, GameSearchRowsAreLoggedInTheShownForm) {
    net::UdpSocket master;
    ASSERT_TRUE(master.open(net::NetAddress{0x7F000001u, 0}));
    // The port is known only once the socket is open, and the setting has to be in place before
    // the session is made.
    settings_.master_server = master.local_address().to_string();
    test::TempDir log_dir;
    test::LogCapture log(log_dir);
    const auto session = make(0, "Ana");
    std::vector<net::ListEntry> entries;
    for (const OutsideName& n : test::outside_names()) {
        net::ListEntry e;
        // Taken before the entry is added, so the numbers run from 1 upwards without gaps.
        e.public_number = static_cast<std::uint32_t>(entries.size() + 1);
        e.host = net::NetAddress{0x7F000001u, 9};
        e.max_players = 4;
        e.name = "L" + n.raw;
        entries.push_back(e);
    }
    net::JoinDialog dialog;
    dialog.opened = true;
    session->refresh_lobby(now_);
    // A status starting with "Liste" marks the end of the search. The cap of 3000 rounds, 30
    // seconds of simulated time, keeps a lost answer from blocking the test.
    for (int i = 0; i < 3000 && dialog.status.rfind("Liste", 0) != 0; ++i) {
        now_ += 0.01;
        net::Datagram d;
        while (master.receive(d)) {
            net::PacketReader r(d.bytes);
            net::MasterHeader h;
            // Anything but a list request is ignored. The kind is looked at only after the header
            // was decoded, as h holds nothing useful before that.
            if (!net::decode_master_header(r, h) || h.kind != net::master_kind::list_request) continue;
            // The nonce is sent back as received so the answer belongs to the request. The reader
            // stands just behind the header, so the next 16-bit value is the request's own and
            // goes back as well.
            const auto bytes = test::list_page(h.nonce, r.get_u16(), 1, entries);
            master.send_to(d.sender, bytes.data(), bytes.size());
        }
        session->update_join_dialog(now_, dialog);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Every entry must have become a row, or a missing log line below could simply be a session
    // that was never listed.
    ASSERT_EQ(dialog.rows.size(), entries.size()) << dialog.status;
    const std::string text = log.text();
    for (const OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        // The prefix is part of the cleaned text here, so it uses up one place of the limit of 32,
        // and a long name is cut accordingly.
        const std::string got = net::sanitize_text("L" + n.raw, 32);
        // Port 9 and the 4 places come from the entries above. A search within the text is used,
        // so the row may go on after the player count.
        EXPECT_NE(text.find("Mehrspieler: Spielsuche: \"" + shown_name(got) + "\" auf 127.0.0.1:9, 0/4 Spieler"),
                  std::string::npos)
            << text;
        expect_no_raw(text, shown_name(got), got);
    }
    EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
}

}  // namespace
}  // namespace orvane
