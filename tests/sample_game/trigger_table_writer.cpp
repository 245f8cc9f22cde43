/*
 * Writes the trigger table in one pass, with the directory directly behind the fixed head.
 */
#include "sample_game/trigger_table_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> triggers_pak_file(std::uint32_t head_value, const std::vector<TriggerEntrySpec>& entries) {
    const auto count = static_cast<std::uint32_t>(entries.size());
    ByteSink out;
    out.append(pak_header("TRG", 1, count));
    out.u32(head_value);  // 256
    // The 256-byte header and these three words make 268. Each entry is 4 + 8 + 4 = 16 bytes,
    // which the size below relies on.
    out.u32(268);         // directory offset
    out.u32(16 * count);  // directory size
    for (const TriggerEntrySpec& e : entries) {
        out.u32(e.key);
        for (auto w : e.words) out.u16(w);
        out.u32(e.value);
    }
    return out.bytes;
}

}  // namespace orvane::sample
