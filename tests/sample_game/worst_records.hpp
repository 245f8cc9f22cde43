#pragma once

// The worst record of every record kind, generated from the record-kind table and the
// operand-kind table rather than listed: for each of the 141 kinds, a record with as many operands
// of each operand kind as its length allows (all tags of the kind in turn, after a first operand
// naming the short-named things), and for each tag that carries a text a record whose one operand
// holds the longest name. The script tests time them; the script timing fuzzer starts from them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "script/script_record.hpp"

namespace orvane::sample {

constexpr std::size_t record_limit = 0xFFFF;
// The longest name a record can hold beside its header, its tag and a few bytes of another operand.
constexpr std::size_t long_name_size = 65000;
// The short name that the many-operand records use: a creature, an object, a trigger area and a
// named position bear it, and the object's trigger is 64 KB long.
inline const std::string short_name = "O";

using RecordBytes = std::vector<std::uint8_t>;

inline void put_u16(RecordBytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void put_i32(RecordBytes& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
}
inline void put_text(RecordBytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

inline bool carries_text(std::uint8_t kind) { return kind >= 10; }

// One operand of the tag in its kind's layout. Numbers name a cell in the middle of the sample
// world, a creature type that exists, and counts as large as a record asks for; texts (and the
// named forms of positions and numbers) are the given name.
inline RecordBytes operand(std::uint8_t tag, const std::string& text) {
    RecordBytes out{tag};
    const std::uint8_t kind = script::argument_kind(tag);
    const std::int32_t cell[3] = {3236, 3231, 0};
    switch (kind) {
        case 1:
            break;
        case 2:
            out.push_back(5);
            break;
        case 3:
        case 4:
        case 5:
            for (int i = 0; i < (kind == 3 ? 1 : kind == 4 ? 2 : 4); ++i) put_u16(out, i < 2 ? 3236 : 0);
            break;
        case 6:
            put_i32(out, 5);
            break;
        case 7:
        case 8:
        case 9:
            for (int i = 0; i < kind - 5; ++i) put_i32(out, i < 3 ? cell[i] : 0);
            break;
        case 10:
            put_text(out, text);
            break;
        case 11:
            put_text(out, text);
            put_text(out, text);
            break;
        case 12:
        case 13:
            put_i32(out, 1);
            put_text(out, text);
            break;
        case 14:
            put_i32(out, -2);
            put_text(out, text);
            break;
        case 15:
            put_i32(out, -1234567);
            put_text(out, text);
            break;
        case 16:
            out.push_back(1);
            put_text(out, text);
            break;
        case 17:
            out.insert(out.end(), {0x9F, 0xEF, 0xBE, 0xED, 0xFE});
            put_text(out, text);
            break;
        case 18:
            put_i32(out, 0);
            put_text(out, text);
            break;
        default:
            break;
    }
    return out;
}

inline RecordBytes record(std::uint16_t opcode, const RecordBytes& body) {
    RecordBytes out;
    put_u16(out, opcode);
    put_u16(out, static_cast<std::uint32_t>(body.size() + 4));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

struct WorstRecord {
    std::string what;
    RecordBytes code;
};

// Every record kind with the most operands of each operand kind (after a first operand naming the
// short-named things), and with each text tag holding the longest name, handed to the visitor one
// at a time: all of them together would hold over half a gigabyte. Built optimised with the other
// writers, since checked builds would spend minutes on the bytes alone. The many-operand records
// name `short` (short_name unless a game of other names asks for another).
void for_each_worst_record(const std::string& long_name, const std::function<void(const WorstRecord&)>& visit,
                           const std::string& short_one = short_name);

// The name of the long-named creature, object, area and named position: 64 KB, as long as a
// record can hold it; and the 64 KB trigger of the objects.
inline std::string worst_long_name() { return std::string(long_name_size - 4, 'n') + "Lang"; }
inline std::string worst_trigger() { return std::string(long_name_size, 't'); }

}  // namespace orvane::sample
