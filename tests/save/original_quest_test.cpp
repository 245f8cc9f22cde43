// The quest section of a native save as the sample writer lays it out: its fields, cut and broken
// sections, and hostile ones that must not cost more than a pass over their bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sample_game/sample_native_saves.hpp"
#include "sample_game/sample_quest.hpp"
#include "save/original_save.hpp"
#include "support/timing.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes quest_bytes(const sample::NativeQuestSpec& spec, std::vector<std::size_t>* starts = nullptr) {
    const std::vector<unsigned char> b = sample::native_quest_bytes(spec, starts);
    return Bytes(b.begin(), b.end());
}

OriginalQuestState read(const Bytes& b) {
    OriginalQuestState q;
    import_original_quest_state(b.data(), b.size(), q);
    return q;
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

sample::NativeQuestSpec small_quest() {
    sample::NativeQuestSpec s;
    s.functions = {"", "Erste", "Zweite", "Dritte"};
    s.done = {2};
    s.quests = {{0, 0}, {7, 5}};
    s.variables = {{"Woelfe", -3}, {"", 9}};
    s.dialog_names = {{"Dialog_Alt", 4, 0}, {"Dialog_Fischer", 12, 601}};
    s.book = {{101, 7, false, 0, 0, 0, 0x80000010u, {0x20, 0x80000000u, 0x80000021u}},
              {0, 7, true, 3234, 3280, 2, 0x11, {}}};
    return s;
}

TEST(OriginalQuestState, ReadsTheLayoutsFields) {
    const OriginalQuestState q = read(quest_bytes(small_quest()));
    ASSERT_TRUE(q.valid);
    EXPECT_TRUE(q.bookRead);
    EXPECT_EQ(q.functionCount, 4u);
    EXPECT_EQ(q.doneFunctions, (std::vector<OriginalDoneFunction>{{2, "Zweite"}}));
    EXPECT_EQ(q.quests, (std::vector<OriginalQuest>{{0, 0}, {7, 5}}));
    EXPECT_EQ(q.variables, (std::vector<OriginalVariable>{{"Woelfe", -3}, {"", 9}}));
    // A record without object id is empty.
    EXPECT_EQ(q.dialogNames, (std::vector<OriginalDialogName>{{"Dialog_Fischer", 12, 601}}));
    ASSERT_EQ(q.book.size(), 2u);
    // Bit 31 of every text number is dropped; a line that is 0 without it is none.
    EXPECT_EQ(q.book[0], (OriginalQuestBookRecord{101, 7, true, 0, 0, 0, 0x10, {0x20, 0x21}}));
    EXPECT_EQ(q.book[1], (OriginalQuestBookRecord{0, 7, false, 3234, 3280, 2, 0x11, {}}));
}

TEST(OriginalQuestState, HeadsMarksAndCutSections) {
    std::vector<std::size_t> starts;
    const Bytes whole = quest_bytes(small_quest(), &starts);
    // Steps of the layout: 0 head, 1 mark, 2 twelve bytes, 3 mark, 4 functions, 5 mark, 6 quests,
    // 7 mark, 8 filler, 9 the quest block's mark ... 20 variables, 21 the first block after them,
    // 27 the quest book.
    ASSERT_EQ(starts.size(), 28u);
    Bytes other_head = whole;
    put32(other_head, 0, 0xFEA4FEA4);
    Bytes wrong_head = whole;
    put32(wrong_head, 0, 0xFEEDF00E);
    Bytes no_first_mark = whole;
    put32(no_first_mark, starts[1], 0);
    Bytes no_quest_mark = whole;
    put32(no_quest_mark, starts[7], 0);
    Bytes no_inner_mark = whole;
    put32(no_inner_mark, starts[18], 0);
    Bytes no_book_mark = whole;
    put32(no_book_mark, starts[24], 0);
    const struct {
        const char* what;
        Bytes bytes;
        bool valid;
        bool book;
    } cases[] = {
        {"second head", other_head, true, true},     {"wrong head", wrong_head, false, false},
        {"first mark", no_first_mark, false, false}, {"mark before the block", no_quest_mark, false, false},
        {"inner mark", no_inner_mark, false, false}, {"mark before the book", no_book_mark, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OriginalQuestState q = read(c.bytes);
        EXPECT_EQ(q.valid, c.valid);
        EXPECT_EQ(q.bookRead, c.book);
    }
    // Cut at every step and inside it: valid once the variables read, the book only when whole.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        for (std::size_t cut : {starts[i], starts[i] + 2}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " in step " + std::to_string(i));
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            const OriginalQuestState q = read(part);
            EXPECT_EQ(q.valid, i >= 21);
            EXPECT_FALSE(q.bookRead);
            EXPECT_TRUE(q.book.empty());
            if (!q.valid) {
                EXPECT_TRUE(q.quests.empty());
            }
        }
    }
}

TEST(OriginalQuestState, ALaterMarkWhoseBlockReadsIsTaken) {
    // The filler holds a mark of its own whose block does not read; the true block follows.
    sample::NativeQuestSpec spec = small_quest();
    spec.filler = 16;
    std::vector<std::size_t> starts;
    Bytes b = quest_bytes(spec, &starts);
    put32(b, starts[8], 0x12341234);
    put32(b, starts[8] + 4, 0xFFFFFFFF);
    const OriginalQuestState q = read(b);
    ASSERT_TRUE(q.valid);
    EXPECT_TRUE(q.bookRead);
    EXPECT_EQ(q.variables.size(), 2u);
    EXPECT_EQ(q.book.size(), 2u);
}

// What a section of quest marks may cost against as many bytes without one: each mark's try is a
// fixed few steps, which with the pass over the bytes comes to about 4 times the pass alone (with
// the sanitizers or without); a try that reads further costs many times that.
constexpr double hostile_factor = 10.0;

TEST(OriginalQuestState, HostileSectionsAreRefusedInBoundedTime) {
    // Counts of 2^32 - 1 in every counted block of the runtime's part.
    std::vector<std::size_t> starts;
    const Bytes whole = quest_bytes(small_quest(), &starts);
    for (std::size_t step : {4, 6}) {
        Bytes b = whole;
        put32(b, starts[step], 0xFFFFFFFF);
        EXPECT_FALSE(read(b).valid);
    }
    for (std::size_t step : {11, 13, 14, 19, 20}) {
        Bytes b = whole;
        put32(b, starts[step], 0xFFFFFFFF);
        const OriginalQuestState q = read(b);
        EXPECT_FALSE(q.valid) << "step " << step;
    }
    Bytes huge_book = whole;
    put32(huge_book, starts[27], 0xFFFFFFFF);
    EXPECT_FALSE(read(huge_book).bookRead);

    // 8 MB of marks after the runtime's part: every byte position is a candidate and none reads.
    Bytes marks(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(starts[8]));
    const std::size_t head = marks.size();
    marks.resize(head + 8 * 1024 * 1024);
    // The control: as many bytes without a mark, which the search passes over once.
    const Bytes plain = marks;
    for (std::size_t at = head; at + 4 <= marks.size(); at += 4) put32(marks, at, 0x12341234);
    // Shifted by two bytes every candidate is tried at odd places too.
    Bytes shifted = marks;
    shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(head), {0x34, 0x12});
    for (const Bytes* b : std::initializer_list<const Bytes*>{&plain, &marks, &shifted}) EXPECT_FALSE(read(*b).valid);
    const auto reads = [](const Bytes& b) { return [&b] { read(b); }; };
    const test::GrowthCheck check = test::growth_check(
        {reads(plain), reads(marks), reads(shifted)},
        [](const std::vector<double>& s) { return s[1] <= hostile_factor * s[0] && s[2] <= hostile_factor * s[0]; });
    const std::string figures = check.text({"no mark", "a mark every 4 bytes", "shifted by 2"});
    std::printf("%s\n", figures.c_str());
    EXPECT_TRUE(check.held) << figures;
}

TEST(OriginalQuestState, ImportReadsTheSampleQuestOrWarns) {
    const std::vector<unsigned char> with = sample::native_save_bytes({});
    const OriginalSave save = import_original_save(with.data(), with.size());
    EXPECT_TRUE(save.quest.valid);
    EXPECT_TRUE(save.quest.bookRead);
    ASSERT_EQ(save.quest.book.size(), 1u);
    EXPECT_EQ(save.quest.book[0].lines.size(), 2u);
    EXPECT_EQ(std::count(save.warnings.begin(), save.warnings.end(), "Queststand nicht gelesen"), 0);

    const std::vector<unsigned char> without = sample::native_save_bytes({.quest = false});
    const OriginalSave bare = import_original_save(without.data(), without.size());
    EXPECT_FALSE(bare.quest.valid);
    EXPECT_EQ(std::count(bare.warnings.begin(), bare.warnings.end(), "Queststand nicht gelesen"), 1);
}

}  // namespace
}  // namespace orvane
