#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace orvane {

// A non-owning little-endian view; every access is checked against the bounds.
// The checks are written as differences so that a huge offset cannot wrap around.
struct ByteView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    ByteView() = default;
    ByteView(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    ByteView(const void* d, std::size_t n) : data(static_cast<const std::uint8_t*>(d)), size(n) {}
    template <typename Container>
        requires requires(const Container& c) {
            { c.data() } -> std::convertible_to<const std::uint8_t*>;
            c.size();
        }
    ByteView(const Container& c) : data(c.data()), size(c.size()) {}

    template <typename T>
    T read(std::size_t offset) const {
        static_assert(std::is_integral_v<T> || std::is_same_v<T, float>);
        if (offset > size || size - offset < sizeof(T)) {
            throw std::out_of_range("ByteView::read außerhalb des Bereichs");
        }
        return decode<T>(data + offset);
    }

    ByteView sub(std::size_t offset, std::size_t length) const {
        if (offset > size || length > size - offset) {
            throw std::out_of_range("ByteView::sub außerhalb des Bereichs");
        }
        return ByteView(data + offset, length);
    }

    bool empty() const { return size == 0; }

    // Little-endian decode of an unaligned value; the caller has checked the bounds.
    template <typename T>
    static T decode(const std::uint8_t* p) {
        if constexpr (std::is_same_v<T, float>) {
            std::uint32_t bits = decode<std::uint32_t>(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        } else {
            using U = std::make_unsigned_t<T>;
            U v = 0;
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                v = static_cast<U>(v | (static_cast<U>(p[i]) << (8 * i)));
            }
            return static_cast<T>(v);
        }
    }
};

// A cursor over a view; 0 <= pos <= view.size always holds.
struct ByteReader {
    ByteView view;
    std::size_t pos = 0;

    ByteReader() = default;
    explicit ByteReader(ByteView v, std::size_t start = 0) : view(v), pos(start <= v.size ? start : v.size) {}

    template <typename T>
    T read() {
        T v = view.read<T>(pos);
        pos += sizeof(T);
        return v;
    }

    void skip(std::size_t n) {
        if (view.size - pos < n) {
            throw std::out_of_range("ByteReader::skip außerhalb des Bereichs");
        }
        pos += n;
    }

    std::size_t remaining() const { return view.size - pos; }
};

// Reads a big-endian 32-bit number (PNG and other network-order formats); the view checks the bounds.
inline std::uint32_t read_be32(ByteView v, std::size_t at) {
    const std::uint32_t le = v.read<std::uint32_t>(at);
    return (le >> 24) | ((le >> 8) & 0xFF00u) | ((le << 8) & 0xFF0000u) | (le << 24);
}

// Appends value as 4 little-endian bytes. One definition for every writer: the BMP writer
// and the save sections each had their own, and a program with both did not link.
inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // One size check for the four bytes: the save writers call this hundreds of thousands of times.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace orvane
