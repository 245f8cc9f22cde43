/*
 * Turns a model description into the bytes of a GRN file, and supplies small sample models to feed
 * it. grn_model_nodes converts the description to a tree of tagged nodes, grn_section_bytes
 * flattens such a tree into a directory followed by its data, and grn_file puts the sections
 * behind a checksummed table. Names, channels and most cross-references are numbered while the
 * tree is built, so the order in which objects are registered decides the numbers stored later.
 * Offsets are computed before the data is appended, so the two must walk the same lists in the
 * same order.
 */
#include "sample_game/grn_writer.hpp"

#include <cmath>
#include <map>
#include <utility>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

namespace {

using Bytes = std::vector<unsigned char>;

// Node kinds are passed around as their low 16 bits; this adds the shared upper half, so 0x0F01
// becomes 0xCA5E0F01.
constexpr std::uint32_t k(std::uint32_t low) { return 0xCA5E0000u | low; }

// Bitwise CRC-32 in its reflected form, starting from all ones and inverted at the end. Empty
// input gives 0.
std::uint32_t grn_crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction makes a mask of all ones when the low bit is set and of zero otherwise,
        // so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One directory entry before its offset is known. data points into the GrnNodeSpec tree, which
// must outlive the flat list and stay unmodified while it is used.
struct FlatNode {
    std::uint32_t kind;
    std::uint32_t descendants;
    const Bytes* data;
};

// Appends the node and then its subtrees in preorder, and returns how many nodes lie below it at
// all depths. A node with two children, one of which has a child of its own, gets 3.
std::uint32_t flatten(const GrnNodeSpec& node, std::vector<FlatNode>& out) {
    const std::size_t at = out.size();
    out.push_back({node.kind, 0, &node.data});
    std::uint32_t descendants = 0;
    for (const GrnNodeSpec& child : node.children) descendants += 1 + flatten(child, out);
    // Written through the index because the recursive calls grow out, which can move its elements
    // and would leave a reference taken earlier dangling.
    out[at].descendants = descendants;
    return descendants;
}

GrnNodeSpec node(std::uint32_t low, Bytes data = {}, std::vector<GrnNodeSpec> children = {}) {
    return GrnNodeSpec{k(low), std::move(data), std::move(children)};
}

Bytes u32s(std::initializer_list<std::uint32_t> values) {
    ByteSink s;
    for (std::uint32_t v : values) s.u32(v);
    return s.bytes;
}

Bytes floats(const float* values, std::size_t n) {
    ByteSink s;
    for (std::size_t i = 0; i < n; ++i) s.f32(values[i]);
    return s.bytes;
}

// Interned strings and objects of one model.
struct Names {
    // The empty string is entered in both containers up front and holds index 0, so the first
    // other string gets 1. The position in strings and the value in index must stay equal.
    std::vector<std::string> strings{""};
    std::map<std::string, std::uint32_t> index{{"", 0}};
    std::vector<std::pair<std::string, std::string>> objects;  // name, file

    std::uint32_t string(const std::string& s) {
        // The candidate index is the current size, taken before the push. For a known string
        // emplace changes nothing and the old index is returned.
        auto [it, added] = index.emplace(s, static_cast<std::uint32_t>(strings.size()));
        if (added) strings.push_back(s);
        return it->second;
    }
    // 1-based object reference.
    std::uint32_t object(const std::string& name, const std::string& file = {}) {
        // Objects are not merged by name: two calls with the same name give two references that
        // share one string. References count from 1, so the first object is 1.
        objects.emplace_back(name, file);
        string(name);
        if (!file.empty()) string(file);
        return static_cast<std::uint32_t>(objects.size());
    }
};

GrnNodeSpec reference(std::uint32_t object) { return node(0x0F04, u32s({object})); }

// Nests the value under the key, both as string indexes. The key may be new to the table, so the
// strings can only be written out once the last property has been made.
GrnNodeSpec property(Names& names, const std::string& key, const std::string& value) {
    return node(0x0F01, u32s({names.string(key)}), {node(0x0F06, {}, {node(0x0F02, u32s({0, names.string(value)}))})});
}

Bytes curve_times(const GrnCurveSpec& c) { return floats(c.times.data(), c.times.size()); }

// Encodes one track in either of two layouts, told apart by the third word: 0 for interleaved
// keys, 1 for separate curves. channel is the 1-based channel number, not an object reference.
Bytes track_data(std::uint32_t channel, const GrnTrackSpec& track) {
    ByteSink s;
    s.u32(channel);
    s.u32(0);
    if (track.interleaved) {
        s.u32(0);
        // The position times drive all three curves, so rotation and scale_shear need values for
        // at least that many keys; their own times are not written. A key takes 1 + 3 + 4 + 9
        // floats, or 68 bytes, and no key count is stored.
        const std::size_t keys = track.position.times.size();
        for (std::size_t i = 0; i < keys; ++i) {
            s.f32(track.position.times[i]);
            for (std::size_t c = 0; c < 3; ++c) s.f32(track.position.values[3 * i + c]);
            for (std::size_t c = 0; c < 4; ++c) s.f32(track.rotation.values[4 * i + c]);
            for (std::size_t c = 0; c < 9; ++c) s.f32(track.scale_shear.values[9 * i + c]);
        }
        return s.bytes;
    }
    s.u32(1);
    s.u32(track.position.mode);
    s.u32(track.rotation.mode);
    s.u32(track.scale_shear.mode);
    // Counts are in keys, not floats: three rotation keys store 3 here, though their values take
    // 12 floats. An empty curve stores 0 and adds nothing to the lists below.
    s.u32(static_cast<std::uint32_t>(track.position.times.size()));
    s.u32(static_cast<std::uint32_t>(track.rotation.times.size()));
    s.u32(static_cast<std::uint32_t>(track.scale_shear.times.size()));
    s.zeros(16);
    // All times of the three curves come first, then all values, with the curves in the same order
    // as their modes and counts above.
    for (const GrnCurveSpec* c : {&track.position, &track.rotation, &track.scale_shear}) s.append(curve_times(*c));
    for (const GrnCurveSpec* c : {&track.position, &track.rotation, &track.scale_shear}) {
        s.append(floats(c->values.data(), c->values.size()));
    }
    return s.bytes;
}

// A constant source carries its three floats in the node; an indexed one names a set, and the pass
// triangles then supply the indexes into it.
GrnNodeSpec source_node(const GrnSourceSpec& source) {
    if (source.constant) return node(0x0E05, floats(source.value, 3));
    return node(0x0E04, u32s({source.set}));
}

}  // namespace

Bytes grn_section_bytes(const GrnSectionSpec& section) {
    std::vector<FlatNode> flat;
    for (const GrnNodeSpec& top : section.nodes) flatten(top, flat);
    static const Bytes no_data;
    // The closing node is counted in the directory size but in no other node's descendants.
    // no_data is static so that the stored pointer stays valid after this block.
    if (section.closed) flat.push_back({k(0xFFFF), 0, &no_data});

    ByteSink s;
    s.u32(static_cast<std::uint32_t>(flat.size()));
    s.zeros(12);
    // Offsets count from the section start, past 16 header bytes and 12 per directory entry. Two
    // nodes put the first data at 40. A node without data gets the same offset as the node after
    // it.
    std::uint32_t offset = static_cast<std::uint32_t>(16 + 12 * flat.size());
    for (const FlatNode& n : flat) {
        s.u32(n.kind);
        s.u32(offset);
        s.u32(n.descendants);
        offset += static_cast<std::uint32_t>(n.data->size());
    }
    // Must follow the order of the directory loop, as the offsets were summed in that order.
    for (const FlatNode& n : flat) s.append(*n.data);
    return s.bytes;
}

Bytes grn_file(const std::vector<GrnSectionSpec>& sections) {
    std::vector<GrnRawSection> raw;
    for (const GrnSectionSpec& section : sections) raw.push_back({section.tag, grn_section_bytes(section)});
    return grn_file(raw);
}

Bytes grn_file(const std::vector<GrnRawSection>& sections) {
    ByteSink table;
    // The data begins after 96 header bytes and 20 per table entry, so a single section starts at
    // 116. These offsets count from the file start, unlike those inside a section.
    std::size_t offset = 96 + 20 * sections.size();
    for (const GrnRawSection& section : sections) {
        table.u32(section.tag);
        table.u32(0);
        table.u32(static_cast<std::uint32_t>(offset));
        table.u32(grn_crc32(section.bytes.data(), section.bytes.size()));
        table.u32(0);
        offset += section.bytes.size();
    }

    ByteSink s;
    s.zeros(64);
    s.u32(0xCA5E0000u);
    s.u32(static_cast<std::uint32_t>(sections.size()));
    // This checksum covers the table, which itself holds the checksum of each section. That is why
    // the table is complete before the header is begun.
    s.u32(grn_crc32(table.bytes.data(), table.bytes.size()));
    s.u32(0);
    // After the loop offset is the total file size; the stored length leaves out the 64 zero bytes
    // at the front.
    s.u32(static_cast<std::uint32_t>(offset - 64));
    s.zeros(12);
    s.append(table.bytes);
    for (const GrnRawSection& section : sections) s.append(section.bytes);
    return s.bytes;
}

// Applies the checksum used for the table and the sections to a part of a buffer. begin + size
// must not exceed the buffer's length.
std::uint32_t grn_crc(const std::vector<unsigned char>& bytes, std::size_t begin, std::size_t size) {
    return grn_crc32(bytes.data() + begin, size);
}

// Builds the top-level nodes in two stages: first every object is registered and numbered, then
// the nodes that refer to those numbers are made. Blocks for absent parts are left out, but the
// strings, objects and channels nodes are present even for an empty model.
std::vector<GrnNodeSpec> grn_model_nodes(const GrnModelSpec& model) {
    Names names;
    // Channels: one per bone, then one per track whose name is no bone's.
    std::vector<std::uint32_t> channel_objects;
    // Maps a name to its 1-based channel number. emplace keeps the first entry, so with two bones
    // of one name a track goes to the first of them.
    std::map<std::string, std::uint32_t> channel_of;
    for (const GrnBoneSpec& bone : model.bones) {
        channel_objects.push_back(names.object(bone.name));
        channel_of.emplace(bone.name, static_cast<std::uint32_t>(channel_objects.size()));
    }
    for (const GrnTrackSpec& track : model.tracks) {
        // Skips names already known from a bone or an earlier track, so tracks of the same name
        // share one channel.
        if (channel_of.count(track.name) != 0) continue;
        channel_objects.push_back(names.object(track.name));
        channel_of.emplace(track.name, static_cast<std::uint32_t>(channel_objects.size()));
    }
    std::vector<std::uint32_t> mesh_objects, texture_objects, material_objects;
    for (const GrnMeshSpec& mesh : model.meshes) mesh_objects.push_back(names.object(mesh.name));
    for (const GrnTextureSpec& t : model.textures) texture_objects.push_back(names.object(t.name, t.file));
    for (const GrnMaterialSpec& m : model.materials) material_objects.push_back(names.object(m.name));

    std::vector<GrnNodeSpec> top;

    // Built before the strings node, although it follows it in the output, because property can
    // still add the two keys to the string table. The loop is safe to run over names.objects,
    // since property adds strings but no objects.
    GrnNodeSpec objects = node(0x0F03);
    for (const auto& [name, file] : names.objects) {
        GrnNodeSpec list = node(0x0F05);
        list.children.push_back(property(names, "__ObjectName", name));
        if (!file.empty()) list.children.push_back(property(names, "__FileName", file));
        objects.children.push_back(node(0x0F00, {}, {std::move(list)}));
    }

    ByteSink strings;
    strings.u32(static_cast<std::uint32_t>(names.strings.size()));
    std::size_t length = 0;
    // The total includes one NUL per string, which the text call below supplies by padding to size
    // + 1. The strings "" and "Body" give a count of 2 and a length of 6.
    for (const std::string& s : names.strings) length += s.size() + 1;
    strings.u32(static_cast<std::uint32_t>(length));
    for (const std::string& s : names.strings) strings.text(s, s.size() + 1);
    top.push_back(node(0x0200, strings.bytes));
    top.push_back(std::move(objects));

    GrnNodeSpec channels = node(0x0B01);
    for (std::uint32_t object : channel_objects) channels.children.push_back(node(0x0B00, {}, {reference(object)}));
    top.push_back(std::move(channels));

    if (!model.bones.empty()) {
        GrnNodeSpec list = node(0x0508);
        for (const GrnBoneSpec& bone : model.bones) {
            ByteSink b;
            // The parent is stored as given, with no 1 added. With its 3 + 4 + 9 floats a bone
            // takes 68 bytes.
            b.u32(bone.parent);
            b.append(floats(bone.translation, 3));
            b.append(floats(bone.rotation, 4));
            b.append(floats(bone.scale_shear, 9));
            list.children.push_back(node(0x0506, b.bytes));
        }
        top.push_back(node(0x0507, {}, {node(0x0505, {}, {std::move(list)})}));
    }

    if (!model.bones.empty() || !model.meshes.empty()) {
        ByteSink form_channels;
        // Bones were the first to get channels, one each, so bone i (from 0) has channel i + 1 and
        // the list is simply 1 up to the bone count.
        for (std::uint32_t i = 1; i <= model.bones.size(); ++i) form_channels.u32(i);
        GrnNodeSpec form_meshes = node(0x0C06);
        for (std::size_t j = 0; j < model.meshes.size(); ++j) {
            GrnNodeSpec bindings = node(0x0C09);
            // Bone numbers go out unchanged, whereas the mesh number below is raised to count from
            // 1. A binding is 32 bytes, zeros after the first word.
            for (std::uint32_t bone : model.meshes[j].bones) {
                ByteSink b;
                b.u32(bone);
                b.u32(0);
                b.zeros(24);
                bindings.children.push_back(node(0x0C0A, b.bytes));
            }
            form_meshes.children.push_back(
                node(0x0C03, u32s({static_cast<std::uint32_t>(j + 1)}), {std::move(bindings)}));
        }
        top.push_back(node(0x0C01, {},
                           {node(0x0C00, {},
                                 {node(0x0C07, {}, {node(0x0C08, {}, {node(0x0C02, form_channels.bytes)})}),
                                  std::move(form_meshes)})}));
    }

    if (!model.meshes.empty()) {
        GrnNodeSpec meshes = node(0x0602);
        for (std::size_t j = 0; j < model.meshes.size(); ++j) {
            const GrnMeshSpec& mesh = model.meshes[j];
            GrnNodeSpec uv = node(0x0804);
            for (const std::vector<float>& set : mesh.uv_sets) {
                Bytes d = u32s({3});
                Bytes values = floats(set.data(), set.size());
                d.insert(d.end(), values.begin(), values.end());
                uv.children.push_back(node(0x0803, d));
            }
            GrnNodeSpec vertices =
                node(0x0604, {},
                     {node(0x0603, {},
                           {node(0x0801, floats(mesh.positions.data(), mesh.positions.size())),
                            node(0x0802, floats(mesh.normals.data(), mesh.normals.size())), std::move(uv)})});
            // Written even when the mesh has no weights, as a count of 0 and two zero words.
            // Otherwise each vertex has its influence count before its pairs, so a vertex with two
            // influences takes 4 + 16 bytes.
            ByteSink w;
            w.u32(static_cast<std::uint32_t>(mesh.weights.size()));
            w.u32(0);
            w.u32(0);
            for (const std::vector<GrnInfluenceSpec>& influences : mesh.weights) {
                w.u32(static_cast<std::uint32_t>(influences.size()));
                for (const GrnInfluenceSpec& i : influences) {
                    w.u32(i.binding);
                    w.f32(i.weight);
                }
            }
            ByteSink t;
            // Positions and normals have separate indexes, three of each per triangle, so many
            // corners can share one normal. Texture coordinate indexes are not here but in the
            // passes.
            for (const GrnTriangleSpec& tri : mesh.triangles) {
                for (std::uint32_t v : tri.position) t.u32(v);
                for (std::uint32_t v : tri.normal) t.u32(v);
            }
            meshes.children.push_back(
                node(0x0601, {},
                     {reference(mesh_objects[j]), std::move(vertices), node(0x0702, w.bytes), node(0x0901, t.bytes)}));
        }
        top.push_back(std::move(meshes));
    }

    if (!model.textures.empty()) {
        GrnNodeSpec textures = node(0x0304);
        for (std::size_t j = 0; j < model.textures.size(); ++j) {
            const GrnTextureSpec& t = model.textures[j];
            Bytes d = u32s({t.width, t.height, t.format});
            d.insert(d.end(), t.pixels.begin(), t.pixels.end());
            textures.children.push_back(
                node(0x0301, {}, {reference(texture_objects[j]), node(0x0305, {}, {node(0x0303, d)})}));
        }
        top.push_back(std::move(textures));
    }

    if (!model.materials.empty()) {
        GrnNodeSpec materials = node(0x0D01);
        for (std::size_t j = 0; j < model.materials.size(); ++j) {
            const GrnMaterialSpec& m = model.materials[j];
            GrnNodeSpec material = node(0x0D00, {}, {reference(material_objects[j])});
            // A negative texture means none and leaves the node out. Otherwise the 0-based index
            // is stored plus 1, so texture 0 becomes 1.
            if (m.texture >= 0) {
                material.children.push_back(node(0x0D03, u32s({0, static_cast<std::uint32_t>(m.texture + 1)})));
            }
            if (m.has_colour) material.children.push_back(node(0x0D02, floats(m.colour, 4)));
            materials.children.push_back(std::move(material));
        }
        top.push_back(std::move(materials));
    }

    if (!model.passes.empty()) {
        GrnNodeSpec list = node(0x0E07);
        for (const GrnPassSpec& pass : model.passes) {
            // The record size of a triangle depends on its sources: one word for the triangle,
            // plus three for each indexed source. With one constant and one indexed source it is
            // 16 bytes, with two indexed ones 28.
            const bool indexed0 = !pass.source[0].constant;
            const bool indexed1 = !pass.source[1].constant;
            ByteSink t;
            t.u32(static_cast<std::uint32_t>(pass.triangles.size()));
            for (const GrnPassTriangleSpec& tri : pass.triangles) {
                t.u32(tri.triangle);
                // Indexes are grouped by corner, not by source: with both indexed, the order is
                // set0[0], set1[0], set0[1], set1[1] and so on.
                for (std::size_t c = 0; c < 3; ++c) {
                    if (indexed0) t.u32(tri.set0[c]);
                    if (indexed1) t.u32(tri.set1[c]);
                }
            }
            // The pass names its mesh by form slot; the form lists the meshes in order.
            list.children.push_back(node(
                0x0E02, u32s({pass.mesh, pass.material + 1}),
                {node(0x0E03, {}, {source_node(pass.source[0]), source_node(pass.source[1])}), node(0x0E06, t.bytes)}));
        }
        top.push_back(node(0x0E01, {}, {node(0x0E00, {}, {std::move(list)})}));
    }

    if (!model.tracks.empty()) {
        GrnNodeSpec list = node(0x1203);
        for (const GrnTrackSpec& track : model.tracks) {
            // The lookup cannot fail, because each track name was given a channel above if no bone
            // had supplied one.
            list.children.push_back(node(0x1204, track_data(channel_of.at(track.name), track)));
        }
        top.push_back(node(0x1205, {}, {node(0x1200, {}, {std::move(list)})}));
    }
    return top;
}

// Wraps the model in two closed sections. The first has only its closing node and so takes 16 + 12
// = 28 bytes; with two table entries it starts at 136 and the model's section at 164.
Bytes grn_model_file(const GrnModelSpec& model) {
    GrnSectionSpec other{0xCA5E0101u, {}, true};
    GrnSectionSpec objects{0xCA5E0103u, grn_model_nodes(model), true};
    return grn_file({other, objects});
}

namespace {

// A rotation of `degrees` about the x axis as x, y, z, w.
void x_rotation(float degrees, std::vector<float>& out) {
    // A quaternion uses half the angle, so dividing by 360 instead of 180 both halves it and
    // converts it to radians. 20 degrees gives about 0.174 for x and 0.985 for w.
    const double half = degrees * 3.14159265358979 / 360.0;
    out.insert(out.end(), {static_cast<float>(std::sin(half)), 0.0f, 0.0f, static_cast<float>(std::cos(half))});
}

const float identity9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Swings the bone from rest to the full angle at half time and back, so the last key equals the
// first and a repeat has no jump. Without interleaving only the rotation curve gets keys.
GrnTrackSpec sway_track(const std::string& bone, float seconds, float degrees, bool interleaved) {
    GrnTrackSpec track;
    track.name = bone;
    track.interleaved = interleaved;
    const float times[3] = {0.0f, seconds / 2, seconds};
    const float angles[3] = {0.0f, degrees, 0.0f};
    for (int i = 0; i < 3; ++i) {
        track.rotation.times.push_back(times[i]);
        x_rotation(angles[i], track.rotation.values);
    }
    if (interleaved) {
        // Interleaved keys carry all three parts at every time.
        for (int i = 0; i < 3; ++i) {
            track.position.times.push_back(times[i]);
            track.position.values.insert(track.position.values.end(), {0.0f, 0.0f, 0.6f});
            track.scale_shear.times.push_back(times[i]);
            track.scale_shear.values.insert(track.scale_shear.values.end(), identity9, identity9 + 9);
        }
    }
    return track;
}

}  // namespace

GrnModelSpec sample_grn_figure(const std::string& texture_name) {
    GrnModelSpec m;
    // The second field is the parent's index in this list, and the first bone names itself with 0.
    // List order also gives the channels, so the spine has channel 3 and the head 4.
    m.bones = {{"Bip01", 0, {0, 0, 0}},
               {"Bip01 Pelvis", 0, {0, 0, 1}},
               {"Bip01 Spine", 1, {0, 0, 0.5f}},
               {"Bip01 Head", 2, {0, 0, 0.6f}}};

    GrnMeshSpec body;
    body.name = "Body";
    body.positions = {-0.5f, 0, 0, 0.5f, 0, 0, -0.5f, 0, 1, 0.5f, 0, 1, -0.4f, 0, 2, 0.4f, 0, 2};
    body.normals = {0, -1, 0};
    body.uv_sets = {{0, 1, 0, 1, 1, 0, 0, 0.5f, 0, 1, 0.5f, 0, 0, 0, 0, 1, 0, 0}};
    // One entry per position, each a list of binding and weight pairs that add up to 1. The middle
    // two vertices are split evenly between both bindings.
    body.weights = {{{0, 1}}, {{0, 1}}, {{0, 0.5f}, {1, 0.5f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1}}, {{1, 1}}};
    body.triangles = {{{0, 1, 3}, {0, 0, 0}}, {{0, 3, 2}, {0, 0, 0}}, {{2, 3, 5}, {0, 0, 0}}, {{2, 5, 4}, {0, 0, 0}}};
    body.bones = {1, 2};

    GrnMeshSpec head;
    head.name = "Head";
    head.positions = {-0.3f, 0, 2.1f, 0.3f, 0, 2.1f, -0.3f, 0, 2.6f, 0.3f, 0, 2.6f};
    head.normals = {0, -1, 0};
    head.uv_sets = {{0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0}};
    head.triangles = {{{0, 1, 3}, {0, 0, 0}}, {{0, 3, 2}, {0, 0, 0}}};
    head.bones = {3};  // rigid: follows its one bone
    m.meshes = {body, head};

    GrnTextureSpec texture;
    texture.name = texture_name;
    texture.file = texture_name + ".tga";
    texture.width = 2;
    texture.height = 2;
    texture.format = 0;
    // Four bytes for each of the 2 x 2 pixels, 16 in all, which must be kept in step with the
    // width and height above.
    texture.pixels = {0x40, 0x60, 0x80, 0xFF, 0x80, 0x60, 0x40, 0xFF, 0x20, 0x20, 0x20, 0xFF, 0xE0, 0xE0, 0xE0, 0xFF};
    m.textures = {texture};

    GrnMaterialSpec body_material;
    body_material.name = "BodyMaterial";
    body_material.texture = 0;
    GrnMaterialSpec head_material;
    head_material.name = "HeadMaterial";
    head_material.texture = 0;
    head_material.has_colour = true;
    head_material.colour[1] = 0.9f;
    head_material.colour[2] = 0.8f;
    m.materials = {body_material, head_material};

    // Source 0 is a constant colour, source 1 the texture coordinates (one element per position).
    for (std::uint32_t j = 0; j < 2; ++j) {
        GrnPassSpec pass;
        // Mesh j is paired with material j, so the loop bound has to match the length of both
        // lists.
        pass.mesh = j;
        pass.material = j;
        pass.source[1].constant = false;
        pass.source[1].set = 0;
        const GrnMeshSpec& mesh = m.meshes[j];
        for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
            GrnPassTriangleSpec tri;
            tri.triangle = t;
            // The coordinate set has one element per position in the same order, so the position
            // indexes serve for it too. set0 needs no values, as a constant source writes no
            // indexes.
            for (int c = 0; c < 3; ++c) tri.set1[c] = mesh.triangles[t].position[c];
            pass.triangles.push_back(tri);
        }
        m.passes.push_back(pass);
    }

    // The names equal bone names, so no extra channels are made. One track of each layout puts
    // both branches of track_data to use.
    m.tracks = {sway_track("Bip01 Spine", 1.0f, 20.0f, false), sway_track("Bip01 Head", 1.0f, -30.0f, true)};
    return m;
}

// A model with tracks alone: no skeleton, form or mesh nodes are written. The tracks get channels
// 1 and 2 here, against 3 and 4 in the figure, so the bone names, not the numbers, are what the
// two have in common.
GrnModelSpec sample_grn_motion(float seconds) {
    GrnModelSpec m;
    m.tracks = {sway_track("Bip01 Spine", seconds, 30.0f, false), sway_track("Bip01 Head", seconds, -20.0f, true)};
    return m;
}

}  // namespace orvane::sample
