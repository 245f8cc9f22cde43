#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvane::net {

// A bounds-checked little-endian cursor over one received datagram. It never throws: the first
// read that does not fit clears the sticky ok flag, and from then on every read yields zero
// values, so a decoder reads a whole message and checks ok() once at the end.
class PacketReader {
public:
    PacketReader(const std::uint8_t* data, std::size_t size);
    explicit PacketReader(std::span<const std::uint8_t> bytes) : PacketReader(bytes.data(), bytes.size()) {}

    std::uint8_t get_u8();
    std::uint16_t get_u16();
    std::uint32_t get_u32();
    float get_f32();
    // Copies n bytes into dst.
    bool get_bytes(std::uint8_t* dst, std::uint32_t n);
    // A length byte and that many raw bytes (not yet cleaned); fails above `max` bytes.
    std::string get_string(std::uint32_t max);

    bool ok() const { return ok_; }
    std::uint32_t position() const { return pos_; }
    std::uint32_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    // The unread bytes (empty once a read failed).
    std::span<const std::uint8_t> rest() const;

private:
    // Claims n bytes: their start, or nullptr (and ok cleared) when they are not there.
    const std::uint8_t* take(std::uint32_t n);

    const std::uint8_t* data_;
    std::uint32_t size_;
    std::uint32_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace orvane::net
