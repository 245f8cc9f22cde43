/*
 * Tests the reader for route files, which hold one player command per line. Parsing turns text
 * into lines with a command word, its values and its line number in the file, and throws a runtime
 * error that names route and line when a line is wrong. Loading applies this to the .route files
 * of a folder and returns the routes in playing order.
 */
#include "drive/route_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Returns the parser's message, or "accepted" if nothing was thrown, so a bad line that gets
// through shows up as a readable difference instead of an escaped failure.
std::string route_error(const std::string& text) {
    try {
        parse_route("010_start", text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "accepted";
}

TEST(RouteParse, LinesKeepTheirNumbersAndWords) {
    const Route route =
        parse_route("r", "# head\n\n  walk 3236 2511   # there\r\nawait menu skip\r\nstep one two three\nclose");
    EXPECT_EQ(route.name, "r");
    ASSERT_EQ(route.lines.size(), 4u);
    EXPECT_EQ(route.lines[0].line, 3);
    EXPECT_EQ(route.lines[0].command, "walk");
    EXPECT_EQ(route.lines[0].values, (std::vector<std::string>{"3236", "2511"}));
    EXPECT_EQ(route.lines[1].line, 4);
    EXPECT_EQ(route.lines[1].values, (std::vector<std::string>{"menu", "skip"}));
    EXPECT_EQ(route.lines[2].values.size(), 3u);  // no upper bound
    EXPECT_EQ(route.lines[3].line, 6);
    EXPECT_TRUE(route.lines[3].values.empty());

    EXPECT_TRUE(parse_route("empty", "").lines.empty());
    EXPECT_TRUE(parse_route("comments", "# a\n\t\n  # b\r\n").lines.empty());
}

TEST(RouteParse, EveryCommandTakesItsCountOfValues) {
    // Takes the limits from the command table itself, so a new command is covered without a case
    // of its own; a negative max means no upper limit.
    for (const RouteCommand& c : route_commands()) {
        SCOPED_TRACE(c.name);
        // A key line needs a key name; every other value may be a number.
        const std::string value = std::string(c.name) == "key" ? " esc" : " 1";
        std::string line = c.name;
        for (int i = 0; i < c.min; ++i) line += value;
        EXPECT_EQ(parse_route("r", line).lines.at(0).values.size(), static_cast<std::size_t>(c.min));
        if (c.min > 0) {
            std::string short_line = c.name;
            // Writes one value fewer than the minimum: walk needs two, so the line becomes "walk
            // 1" and must be refused.
            for (int i = 0; i + 1 < c.min; ++i) short_line += " 1";
            EXPECT_THROW(parse_route("r", short_line), std::runtime_error);
        }
        if (c.max >= 0) {
            // The line already holds the minimum, so this only fills it up to the maximum; one
            // more value must then throw.
            for (int i = c.min; i < c.max; ++i) line += value;
            EXPECT_NO_THROW(parse_route("r", line));
            EXPECT_THROW(parse_route("r", line + value), std::runtime_error);
        }
    }
    // Fixes the size of the command table, so adding or removing a command requires a change here.
    EXPECT_EQ(route_commands().size(), 22u);
}

TEST(RouteParse, BadLinesNameRouteAndLine) {
    EXPECT_EQ(route_error("close now"), "010_start Zeile 1: falsche Zahl der Werte bei \"close\"");
    EXPECT_EQ(route_error("\n\n# x\nWalk 1 2"), "010_start Zeile 4: kein Befehl eines Spielers: \"Walk\"");
    EXPECT_EQ(route_error("walk 1"), "010_start Zeile 1: falsche Zahl der Werte bei \"walk\"");
    EXPECT_EQ(route_error("expect a b c d e"), "010_start Zeile 1: falsche Zahl der Werte bei \"expect\"");
    EXPECT_EQ(route_error("walk 1 2\nfly"), "010_start Zeile 2: kein Befehl eines Spielers: \"fly\"");
    // Only the eleven key names of the input; any other word would press nothing.
    EXPECT_EQ(route_error("key escape"), "010_start Zeile 1: unbekannte Taste \"escape\"");
    for (const char* key : {"esc", "enter", "space", "up", "down", "left", "right", "i", "c", "backspace", "delete"})
        EXPECT_NO_THROW(parse_route("r", std::string("key ") + key)) << key;
    // Long lines and many values are only text.
    std::string long_line = "gap";
    for (int i = 0; i < 20000; ++i) long_line += " word";
    EXPECT_EQ(parse_route("r", long_line).lines.at(0).values.size(), 20000u);
}

// The files are written out of order on purpose. Names compare byte by byte, so "10_x" comes
// before "9_x" although 9 is the smaller number; leading zeros give the expected order.
TEST(RouteLoad, FilesPlayInByteOrderOfTheirNames) {
    test::TempDir dir;
    test::write_text(dir.path() / "020_menu.route", "await menu\n");
    test::write_text(dir.path() / "010_start.route", "await logos\nclick campaign\n");
    // An empty file still counts as a route, one without lines.
    test::write_text(dir.path() / "10_x.route", "");
    test::write_text(dir.path() / "9_x.route", "close\n");
    test::write_text(dir.path() / "notes.txt", "not a route");
    // A folder is passed over even with the right ending, as is the text file above, which leaves
    // four routes.
    std::filesystem::create_directory(dir.path() / "folder.route");
    const std::vector<Route> routes = load_routes(dir.str());
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_EQ(routes[0].name, "010_start");
    EXPECT_EQ(routes[0].lines.size(), 2u);
    EXPECT_EQ(routes[1].name, "020_menu");
    EXPECT_EQ(routes[2].name, "10_x");
    EXPECT_EQ(routes[3].name, "9_x");
}

// An empty folder and a missing one give the same message, so a mistyped path is an error instead
// of a run with no routes.
TEST(RouteLoad, FolderWithoutRoutesOrBadFileStops) {
    test::TempDir dir;
    try {
        load_routes(dir.str());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "keine Routen in " + dir.str());
    }
    const std::string missing = dir.str("nothing-here");
    try {
        load_routes(missing);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "keine Routen in " + missing);
    }
    test::write_text(dir.path() / "a.route", "walk 1 2\n");
    // The first file is valid, but one bad line in the second stops the whole load; the message
    // names the file without its ending.
    test::write_text(dir.path() / "b.route", "walk 1 2\nhunt 1 2\n");
    try {
        load_routes(dir.str());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "b Zeile 2: falsche Zahl der Werte bei \"hunt\"");
    }
}

}  // namespace
}  // namespace orvane
