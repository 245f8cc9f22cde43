#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// A model of an MDL archive: a 1194-byte head, then its GRN file.
struct MdlModel {
    std::string name;                        // cut to 32 bytes, NUL-padded
    std::vector<unsigned char> grn;          // empty: data size 0 and data offset 0
    std::vector<std::int32_t> motion_slots;  // the first of the 256 slots; the rest 0
    float scale = 1.0f;
    std::array<float, 2> spare{1.0f, 1.0f};
    std::uint32_t extra_a = 0;
    std::uint16_t extra_b = 0;
};

// A motion: a 256-byte head, then its GRN file.
struct MdlMotion {
    std::string name;
    std::vector<unsigned char> grn;
    std::array<std::uint32_t, 10> timing{};  // little-endian words at head bytes 128..167
    std::uint32_t extra_a = 0;
    std::uint16_t extra_b = 0;
};

std::vector<unsigned char> mdl_model_head(const MdlModel& model, std::uint32_t data_offset);
std::vector<unsigned char> mdl_motion_head(const MdlMotion& motion, std::uint32_t data_offset);

// The archive: PAK header tag "MDL" with the model and motion counts and head sizes, the
// directory (models first), then each entry's head and GRN bytes in entry order.
std::vector<unsigned char> mdl_archive_file(const std::vector<MdlModel>& models, const std::vector<MdlMotion>& motions,
                                            std::uint32_t header_word = 0);

}  // namespace orvane::sample
