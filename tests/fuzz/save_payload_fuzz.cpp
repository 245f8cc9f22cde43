// A save's payload: header and sections. An odd first byte seals the rest with a correct
// "CRC0" section, so that the section readers behind the checksum are reached.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "savefile/save_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        const std::uint32_t crc = orvane::save_crc32(bytes.data(), bytes.size());
        orvane::append_u32(bytes, orvane::save_crc_tag);
        orvane::append_u32(bytes, 4);
        orvane::append_u32(bytes, crc);
    }
    (void)orvane::peek_save_header(bytes.data(), bytes.size());
    (void)orvane::verify_save_payload(bytes.data(), bytes.size());
    (void)orvane::find_save_section(bytes.data(), bytes.size(), orvane::save_tag("HERO"));
    try {
        orvane::LoadedSave loaded;
        std::vector<orvane::SaveSection> extensions;
        const orvane::SaveHeader header = orvane::read_save_payload(bytes.data(), bytes.size(), loaded, &extensions);
        orvane::check_save_choice(header, header.heroClass, header.worldClass, header.addonWorld != 0,
                                  static_cast<std::int32_t>(header.difficulty), header.startValue);
    } catch (const std::exception&) {
    }
    return 0;
}
