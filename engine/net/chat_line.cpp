#include "net/chat_line.hpp"

#include <cstdint>

namespace orvane::net {

namespace {

// Length of the well-formed UTF-8 character at s[i], or 0.
std::size_t utf8_length(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07u;
    } else {
        return 0;
    }
    if (s.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

}  // namespace

void erase_last_utf8(std::string& text) {
    if (text.empty()) return;
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

void append_typed(std::string& text, const std::string& typed, std::size_t max_bytes) {
    std::size_t i = 0;
    while (i < typed.size()) {
        const std::size_t n = utf8_length(typed, i);
        if (n == 0) {
            ++i;
            continue;
        }
        const auto b = static_cast<unsigned char>(typed[i]);
        const bool control = n == 1 && (b < 0x20 || b == 0x7F);
        if (!control) {
            if (text.size() + n > max_bytes) return;
            text.append(typed, i, n);
        }
        i += n;
    }
}

bool ChatEditor::input(const ChatInput& in, std::string& sent) {
    sent.clear();
    if (!open_) {
        if (!in.enter) return false;
        open_ = true;
        text_.clear();
        return true;
    }
    if (in.backspace) erase_last_utf8(text_);
    append_typed(text_, in.typed_text, max_bytes);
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
