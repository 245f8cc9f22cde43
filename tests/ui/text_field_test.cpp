/*
 * Checks the UTF-8 helpers that edit a text field in place: how many bytes a lead byte announces,
 * removing the last whole character, and appending typed text up to a limit counted in characters.
 */
#include "ui/text_field.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(TextField, StepOfEveryKindOfLeadByte) {
    struct Case {
        unsigned char lead;
        std::size_t step;
    };
    // Continuation bytes (0x80 to 0xBF) and 0xF8 upward announce no sequence, yet step by one, so
    // a walk over malformed text still moves on.
    const Case cases[] = {{0x41, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC3, 2}, {0xDF, 2},
                          {0xE2, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 1}, {0xFF, 1}};
    for (const Case& c : cases) EXPECT_EQ(utf8_step(c.lead), c.step) << int(c.lead);
}

TEST(TextField, BackspaceTakesTheWholeLastCharacter) {
    std::string a = "a\xC3\xA9";
    erase_last_character(a);
    EXPECT_EQ(a, "a");
    std::string euro = "\xE2\x82\xAC";
    erase_last_character(euro);
    EXPECT_EQ(euro, "");
    std::string one = "x";
    erase_last_character(one);
    EXPECT_EQ(one, "");
    std::string empty;
    erase_last_character(empty);
    EXPECT_EQ(empty, "");
}

TEST(TextField, TypedTextCountsCharactersDropsControlsAndNeverReadsPastTheEnd) {
    std::string field(62, 'a');
    // The result has 63 characters but 64 bytes, so a limit counted in bytes would have refused
    // the two-byte one.
    append_typed_text(field, "\xC3\xA9z", 63);  // one more character fits, the next does not
    EXPECT_EQ(field, std::string(62, 'a') + "\xC3\xA9");
    EXPECT_EQ(utf8_length(field), 63u);

    std::string name = "N";
    append_typed_text(name, std::string("\x01\tb\x1F", 4), 63);
    EXPECT_EQ(name, "Nb");

    std::string cut = "C";
    append_typed_text(cut, "\xE2\x82", 63);  // a three-byte lead with only one byte after it
    EXPECT_EQ(cut, "C\xE2\x82");
    EXPECT_EQ(utf8_length(cut), 2u);
}

}  // namespace
}  // namespace orvane
