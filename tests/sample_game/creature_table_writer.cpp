/*
 * Serialises creature records field by field, and joins finished records behind a PAK header that
 * carries their count.
 */
#include "sample_game/creature_table_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> creature_record_bytes(const CreatureRecordSpec& c) {
    ByteSink out;
    out.u32(c.id);
    out.u8(c.creature_class);
    out.u8(c.byte_5);
    out.u8(c.flags);
    out.u8(c.byte_7);
    out.u16(c.exp_a);
    out.u16(c.exp_b);
    for (auto b : c.base) out.u8(b);
    for (auto b : c.bytes_18) out.u8(b);
    for (auto b : c.skills) out.u8(b);
    for (auto b : c.skills_extra) out.u8(b);
    out.u16(c.speed_walk);
    out.u16(c.speed_run);
    // Kind and target alternate here, 12 bytes for the six slots, whereas the value and class
    // arrays after them are each written whole.
    for (std::size_t i = 0; i < 6; ++i) {
        out.u8(c.bonus_kind[i]);
        out.u8(c.bonus_target[i]);
    }
    for (auto b : c.bonus_value) out.u8(b);
    for (auto b : c.bonus_class) out.u8(b);
    for (const auto& group : c.damping) {
        for (auto b : group) out.u8(b);
    }
    return out.bytes;
}

std::vector<unsigned char> creature_pak_file(const std::vector<std::vector<unsigned char>>& records) {
    ByteSink out;
    // The count is the number of vectors, whatever their sizes, so each one must already be a
    // complete record.
    out.append(pak_header("CIF", 0, static_cast<std::uint32_t>(records.size())));
    for (const auto& r : records) out.append(r);
    return out.bytes;
}

}  // namespace orvane::sample
