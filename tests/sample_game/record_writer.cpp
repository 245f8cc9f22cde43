/*
 * Serialises floor and static records into fixed byte layouts and wraps packed records in a PAK
 * file with one directory entry each. The caller joins the record bytes and passes the matching
 * record size.
 */
#include "sample_game/record_writer.hpp"

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

std::vector<unsigned char> record_file(const std::string& tag, std::uint8_t version, std::uint32_t record_size,
                                       const std::vector<unsigned char>& records) {
    // record_size must not be 0. Bytes beyond the last whole record get no entry but are still
    // appended.
    auto count = static_cast<std::uint32_t>(records.size() / record_size);
    ByteSink out;
    out.bytes.reserve(256 + 12 * static_cast<std::size_t>(count) + records.size());
    out.text(tag, 3);
    out.u8(version);
    out.u32(count);
    out.zeros(248);
    std::uint64_t data_start = 256 + 12 * static_cast<std::uint64_t>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        out.u32(1);
        // Two 16-byte records land at 256 + 24 = 280 and at 296.
        out.u32(static_cast<std::uint32_t>(data_start + static_cast<std::uint64_t>(i) * record_size));
        out.u32(record_size);
    }
    out.append(records);
    return out.bytes;
}

std::vector<unsigned char> floor_record_bytes(const FloorRecordSpec& r) {
    ByteSink out;
    out.u32(r.floor_param);
    // Two fields share one word: tile 5 and second_tile 1 give 0x20005. The mask keeps a large
    // tile out of the upper field, and the shift drops bits of second_tile above the 15th.
    out.u32((r.tile & 0x1FFFF) | (r.second_tile << 17));
    out.u32(r.floor_extra);
    out.u32(r.next);
    return out.bytes;
}

std::vector<unsigned char> static_record_bytes(const StaticRecordSpec& r) {
    // The numbers on the right are byte offsets. Several 32-bit fields sit at odd offsets, so the
    // record is written field by field, and the order of the lines is the layout.
    ByteSink out;
    out.u32(r.building_id);                             // 0
    out.u32(r.type);                                    // 4
    out.u32(r.flags);                                   // 8
    out.u16(r.param_12);                                // 12
    out.i32(r.anchor_x);                                // 14
    out.i32(r.anchor_y);                                // 18
    out.u8(r.filler);                                   // 22
    out.u32(r.param_23);                                // 23
    out.u32(r.param_27);                                // 27
    out.u32(r.next);                                    // 31
    for (int i = 0; i < 4; ++i) out.u8(r.filler);       // 35
    out.u32(r.param_39);                                // 39
    out.u16(r.floor_value);                             // 43
    out.u8(r.param_45);                                 // 45
    for (std::uint8_t p : r.overlay_params) out.u8(p);  // 46
    out.u8(r.param_51);                                 // 51
    for (int i = 0; i < 12; ++i) out.u8(r.filler);      // 52
    return out.bytes;
}

}  // namespace orvane::sample
