#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane::net {

// Builds one datagram: little-endian numbers appended at the end.
class PacketWriter {
public:
    void put_u8(std::uint8_t v) { bytes_.push_back(v); }
    void put_u16(std::uint16_t v);
    void put_u32(std::uint32_t v);
    void put_f32(float v);
    void put_u64(std::uint64_t v);
    void put_bytes(std::span<const std::uint8_t> bytes);
    // A length byte and the text cut at a character boundary to min(max, 255) bytes.
    void put_string(const std::string& s, std::uint32_t max);
    // Appends zero bytes up to n; a longer datagram is left alone.
    void pad_to(std::uint32_t n);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace orvane::net
