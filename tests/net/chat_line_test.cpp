/*
 * Feeds a ChatEditor one frame of input at a time and checks how typing, Enter, Escape and
 * Backspace change its line; the text filter append_typed_text and the copying of a frame's keys
 * are tested on their own. The fixture keeps one editor and one `sent` string for a whole test, so
 * each input call starts from the state the previous one left. `sent` carries the finished text
 * out.
 */
#include "net/chat_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::net {
namespace {

ChatInput typed(const std::string& text) {
    ChatInput in;
    in.typed_text = text;
    return in;
}
ChatInput key(bool enter, bool escape, bool backspace) {
    ChatInput in;
    in.enter = enter;
    in.escape = escape;
    in.backspace = backspace;
    return in;
}

class ChatLineTest : public testing::Test {
protected:
    // A failed ASSERT leaves just this helper, not the test that called it, so the test body still
    // runs on with a closed line.
    void open() {
        ASSERT_TRUE(chat.input(key(true, false, false), sent));
        ASSERT_TRUE(chat.is_open());
    }
    ChatEditor chat;
    std::string sent;
};

TEST_F(ChatLineTest, ClosedLineOpensOnlyOnEnter) {
    EXPECT_FALSE(chat.input(typed("hallo"), sent));
    EXPECT_FALSE(chat.input(key(false, true, true), sent));
    EXPECT_FALSE(chat.is_open());

    // The Enter that opens the line takes that frame's typing too, without keeping it.
    ChatInput in = key(true, false, false);
    in.typed_text = "x";
    EXPECT_TRUE(chat.input(in, sent));
    EXPECT_TRUE(chat.is_open());
    EXPECT_EQ(chat.text(), "");
}

TEST_F(ChatLineTest, EnterSendsAndClosesEscapeAndEmptyEnterOnlyClose) {
    open();
    EXPECT_TRUE(chat.input(typed("Grüße"), sent));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(chat.input(key(true, false, false), sent));
    EXPECT_EQ(sent, "Grüße");
    EXPECT_FALSE(chat.is_open());

    // `sent` still holds "Grüße" at this point, so the emptiness check below also proves that a
    // later call clears the old text.
    open();
    EXPECT_TRUE(chat.input(key(true, false, false), sent));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(chat.is_open());

    open();
    chat.input(typed("weg"), sent);
    EXPECT_TRUE(chat.input(key(false, true, false), sent));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(chat.is_open());
    open();
    EXPECT_EQ(chat.text(), "");
}

TEST_F(ChatLineTest, BackspaceRemovesWholeCharacters) {
    open();
    // In UTF-8 a takes 1 byte, ä 2 and € 3, which makes 6; the three Backspaces must leave 3, 1
    // and 0 bytes.
    chat.input(typed("aä€"), sent);
    ASSERT_EQ(chat.text().size(), 6u);
    chat.input(key(false, false, true), sent);
    EXPECT_EQ(chat.text(), "aä");
    chat.input(key(false, false, true), sent);
    EXPECT_EQ(chat.text(), "a");
    chat.input(key(false, false, true), sent);
    EXPECT_EQ(chat.text(), "");
    EXPECT_TRUE(chat.input(key(false, false, true), sent));
    EXPECT_EQ(chat.text(), "");
    EXPECT_TRUE(chat.is_open());
}

TEST_F(ChatLineTest, LineStaysWithinLimitWithoutSplittingCharacters) {
    open();
    chat.input(typed(std::string(119, 'a')), sent);
    chat.input(typed("äb"), sent);  // ä would pass 120 bytes; b still fits after it is refused
    EXPECT_EQ(chat.text(), std::string(119, 'a') + "b");
    chat.input(typed("bc"), sent);
    EXPECT_EQ(chat.text(), std::string(119, 'a') + "b");
    chat.input(typed(std::string(500, 'z')), sent);
    EXPECT_EQ(chat.text().size(), ChatEditor::max_bytes);
}

TEST(ChatTextRule, SkipsControlCharactersAndBrokenBytes) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Some literals are split because a hex escape swallows every hex digit after it: "\x7Fc"
    // would be read as one escape, not as 0x7F and c.
    const Case cases[] = {
        {"a\tb\r\n\x7F"
         "c",
         "abc"},
        {"x\xC3y", "xy"},        // lead byte without continuation
        {"\x80\xBFok", "ok"},    // stray continuation bytes
        {"\xC0\xAFz", "z"},      // overlong form
        {"\xED\xA0\x80q", "q"},  // surrogate
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"A\xC3\x01"
         "B\xE2\x0A\x0D",
         "AB"},  // a control byte inside a character takes its lead byte along
        {"\xE2\x41\x0A"
         "z",
         "z"},  // with the bytes between, as one character of three
    };
    for (const Case& c : cases) {
        std::string text;
        append_typed_text(text, c.typed, chat_text_rule());
        EXPECT_EQ(text, c.kept) << c.typed;
    }
}

TEST(ChatInputFrom, CopiesTheKeysOfAFrameRecord) {
    // Frame is local to this test, so chat_input_from has to take its type as a template parameter
    // and find the members by name. `up` shows that further members do no harm.
    struct Frame {
        bool enter = true;
        bool escape = false;
        bool backspace = true;
        bool up = true;
        std::string typed_text = "ü";
    } frame;
    const ChatInput in = chat_input_from(frame);
    EXPECT_TRUE(in.enter);
    EXPECT_FALSE(in.escape);
    EXPECT_TRUE(in.backspace);
    EXPECT_EQ(in.typed_text, "ü");
}

}  // namespace
}  // namespace orvane::net
