/*
 * Decodes a datagram front to back: the get methods claim their bytes through take(), which alone
 * moves the position. A claim that does not fit moves nothing and makes later ones fail too, so a
 * zero counts as data only while ok() holds. The bytes are not copied on entry, so the caller's
 * buffer must outlive the reader and the span from rest().
 */
#include "net/packet_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/byte_view.hpp"

namespace orvane::net {

PacketReader::PacketReader(const std::uint8_t* data, std::size_t size)
    : data_(data), size_(std::uint32_t(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()))) {
    if (!data_) size_ = 0;
}

const std::uint8_t* PacketReader::take(std::uint32_t n) {
    // Comparing with the bytes left cannot wrap, as pos_ stays within size_; pos_ + n could for a
    // huge n.
    if (!ok_ || size_ - pos_ < n) {
        ok_ = false;
        return nullptr;
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

std::uint8_t PacketReader::get_u8() {
    const std::uint8_t* p = take(1);
    return p ? *p : 0;
}

std::uint16_t PacketReader::get_u16() {
    const std::uint8_t* p = take(2);
    return p ? ByteView::decode<std::uint16_t>(p) : 0;
}

std::uint32_t PacketReader::get_u32() {
    const std::uint8_t* p = take(4);
    return p ? ByteView::decode<std::uint32_t>(p) : 0;
}

float PacketReader::get_f32() {
    const std::uint8_t* p = take(4);
    return p ? ByteView::decode<float>(p) : 0.0f;
}

bool PacketReader::get_bytes(std::uint8_t* dst, std::uint32_t n) {
    const std::uint8_t* p = take(n);
    if (!p) return false;
    if (n > 0) std::memcpy(dst, p, n);
    return true;
}

std::string PacketReader::get_string(std::uint32_t max) {
    const std::uint32_t length = get_u8();
    if (!ok_) return {};
    // A length of 40 with max 32 fails the whole reader, not just this string.
    if (length > max) {
        ok_ = false;
        return {};
    }
    const std::uint8_t* p = take(length);
    return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
}

std::span<const std::uint8_t> PacketReader::rest() const {
    if (!ok_ || pos_ == size_) return {};
    return {data_ + pos_, size_ - pos_};
}

}  // namespace orvane::net
