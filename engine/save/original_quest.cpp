// The quest section (161) of a native save: the quest runtime's functions and quests, then the
// quest block with variables, dialog names and the quest book.

#include <algorithm>
#include <string>

#include "save/original_save.hpp"

namespace orvane {
namespace {

constexpr std::uint32_t quest_mark = 0x12341234;

// A reader with a position and an ok flag: once a step does not fit, every later step yields
// nothing. Counted blocks are checked against the remaining bytes before anything is read, so a
// step costs the same whatever its count says.
class QuestSectionReader {
public:
    QuestSectionReader(ByteView view, std::size_t start) : view_(view), pos_(start) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }

    std::uint32_t word() {
        if (!ok_ || view_.size - pos_ < 4) {
            ok_ = false;
            return 0;
        }
        const std::uint32_t v = ByteView::decode<std::uint32_t>(view_.data + pos_);
        pos_ += 4;
        return v;
    }
    bool mark() { return word() == quest_mark && ok_; }
    void skip(std::size_t n) {
        if (!ok_ || view_.size - pos_ < n) {
            ok_ = false;
            return;
        }
        pos_ += n;
    }
    // A counted block of elements of the size; its first element's position and its count.
    struct Block {
        std::size_t at = 0;
        std::uint32_t count = 0;
    };
    Block counted(std::size_t element) {
        const std::uint32_t c = word();
        if (!ok_ || c > (view_.size - pos_) / element) {
            ok_ = false;
            return {};
        }
        Block b{pos_, c};
        pos_ += static_cast<std::size_t>(c) * element;
        return b;
    }

private:
    ByteView view_;
    std::size_t pos_;
    bool ok_ = true;
};

std::string text_at(ByteView v, std::size_t at, std::size_t length) {
    const std::uint8_t* p = v.data + at;
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<std::size_t>(std::find(p, p + length, std::uint8_t{0}) - p));
}

std::uint32_t word_at(ByteView v, std::size_t at) { return ByteView::decode<std::uint32_t>(v.data + at); }

std::uint32_t text_number(std::uint32_t n) { return n & 0x7FFFFFFFu; }

// The layout of the quest block; the blocks whose records are taken over.
struct QuestBlock {
    QuestSectionReader::Block dialogNames;
    QuestSectionReader::Block variables;
    QuestSectionReader::Block book;
    bool bookRead = false;
};

// The quest block from a mark position: valid once it reads through the variables; the rest only
// tells whether the book was read. A fixed number of steps, whatever the counts say.
bool read_quest_block(ByteView v, std::size_t at, QuestBlock& out) {
    QuestSectionReader r(v, at);
    if (!r.mark()) return false;
    r.skip(8192);
    r.counted(4);
    r.skip(2560);
    out.dialogNames = r.counted(80);
    for (std::size_t size : {std::size_t{100}, std::size_t{8}, std::size_t{60}, std::size_t{88}}) r.counted(size);
    if (!r.mark()) return false;
    r.counted(128);
    out.variables = r.counted(36);
    if (!r.ok()) return false;
    for (std::size_t size : {std::size_t{24}, std::size_t{72}, std::size_t{8}}) r.counted(size);
    const bool marked = r.mark();
    r.skip(128);
    r.counted(4);
    out.book = r.counted(368);
    out.bookRead = marked && r.ok();
    if (!out.bookRead) out.book = {};
    return true;
}

}  // namespace

void import_original_quest_state(const std::uint8_t* bytes, std::size_t size, OriginalQuestState& out) {
    out = OriginalQuestState{};
    const ByteView v(bytes, size);
    QuestSectionReader r(v, 0);
    const std::uint32_t head = r.word();
    if (!r.ok() || (head != 0xFEEDF00D && head != 0xFEA4FEA4)) return;
    if (!r.mark()) return;
    r.skip(12);
    if (!r.mark()) return;
    const QuestSectionReader::Block functions = r.counted(84);
    if (!r.mark()) return;
    const QuestSectionReader::Block quests = r.counted(292);
    if (!r.mark()) return;

    // The quest block lies at a mark somewhere after; every byte position holding one is tried.
    // Each try is a fixed number of bounded steps, so the search stays linear in the section.
    QuestBlock block;
    bool found = false;
    for (std::size_t p = r.position(); !found && size >= 4 && p <= size - 4; ++p) {
        if (word_at(v, p) != quest_mark) continue;
        found = read_quest_block(v, p, block);
    }
    if (!found) return;

    out.functionCount = functions.count;
    for (std::uint32_t i = 0; i < functions.count; ++i) {
        const std::size_t at = functions.at + 84 * static_cast<std::size_t>(i);
        if (word_at(v, at + 80) != 0) out.doneFunctions.push_back({i, text_at(v, at, 64)});
    }
    for (std::uint32_t i = 0; i < quests.count; ++i) {
        const std::size_t at = quests.at + 292 * static_cast<std::size_t>(i);
        out.quests.push_back({word_at(v, at), word_at(v, at + 288)});
    }
    for (std::uint32_t i = 0; i < block.variables.count; ++i) {
        const std::size_t at = block.variables.at + 36 * static_cast<std::size_t>(i);
        out.variables.push_back({text_at(v, at, 32), static_cast<std::int32_t>(word_at(v, at + 32))});
    }
    for (std::uint32_t i = 0; i < block.dialogNames.count; ++i) {
        const std::size_t at = block.dialogNames.at + 80 * static_cast<std::size_t>(i);
        const std::uint32_t object = word_at(v, at + 76);
        if (object != 0) out.dialogNames.push_back({text_at(v, at + 4, 64), word_at(v, at + 72), object});
    }
    for (std::uint32_t i = 0; i < block.book.count; ++i) {
        const std::size_t at = block.book.at + 368 * static_cast<std::size_t>(i);
        OriginalQuestBookRecord b;
        b.state = word_at(v, at + 4);
        b.questId = word_at(v, at + 8);
        b.noTarget = word_at(v, at + 12) == 0xFFFFFFFFu;
        b.x = word_at(v, at + 20);
        b.y = word_at(v, at + 24);
        b.level = word_at(v, at + 28);
        b.title = text_number(word_at(v, at + 32));
        for (std::size_t k = 0; k < 10; ++k) {
            const std::uint32_t line = text_number(word_at(v, at + 36 + 4 * k));
            if (line != 0) b.lines.push_back(line);
        }
        out.book.push_back(std::move(b));
    }
    out.bookRead = block.bookRead;
    out.valid = true;
}

}  // namespace orvane
