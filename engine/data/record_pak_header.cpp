/*
 * Parses the 256-byte head of a record file held in memory and accepts it only if tag, version and
 * total size agree with what the caller expects.
 */
#include "data/record_pak_header.hpp"

#include <stdexcept>

namespace orvane {

RecordPakHeader read_record_pak_header(ByteView bytes, const std::string& expected_tag, std::uint8_t expected_version,
                                       std::uint32_t record_size) {
    if (bytes.size < RecordPakHeader::size) throw std::runtime_error(expected_tag + ": Datei zu klein");
    RecordPakHeader h;
    h.tag.assign(reinterpret_cast<const char*>(bytes.data), 3);
    h.version = bytes.read<std::uint8_t>(3);
    h.count = bytes.read<std::uint32_t>(4);
    if (h.tag != expected_tag || h.version != expected_version) {
        throw std::runtime_error(expected_tag + ": unerwartete Kennung " + h.tag + " v" + std::to_string(h.version));
    }
    const std::uint64_t body = std::uint64_t{record_size} * h.count;
    // The size check above keeps this subtraction from wrapping, and 64-bit arithmetic keeps the
    // product exact, so a huge count cannot match a small file.
    if (body >= 0xFFFFFF00ull || bytes.size - RecordPakHeader::size != body) {
        throw std::runtime_error(expected_tag + ": Datensätze füllen die Datei nicht genau");
    }
    return h;
}

}  // namespace orvane
