#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/byte_view.hpp"
#include "data/texture_archive.hpp"
#include "render/archive_set.hpp"
#include "render/grn_file.hpp"
#include "render/skeleton.hpp"
#include "sample_game/grn_writer.hpp"
#include "sample_game/texture_writer.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

// The sample figure, parsed: bones Bip01, Bip01 Pelvis (z 1), Bip01 Spine (+0.5), Bip01 Head (+0.6);
// mesh 0 a skinned body (z 0..2), mesh 1 a rigid head (z 2.1..2.6); both passes textured.
inline GrnFile figure(const std::string& texture = "fig_skin") {
    const std::vector<unsigned char> bytes = sample::grn_model_file(sample::sample_grn_figure(texture));
    return parse_grn(ByteView(bytes));
}

inline std::shared_ptr<const GrnFile> motion_file(float seconds) {
    const std::vector<unsigned char> bytes = sample::grn_model_file(sample::sample_grn_motion(seconds));
    return std::make_shared<const GrnFile>(parse_grn(ByteView(bytes)));
}

inline GrnBone bone(const std::string& name, std::uint32_t parent, float x, float y, float z) {
    GrnBone b;
    b.name = name;
    b.parent = parent;
    b.translation[0] = x;
    b.translation[1] = y;
    b.translation[2] = z;
    return b;
}

// A rotation about z as a quaternion x, y, z, w.
inline void z_rotation(float degrees, float q[4]) {
    const double half = degrees * 3.14159265358979 / 360.0;
    q[0] = 0.0f;
    q[1] = 0.0f;
    q[2] = static_cast<float>(std::sin(half));
    q[3] = static_cast<float>(std::cos(half));
}

inline GrnCurve curve(std::uint32_t components, std::uint32_t mode, std::vector<float> times,
                      std::vector<float> values) {
    GrnCurve c;
    c.components = components;
    c.mode = mode;
    c.times = std::move(times);
    c.values = std::move(values);
    return c;
}

// A track without curves of its own (the caller fills them).
inline GrnTrack track(const std::string& name) {
    GrnTrack t;
    t.name = name;
    t.position.components = 3;
    t.rotation.components = 4;
    t.scale_shear.components = 9;
    return t;
}

// A translation-only matrix.
inline Matrix3x4 translation(float x, float y, float z) {
    Matrix3x4 m;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

inline void expect_matrix_near(const Matrix3x4& actual, const float (&expected)[3][4], float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected[i][j], tolerance) << "row " << i << " col " << j;
    }
}

inline void expect_matrix_near(const Matrix3x4& actual, const Matrix3x4& expected, float tolerance = 1e-5f) {
    expect_matrix_near(actual, expected.m, tolerance);
}

// One texture archive with the figure's texture (2 x 2, four colours) and "SHADOWDOT", in an
// ArchiveSet; the global numbers are 0 and 1.
struct TextureFixture {
    TempDir dir;
    std::unique_ptr<TextureArchive> archive;
    ArchiveSet set;

    TextureFixture() {
        write_bytes(
            dir.str("skin.pak"),
            sample::texture_archive_file(
                {sample::texture_entry_argb32("FIG_SKIN.tga", 2, 2,
                                              {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u}),
                 sample::texture_entry_argb32("SHADOWDOT.tga", 4, 4, std::vector<std::uint32_t>(16, 0xFF000000u))}));
        archive = std::make_unique<TextureArchive>(dir.str("skin.pak"));
        set.add(archive.get());
    }
};

}  // namespace orvane::test
