#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orvane::sample {

// Overwrites the four bytes at offset with v, little-endian.
inline void put_u32(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Little-endian byte building for the writers.
struct ByteSink {
    std::vector<unsigned char> bytes;

    void u8(std::uint32_t v) { bytes.push_back(static_cast<unsigned char>(v)); }
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void i16(std::int32_t v) { u16(static_cast<std::uint32_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    // The text cut or NUL-padded to width bytes.
    void text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void append(const std::vector<unsigned char>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    void put_u32_at(std::size_t offset, std::uint32_t v) { put_u32(bytes, offset, v); }
    std::size_t size() const { return bytes.size(); }
};

// One directory slot of a PAK-layout file; a slot without data gets offset 0 and size 0.
struct PakSlot {
    std::uint32_t state = 0;
    std::vector<unsigned char> data;
};

}  // namespace orvane::sample
