#pragma once

#include <cstdint>
#include <string>

#include "data/byte_view.hpp"

namespace orvane {

// The 256-byte head of the game's plain record files (Weapon.pak, Creature.pak, MOTIONS.PAK).
struct RecordPakHeader {
    static constexpr std::uint32_t size = 256;

    std::string tag;  // the three bytes as read
    std::uint8_t version = 0;
    std::uint32_t count = 0;
};

// Checks tag, version and that count records of record_size bytes fill the file exactly;
// errors begin with expected_tag.
RecordPakHeader read_record_pak_header(ByteView bytes, const std::string& expected_tag, std::uint8_t expected_version,
                                       std::uint32_t record_size);

}  // namespace orvane
