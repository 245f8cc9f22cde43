/*
 * Writes script records as bytes and checks how decode_script_record takes them apart. A record
 * has a four-byte header, opcode and then length, both little-endian and 16 bits wide, and the
 * length counts the header too. The body is split into operands, each led by a tag whose kind sets
 * the layout, except for raw opcodes, whose body is kept whole. The tests draw a line between two
 * sorts of damage: a bad body only sets marks on the record, a bad header throws.
 */
#include "script/script_record.hpp"

#include <gtest/gtest.h>

#include "sample_game/script_writer.hpp"
#include "support/error_text.hpp"

namespace orvane::script {
namespace {

using Bytes = sample::ScriptBytes;
using sample::script_record;

ScriptRecord decode(const Bytes& bytes, std::size_t offset = 0) {
    ScriptRecord r;
    decode_script_record(bytes.data(), bytes.size(), offset, r);
    return r;
}

TEST(ScriptRecord, BodiesDecodeIntoOperands) {
    // Record 1: an empty body. Record 2: a text and a kind-15 number.
    const Bytes span = sample::concat({script_record(0), script_record(22, {0x01, 'A', 'B', 0, 0x0B, 5, 0, 0, 0})});
    ScriptRecord empty = decode(span, 0);
    EXPECT_EQ(empty.length, 4);
    EXPECT_TRUE(empty.arguments.empty());
    EXPECT_EQ(empty.body.size, 0u);

    ScriptRecord r = decode(span, 4);
    EXPECT_EQ(r.opcode, 22);
    EXPECT_EQ(r.offset, 4u);
    EXPECT_EQ(r.body.size, 9u);
    ASSERT_EQ(r.arguments.size(), 2u);
    EXPECT_EQ(r.arguments[0].tag, 0x01);
    EXPECT_EQ(r.arguments[0].kind, 10);
    EXPECT_EQ(r.arguments[0].text, "AB");
    EXPECT_EQ(r.arguments[1].ints[0], 5);
    EXPECT_EQ(r.arguments[1].count, 1);
    EXPECT_FALSE(r.truncated || r.bad_tag || r.raw);
    EXPECT_EQ(r.find_argument(0x0B), &r.arguments[1]);
    EXPECT_EQ(r.find_argument(0x02), nullptr);
    // With the same tag twice, find_argument returns the first and find_last_argument the second;
    // an absent tag gives a null pointer, as above.
    const ScriptRecord twice = decode(script_record(23, {0x0B, 1, 0, 0, 0, 0x0B, 2, 0, 0, 0}));
    EXPECT_EQ(twice.find_argument(0x0B)->ints[0], 1);
    EXPECT_EQ(twice.find_last_argument(0x0B)->ints[0], 2);
}

TEST(ScriptRecord, EveryKindReadsItsLayout) {
    // One operand for each layout, in the order of the kinds. Kinds 14, 15 and 17 can hold either
    // numbers or a name, so they must be told apart by their bytes, not by the tag.
    const Bytes body = sample::concat({
        sample::operand_flag(0x06),                       // 1
        sample::operand_u8(0x28, 200),                    // 2
        sample::operand_u16s(0x0A, {65535}),              // 3, zero-extended
        sample::operand_u16s(0x84, {1, 2}),               // 4
        sample::operand_u16s(0x15, {1, 2, 3, 4}),         // 5
        sample::operand_i32s(0x02, {-7}),                 // 6
        sample::operand_i32s(0x33, {1, 2}),               // 7
        sample::operand_i32s(0x19, {1, 2, 3}),            // 8
        sample::operand_i32s(0x3D, {1, 2, 3, 4}),         // 9
        sample::operand_text(0x01, "Haus"),               // 10
        sample::operand_texts(0x3A, "A", "B"),            // 11
        sample::operand_number_text(0x6F, 9, "Z"),        // 12
        sample::operand_number_text(0x48, -1, "N", "E"),  // 13 with expression
        sample::operand_position_name(0x0C, "Ort"),       // 14 named
        sample::operand_i32s(0x0C, {4, 5, 6}),            // 14 numbers
        sample::operand_variable(0x0B, "V"),              // 15 named
        sample::operand_choice(0x37, 1, "T"),             // 16 with text
        sample::operand_choice(0x4B, 3),                  // 16 without
        sample::operand_variable_ref(0x1F, "R"),          // 17 named
        sample::operand_i32s(0x1F, {8}),                  // 17 number
        sample::operand_variable_ref4(0x9F, "S"),         // 18
    });
    const ScriptRecord r = decode(script_record(67, body));
    ASSERT_EQ(r.arguments.size(), 21u);
    EXPECT_FALSE(r.truncated || r.bad_tag);
    struct Expect {
        std::uint8_t kind, count;
        std::array<std::int32_t, 4> ints;
        bool named;
        const char* text;
        const char* second;
    };
    // count says how many of the four ints are in use. The whole array is compared, so unused
    // places must be zero, and a named operand has count 0.
    const Expect expected[] = {
        {1, 0, {}, false, "", ""},      {2, 1, {200}, false, "", ""},        {3, 1, {65535}, false, "", ""},
        {4, 2, {1, 2}, false, "", ""},  {5, 4, {1, 2, 3, 4}, false, "", ""}, {6, 1, {-7}, false, "", ""},
        {7, 2, {1, 2}, false, "", ""},  {8, 3, {1, 2, 3}, false, "", ""},    {9, 4, {1, 2, 3, 4}, false, "", ""},
        {10, 0, {}, false, "Haus", ""}, {11, 0, {}, false, "A", "B"},        {12, 1, {9}, false, "Z", ""},
        {13, 1, {-1}, false, "N", "E"}, {14, 0, {}, true, "Ort", ""},        {14, 3, {4, 5, 6}, false, "", ""},
        {15, 0, {}, true, "V", ""},     {16, 1, {1}, false, "T", ""},        {16, 1, {3}, false, "", ""},
        {17, 0, {}, true, "R", ""},     {17, 1, {8}, false, "", ""},         {18, 0, {}, true, "S", ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ScriptArgument& a = r.arguments[i];
        EXPECT_EQ(a.kind, expected[i].kind);
        EXPECT_EQ(a.count, expected[i].count);
        EXPECT_EQ(a.ints, expected[i].ints);
        EXPECT_EQ(a.named, expected[i].named);
        EXPECT_EQ(a.text, expected[i].text);
        EXPECT_EQ(a.second, expected[i].second);
        // A second text is expected just for the pair of kind 11 and for kind 13 with its
        // expression.
        EXPECT_EQ(a.has_second, *expected[i].second != 0);
    }
}

TEST(ScriptRecord, DamagedBodiesAreMarkedNotThrown) {
    struct Case {
        const char* name;
        Bytes body;
        std::size_t arguments;
        bool truncated, bad_tag;
    };
    // A cut operand is still listed as the last one, while a bad tag adds none. In the kind 13
    // case the NUL behind the name is not taken for an empty expression; it is read as the next
    // tag, and tag 0 has no kind.
    const Case cases[] = {
        {"kind 15 with two bytes", {0x0B, 0x05, 0x00}, 1, true, false},
        {"string without NUL", {0x01, 'A', 'B'}, 1, true, false},
        {"bad tag FF", {0x01, 'A', 0, 0xFF, 0x05}, 1, false, true},
        {"kind 13, negative, NUL next", {0x48, 0xFF, 0xFF, 0xFF, 0xFF, 'N', 0, 0}, 1, false, true},
        {"kind 18 short", {0x9F, 0xEF, 0xBE}, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRecord r = decode(script_record(26, c.body));
        EXPECT_EQ(r.arguments.size(), c.arguments);
        EXPECT_EQ(r.truncated, c.truncated);
        EXPECT_EQ(r.bad_tag, c.bad_tag);
        // The mark sits on the record and also on the operand that was cut, which is the last one
        // because nothing follows it.
        if (c.truncated) {
            EXPECT_TRUE(r.arguments.back().truncated);
        }
    }
    // A number that is cut short reads as 0, not as the 5 its first bytes would suggest, yet count
    // stays 1. A text without its NUL keeps the letters that are there.
    const ScriptRecord short_number = decode(script_record(26, {0x0B, 0x05, 0x00}));
    EXPECT_EQ(short_number.arguments[0].ints[0], 0);
    EXPECT_EQ(short_number.arguments[0].count, 1);
    EXPECT_EQ(decode(script_record(26, {0x01, 'A', 'B'})).arguments[0].text, "AB");
}

// A record's operand list is taken in one piece, sized for its operands: grown one by one, a
// record of 65,000 operands would copy itself through a row of ever larger fresh blocks.
TEST(ScriptRecord, AFreshRecordTakesItsOperandListInOnePiece) {
    const Bytes every_kind = sample::concat(
        {sample::operand_flag(0x06), sample::operand_u8(0x28, 200), sample::operand_u16s(0x0A, {1}),
         sample::operand_u16s(0x84, {1, 2}), sample::operand_u16s(0x15, {1, 2, 3, 4}), sample::operand_i32s(0x02, {-7}),
         sample::operand_i32s(0x33, {1, 2}), sample::operand_i32s(0x19, {1, 2, 3}),
         sample::operand_i32s(0x3D, {1, 2, 3, 4}), sample::operand_text(0x01, "Haus"),
         sample::operand_texts(0x3A, "A", "B"), sample::operand_number_text(0x6F, 9, "Z"),
         sample::operand_number_text(0x48, -1, "N", "E"), sample::operand_number_text(0x48, -1, "N"),
         sample::operand_position_name(0x0C, "Ort"), sample::operand_i32s(0x0C, {4, 5, 6}),
         sample::operand_variable(0x0B, "V"), sample::operand_i32s(0x0B, {3}), sample::operand_choice(0x37, 1, "T"),
         sample::operand_choice(0x4B, 3), sample::operand_variable_ref(0x1F, "R"), sample::operand_i32s(0x1F, {8}),
         sample::operand_variable_ref4(0x9F, "S"),
         // Damaged ends: a number cut short, a text without its NUL.
         Bytes{0x0B, 0x05, 0x00}});
    // The size has to be known before the operands are stored, so each case ends in another way:
    // with a cut number, with a plain flag, with a text lacking its NUL, and at a bad tag. The
    // 65,000 flags make a record of 65,004 bytes, which still fits the 16-bit length.
    const struct {
        const char* name;
        Bytes body;
    } cases[] = {
        {"every kind", every_kind},
        {"65,000 flags", Bytes(65000, 0x06)},
        {"texts", sample::concat({sample::operand_text(0x01, "A"), sample::operand_text(0x01, "B"), Bytes{0x01, 'C'}})},
        {"bad tag", Bytes{0x06, 0x06, 0xFF, 0x06}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = script_record(67, c.body);
        // A new record for each case: one used before could bring along a larger list, and its
        // capacity would say nothing.
        ScriptRecord r;
        decode_script_record(bytes.data(), bytes.size(), 0, r);
        // An empty list would pass the next check with 0 equal to 0.
        ASSERT_FALSE(r.arguments.empty());
        // Growth by doubling would leave room to spare: from 1 upwards, 65,000 operands would end
        // at a capacity of 65,536.
        EXPECT_EQ(r.arguments.capacity(), r.arguments.size());
    }
}

TEST(ScriptRecord, RawRecordsKeepTheirBody) {
    // Opcodes 40 and 41 are not split into operands, whatever their bytes look like. The dialog
    // entry keeps its 80 bytes for whoever stores it.
    const ScriptRecord choice = decode(script_record(41, {0x07}));
    EXPECT_TRUE(choice.raw);
    EXPECT_TRUE(choice.arguments.empty());
    EXPECT_EQ(choice.body.size, 1u);
    const ScriptRecord entry = decode(script_record(40, sample::dialog_entry("Hallo", 3, 4)));
    EXPECT_TRUE(entry.raw);
    EXPECT_EQ(entry.body.size, 80u);
}

TEST(ScriptRecord, BrokenHeaderNamesTheOffsetAndKeepsTheRecord) {
    // A good record of 4 + 1 bytes, followed by three broken headers; the span is 15 bytes long in
    // all.
    Bytes span = script_record(22, {0x06});
    span.insert(span.end(), {0x01, 0x00, 0x03, 0x00});  // length 3 at offset 5
    span.insert(span.end(), {0x01, 0x00, 0x09, 0x00});  // reaches past the span at offset 9
    span.insert(span.end(), {0x01, 0x00});              // 2 bytes at offset 13
    ScriptRecord r;
    decode_script_record(span.data(), span.size(), 0, r);
    // Length 3 is shorter than the header itself, 9 + 9 is 18 and past the 15 bytes, and at 13
    // only 2 bytes are left. Offset 20 lies beyond the span altogether, where size minus offset
    // would wrap to a huge unsigned number.
    for (std::size_t offset : {5u, 9u, 13u, 20u}) {
        EXPECT_EQ(
            test::error_of<std::runtime_error>([&] { decode_script_record(span.data(), span.size(), offset, r); }),
            "NetScript: kaputter Datensatzkopf bei " + std::to_string(offset));
    }
    // The same r went through all four failures and still holds the record from offset 0, so the
    // header must be checked before r is touched.
    EXPECT_EQ(r.opcode, 22);
    EXPECT_EQ(r.arguments.size(), 1u);
    std::uint16_t opcode = 0, length = 0;
    // read_record_header only asks whether four bytes are there. The length 3 is handed out with a
    // true result, so a caller has to judge the length itself.
    EXPECT_FALSE(read_record_header(span.data(), span.size(), 13, opcode, length));
    EXPECT_TRUE(read_record_header(span.data(), span.size(), 5, opcode, length));
    EXPECT_EQ(length, 3);
}

TEST(ScriptRecord, TablesOfNamesAndKinds) {
    // Opcodes without a name of their own get Op and the number, both in a gap such as 47 and
    // behind the last name, 140.
    EXPECT_EQ(opcode_name(0), "Ende");
    EXPECT_EQ(opcode_name(47), "Op47");
    EXPECT_EQ(opcode_name(140), "MachVersteck");
    EXPECT_EQ(opcode_name(141), "Op141");
    EXPECT_EQ(argument_kind(0x00), 0);
    EXPECT_EQ(argument_kind(0xA1), 1);
    EXPECT_EQ(argument_kind(0xA2), 0);
    EXPECT_EQ(argument_kind(0x9F), 18);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    int tags = 0;
    for (int t = 0; t < 256; ++t) tags += argument_kind(static_cast<std::uint8_t>(t)) != 0;
    // The terms add up to 155 tags that have a kind. Only the sum is compared, so a tag moved from
    // one kind to another would not show here.
    EXPECT_EQ(tags, 67 + 2 + 7 + 1 + 1 + 18 + 6 + 5 + 1 + 25 + 2 + 2 + 7 + 4 + 3 + 2 + 1 + 1);
}

}  // namespace
}  // namespace orvane::script
