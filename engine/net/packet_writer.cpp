/*
 * Appends each number from its low byte up, so 0x1234 goes out as 34 12. take() moves the buffer
 * out, so the message, padding included, must be finished before it is called.
 */
#include "net/packet_writer.hpp"

#include <algorithm>
#include <cstring>

#include "net/wire_text.hpp"

namespace orvane::net {

void PacketWriter::put_u16(std::uint16_t v) {
    bytes_.push_back(std::uint8_t(v));
    bytes_.push_back(std::uint8_t(v >> 8));
}

void PacketWriter::put_u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i)));
}

void PacketWriter::put_f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put_u32(bits);
}

void PacketWriter::put_u64(std::uint64_t v) {
    put_u32(std::uint32_t(v));
    put_u32(std::uint32_t(v >> 32));
}

void PacketWriter::put_bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void PacketWriter::put_string(const std::string& s, std::uint32_t max) {
    // Cut before the length is written, so that the byte counts the shortened text; 255 is the
    // most it can hold.
    const std::string t = cut_utf8(s, std::min<std::uint32_t>(max, 255));
    put_u8(std::uint8_t(t.size()));
    bytes_.insert(bytes_.end(), t.begin(), t.end());
}

void PacketWriter::pad_to(std::uint32_t n) {
    if (bytes_.size() < n) bytes_.resize(n, 0);
}

}  // namespace orvane::net
