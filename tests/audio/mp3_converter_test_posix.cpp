#include "audio/mp3_converter.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/mp3_decoder.hpp"

namespace orvane {
namespace {

// libmpg123 trusts a lone frame only when a header follows; the converter supplies one at the end.
TEST(Mp3Converter, DecodesEvenASingleSilentFrameExactly) {
    for (std::uint8_t mode : {std::uint8_t{0x00}, std::uint8_t{0xC0}}) {
        std::vector<std::uint8_t> frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = mode;
        const auto clip = decode_mp3_clip(frame.data(), static_cast<std::uint32_t>(frame.size()));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->frame_count(), 1152u);
        EXPECT_TRUE(std::all_of(clip->samples.begin(), clip->samples.end(), [](std::int16_t s) { return s == 0; }));
    }
}

TEST(Mp3Converter, ClosedConverterConsumesEverythingAndProducesNothing) {
    Mp3Converter converter;
    EXPECT_FALSE(converter.open(Mp3FrameInfo{}));  // sample rate 0
    std::vector<std::int16_t> out;
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(converter.convert(bytes, 5, true, out), 5u);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace orvane
