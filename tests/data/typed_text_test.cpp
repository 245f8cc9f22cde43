#include "data/typed_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(TypedText, StepOfEveryKindOfLeadByte) {
    struct Case {
        unsigned char lead;
        std::size_t step;
    };
    const Case cases[] = {{0x41, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC3, 2}, {0xDF, 2},
                          {0xE2, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 1}, {0xFF, 1}};
    for (const Case& c : cases) EXPECT_EQ(utf8_step(c.lead), c.step) << int(c.lead);
}

TEST(TypedText, BackspaceTakesTheWholeLastCharacter) {
    struct Case {
        std::string text;
        std::string left;
    };
    const Case cases[] = {
        {"a\xC3\xA9", "a"}, {"\xE2\x82\xAC", ""},   {"x", ""},
        {"", ""},           {"a\x80\x80", "a\x80"},  // stray continuation bytes count one each, and go one each
        {"b\xE2\x82", "b"},                          // a character cut at the end of the text
    };
    for (Case c : cases) {
        erase_last_character(c.text);
        EXPECT_EQ(c.text, c.left);
    }
}

TEST(TypedText, CharacterLimitCountsCharactersDropsControlsAndNeverReadsPastTheEnd) {
    const TypedTextRule hero{.max_characters = 63};
    std::string field(62, 'a');
    append_typed_text(field, "\xC3\xA9z", hero);  // one more character fits, the next does not
    EXPECT_EQ(field, std::string(62, 'a') + "\xC3\xA9");
    EXPECT_EQ(utf8_length(field), 63u);

    std::string name = "N";
    append_typed_text(name, std::string("\x01\tb\x1F", 4), hero);
    EXPECT_EQ(name, "Nb");

    std::string cut = "C";
    append_typed_text(cut, "\xE2\x82", hero);  // a three-byte lead with only one byte after it
    EXPECT_EQ(cut, "C\xE2\x82");
    EXPECT_EQ(utf8_length(cut), 2u);
}

// A control byte anywhere in a character drops the whole character in every field: the hero name
// (characters), the save, player and session names (bytes) and the address (allowed list).
TEST(TypedText, ACharacterWithAControlByteAnywhereIsDroppedWhole) {
    const std::string typed("\x41\xC3\x01\x42\xE2\x0A\x0D", 7);
    const TypedTextRule rules[] = {{.max_characters = 63},
                                   {.max_bytes = 24},
                                   {.max_bytes = 32},
                                   {.max_bytes = 64},
                                   {.max_bytes = 64, .allowed = "ABC"}};
    for (const TypedTextRule& rule : rules) {
        std::string field;
        append_typed_text(field, typed, rule);
        EXPECT_EQ(field, "AB");
    }
}

// Stray continuation bytes step as one byte each and count as one character each: typing them
// frame after frame stops at the limit instead of growing the field without end.
TEST(TypedText, StrayContinuationBytesCountTowardTheLimit) {
    EXPECT_EQ(utf8_length("\x80\xBF\x80z"), 4u);
    std::string field;
    const std::string frame(1000, '\x80');
    for (int i = 0; i < 100; ++i) append_typed_text(field, frame, {.max_characters = 63});
    EXPECT_EQ(field.size(), 63u);
    EXPECT_EQ(utf8_length(field), 63u);

    std::string bytes;
    for (int i = 0; i < 100; ++i) append_typed_text(bytes, frame, {.max_bytes = 24});
    EXPECT_EQ(bytes.size(), 24u);
}

// A field that ends in a lead byte cut off takes what is typed after it into that character; the
// continuation bytes that then no longer fit count one each. The limit holds for the field as the
// step walks it, whether the text comes in one piece or frame by frame.
TEST(TypedText, CharacterLimitHoldsWhenTheFieldEndsInALeadByte) {
    struct Case {
        std::string field;
        std::vector<std::string> frames;
        std::size_t limit;
        std::string result;
    };
    const std::string euro = "\xE2\x82\xAC";
    const Case cases[] = {
        {"abc\xF0", {"X", "Y", euro}, 5, "abc\xF0XY"},
        {"abc\xF0", {"XY" + euro}, 5, "abc\xF0XY"},
        {"abc\xF0", {"X", "Y", "Z", "W", "V"}, 5, "abc\xF0XYZW"},  // X, Y and Z join the cut character
        {"ab\xE2",
         {"c", "\xC3\xA9", "d"},
         4,
         "ab\xE2"
         "c\xC3\xA9"},
        {"\xF0", {euro, euro}, 1, "\xF0" + euro},
        {"", {"\xF0", "\x80"}, 1, "\xF0\x80"},
    };
    for (const Case& c : cases) {
        std::string field = c.field;
        for (const std::string& frame : c.frames) append_typed_text(field, frame, {.max_characters = c.limit});
        EXPECT_EQ(field, c.result) << c.field << " + " << c.frames.size() << " frames";
        EXPECT_LE(utf8_length(field), c.limit) << c.field;
    }
}

TEST(TypedText, ByteLimitDropsACharacterThatDoesNotFitAndKeepsAShorterOneAfterIt) {
    std::string field(23, 'a');
    append_typed_text(field,
                      "\xC3\xA4"
                      "b",
                      {.max_bytes = 24});
    EXPECT_EQ(field, std::string(23, 'a') + "b");
}

TEST(TypedText, AllowedListPassesOnlyItsOneByteCharacters) {
    std::string address;
    append_typed_text(address,
                      "12 .3:\xC3\xBC"
                      "a-",
                      {.max_bytes = 64, .allowed = "0123456789.:a-"});
    EXPECT_EQ(address, "12.3:a-");
    std::string none;
    append_typed_text(none, "abc", {.max_bytes = 64, .allowed = ""});
    EXPECT_EQ(none, "");
}

TEST(TypedText, SequenceLengthOfWellFormedAndBrokenCharacters) {
    struct Case {
        const char* text;
        std::size_t length;
    };
    const Case cases[] = {{"\xC3\xA4", 2}, {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x98\x80", 4}, {"A", 0},
                          {"\xC0\xAF", 0}, {"\xE0\x80\xAF", 0}, {"\xED\xA0\x80", 0},     {"\xF4\x90\x80\x80", 0},
                          {"\xE2\x82", 0}, {"\x80", 0},         {"\xC3\x41", 0}};
    for (const Case& c : cases) EXPECT_EQ(utf8_sequence_length(c.text, 0), c.length) << c.text;
}

}  // namespace
}  // namespace orvane
