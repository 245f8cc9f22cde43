/*
 * Writes motion records and packs finished ones behind a PAK header. A record is built front to
 * back, each resize filling the gap up to the next field's offset.
 */
#include "sample_game/motion_table_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> motion_record_bytes(const MotionRecordSpec& m) {
    ByteSink out;
    for (auto w : m.head_words) out.u16(w);  // 0
    // The head words end at 8, so this only adds filler and never cuts; the same holds for the
    // later resizes.
    out.bytes.resize(70, m.filler);
    for (float f : m.block_a) out.f32(f);  // 70
    out.bytes.resize(98, m.filler);
    for (float f : m.block_b) out.f32(f);  // 98
    out.bytes.resize(190, m.filler);
    out.u16(m.last_word);  // 190
    out.bytes.resize(198, m.filler);
    return out.bytes;
}

std::vector<unsigned char> motions_pak_file(const std::vector<std::vector<unsigned char>>& records) {
    ByteSink out;
    out.append(pak_header("MHP", 1, static_cast<std::uint32_t>(records.size())));
    for (const auto& r : records) out.append(r);
    return out.bytes;
}

}  // namespace orvane::sample
