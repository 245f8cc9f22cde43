#include "sample_game/worst_records.hpp"

namespace orvane::sample {

void for_each_worst_record(const std::string& long_name, const std::function<void(const WorstRecord&)>& visit,
                           const std::string& short_one) {
    // What every record kind repeats is made once: each operand kind's tags in turn as one run of
    // bytes, and each text tag's operand holding the long name. A row is then a header and a few
    // block copies, which keeps the 580 MB of rows quick to make even under an emulator.
    std::vector<std::vector<std::uint8_t>> tags_of_kind(19);
    std::vector<std::vector<RecordBytes>> operands_of_kind(19);
    for (int tag = 0; tag < 256; ++tag) {
        const std::uint8_t kind = script::argument_kind(static_cast<std::uint8_t>(tag));
        if (kind == 0) continue;
        tags_of_kind[kind].push_back(static_cast<std::uint8_t>(tag));
        operands_of_kind[kind].push_back(operand(static_cast<std::uint8_t>(tag), short_one));
    }
    std::vector<RecordBytes> round_of_kind(operands_of_kind.size());
    for (std::size_t kind = 1; kind < operands_of_kind.size(); ++kind) {
        for (const RecordBytes& o : operands_of_kind[kind])
            round_of_kind[kind].insert(round_of_kind[kind].end(), o.begin(), o.end());
    }
    struct LongOperand {
        std::uint8_t tag;
        RecordBytes body;
    };
    std::vector<LongOperand> long_operands;
    for (std::uint8_t kind = 1; kind < tags_of_kind.size(); ++kind) {
        if (!carries_text(kind)) continue;
        for (const std::uint8_t tag : tags_of_kind[kind]) long_operands.push_back({tag, operand(tag, long_name)});
    }

    const RecordBytes first = operand(0x01, short_one);
    WorstRecord row;
    row.code.reserve(record_limit);
    for (std::uint16_t op = 0; op < script::opcode_count; ++op) {
        const std::string name = script::opcode_name(op);
        for (std::uint8_t kind = 1; kind < operands_of_kind.size(); ++kind) {
            const std::vector<RecordBytes>& operands = operands_of_kind[kind];
            const RecordBytes& round = round_of_kind[kind];
            row.code.clear();
            put_u16(row.code, op);
            put_u16(row.code, 0);
            row.code.insert(row.code.end(), first.begin(), first.end());
            // Whole rounds of the kind's operands while they fit, then one operand at a time.
            while (row.code.size() + round.size() <= record_limit)
                row.code.insert(row.code.end(), round.begin(), round.end());
            for (std::size_t i = 0;; ++i) {
                const RecordBytes& next = operands[i % operands.size()];
                if (row.code.size() + next.size() > record_limit) break;
                row.code.insert(row.code.end(), next.begin(), next.end());
            }
            row.code[2] = static_cast<std::uint8_t>(row.code.size() & 0xFF);
            row.code[3] = static_cast<std::uint8_t>(row.code.size() >> 8);
            row.what = name + " with operands of kind " + std::to_string(kind);
            visit(row);
        }
        for (const LongOperand& o : long_operands) {
            if (o.body.size() + 4 > record_limit) continue;
            row.code.clear();
            put_u16(row.code, op);
            put_u16(row.code, static_cast<std::uint32_t>(o.body.size() + 4));
            row.code.insert(row.code.end(), o.body.begin(), o.body.end());
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", o.tag);
            row.what = name + " with the longest name in " + hex;
            visit(row);
        }
    }
}

}  // namespace orvane::sample
