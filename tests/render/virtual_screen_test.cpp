#include "render/virtual_screen.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(VirtualScreen, ScaleOffsetsAndIntegerSnap) {
    struct Case {
        std::int32_t w, h;
        bool integer;
        float max_scale;
        float scale, offset_x, offset_y;
    };
    const Case cases[] = {
        {1280, 720, false, 0, 0.9375f, 160, 0},
        {2048, 1536, true, 0, 2, 0, 0},
        {2200, 1650, true, 0, 2, 76, 57},                  // r = t = 2
        {1900, 1425, true, 0, 2, -74, -55.5f},             // rounded up: up to a tenth larger than the window
        {2100, 1300, true, 0, 1.6927083f, 183.33333f, 0},  // 2 passes the height by more than a tenth, 1 is too small
        {1400, 1100, true, 0, 1.3671875f, 0, 25},          // 1 is too small a step down
        {1229, 1000, true, 0, 1, 102.5f, 116},             // 1.2 snaps down to 1
        {3840, 2160, false, 1.5f, 1.5f, 1152, 504},
        {3840, 2160, true, 1.5f, 1.5f, 1152, 504},  // rounding up never passes the cap
        {800, 600, true, 0, 0.78125f, 0, 0},        // no snap below 1
        {0, 0, false, 0, 1, -512, -384},            // a scale of 0 becomes 1
    };
    for (const Case& c : cases) {
        const VirtualScreen s(c.w, c.h, 1024, 768, c.integer, c.max_scale);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " integer " << c.integer);
        EXPECT_FLOAT_EQ(s.scale, c.scale);
        EXPECT_FLOAT_EQ(s.offset_x, c.offset_x);
        EXPECT_FLOAT_EQ(s.offset_y, c.offset_y);
    }
    const VirtualScreen fallback(1024, 768, 0, -5, false, 0);
    EXPECT_EQ(fallback.virtual_width, 1024);
    EXPECT_EQ(fallback.virtual_height, 768);
}

TEST(VirtualScreen, EachAnchorPinsItsPointOfTheScreen) {
    for (const auto& size : {std::pair{1280, 720}, std::pair{1024, 768}, std::pair{3000, 1000}}) {
        const VirtualScreen s(size.first, size.second, 1024, 768, false, 0);
        for (std::uint8_t anchor = 0; anchor < 9; ++anchor) {
            const float c = static_cast<float>(anchor % 3) * 0.5f;
            const float r = static_cast<float>(anchor / 3) * 0.5f;
            const FloatRect out = s.to_window(FloatRect{1024 * c, 768 * r, 10, 20}, anchor);
            SCOPED_TRACE(testing::Message() << size.first << "x" << size.second << " anchor " << int(anchor));
            EXPECT_FLOAT_EQ(out.x, static_cast<float>(size.first) * c);
            EXPECT_FLOAT_EQ(out.y, static_cast<float>(size.second) * r);
            EXPECT_FLOAT_EQ(out.w, 10 * s.scale);
            EXPECT_FLOAT_EQ(out.h, 20 * s.scale);
        }
        // Unknown anchors are the centre, which to_virtual inverts.
        const FloatRect centred = s.to_window(FloatRect{100, 200, 0, 0}, 200);
        const FloatRect four = s.to_window(FloatRect{100, 200, 0, 0}, 4);
        EXPECT_FLOAT_EQ(centred.x, four.x);
        EXPECT_FLOAT_EQ(centred.y, four.y);
        const VirtualPoint back = s.to_virtual(four.x, four.y);
        EXPECT_NEAR(back.x, 100, 1e-3);
        EXPECT_NEAR(back.y, 200, 1e-3);
    }
    // A right-anchored element keeps its distance to the right edge in a wide window.
    const VirtualScreen wide(2560, 768, 1024, 768, false, 0);
    EXPECT_FLOAT_EQ(wide.to_window(FloatRect{1000, 0, 24, 0}, 2).x, 2536);
}

}  // namespace
}  // namespace orvane
