#pragma once

#include <cstddef>
#include <string>

namespace orvane::net {

// The keys of one frame that the chat line reads. The shell's UiInput has these fields; the
// shell builds after this library, so it hands them over through chat_input_from.
struct ChatInput {
    bool enter = false;
    bool escape = false;
    bool backspace = false;
    std::string typed_text;  // UTF-8
};

template <class Input>
ChatInput chat_input_from(const Input& in) {
    ChatInput c;
    c.enter = in.enter;
    c.escape = in.escape;
    c.backspace = in.backspace;
    c.typed_text = in.typed_text;
    return c;
}

// The line a player types to send to everybody in the session.
class ChatEditor {
public:
    static constexpr std::size_t max_bytes = 120;

    // true when the input belonged to the chat (the frame then ignores the rest of it). An
    // Enter on a non-empty open line puts the line into sent and closes the chat.
    bool input(const ChatInput& in, std::string& sent);
    void close();

    bool is_open() const { return open_; }
    const std::string& text() const { return text_; }

private:
    bool open_ = false;
    std::string text_;
};

// Removes the last UTF-8 character, with its continuation bytes.
void erase_last_utf8(std::string& text);

// Appends whole characters of typed while text stays within max_bytes; control characters and
// bytes that are not well-formed UTF-8 are skipped.
void append_typed(std::string& text, const std::string& typed, std::size_t max_bytes);

}  // namespace orvane::net
