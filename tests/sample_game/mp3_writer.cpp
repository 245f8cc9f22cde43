/*
 * Builds silent MP3 frames and ID3v2 tags as byte vectors, sizing each frame from the header bytes
 * it carries.
 */
#include "sample_game/mp3_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> mp3_silent_frame(std::uint8_t b2, std::uint8_t b3) {
    // MPEG-1 Layer III bit rates in kbit/s by index; 0 (free) and 15 are not usable here.
    static constexpr std::uint32_t kbits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr std::uint32_t rates[4] = {44100, 48000, 32000, 0};
    const std::uint32_t kbit = kbits[b2 >> 4];
    const std::uint32_t rate = rates[(b2 >> 2) & 3];
    std::uint32_t length = 4;
    // With b2 0x90 this is 128 * 144000 / 44100 = 417 bytes, or 418 with the padding bit set. A
    // zero from either table skips the line, which also keeps the division from a zero rate.
    if (kbit != 0 && rate != 0) length = kbit * 144000 / rate + ((b2 >> 1) & 1);
    std::vector<unsigned char> frame(length, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;  // sync, MPEG-1, Layer III, no CRC
    frame[2] = b2;
    frame[3] = b3;
    return frame;
}

std::vector<unsigned char> mp3_silent_frames(int count, std::uint8_t b2, std::uint8_t b3) {
    std::vector<unsigned char> out;
    for (int i = 0; i < count; ++i) {
        const std::vector<unsigned char> f = mp3_silent_frame(b2, b3);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

std::vector<unsigned char> id3v2_tag(std::uint32_t body_size) {
    std::vector<unsigned char> tag = {'I', 'D', '3', 3, 0, 0};
    // Seven bits per byte, highest group first: 300 becomes 0, 0, 2, 44. A size must stay below
    // 2^28 to fit.
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<unsigned char>((body_size >> shift) & 0x7F));
    tag.resize(tag.size() + body_size, 0);
    return tag;
}

}  // namespace orvane::sample
