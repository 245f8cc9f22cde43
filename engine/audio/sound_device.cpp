/*
 * Works out from cursor values alone where the next write into a ring buffer starts and how many
 * bytes it may cover, and formats device error texts. It touches no device, so the fill() of
 * either device shares the same arithmetic.
 */
#include "audio/sound_device.hpp"

#include <algorithm>
#include <cstdio>

namespace orvane {

DeviceFillPlan plan_device_fill(std::uint32_t size, std::uint32_t lead, std::uint32_t play, std::uint32_t write_cursor,
                                std::uint32_t write_position) {
    DeviceFillPlan plan;
    plan.write_position = write_position;
    if (size == 0) return plan;
    const std::uint64_t s = size;
    // Distances wrap round the ring: with size 1000, play 900 and position 60 this is 160; write
    // cursor 940 and lead 200 then leave 40 bytes to write.
    std::uint32_t ahead = static_cast<std::uint32_t>((s - play % s + write_position % s) % s);
    const std::uint32_t safe = static_cast<std::uint32_t>((s - play % s + write_cursor % s) % s);
    // Never so far ahead that the write would reach the frames still waiting to be played.
    const std::uint32_t target = std::min(std::max(lead, safe + lead / 4), size - std::min<std::uint32_t>(size, 4));
    if (ahead < safe || ahead > target) {
        plan.write_position = write_cursor;
        ahead = safe;
        plan.resynced = true;
    }
    if (ahead >= target) return plan;
    plan.bytes = (target - ahead) / 4 * 4;
    return plan;
}

std::string device_failure_text(const char* operation, std::uint32_t code) {
    char text[128];
    std::snprintf(text, sizeof text, "%s fehlgeschlagen (HRESULT 0x%08X)", operation, static_cast<unsigned>(code));
    return text;
}

}  // namespace orvane
