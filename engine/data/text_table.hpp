#pragma once

// The game's texts (scripts/us/global.res): UTF-16LE texts addressed by a 32-bit id that
// callers compute from a key name. Mods replace or add texts when the table is loaded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
