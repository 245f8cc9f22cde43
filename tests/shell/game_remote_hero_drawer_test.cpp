// The remote hero drawer on the sample game: a hosted game's own drawer gets views of heroes at
// and around the own hero, and its draw items are drawn with the Session's renderer.
#include "shell/game_remote_hero_drawer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "net/net_session.hpp"
#include "render/model_cache.hpp"
#include "render/renderer.hpp"
#include "render/skinned_model.hpp"
#include "session_driver.hpp"
#include "shell/session.hpp"
#include "support/world_scale.hpp"
#include "world/actor_draw_item.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane::test {
namespace {

class GameRemoteHeroDrawerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string port = std::to_string(45000 + static_cast<int>(std::random_device{}() % 4000u));
        driver = new SessionDriver(
            {"-bind", "127.0.0.1", "-port", port, "-name", "Hostin", "-host", "-session", "Probe", "-class", "1"});
        ASSERT_TRUE(driver->run_until_state(FlowState::game)) << driver->log();
        driver->run_passes(10);
    }
    static void TearDownTestSuite() {
        delete driver;
        driver = nullptr;
    }

    GameRemoteHeroDrawer& drawer() {
        auto* d = SessionAccess::network(driver->session())->drawer<GameRemoteHeroDrawer>();
        EXPECT_NE(d, nullptr);
        return *d;
    }
    const WorldCamera& camera() { return SessionAccess::camera(driver->session()); }

    // A view of a hero of class 1 (the own hero's model, loaded already) at the own hero's place
    // moved by (dx, dy) world units.
    net::RemoteHeroView view_near(double dx, double dy, bool moving) {
        const game::HeroMotion& hero = *driver->game().hero_motion;
        net::RemoteHeroView view;
        const net::RemoteHeroLook look = drawer().look(1);
        view.model_name = look.model_name;
        view.texture_index = look.texture_index;
        view.x = hero.x + dx;
        view.y = hero.y + dy;
        view.level = hero.level;
        view.facing_x = 0.6;
        view.facing_y = 0.8;
        view.moving = moving;
        view.animation_clock = 0.25;
        return view;
    }

    // set_heroes until the cache has the model (it loads a few models a frame).
    std::vector<ActorDrawItem> set(const std::vector<net::RemoteHeroView>& views) {
        std::vector<ActorDrawItem> items;
        GameRemoteHeroDrawer& d = drawer();
        for (int i = 0; i < 20; ++i) {
            items.clear();
            d.draw_list = &items;
            clock_ += 0.05;
            d.set_heroes(camera(), clock_, views);
            d.draw_list = nullptr;
            if (d.without_model == 0) break;
        }
        return items;
    }

    static SessionDriver* driver;
    double clock_ = 1000.0;
};

SessionDriver* GameRemoteHeroDrawerTest::driver = nullptr;

TEST_F(GameRemoteHeroDrawerTest, CullsByScreenMarginAndLoadedSectorAndCountsMissingModels) {
    const double zoom = camera().zoom;
    // On screen the ground point moves 48 / cell pixels per world unit along x - y (times zoom).
    const double per_unit = 48.0 / cell * zoom;
    struct Case {
        const char* what;
        double dx, dy;
        std::string model;
        std::int32_t drawn, culled, without_model;
    };
    // Moving along x and y alike moves the ground point straight down, 2 * 24 / cell pixels a unit.
    const auto below = [&](double pixels) {
        return (camera().height / 2.0 + pixels * zoom) / (2.0 * 24.0 / cell * zoom);
    };
    // The ground point 500 * zoom pixels left of the screen (the own hero stands near the middle).
    const double left = -(camera().width / 2.0 + 500.0 * zoom) / per_unit / 2.0;
    const Case cases[] = {
        {"at the own hero", 0, 0, "", 1, 0, 0},
        {"500 zoom-pixels left of the screen", left, -left, "", 0, 1, 0},
        {"1000 zoom-pixels below the screen", below(1000.0), below(1000.0), "", 0, 1, 0},
        {"300 zoom-pixels below the screen", below(300.0), below(300.0), "", 1, 0, 0},
        {"a model the game does not have", 0, 0, "NOBODY.MDL", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net::RemoteHeroView view = view_near(c.dx, c.dy, false);
        if (!c.model.empty()) view.model_name = c.model;
        const std::vector<ActorDrawItem> items = set({view});
        EXPECT_EQ(drawer().drawn, c.drawn);
        EXPECT_EQ(drawer().culled, c.culled);
        EXPECT_EQ(drawer().without_model, c.without_model);
        EXPECT_EQ(items.size(), static_cast<std::size_t>(c.drawn));
    }
}

// A hero is shown only in a sector the game holds; on the ground floor wherever that is.
TEST_F(GameRemoteHeroDrawerTest, FloorTestNeedsALoadedSector) {
    EXPECT_TRUE(drawer().floor_shown(view_near(0, 0, false)));
    EXPECT_FALSE(drawer().floor_shown(view_near(-3000 * cell, -2400 * cell, false)));
    net::RemoteHeroView outside = view_near(0, 0, false);
    outside.x = -10.0;
    EXPECT_FALSE(drawer().floor_shown(outside));
}

TEST_F(GameRemoteHeroDrawerTest, DrawItemSitsOnTheHerosCellPosesTheMotionAndDrawsTheModel) {
    ModelCache& cache = *SessionAccess::model_cache(driver->session());
    Renderer& renderer = SessionAccess::renderer(driver->session());
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "standing");
        const net::RemoteHeroView view = view_near(2 * cell, 0, moving);
        const std::vector<ActorDrawItem> items = set({view});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].cell_x, static_cast<std::int32_t>(std::floor(view.x / cell)));
        EXPECT_EQ(items[0].cell_y, static_cast<std::int32_t>(std::floor(view.y / cell)));

        ModelCacheEntry* entry = cache.get(view.model_name, clock_);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->model, nullptr);
        std::shared_ptr<const GrnFile> expected = cache.motion(*entry, moving ? 2 : 0, 0);
        if (moving && expected == nullptr) expected = cache.motion(*entry, 1, 0);

        // Drawn alone on a black frame: the model's pixels lie around its ground point.
        Image shot;
        ASSERT_TRUE(renderer.begin_frame(0xFF000000u));
        items[0].draw(renderer);
        renderer.end_frame(&shot);
        const SkinnedModel& model = *entry->model;
        EXPECT_EQ(model.motion, expected);
        EXPECT_EQ(model.fallback_texture, view.texture_index);
        EXPECT_EQ(model.texture_override, -1);
        EXPECT_FLOAT_EQ(model.brightness, 0.3f);
        EXPECT_GT(model.triangle_count, 0);

        double px = 0, py = 0;
        net::remote_hero_ground_point(camera(), view.x, view.y, px, py);
        EXPECT_LE(model.min_x, px);
        EXPECT_GE(model.max_x, px);
        std::size_t lit = 0, lit_near = 0;
        for (std::int32_t y = 0; y < shot.height; ++y) {
            for (std::int32_t x = 0; x < shot.width; ++x) {
                if ((shot.pixels[static_cast<std::size_t>(y * shot.width + x)] & 0xFFFFFFu) == 0) continue;
                ++lit;
                lit_near += std::abs(x - px) < 120 * camera().zoom + 4 && py - y < 260 * camera().zoom + 4 &&
                                    y - py < 60 * camera().zoom + 4
                                ? 1
                                : 0;
            }
        }
        EXPECT_GT(lit, 20u);
        EXPECT_EQ(lit_near, lit) << "pixels drawn away from the hero's place";
    }
}

TEST_F(GameRemoteHeroDrawerTest, LabelPointIsAboveTheHeroAndOffScreenHeroesHaveNone) {
    double x = 0, y = 0;
    const net::RemoteHeroView near = view_near(0, 0, false);
    ASSERT_TRUE(drawer().screen_point(camera(), near, x, y));
    double px = 0, py = 0;
    net::remote_hero_ground_point(camera(), near.x, near.y, px, py);
    EXPECT_NEAR(x, px, 1e-6);
    EXPECT_LT(y, py - 50 * camera().zoom);
    EXPECT_FALSE(drawer().screen_point(camera(), view_near(-3000 * cell, -2400 * cell, false), x, y));
    EXPECT_FALSE(drawer().screen_point(camera(), view_near(-60 * cell, 60 * cell, false), x, y));
}

}  // namespace
}  // namespace orvane::test
