#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// A record file: the PAK header with count, count directory entries {state, offset, size}
// each pointing at its record, then the records packed (records.size() / record_size of them).
std::vector<unsigned char> record_file(const std::string& tag, std::uint8_t version, std::uint32_t record_size,
                                       const std::vector<unsigned char>& records);

// A 16-byte World/Floor.PAK record.
struct FloorRecordSpec {
    std::uint32_t floor_param = 0;
    std::uint32_t tile = 0;         // low 17 bits of the tile word
    std::uint32_t second_tile = 0;  // high 15 bits
    std::uint32_t floor_extra = 0;
    std::uint32_t next = 0;
};
std::vector<unsigned char> floor_record_bytes(const FloorRecordSpec& r);

// A 64-byte World/Static.PAK record; bytes 22, 35..38 and 52..63 are filler.
struct StaticRecordSpec {
    std::uint32_t building_id = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint16_t param_12 = 0;
    std::int32_t anchor_x = 0;
    std::int32_t anchor_y = 0;
    std::uint32_t param_23 = 0;
    std::uint32_t param_27 = 0;
    std::uint32_t next = 0;
    std::uint32_t param_39 = 0;
    std::uint16_t floor_value = 0;
    std::uint8_t param_45 = 0;
    std::array<std::uint8_t, 5> overlay_params{};
    std::uint8_t param_51 = 0;
    std::uint8_t filler = 0;  // written into the unused bytes
};
std::vector<unsigned char> static_record_bytes(const StaticRecordSpec& r);

}  // namespace orvane::sample
