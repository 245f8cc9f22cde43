#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// GRN model files: a 96-byte root header, a table of 20-byte section entries and the sections,
// each a node table (kind, data offset, descendant count) in pre-order followed by the node data.

// A node with its own data and its children; the writer lays the tree out in pre-order.
struct GrnNodeSpec {
    std::uint32_t kind = 0;  // full kind, 0xCA5Exxxx
    std::vector<unsigned char> data;
    std::vector<GrnNodeSpec> children;
};

struct GrnSectionSpec {
    std::uint32_t tag = 0xCA5E0103u;
    std::vector<GrnNodeSpec> nodes;  // top-level nodes
    bool closed = true;              // append the closing 0xCA5EFFFF node
};

// The bytes of one section (node count, 12 unused bytes, node table, node data).
std::vector<unsigned char> grn_section_bytes(const GrnSectionSpec& section);

// A whole file with correct sizes and CRCs; sections follow the table in order.
std::vector<unsigned char> grn_file(const std::vector<GrnSectionSpec>& sections);

// The same from section bytes made elsewhere (for files with broken sections).
struct GrnRawSection {
    std::uint32_t tag = 0;
    std::vector<unsigned char> bytes;
};
std::vector<unsigned char> grn_file(const std::vector<GrnRawSection>& sections);

// The CRC-32 the file stores, of bytes[begin, begin + size).
std::uint32_t grn_crc(const std::vector<unsigned char>& bytes, std::size_t begin, std::size_t size);

// ---- Model level ----

struct GrnBoneSpec {
    std::string name;
    std::uint32_t parent = 0;
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float scale_shear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct GrnInfluenceSpec {
    std::uint32_t binding = 0;  // index into the mesh's bones list
    float weight = 1;
};

struct GrnTriangleSpec {
    std::uint32_t position[3] = {0, 0, 0};
    std::uint32_t normal[3] = {0, 0, 0};
};

struct GrnMeshSpec {
    std::string name;
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;
    std::vector<std::vector<float>> uv_sets;  // u, v, w per element
    // Per position its influences; empty for a rigid mesh.
    std::vector<std::vector<GrnInfluenceSpec>> weights;
    std::vector<GrnTriangleSpec> triangles;
    std::vector<std::uint32_t> bones;  // skeleton bones the mesh is bound to (the form's bindings)
};

struct GrnTextureSpec {
    std::string name;
    std::string file;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::vector<unsigned char> pixels;  // stored as given after the 12-byte head
};

struct GrnMaterialSpec {
    std::string name;
    int texture = -1;  // index into textures
    bool has_colour = false;
    float colour[4] = {1, 1, 1, 1};
};

struct GrnSourceSpec {
    bool constant = true;
    float value[3] = {1, 1, 1};
    std::uint32_t set = 0;
};

struct GrnPassTriangleSpec {
    std::uint32_t triangle = 0;
    std::uint32_t set0[3] = {0, 0, 0};
    std::uint32_t set1[3] = {0, 0, 0};
};

struct GrnPassSpec {
    std::uint32_t mesh = 0;      // index into meshes
    std::uint32_t material = 0;  // index into materials
    GrnSourceSpec source[2];
    std::vector<GrnPassTriangleSpec> triangles;
};

struct GrnCurveSpec {
    std::uint32_t mode = 1;
    std::vector<float> times;
    std::vector<float> values;  // 3, 4 or 9 per key
};

struct GrnTrackSpec {
    std::string name;          // the channel: a bone's name or a name of its own
    bool interleaved = false;  // interleaved tracks take the position curve's times for all three
    GrnCurveSpec position, rotation, scale_shear;
};

struct GrnModelSpec {
    std::vector<GrnBoneSpec> bones;
    std::vector<GrnMeshSpec> meshes;
    std::vector<GrnTextureSpec> textures;
    std::vector<GrnMaterialSpec> materials;
    std::vector<GrnPassSpec> passes;
    std::vector<GrnTrackSpec> tracks;
};

// The top-level nodes of the object section for a model (strings, objects, channels, skeleton,
// form, meshes, textures, materials, passes, animation; parts without content are left out).
std::vector<GrnNodeSpec> grn_model_nodes(const GrnModelSpec& model);

// A complete GRN file with the model's object section and an empty second section.
std::vector<unsigned char> grn_model_file(const GrnModelSpec& model);

// A small textured figure: bones "Bip01", "Bip01 Pelvis", "Bip01 Spine", "Bip01 Head"; a skinned
// body mesh and a rigid head mesh, each with its material on the texture `texture_name` (a 2 x 2
// raw texture is embedded, the engine looks the name up in its texture archives); a one-second
// sway of the spine and head in two tracks.
GrnModelSpec sample_grn_figure(const std::string& texture_name);
// A motion only (no skeleton, meshes or form): tracks for the figure's bones by name, `seconds` long.
GrnModelSpec sample_grn_motion(float seconds);

}  // namespace orvane::sample
