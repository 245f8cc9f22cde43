#pragma once

// One NetScript record: u16 opcode, u16 length (header included), then the body. The body of
// DialogEintrag and BlockWahl is raw; every other body is a run of tagged operands.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane::script {

inline constexpr std::uint16_t opcode_dialog_entry = 40;  // DialogEintrag
inline constexpr std::uint16_t opcode_block_choice = 41;  // BlockWahl
inline constexpr std::uint16_t opcode_count = 141;        // opcodes that have a name

struct ScriptArgument {
    std::uint8_t tag = 0;
    std::uint8_t kind = 1;
    std::uint8_t count = 0;  // how many of ints hold a value
    bool named = false;      // given as a name (in text) instead of numbers
    bool has_second = false;
    bool truncated = false;              // the value ran past the end of the record
    std::array<std::int32_t, 4> ints{};  // u8 and u16 values zero-extended
    std::string text;
    std::string second;
};

struct ScriptRecord {
    std::uint16_t opcode = 0;
    std::uint16_t length = 0;
    std::uint32_t offset = 0;  // inside the span it was decoded from
    std::vector<ScriptArgument> arguments;
    ByteView body;
    bool raw = false;
    bool truncated = false;
    bool bad_tag = false;

    const ScriptArgument* find_argument(std::uint8_t tag) const;
    const ScriptArgument* find_last_argument(std::uint8_t tag) const;
};

// Reading position inside one record: data and size of the whole span, end of the record.
struct RecordCursor {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
};

// The operand kind of a tag (1 to 18), 0 for a tag that does not exist.
std::uint8_t argument_kind(std::uint8_t tag);
// The script word of an opcode; "Op%u" above the table.
std::string opcode_name(std::uint32_t opcode);

// False when fewer than 4 bytes remain at offset; the length is not checked.
bool read_record_header(const std::uint8_t* data, std::size_t size, std::size_t offset, std::uint16_t& opcode,
                        std::uint16_t& length);
// Throws std::runtime_error for a header that is short or reaches past the span; the record
// keeps its earlier contents then.
void decode_script_record(const std::uint8_t* data, std::size_t size, std::size_t offset, ScriptRecord& record);
void read_script_argument(RecordCursor& cursor, std::uint8_t tag, std::uint8_t kind, ScriptArgument& argument);

}  // namespace orvane::script
