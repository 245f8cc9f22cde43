/*
 * Turns each frame's keys into edits of one line. While closed it reacts to Enter alone; while
 * open it claims every frame until Enter or Escape closes it.
 */
#include "net/chat_line.hpp"

namespace orvane::net {

TypedTextRule chat_text_rule() { return {.max_bytes = ChatEditor::max_bytes, .well_formed_only = true}; }

bool ChatEditor::input(const ChatInput& in, std::string& sent) {
    sent.clear();
    if (!open_) {
        if (!in.enter) return false;
        open_ = true;
        text_.clear();
        return true;
    }
    if (in.backspace) erase_last_character(text_);
    // Typed text goes in before Enter is tested, so characters from that same frame are sent too.
    append_typed_text(text_, in.typed_text, chat_text_rule());
    if (in.escape) {
        close();
    } else if (in.enter) {
        sent = text_;
        close();
    }
    return true;
}

void ChatEditor::close() {
    open_ = false;
    text_.clear();
}

}  // namespace orvane::net
