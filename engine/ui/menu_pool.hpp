#pragma once

#include <cstdint>
#include <vector>

#include "render/renderer.hpp"

namespace orvane {

class GuiPainter;

// Where the pool is seen from: horizontal field of view in degrees (the vertical one is 0.75 of
// it), the tilt towards the viewer in radians, and the depth and height added after the tilt.
struct PoolCamera {
    float field_of_view;
    float tilt;
    float distance;
    float lift;
};

inline constexpr PoolCamera main_pool_camera{45.0f, 1.43f, 77.5f, 14.4f};
inline constexpr PoolCamera hero_pool_camera{69.7f, 1.63f, 47.9f, 12.4f};

// The animated water behind the menu pictures: a 64 x 64 height field that drops fall into at
// random moments, rippling at a fixed 30 steps a second, drawn as a refracting surface over a
// bowl with caustic light.
class MenuPool {
public:
    static constexpr std::int32_t size = 64;
    static constexpr std::int32_t cells = size * size;

    explicit MenuPool(std::int32_t seed);

    // Advances the pool by dt (clamped to 0..0.5 s); answers the number of drops that fell.
    std::int32_t update(double dt);
    // Pushes the water down around a cell of the disc.
    void drop(std::int32_t row, std::int32_t column);
    // One ripple step.
    void step();
    // Nothing without the painter's renderer; a texture of 0 leaves its pass out.
    void draw(GuiPainter& painter, TextureId surface, TextureId bottom) const;

    // True for cells of the water disc; cells outside never change.
    static bool in_disc(std::int32_t row, std::int32_t column);
    void set_camera(const PoolCamera& camera);

    float field_of_view = main_pool_camera.field_of_view;
    float tilt = main_pool_camera.tilt;
    float distance = main_pool_camera.distance;
    float lift = main_pool_camera.lift;
    std::vector<float> heights;
    std::vector<float> velocities;
    double next_drop = 0.0;
    double clock = 0.0;
    double step_time = 0.0;
    bool started = false;
    std::uint32_t seed = 1;
    std::int32_t last_column = 32;

private:
    float draw_random();
};

}  // namespace orvane
