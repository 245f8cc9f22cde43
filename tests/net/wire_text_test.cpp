#include "net/wire_text.hpp"

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

TEST(WireText, CutNeverSplitsACharacter) {
    EXPECT_EQ(cut_utf8("abc", 3), "abc");
    EXPECT_EQ(cut_utf8("abc", 99), "abc");
    EXPECT_EQ(cut_utf8("abc", 2), "ab");
    EXPECT_EQ(cut_utf8("a\xC3\xA9", 2), "a");
    EXPECT_EQ(cut_utf8("\xE2\x82\xAC", 2), "");  // inside the first character
    EXPECT_EQ(cut_utf8("\xF0\x9F\x98\x80x", 4), "\xF0\x9F\x98\x80");
    EXPECT_EQ(cut_utf8("abc", 0), "");
}

TEST(WireText, SanitizeKeepsPrintableAndWellFormedText) {
    struct Case {
        std::string in;
        std::uint32_t max;
        std::string out;
    };
    const Case cases[] = {
        {"  Hallo\tWelt  ", 24, "HalloWelt"},
        {"caf\xC3\xA9", 24, "caf\xC3\xA9"},
        {"abc\xC3", 24, "abc?"},             // lone lead byte at the end
        {"\xC0\x80", 24, "??"},              // overlong NUL
        {"a\x7F\x01\x1B[2Jb", 24, "a[2Jb"},  // controls dropped
        {"\x80\xBF\xF5\xFF", 24, "????"},    // stray continuation and impossible bytes
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", 24, "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xE2\x82x", 24, "??x"},          // broken three-byte sequence
        {"\xE0\x80\xAF", 24, "???"},       // overlong '/'
        {"\xED\xA0\x80", 24, "???"},       // UTF-16 surrogate
        {"\xF4\x90\x80\x80", 24, "????"},  // above U+10FFFF
        {"\xF0\x8F\xBF\xBF", 24, "????"},  // overlong four-byte form
        {"   ", 24, ""},
        {"\t \n", 24, ""},
        {" a\xC3\xA9", 2, "a"},  // trimmed first, then cut on a boundary
        {std::string("x\0y", 3), 24, "xy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitize_text(c.in, c.max), c.out) << c.in;
    }
}

}  // namespace
}  // namespace orvane::net
