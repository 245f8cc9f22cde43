#pragma once

// The game's texts (scripts/us/global.res): UTF-16LE texts addressed by a 32-bit id that
// callers compute from a key name. Mods replace or add texts when the table is loaded.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/keyed_hash.hpp"

namespace orvane {

// One directory entry of the file: the text lies at bytes offset + 4 .. offset + 4 + length.
struct TextEntry {
    std::uint32_t id = 0;
    std::uint32_t offset = 0;
    std::uint32_t extra = 0;  // kept as read, never interpreted
    std::uint32_t length = 0;
};

class TextTable {
public:
    TextTable() = default;
    // Checks the file's bytes and builds the directory; throws on a bad file.
    explicit TextTable(std::vector<std::uint8_t> file_bytes);

    // The text of id as UTF-8, converted afresh on every call; empty when there is none.
    std::string text(std::uint32_t id) const;
    // The same text, a long one converted once while the table stays as it is: the same object
    // on every call, so that a caller drawing it each frame knows it again without reading it.
    std::shared_ptr<const std::string> shared_text(std::uint32_t id) const;

    // How many bytes shared_text(id) would convert now: 0 for a short text and for a long one it
    // holds or a caller still holds.
    std::size_t unconverted_bytes(std::uint32_t id) const;

    // Stores each UTF-8 text under its id, replacing or adding; returns how many ids were new.
    std::size_t set_texts(const std::vector<std::pair<std::uint32_t, std::string>>& texts);

    std::vector<std::uint8_t> bytes;  // the whole file as read, texts added later at its end
    std::vector<TextEntry> entries;   // ascending by id, no id twice

private:
    struct Converted;
    // Shared by copies of the table until one of them changes its texts.
    mutable std::shared_ptr<Converted> converted_;
};

// A text a drawer shows every frame, made from parts (texts of the table, numbers, separators) and
// kept while it shows it: a part is the same when it is the same object, as the table hands out a
// long text while someone holds it, or when it is short and equal. Holding the parts keeps the
// table's objects known to it whatever its bound, so that a long text is converted, joined and laid
// out once, not every frame.
class HeldText {
public:
    // The parts joined; made again only when a part changed. One part is held as it is.
    const std::shared_ptr<const std::string>& join(std::initializer_list<std::shared_ptr<const std::string>> parts);
    const std::shared_ptr<const std::string>& join(const std::vector<std::shared_ptr<const std::string>>& parts);
    // A text the caller keeps as a string of its own: copied once, and again only when it differs.
    const std::shared_ptr<const std::string>& copy(const std::string& text);
    const std::shared_ptr<const std::string>& text() const { return joined_; }
    void clear();

private:
    template <class Parts>
    const std::shared_ptr<const std::string>& join_parts(const Parts& parts);
    std::vector<std::shared_ptr<const std::string>> parts_;
    bool copied_ = false;
    std::shared_ptr<const std::string> joined_ = std::make_shared<const std::string>();
};

// The texts a screen shows, each under a key of the drawer's: one shown in a frame after another is
// the same held text; one not shown in a frame is let go at the next.
class HeldTexts {
public:
    HeldText& at(const std::string& key);
    // Starts a frame: the texts the last frame did not show go.
    void next_frame();
    std::size_t size() const { return now_.size(); }

private:
    std::unordered_map<std::string, HeldText, KeyedStringHash> last_;
    std::unordered_map<std::string, HeldText, KeyedStringHash> now_;
};

// Reads the file at path (a full path) and applies the active mods' texts for it.
TextTable load_text_table(const std::string& path);

// Logs "Text fehlt: KEY" the first time in a run that a shown text's key has no text, so that a
// game (or a sample game) whose table lacks a text the screens ask for says so once.
void report_missing_text(const std::string& key);

// The id of a key name; ASCII letters count without their case.
std::uint32_t text_key(const std::string& key);
// text_key of the decimal digits of n.
std::uint32_t number_text_key(std::uint32_t n);

// UTF-16LE to UTF-8; every unpaired surrogate becomes U+FFFD and, when unpaired is given,
// is counted there. An odd last byte is ignored.
std::string utf16_to_utf8(const std::uint8_t* data, std::size_t byte_length, int* unpaired = nullptr);
// UTF-8 to UTF-16LE; every byte that starts no valid sequence becomes U+FFFD.
std::vector<std::uint8_t> utf8_to_utf16le(const std::string& text);
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace orvane
