#pragma once

#include <cstdint>
#include <vector>

namespace orvane::sample {

// A silent MPEG-1 Layer III frame without CRC: the four header bytes FF FB b2 b3, then side
// information that is all zero (no main data, big_values 0, part2_3_length 0), so every granule
// decodes to silence. b2: bit-rate index << 4 | sample-rate index << 2 | padding << 1;
// b3: channel mode << 6 | emphasis. The length follows from the header (144 x bit rate / rate
// + padding); a header with a reserved index gives just the four bytes.
std::vector<unsigned char> mp3_silent_frame(std::uint8_t b2 = 0x90, std::uint8_t b3 = 0x00);
// count such frames one after the other.
std::vector<unsigned char> mp3_silent_frames(int count, std::uint8_t b2 = 0x90, std::uint8_t b3 = 0x00);

// An ID3v2.3 tag of 10 + body_size bytes: "ID3", version 3.0, no flags, the body size as four
// 7-bit groups, then body_size zero bytes.
std::vector<unsigned char> id3v2_tag(std::uint32_t body_size);

}  // namespace orvane::sample
