/*
 * Feeds shown_name and is_well_formed_utf8 raw byte strings and compares the results. Bytes of
 * control characters and of malformed sequences come out as \xNN in upper-case hex, while
 * printable characters stay as they are.
 */
#include "data/shown_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/outside_names.hpp"

namespace orvane {
namespace {

TEST(ShownName, EscapesWhatCouldCutForgeOrShowDifferently) {
    for (const test::OutsideName& n : test::outside_names()) {
        EXPECT_EQ(shown_name(n.raw), n.shown) << n.shown;
        EXPECT_TRUE(test::one_line(shown_name(n.raw))) << n.shown;
    }
    struct Case {
        std::string raw;
        std::string shown;
    };
    // A backslash already in the name is not doubled. U+009F is well-formed UTF-8 but a control
    // character, so both its bytes are escaped; U+00A0 right after it stays.
    for (const Case& c : {
             Case{"C:\\Spiele\\mods\\Mod/a.png", "C:\\Spiele\\mods\\Mod/a.png"}, Case{"\x01\x1F\x20~", "\\x01\\x1F ~"},
             Case{"\xC2\x9F\xC2\xA0", "\\xC2\\x9F\xC2\xA0"},                        // U+009F, then a no-break space
             Case{"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},  // euro sign, emoji
             Case{"\xC0\xAF", "\\xC0\\xAF"},                                        // overlong '/'
             Case{"\xED\xA0\x80", "\\xED\\xA0\\x80"},                               // a UTF-16 surrogate
             Case{"cut\xE2\x82", "cut\\xE2\\x82"},                                  // a character cut short
         }) {
        EXPECT_EQ(shown_name(c.raw), c.shown) << c.shown;
    }
}

TEST(ShownName, WellFormedUtf8) {
    EXPECT_TRUE(is_well_formed_utf8(""));
    EXPECT_TRUE(is_well_formed_utf8("a\x7F\xC3\x9C\xF0\x9F\x98\x80"));
    // F4 90 80 80 would be U+110000, one past the last code point.
    for (const char* bad : {"\xFF", "\xC3", "a\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(is_well_formed_utf8(bad)) << shown_name(bad);
    }
}

}  // namespace
}  // namespace orvane
