/*
 * Loads a table of fixed-size motion records and decodes it in file order, so a record's position
 * in the result is its number in the file. The header is checked against the expected tag, version
 * and record size before any record is cut out.
 */
#include "data/motion_table.hpp"

#include "data/file_io.hpp"
#include "data/record_pak_header.hpp"

namespace orvane {

MotionRecord decode_motion_record(ByteView record) {
    ByteView r = record.sub(0, MotionRecord::disk_size);
    MotionRecord m;
    for (std::size_t i = 0; i < m.head_words.size(); ++i) m.head_words[i] = r.read<std::uint16_t>(2 * i);
    // Fields are read one by one at their disk offsets, since 70 and 98 are not multiples of four
    // and gaps lie between the blocks.
    for (std::size_t i = 0; i < m.block_a.size(); ++i) m.block_a[i] = r.read<std::uint32_t>(70 + 4 * i);
    for (std::size_t i = 0; i < m.block_b.size(); ++i) m.block_b[i] = r.read<std::uint32_t>(98 + 4 * i);
    m.last_word = r.read<std::uint16_t>(190);
    // The full record is kept as well, including bytes no field covers, such as 8 to 69.
    for (std::size_t i = 0; i < MotionRecord::disk_size; ++i) m.raw[i] = r.data[i];
    return m;
}

std::vector<MotionRecord> parse_motion_table(ByteView bytes) {
    const RecordPakHeader h =
        read_record_pak_header(bytes, "MHP", 1, static_cast<std::uint32_t>(MotionRecord::disk_size));
    std::vector<MotionRecord> motions;
    motions.reserve(h.count);
    for (std::uint32_t i = 0; i < h.count; ++i) {
        motions.push_back(decode_motion_record(
            bytes.sub(RecordPakHeader::size + MotionRecord::disk_size * i, MotionRecord::disk_size)));
    }
    return motions;
}

std::vector<MotionRecord> read_motion_table(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return parse_motion_table(ByteView(bytes));
}

}  // namespace orvane
