#include "data/text_table.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/keyed_hash.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/mod_text_files.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

constexpr std::uint32_t replacement_character = 0xFFFD;
constexpr std::size_t directory_entry_size = 16;
// Offsets count from this byte of the file, behind the entry count.
constexpr std::size_t text_base = 4;

std::string after_last_separator(const std::string& s) {
    const std::size_t p = s.find_last_of("/\\");
    return p == std::string::npos ? s : s.substr(p + 1);
}

// A key written as 0x... is the id itself; any other key is hashed.
std::uint32_t mod_text_id(const std::string& key) {
    if (key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) {
        std::int64_t value = 0;
        if (parse_int(key, value)) return static_cast<std::uint32_t>(value);
    }
    return text_key(key);
}

void apply_mod_texts(TextTable& table, const ModSet& mods, const std::string& name) {
    const std::vector<ModText> texts = mods.texts_for(name);
    if (texts.empty()) return;
    std::vector<std::pair<std::uint32_t, std::string>> pairs;
    pairs.reserve(texts.size());
    for (const ModText& t : texts) pairs.emplace_back(mod_text_id(t.key), t.text);
    const std::size_t added = table.set_texts(pairs);
    log_line("Mods: %zu Texte für \"%s\" gesetzt (%zu neu)", texts.size(), shown_name(name).c_str(), added);
}

}  // namespace

TextTable::TextTable(std::vector<std::uint8_t> file_bytes) : bytes(std::move(file_bytes)) {
    const ByteView file(bytes);
    const std::uint32_t count = file.read<std::uint32_t>(0);
    const std::uint64_t directory_end = text_base + directory_entry_size * std::uint64_t{count};
    if (directory_end > file.size) throw std::runtime_error("global.res: Verzeichnis länger als die Datei");

    entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = text_base + directory_entry_size * i;
        TextEntry& e = entries[i];
        e.id = file.read<std::uint32_t>(at);
        e.offset = file.read<std::uint32_t>(at + 4);
        e.extra = file.read<std::uint32_t>(at + 8);
        e.length = file.read<std::uint32_t>(at + 12);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const TextEntry& e = entries[i];
        const std::uint64_t end = std::uint64_t{e.offset} + e.length + text_base;
        if (end > file.size || e.offset < directory_entry_size * std::uint64_t{count}) {
            throw std::runtime_error("global.res: Text " + std::to_string(i) + " außerhalb des Textbereichs");
        }
        if (i > 0 && entries[i - 1].id >= e.id) {
            throw std::runtime_error("global.res: Kennungen nicht aufsteigend bei Eintrag " + std::to_string(i));
        }
    }
}

std::string TextTable::text(std::uint32_t id) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const TextEntry& e, std::uint32_t value) { return e.id < value; });
    if (it == entries.end() || it->id != id) return {};
    // The members are open to callers; an entry that no longer fits the bytes reads as empty.
    const std::uint64_t start = std::uint64_t{it->offset} + text_base;
    if (start > bytes.size() || it->length > bytes.size() - start) return {};
    return utf16_to_utf8(bytes.data() + start, it->length);
}

namespace {

// Texts up to this length (bytes of UTF-16) are converted on each call; longer ones, among them
// every text the layout takes for long, are kept once converted, the most recently asked for, at
// most this many bytes together beside the one asked for now.
constexpr std::size_t converted_from_bytes = 512;
constexpr std::size_t converted_bytes = std::size_t{64} << 20;

}  // namespace

struct TextTable::Converted {
    // A text converted lately is held; one given way to another is still known while a caller
    // holds it, so that a text on the screen is not converted again each frame whatever its size.
    struct Kept {
        std::shared_ptr<const std::string> text;
        std::weak_ptr<const std::string> handed;
        std::uint64_t used = 0;
    };
    std::mutex mutex;
    std::unordered_map<std::uint32_t, Kept, KeyedIntHash> kept;
    std::size_t bytes = 0;
    std::uint64_t uses = 0;
};

std::shared_ptr<const std::string> TextTable::shared_text(std::uint32_t id) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const TextEntry& e, std::uint32_t value) { return e.id < value; });
    if (it == entries.end() || it->id != id || it->length <= converted_from_bytes) {
        return std::make_shared<const std::string>(text(id));
    }
    if (!converted_) converted_ = std::make_shared<Converted>();
    Converted& c = *converted_;
    const std::lock_guard<std::mutex> lock(c.mutex);
    ++c.uses;
    if (const auto found = c.kept.find(id); found != c.kept.end()) {
        found->second.used = c.uses;
        if (found->second.text) return found->second.text;
        if (auto held = found->second.handed.lock()) return held;
        c.kept.erase(found);
    }
    auto made = std::make_shared<const std::string>(text(id));
    const std::size_t size = made->capacity();
    // The oldest held give way; the text asked for now is kept whatever its size, as its table
    // holds it already.
    while (c.bytes + size > converted_bytes) {
        auto oldest = c.kept.end();
        for (auto k = c.kept.begin(); k != c.kept.end(); ++k) {
            if (k->second.text && (oldest == c.kept.end() || k->second.used < oldest->second.used)) oldest = k;
        }
        if (oldest == c.kept.end()) break;
        c.bytes -= oldest->second.text->capacity();
        oldest->second.text.reset();
    }
    // Those no caller holds any more are forgotten.
    std::erase_if(c.kept, [](const auto& k) { return !k.second.text && k.second.handed.expired(); });
    c.bytes += size;
    c.kept.emplace(id, Converted::Kept{made, made, c.uses});
    return made;
}

std::size_t TextTable::unconverted_bytes(std::uint32_t id) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const TextEntry& e, std::uint32_t value) { return e.id < value; });
    if (it == entries.end() || it->id != id || it->length <= converted_from_bytes) return 0;
    if (converted_) {
        Converted& c = *converted_;
        const std::lock_guard<std::mutex> lock(c.mutex);
        if (const auto found = c.kept.find(id);
            found != c.kept.end() && (found->second.text || !found->second.handed.expired())) {
            return 0;
        }
    }
    return it->length;
}

namespace {

// A short part is compared; a long one is known by its object, which its giver keeps while it
// stays the same.
constexpr std::size_t compared_part_bytes = 4096;

bool same_part(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->size() <= compared_part_bytes && *a == *b;
}

}  // namespace

template <class Parts>
const std::shared_ptr<const std::string>& HeldText::join_parts(const Parts& parts) {
    bool same = !copied_ && parts.size() == parts_.size();
    auto q = parts_.cbegin();
    for (auto p = parts.begin(); same && p != parts.end(); ++p, ++q) same = same_part(*p, *q);
    if (same) return joined_;
    parts_.assign(parts.begin(), parts.end());
    copied_ = false;
    if (parts_.size() == 1 && parts_.front()) {
        joined_ = parts_.front();
        return joined_;
    }
    std::size_t size = 0;
    for (const auto& p : parts_) size += p ? p->size() : 0;
    std::string joined;
    joined.reserve(size);
    for (const auto& p : parts_) {
        if (p) joined += *p;
    }
    joined_ = std::make_shared<const std::string>(std::move(joined));
    return joined_;
}

const std::shared_ptr<const std::string>& HeldText::join(
    std::initializer_list<std::shared_ptr<const std::string>> parts) {
    return join_parts(parts);
}

const std::shared_ptr<const std::string>& HeldText::join(const std::vector<std::shared_ptr<const std::string>>& parts) {
    return join_parts(parts);
}

const std::shared_ptr<const std::string>& HeldText::copy(const std::string& text) {
    if (!copied_ || *joined_ != text) {
        parts_.clear();
        joined_ = std::make_shared<const std::string>(text);
        copied_ = true;
    }
    return joined_;
}

void HeldText::clear() {
    parts_.clear();
    copied_ = false;
    joined_ = std::make_shared<const std::string>();
}

HeldText& HeldTexts::at(const std::string& key) {
    if (const auto found = now_.find(key); found != now_.end()) return found->second;
    if (const auto kept = last_.find(key); kept != last_.end()) {
        auto node = last_.extract(kept);
        return now_.insert(std::move(node)).position->second;
    }
    return now_[key];
}

void HeldTexts::next_frame() {
    last_ = std::move(now_);
    now_.clear();
}

std::size_t TextTable::set_texts(const std::vector<std::pair<std::uint32_t, std::string>>& texts) {
    if (bytes.size() < text_base) bytes.assign(text_base, 0);
    const std::size_t kept_size = bytes.size();
    converted_.reset();
    // Every text is appended in the given order first; the directory then takes them in one sort
    // and one merge, so that ids in any order cost what ascending ones do.
    std::vector<TextEntry> given;
    given.reserve(texts.size());
    for (const auto& [id, utf8] : texts) {
        const std::vector<std::uint8_t> units = utf8_to_utf16le(utf8);
        const std::uint64_t offset = bytes.size() - text_base;
        constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
        // Offsets and lengths are 32-bit: a text past that limit could not be found again.
        if (offset > limit || units.size() > limit - offset) {
            bytes.resize(kept_size);
            throw std::length_error("global.res: Texte passen nicht in 32-Bit-Offsets");
        }
        bytes.insert(bytes.end(), units.begin(), units.end());
        given.push_back(TextEntry{id, static_cast<std::uint32_t>(offset), 0, static_cast<std::uint32_t>(units.size())});
    }
    // Stable, so that of several texts for one id the last one given is the last of its run.
    std::stable_sort(given.begin(), given.end(), [](const TextEntry& a, const TextEntry& b) { return a.id < b.id; });

    std::vector<TextEntry> merged;
    merged.reserve(entries.size() + given.size());
    std::size_t added = 0;
    auto old = entries.begin();
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (i + 1 < given.size() && given[i + 1].id == given[i].id) continue;
        const TextEntry& text = given[i];
        while (old != entries.end() && old->id < text.id) merged.push_back(*old++);
        if (old != entries.end() && old->id == text.id) {
            // A replaced text keeps the entry's extra value.
            merged.push_back(TextEntry{text.id, text.offset, old->extra, text.length});
            ++old;
        } else {
            merged.push_back(text);
            ++added;
        }
    }
    merged.insert(merged.end(), old, entries.end());
    entries = std::move(merged);
    return added;
}

TextTable load_text_table(const std::string& path) {
    TextTable table(read_file(path));
    const std::shared_ptr<const ModSet> mods = current_mods();
    if (mods->entries.empty()) return table;

    // The mods' text table is named after the folder that holds the file: "us" for
    // scripts/us/global.res, so a mod's texts for it stand in text/us.txt.
    const std::size_t cut = path.find_last_of("/\\");
    const std::string folder_name =
        after_last_separator(cut == std::string::npos ? std::string() : path.substr(0, cut));
    apply_mod_texts(table, *mods, folder_name);
    return table;
}

std::uint32_t text_key(const std::string& key) {
    std::int32_t h = 0;
    for (const char ch : key) {
        std::int32_t c = static_cast<std::int8_t>(ch);
        if (c >= 'a' && c <= 'z') c -= 32;
        // Wrap-around in 32 bits, then the remainder that truncates toward zero.
        h = static_cast<std::int32_t>(static_cast<std::uint32_t>(h) * 113u + static_cast<std::uint32_t>(c));
        h %= 999999991;
    }
    return static_cast<std::uint32_t>(h) & 0x7FFFFFFFu;
}

std::uint32_t number_text_key(std::uint32_t n) { return text_key(std::to_string(n)); }

void report_missing_text(const std::string& key) {
    static std::mutex guard;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(guard);
    if (reported.insert(key).second) log_line("Text fehlt: %s", shown_name(key).c_str());
}

std::string utf16_to_utf8(const std::uint8_t* data, std::size_t byte_length, int* unpaired) {
    const std::size_t units = byte_length / 2;
    auto unit = [data](std::size_t i) {
        return static_cast<std::uint32_t>(data[2 * i] | (static_cast<std::uint32_t>(data[2 * i + 1]) << 8));
    };
    std::string out;
    out.reserve(units);
    int bad = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(i);
        // Texts are looked up every frame they are drawn: a run of ASCII is copied without the
        // general encoder.
        if (u < 0x80) {
            // Gathered a stretch at a time, so that a long text is read once and copied in blocks.
            char stretch[4096];
            std::size_t n = 0;
            std::size_t k = i;
            while (k < units && data[2 * k + 1] == 0 && data[2 * k] < 0x80) {
                stretch[n++] = static_cast<char>(data[2 * k]);
                ++k;
                if (n == sizeof stretch) {
                    out.append(stretch, n);
                    n = 0;
                }
            }
            out.append(stretch, n);
            i = k - 1;
            continue;
        }
        if (u < 0xD800 || u >= 0xE000) {
            append_utf8(out, u);
        } else if (u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            append_utf8(out, 0x10000 + (u - 0xD800) * 0x400 + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            append_utf8(out, replacement_character);
            ++bad;
        }
    }
    if (unpaired) *unpaired = bad;
    return out;
}

std::vector<std::uint8_t> utf8_to_utf16le(const std::string& text) {
    std::vector<std::uint8_t> out;
    out.reserve(2 * text.size());
    auto put_unit = [&out](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::uint32_t cp = replacement_character;
        std::size_t step = 1;
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, cp = lead & 0x07u;
        }
        if (length > 0) {
            bool valid = n - i >= length;
            for (std::size_t k = 1; valid && k < length; ++k) {
                const auto b = static_cast<std::uint8_t>(text[i + k]);
                valid = (b & 0xC0) == 0x80;
                cp = (cp << 6) | (b & 0x3Fu);
            }
            valid = valid && cp >= minimum && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
            if (valid) {
                step = length;
            } else {
                cp = replacement_character;
            }
        } else if (lead >= 0x80) {
            cp = replacement_character;
        }
        if (cp < 0x10000) {
            put_unit(cp);
        } else {
            put_unit(0xD800 + ((cp - 0x10000) >> 10));
            put_unit(0xDC00 + (cp & 0x3FF));
        }
        i += step;
    }
    return out;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = replacement_character;
    auto put = [&out](std::uint32_t b) { out.push_back(static_cast<char>(static_cast<unsigned char>(b))); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

}  // namespace orvane
