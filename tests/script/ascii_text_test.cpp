/*
 * Checks comparison, prefix test and lowercasing that fold only A to Z, so UTF-8 bytes and signs
 * next to the letters, such as [, stay as they are.
 */
#include "script/ascii_text.hpp"

#include <gtest/gtest.h>

namespace orvane::script {
namespace {

TEST(AsciiText, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(equals_no_case("Quest_A", "qUEST_a"));
    EXPECT_FALSE(equals_no_case("\xC3\x84", "\xC3\xA4"));  // Ä and ä stay different
    EXPECT_FALSE(equals_no_case("ab", "abc"));
    EXPECT_TRUE(starts_with_no_case("InitRgPools", "initrg"));
    EXPECT_FALSE(starts_with_no_case("Init", "InitRg"));
    EXPECT_EQ(to_lower_ascii("A-Z[\xC3\x84]"), "a-z[\xC3\x84]");
}

}  // namespace
}  // namespace orvane::script
