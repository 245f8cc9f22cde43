#pragma once

#include <cstddef>
#include <string>

#include "data/typed_text.hpp"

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

// What the chat line takes of typed text: the rule of every text field, at most max_bytes, and
// only well-formed UTF-8, since the line goes to every player.
TypedTextRule chat_text_rule();

}  // namespace orvane::net
