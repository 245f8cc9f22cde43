/*
 * Keeps a round pool as a grid of heights and velocities and turns it into triangle meshes.
 * update() moves the clock, lets due drops change the velocities and then runs step() in fixed
 * time slices, which turns velocities into heights. draw() is const: it reads the heights and the
 * camera fields, projects each grid point to window pixels and sends up to three meshes, so it can
 * run at any rate between updates. Both halves rely on the same circle, whose squared radius is
 * 825 grid units.
 */
#include "ui/menu_pool.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/saturate_cast.hpp"
#include "render/gui_painter.hpp"

namespace orvane {
namespace {

constexpr double ripple_step = 1.0 / 30.0;

struct Vec3 {
    double x, y, z;
};

// The fallback stands in for a zero-length vector, which would otherwise divide by zero.
Vec3 normalised(const Vec3& v, const Vec3& fallback) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0) return fallback;
    return {v.x / length, v.y / length, v.z / length};
}

// Folds a texture coordinate back into 0..1 as a mirror would.
float fold(double t) {
    // -0.25 becomes 0.25 and 1.25 becomes 0.75. There is one fold per side, so only inputs from -2
    // to 2 are sure to land in 0..1.
    if (t < 0.0) t = -t;
    if (t > 1.0) t = 2.0 - t;
    return static_cast<float>(t);
}

}  // namespace

MenuPool::MenuPool(std::int32_t seed_value)
    : heights(cells, 0.0f),
      velocities(cells, 0.0f),
      seed(seed_value == 0 ? 1u : static_cast<std::uint32_t>(seed_value)) {}

void MenuPool::set_camera(const PoolCamera& camera) {
    field_of_view = camera.field_of_view;
    tilt = camera.tilt;
    distance = camera.distance;
    lift = camera.lift;
}

// The centre is cell (32, 32). Disc rows and columns run from 4 to 60, so the eight neighbours of
// a disc cell always lie inside the grid.
bool MenuPool::in_disc(std::int32_t row, std::int32_t column) {
    const std::int32_t dr = row - 32;
    const std::int32_t dc = column - 32;
    return dr * dr + dc * dc < 825;
}

// A linear congruential generator that relies on unsigned wrap-around. The upper 24 bits fit a
// float exactly, so the result is at least 0 and stays below 1.
float MenuPool::draw_random() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
}

std::int32_t MenuPool::update(double dt) {
    if (!started) {
        started = true;
        next_drop = 0.0;
    }
    // std::clamp hands a NaN back unchanged, hence the test after it. A NaN that reached clock
    // would stay there and stop the drops for good.
    dt = std::clamp(dt, 0.0, 0.5);
    if (std::isnan(dt)) dt = 0.0;
    clock += dt;
    std::int32_t drops = 0;
    // The first update drops at once because next_drop starts at 0. Each further drop waits 1.5 to
    // 4 seconds, longer than the largest dt, so a call normally yields one drop at most.
    while (next_drop <= clock) {
        const float u = draw_random();
        // u in 0..1 gives columns 19 to 44, all inside the disc at row 57. The column is drawn
        // before the waiting time, and swapping the two changes the sequence a seed produces.
        const auto column = saturate_cast<std::int32_t>(std::floor((u * 0.4f + 0.3f) * 64.0f));
        last_column = column;
        drop(57, column);
        next_drop += draw_random() * 2.5 + 1.5;
        ++drops;
    }
    // Time that does not fill a whole step is carried over: 0.04 s runs one step and leaves about
    // 0.0067 s. This keeps the ripple speed independent of the frame rate.
    step_time += dt;
    while (step_time >= ripple_step) {
        step();
        step_time -= ripple_step;
    }
    return drops;
}

void MenuPool::drop(std::int32_t row, std::int32_t column) {
    // Only velocities change here, so the dent shows after the next step(). Cells off the grid or
    // outside the disc are skipped, which also keeps the index in range.
    auto push = [&](std::int32_t r, std::int32_t c, float amount) {
        if (r < 0 || c < 0 || r >= size || c >= size || !in_disc(r, c)) return;
        velocities[static_cast<std::size_t>(r * size + c)] -= amount;
    };
    push(row, column, 0.15f);
    push(row - 1, column, 0.075f);
    push(row + 1, column, 0.075f);
    push(row, column - 1, 0.075f);
    push(row, column + 1, 0.075f);
    push(row - 1, column - 1, 0.0325f);
    push(row - 1, column + 1, 0.0325f);
    push(row + 1, column - 1, 0.0325f);
    push(row + 1, column + 1, 0.0325f);
}

void MenuPool::step() {
    auto h = [&](std::int32_t r, std::int32_t c) { return heights[static_cast<std::size_t>(r * size + c)]; };
    // This pass reads heights and writes velocities, so the order of cells does not matter. Cells
    // outside the disc keep height 0 and act as a fixed rim.
    for (std::int32_t r = 1; r <= 62; ++r) {
        for (std::int32_t c = 1; c <= 62; ++c) {
            if (!in_disc(r, c)) continue;
            float& velocity = velocities[static_cast<std::size_t>(r * size + c)];
            float v = velocity;
            // Faster motion loses one percent a step, while speeds up to 0.003 are not damped.
            if (std::fabs(v) > 0.003f) v -= v * 0.01f;
            const float diagonal = h(r - 1, c - 1) + h(r - 1, c + 1) + h(r + 1, c - 1) + h(r + 1, c + 1);
            const float direct = h(r - 1, c) + h(r + 1, c) + h(r, c - 1) + h(r, c + 1);
            // The weights add up to 1 (4/12 + 4/6), so level water feels no pull. A cell at height
            // 1 among neighbours at 0 gains -0.25.
            velocity = (diagonal / 12.0f + direct / 6.0f - h(r, c)) * 0.25f + v;
        }
    }
    // Drops push only downwards, so the mean offset is taken out again to hold the water level. It
    // needs every new velocity, hence a pass of its own before the heights move. Dividing by all
    // 4096 cells while correcting only the disc removes part of the offset per step.
    double sum = 0.0;
    for (std::size_t i = 0; i < heights.size(); ++i) sum += heights[i] + velocities[i];
    const auto mean = static_cast<float>(sum / cells);
    for (std::int32_t r = 0; r < size; ++r) {
        for (std::int32_t c = 0; c < size; ++c) {
            if (!in_disc(r, c)) continue;
            const auto i = static_cast<std::size_t>(r * size + c);
            heights[i] += velocities[i] - mean;
        }
    }
}

void MenuPool::draw(GuiPainter& painter, TextureId surface, TextureId bottom) const {
    Renderer* renderer = painter.renderer;
    if (!renderer) return;
    const VirtualScreen& screen = painter.screen;

    const FloatRect area = screen.to_window({0, 0, 1024, 768}, anchor_centre);
    IntRect clip;
    clip.x = saturate_cast<std::int32_t>(std::ceil(area.x));
    clip.y = saturate_cast<std::int32_t>(std::ceil(area.y));
    clip.w = saturate_cast<std::int32_t>(area.w);
    clip.h = saturate_cast<std::int32_t>(area.h);
    // The mesh reaches past the picture: with the main camera, x = 32 in the nearest row lands
    // near 1375 of 1024. The clip keeps that off the window margins and is lifted at the end.
    renderer->set_clip_rect(&clip);

    const double st = std::sin(static_cast<double>(tilt));
    const double ct = std::cos(static_cast<double>(tilt));
    const double tx = std::tan(field_of_view * 0.5 * std::numbers::pi / 180.0);
    const double ty = std::tan(field_of_view * 0.75 * 0.5 * std::numbers::pi / 180.0);
    // Rotates by the tilt, shifts, then divides by the depth d. The camera distance must exceed
    // the pool's reach or d would hit zero; with the main camera the nearest row has d of about
    // 45.8.
    auto project = [&](double x, double h, double z) {
        const double y = st * h + ct * z + lift;
        const double d = ct * h - st * z + distance;
        return std::pair<float, float>(
            static_cast<float>((x / d / tx * 512.0 + 512.0) * screen.scale + screen.offset_x),
            static_cast<float>((y / d / ty * 384.0 + 384.0) * screen.scale + screen.offset_y));
    };
    auto height_at = [&](std::int32_t r, std::int32_t c) {
        r = std::clamp(r, 0, size - 1);
        c = std::clamp(c, 0, size - 1);
        return static_cast<double>(heights[static_cast<std::size_t>(r * size + c)]);
    };

    std::vector<RenderVertex> top(cells);
    std::vector<RenderVertex> low(cells);
    std::vector<double> bottom_x(cells);
    std::vector<double> bottom_z(cells);
    for (std::int32_t r = 0; r < size; ++r) {
        for (std::int32_t c = 0; c < size; ++c) {
            const auto i = static_cast<std::size_t>(r * size + c);
            const double x = c * 64.0 / 63.0 - 32.0;
            const double z = r * 64.0 / 63.0 - 32.0;
            const double h = heights[i];
            const auto [sx, sy] = project(x, h, z);

            // Sums the differences between the right and left neighbour columns, and nz does the
            // same for rows. Level water gives 0 and 0, so the normal points straight up.
            const double nx = (height_at(r + 1, c + 1) - height_at(r - 1, c - 1)) +
                              (height_at(r, c + 1) - height_at(r, c - 1)) +
                              (height_at(r - 1, c + 1) - height_at(r + 1, c - 1));
            const double nz = (height_at(r + 1, c + 1) - height_at(r - 1, c - 1)) +
                              (height_at(r + 1, c) - height_at(r - 1, c)) +
                              (height_at(r + 1, c - 1) - height_at(r - 1, c + 1));
            const Vec3 n = normalised({nx, 1.0, nz}, {0.0, 1.0, 0.0});
            const Vec3 e = normalised({-x, -60.0 - h, -z}, {0.0, 1.0, 0.0});
            // The surface mesh stays on the water and bends its texture coordinates instead. On
            // level water at x = 32 and z near 0, e.x is about -0.47, so u is about 1.11 and folds
            // to 0.89.
            const double u = (x - (n.x * 0.8817 + e.x) * 0.7502 * 20.0) / 64.0 + 0.5;
            const double v = (z - (n.z * 0.8817 + e.z) * 0.7502 * 20.0) / 64.0 + 0.5;
            top[i] = {sx, sy, 0.0f, fold(u), fold(v), 0xFFFFFFFFu};

            // Follows a vertical light ray, bent by the normal, down to a sphere of radius 35
            // centred 20 above the water. 1225 - 400 = 825, so the bowl meets the water at the rim
            // in_disc() uses. Under level water at the centre the ray falls 15 units. Points
            // outside the rim get t = 0 there and stay in place.
            const Vec3 d{n.x * -0.6614513, (n.y * 0.8817 + 1.0) * -0.7502, n.z * -0.6614513};
            const double a = d.x * d.x + d.y * d.y + d.z * d.z;
            const double b = 2.0 * (x * d.x - 20.0 * d.y + z * d.z);
            const double k = x * x + 400.0 + z * z - 1225.0;
            double t = 0.0;
            const double disc = b * b - 4.0 * a * k;
            if (a > 0.0 && disc >= 0.0) t = std::max(0.0, (std::sqrt(disc) - b) / (2.0 * a));
            bottom_x[i] = x + d.x * t;
            bottom_z[i] = z + d.z * t;
            // Only x and z of the hit point are kept and drawn at height 0. The texture
            // coordinates stay regular, so here the moving positions distort the picture.
            const auto [bx, by] = project(bottom_x[i], 0.0, bottom_z[i]);
            low[i] = {bx, by, 0.0f, static_cast<float>(c / 63.0), static_cast<float>(r / 63.0), 0xFFFFFFFFu};
        }
    }

    std::vector<RenderVertex> list;
    list.reserve(63 * 63 * 6);
    auto triangles = [&](const std::vector<RenderVertex>& v) {
        list.clear();
        for (std::int32_t r = 1; r < size; ++r) {
            for (std::int32_t c = 1; c < size; ++c) {
                const auto a = static_cast<std::size_t>((r - 1) * size + c - 1);
                const auto b = static_cast<std::size_t>((r - 1) * size + c);
                const auto d = static_cast<std::size_t>(r * size + c);
                const auto e = static_cast<std::size_t>(r * size + c - 1);
                list.insert(list.end(), {v[a], v[b], v[d], v[a], v[d], v[e]});
            }
        }
    };
    // Depth is off, so the order of the calls decides what covers what. The passes share list, so
    // each mesh must be drawn before the next one is built.
    if (surface != 0) {
        triangles(top);
        renderer->draw_triangles(surface, list.data(), static_cast<std::int32_t>(list.size()), BlendMode::alpha,
                                 DepthMode::off);
    }
    if (bottom != 0) {
        triangles(low);
        renderer->draw_triangles(bottom, list.data(), static_cast<std::int32_t>(list.size()), BlendMode::alpha,
                                 DepthMode::off);
    }
    // Black adds nothing in the additive pass. The last row and column have no quad of their own
    // and keep this colour.
    for (RenderVertex& v : low) v.argb = 0xFF000000u;
    auto bx = [&](std::int32_t r, std::int32_t c) { return bottom_x[static_cast<std::size_t>(r * size + c)]; };
    auto bz = [&](std::int32_t r, std::int32_t c) { return bottom_z[static_cast<std::size_t>(r * size + c)]; };
    for (std::int32_t r = 1; r < size; ++r) {
        for (std::int32_t c = 1; c < size; ++c) {
            // Half the cross product of the diagonals is the quad's area on the bottom. Light
            // squeezed into a smaller area is brighter: an undisturbed quad has area 1.03, so k =
            // 4 and the brightness is 196 / 5 = 39, while half that area gives k = 1 and 98. From
            // area 2 upwards it is 0.
            const double area_twice = (bz(r - 1, c) - bz(r, c - 1)) * (bx(r, c) - bx(r - 1, c - 1)) -
                                      (bz(r, c) - bz(r - 1, c - 1)) * (bx(r - 1, c) - bx(r, c - 1));
            const double a = std::fabs(area_twice) * 0.5;
            const double k = std::floor(4.0 * a * a);
            std::uint32_t brightness = 0;
            if (k < 16.0) brightness = 196u / (saturate_cast<std::uint32_t>(k) + 1u);
            low[static_cast<std::size_t>((r - 1) * size + c - 1)].argb =
                0xFF000000u | brightness << 16 | brightness << 8 | brightness;
        }
    }
    triangles(low);
    renderer->draw_triangles(0, list.data(), static_cast<std::int32_t>(list.size()), BlendMode::additive,
                             DepthMode::off);
    renderer->set_clip_rect(nullptr);
}

}  // namespace orvane
