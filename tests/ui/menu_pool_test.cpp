#include "ui/menu_pool.hpp"

#include <gtest/gtest.h>

#include "render/gui_painter.hpp"
#include "render/soft_renderer.hpp"

namespace orvane {
namespace {

TEST(MenuPool, FirstUpdateDropsOnceAtAColumnOfTheMiddle) {
    MenuPool pool(7);
    EXPECT_EQ(pool.update(0.0), 1);
    EXPECT_GE(pool.last_column, 19);
    EXPECT_LE(pool.last_column, 44);
    EXPECT_LT(pool.velocities[57 * 64 + static_cast<std::size_t>(pool.last_column)], 0.0f);
    // Without time nothing more happens; negative steps count as none.
    EXPECT_EQ(pool.update(0.0), 0);
    EXPECT_EQ(pool.update(-3.0), 0);
    EXPECT_EQ(pool.clock, 0.0);
}

TEST(MenuPool, LongFramesAdvanceHalfASecondAndDropsFollowTheirSchedule) {
    MenuPool pool(11);
    pool.update(0.0);
    pool.update(10.0);
    EXPECT_DOUBLE_EQ(pool.clock, 0.5);
    int drops = 0;
    for (int i = 0; i < 600; ++i) drops += pool.update(1.0 / 60.0);  // ten more seconds
    EXPECT_GE(drops, 2);                                             // drops come 1.5 to 4 s apart
    EXPECT_LE(drops, 7);
}

TEST(MenuPool, OutsideTheDiscStaysStillAndTheMeanIsTakenFromTheDisc) {
    MenuPool pool(3);
    pool.drop(0, 0);  // outside the disc: nothing
    EXPECT_EQ(pool.velocities[0], 0.0f);
    pool.velocities[32 * 64 + 32] = -1.0f;
    pool.step();
    // The lone velocity is damped by 1 %; its mean over all 4096 cells leaves every disc cell.
    const float mean = -0.99f / 4096.0f;
    EXPECT_FLOAT_EQ(pool.velocities[32 * 64 + 32], -0.99f);
    EXPECT_FLOAT_EQ(pool.heights[32 * 64 + 32], -0.99f - mean);
    EXPECT_FLOAT_EQ(pool.heights[32 * 64 + 10], -mean);
    EXPECT_EQ(pool.heights[0], 0.0f);
    for (int i = 0; i < 100; ++i) pool.step();
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            if (MenuPool::in_disc(r, c)) continue;
            EXPECT_EQ(pool.heights[static_cast<std::size_t>(r * 64 + c)], 0.0f);
        }
    }
}

TEST(MenuPool, CausticsAlwaysDrawTexturePassesOnlyWithTextures) {
    auto renderer = create_soft_renderer(ScreenMode{DisplayMode::window, 320, 240, false});
    MenuPool pool(7);
    pool.update(0.5);
    GuiPainter painter;
    ASSERT_TRUE(renderer->begin_frame(0));
    painter.begin_frame(renderer.get(), VirtualScreen(320, 240, 1024, 768, false, 0.0f), GuiInput{});
    pool.draw(painter, 0, 0);
    Image shot;
    renderer->end_frame(&shot);
    std::size_t lit = 0;
    for (const std::uint32_t p : shot.pixels) lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_GT(lit, 1000u);  // the caustic light of the bowl
    // Without a renderer nothing is drawn and nothing fails.
    painter.begin_frame(nullptr, VirtualScreen(320, 240, 1024, 768, false, 0.0f), GuiInput{});
    pool.draw(painter, 1, 2);
}

}  // namespace
}  // namespace orvane
