#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane {

// Tags and node kinds of the GRN container.
inline constexpr std::uint32_t grn_root_tag = 0xCA5E0000u;
inline constexpr std::uint32_t grn_object_section_tag = 0xCA5E0103u;
inline constexpr std::uint32_t grn_closing_kind = 0xCA5EFFFFu;

// One node of a section while parsing: its subtree is the nodes [own index, end).
struct GrnNode {
    std::uint32_t kind = 0;
    std::uint32_t end = 0;
    ByteView data;
};

struct GrnSection {
    std::uint32_t tag = 0;
    std::vector<GrnNode> nodes;
};

struct GrnObject {
    std::string name;
    std::string file;
};

struct GrnBone {
    std::string name;
    std::uint32_t parent = 0;   // index of an earlier bone; the root holds 0
    std::uint32_t channel = 0;  // 1-based channel number
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};                    // quaternion x, y, z, w
    float scale_shear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
};

struct GrnInfluence {
    std::uint32_t bone = 0;  // index into the mesh's bindings
    float weight = 0;
};

struct GrnTriangle {
    std::uint32_t position[3] = {0, 0, 0};
    std::uint32_t normal[3] = {0, 0, 0};
};

struct GrnBinding {
    std::uint32_t bone = 0;  // index into the file's bones
    std::uint32_t extra = 0;
    float triple_a[3] = {0, 0, 0};
    float triple_b[3] = {0, 0, 0};
};

using GrnFloat3 = std::array<float, 3>;

struct GrnMesh {
    std::string name;
    std::vector<GrnFloat3> positions;
    std::vector<GrnFloat3> normals;
    std::vector<std::vector<GrnFloat3>> uv_sets;
    // Influences of position p: influences[weight_offsets[p] .. weight_offsets[p + 1]); empty for a rigid mesh.
    std::vector<std::uint32_t> weight_offsets;
    std::vector<GrnInfluence> influences;
    std::uint32_t weight_extra = 0;
    std::vector<GrnTriangle> triangles;
    // A rigid mesh follows bindings[0]; without bindings it stays in model space.
    std::vector<GrnBinding> bindings;
};

struct GrnTexture {
    std::string name;
    std::string file;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::vector<std::uint8_t> pixels;  // formats 0 and 1: width x height x 4 bytes as stored
    std::uint32_t data_size = 0;       // bytes of the texture node after its 12-byte head
};

struct GrnMaterial {
    std::int32_t texture = -1;  // index into textures, -1 = none
    std::uint32_t has_colour = 0;
    float colour[4] = {1, 1, 1, 1};  // r, g, b, a
    std::string name;
};

// Per-corner data of a pass: a constant value, or the elements of one coordinate set of the mesh.
struct GrnSource {
    bool constant = false;
    float value[3] = {1, 1, 1};
    std::uint32_t set = 0;  // index into the mesh's uv_sets
};

struct GrnPassTriangle {
    std::uint32_t triangle = 0;  // index into the mesh's triangles
    std::uint32_t set0[3] = {0, 0, 0};
    std::uint32_t set1[3] = {0, 0, 0};
};

// Some triangles of one mesh drawn with one material; texture coordinates come from source[1].
struct GrnPass {
    std::uint32_t mesh = 0;
    std::int32_t material = 0;
    GrnSource source[2];
    std::vector<GrnPassTriangle> triangles;
};

struct GrnCurve {
    std::uint32_t mode = 0;        // 0 step, 1 linear
    std::uint32_t components = 0;  // 3 position, 4 rotation, 9 scale-shear
    std::vector<float> times;
    std::vector<float> values;  // components per key
};

struct GrnTrack {
    std::uint32_t channel = 0;  // 1-based channel number
    std::string name;
    std::int32_t bone = -1;  // the bone on the same channel, -1 when none
    std::uint32_t interleaved = 0;
    GrnCurve position;
    GrnCurve rotation;
    GrnCurve scale_shear;
};

// A parsed GRN model or motion file; immutable once parsed.
struct GrnFile {
    std::uint32_t section_count = 0;
    std::uint32_t node_count = 0;
    bool crc_ok = false;
    std::vector<std::string> strings;
    std::vector<GrnObject> objects;       // referred to 1-based, 0 = none
    std::vector<std::uint32_t> channels;  // an object reference per channel; channels are numbered from 1
    std::vector<GrnBone> bones;           // parents first
    std::vector<GrnMesh> meshes;
    std::vector<GrnTexture> textures;
    std::vector<GrnMaterial> materials;
    std::vector<GrnPass> passes;
    std::vector<GrnTrack> tracks;
    float duration = 0;  // the latest last key time of any curve
};

// Parses a whole GRN file; throws std::runtime_error ("GRN: ...") or std::out_of_range on any fault.
GrnFile parse_grn(ByteView bytes);

// Reads and tests the node tree of the section [begin, end) of file.
GrnSection read_grn_section(ByteView file, std::uint32_t tag, std::uint64_t begin, std::uint64_t end);

[[noreturn]] void grn_error(const std::string& text);

// The low 16 bits of a tag or kind as four upper-case hex digits.
std::string grn_kind_text(std::uint32_t kind);

}  // namespace orvane
