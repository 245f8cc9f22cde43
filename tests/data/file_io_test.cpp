/*
 * Covers file access by path, path joining and small string helpers, with real files in a
 * temporary folder. FileReader reads ranges of one file, while read_file, read_text_file and
 * write_file handle a file as a whole. The failures tested arrive as std::runtime_error whose text
 * ends in the path. Backslashes and differing letter case in a path still lead to the existing
 * file.
 */
#include "data/file_io.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// The values wrap at 256, so byte 299 is 43.
std::vector<std::uint8_t> bytes_0_to(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i);
    return v;
}

template <typename F>
std::string io_error(F&& f) {
    return test::error_of<std::runtime_error>(f);
}

TEST(FileReader, RangeReadsAtAndPastTheEnd) {
    test::TempDir dir;
    const std::string path = dir.str("f.bin");
    test::write_bytes(path, bytes_0_to(100));
    FileReader f(path);
    EXPECT_EQ(f.size, 100u);
    EXPECT_EQ(f.path, path);

    // Offset 100 is the end itself: a read of nothing is allowed there, but not at 101.
    EXPECT_TRUE(f.read(100, 0).empty());
    EXPECT_EQ(f.read(98, 2), (std::vector<std::uint8_t>{98, 99}));
    EXPECT_EQ(io_error([&] { f.read(101, 0); }), "Lesen hinter dem Dateiende: " + path);
    EXPECT_EQ(io_error([&] { f.read(99, 2); }), "Lesen hinter dem Dateiende: " + path);
    // A count that would wrap a 64-bit sum is still past the end.
    EXPECT_EQ(io_error([&] { f.read(~0ull, 1); }), "Lesen hinter dem Dateiende: " + path);

    std::uint8_t buf[4] = {};
    f.read_into(10, buf, 4);
    EXPECT_EQ(buf[0], 10);
    EXPECT_EQ(buf[3], 13);

    // read_up_to shortens the range instead of throwing: from 90 only 10 of the 100 bytes asked
    // for are left, and a start past the end gives none.
    EXPECT_EQ(f.read_up_to(90, 100).size(), 10u);
    EXPECT_EQ(f.read_up_to(90, 100).front(), 90);
    EXPECT_TRUE(f.read_up_to(100, 100).empty());
    EXPECT_TRUE(f.read_up_to(5000, 1).empty());
}

TEST(FileReader, MissingFileNamesThePath) {
    test::TempDir dir;
    const std::string path = dir.str("nope.bin");
    EXPECT_EQ(io_error([&] { FileReader f(path); }), "Datei nicht lesbar: " + path);
    // An existing folder fails with the same text as a missing file.
    EXPECT_EQ(io_error([&] { FileReader f(dir.str()); }), "Datei nicht lesbar: " + dir.str());
}

TEST(WholeFiles, ReadWriteAndByteOrderMark) {
    test::TempDir dir;
    const std::string empty = dir.str("empty.bin");
    write_file(empty, {});
    EXPECT_TRUE(is_file(empty));
    EXPECT_TRUE(read_file(empty).empty());

    const std::string data = dir.str("data.bin");
    write_file(data, bytes_0_to(300));
    EXPECT_EQ(read_file(data), bytes_0_to(300));

    EXPECT_EQ(io_error([&] { read_file(dir.str("missing")); }), "Datei nicht lesbar: " + dir.str("missing"));
    // The parent folders don't exist, and write_file does not create them.
    const std::string bad = dir.str("no/such/folder/x.bin");
    EXPECT_EQ(io_error([&] { write_file(bad, {1}); }), "Datei nicht schreibbar: " + bad);

    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // Only a complete mark at the very start is removed; two of its three bytes, or a mark after
    // other text, stay in the result.
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF}, ""},
        {{0xEF, 0xBB}, "\xEF\xBB"},
        {{0xEF, 0xBB, 0xBF, 'a', 'b'}, "ab"},
        {{'a', 0xEF, 0xBB, 0xBF}, "a\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        write_file(data, c.bytes);
        EXPECT_EQ(read_text_file(data), c.text);
    }
}

TEST(Paths, KindsAndJoining) {
    test::TempDir dir;
    test::write_text(dir.path() / "a.txt", "x");
    EXPECT_TRUE(is_file(dir.str("a.txt")));
    EXPECT_FALSE(is_directory(dir.str("a.txt")));
    EXPECT_TRUE(is_directory(dir.str()));
    EXPECT_FALSE(is_file(dir.str()));
    EXPECT_FALSE(is_file(dir.str("b.txt")));

    EXPECT_EQ(join_path("", "name"), "name");
    EXPECT_EQ(join_path("C:\\game", "PAK\\x.pak"), "C:\\game\\PAK\\x.pak");
    EXPECT_EQ(join_path("C:\\game\\", "PAK\\x.pak"), "C:\\game\\PAK\\x.pak");
    EXPECT_EQ(join_path("/game/", "a/b"), "/game/a/b");
    // The added separator is a backslash even when the name uses slashes, and none is added after
    // a folder that already ends in one.
    EXPECT_EQ(join_path("game", "a/b"), "game\\a/b");

    std::string here = module_directory();
    EXPECT_FALSE(here.empty());
    EXPECT_TRUE(is_directory(here));
    EXPECT_NE(here.back(), '\\');
    EXPECT_NE(here.back(), '/');
}

TEST(Paths, BackslashesAndLetterCaseResolve) {
    test::TempDir dir;
    // The mixed-case names on disk differ from each spelling looked up below.
    test::write_text(dir.path() / "Sub" / "File.TXT", "hello");
    EXPECT_TRUE(is_file(dir.str() + "\\sub\\file.txt"));
    EXPECT_TRUE(is_directory(dir.str() + "\\SUB"));
    EXPECT_EQ(read_text_file(dir.str() + "\\SUB\\file.txt"), "hello");
    EXPECT_EQ(FileReader(dir.str() + "/sub/FILE.txt").size, 5u);
    // Writing through a differently cased path replaces the existing file.
    write_file(dir.str() + "\\sub\\file.txt", {'h', 'i'});
    EXPECT_EQ(test::read_all_text(dir.path() / "Sub" / "File.TXT"), "hi");
}

TEST(Strings, CaseAndTrim) {
    // Only ASCII letters change; 0xE4 and 0xFC are letters in Windows-1252 but pass through
    // untouched.
    EXPECT_EQ(to_upper("abc-XYZ \xE4\xFC"), "ABC-XYZ \xE4\xFC");
    EXPECT_EQ(to_lower("ABC-xyz \xC4\xDC"), "abc-xyz \xC4\xDC");
    EXPECT_EQ(trim(" \t\r\nzwei Worte\r\n\t "), "zwei Worte");
    EXPECT_EQ(trim(" \t\r\n"), "");
    EXPECT_EQ(trim(""), "");
}

}  // namespace
}  // namespace orvane
