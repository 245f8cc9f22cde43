/*
 * Tests how the nodes of an object section become bones, meshes, textures, materials, passes and
 * tracks. Each test starts from a sample model or a small one of its own, alters the model or the
 * node tree made from it, has the tree written to a file in memory and parses that. Changes to the
 * tree reach raw bytes and missing or repeated nodes, while changes to the model give well-formed
 * nodes whose indices do not fit together. The helpers that search the tree hand out pointers into
 * its vectors, so a result holds only until the vector around it grows or shrinks.
 */
#include "render/grn_object_section.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "render/grn_file.hpp"
#include "sample_game/grn_writer.hpp"
#include "support/error_text.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;
using Nodes = std::vector<sample::GrnNodeSpec>;
using test::error_of;

Nodes figure_nodes() { return sample::grn_model_nodes(sample::sample_grn_figure("t")); }

Bytes file_of(const Nodes& nodes) {
    // The tree becomes the only section, and the true asks the writer for the closing node,
    // without which the parse would fail before it reads an object.
    return sample::grn_file(std::vector<sample::GrnSectionSpec>{{0xCA5E0103u, nodes, true}});
}

GrnFile parse_nodes(const Nodes& nodes) {
    // The bytes end with this function while the GrnFile is returned, so callers rely on it owning
    // what they read from it.
    const Bytes bytes = file_of(nodes);
    return parse_grn(ByteView(bytes));
}

std::string error_for(const Nodes& nodes) {
    return error_of([&] { parse_nodes(nodes); });
}

// Changes to the model pass through the writer, which computes node sizes and offsets anew, so
// only the changed value is at odds with the rest.
std::string error_for(const sample::GrnModelSpec& model) { return error_for(sample::grn_model_nodes(model)); }

// The n-th node of the kind 0xCA5E0000 | low in pre-order, with its parent.
struct Found {
    sample::GrnNodeSpec* node = nullptr;
    // Null for a node on the top level. remove_child and duplicate work on the parent's children,
    // so they need a kind that is nested.
    sample::GrnNodeSpec* parent = nullptr;
};

// Walks depth first and shares n by reference over the whole recursion, so matches in different
// branches are counted together.
bool search(Nodes& nodes, sample::GrnNodeSpec* parent, std::uint32_t kind, int& n, Found& out) {
    for (sample::GrnNodeSpec& node : nodes) {
        // n goes down only when the kind matches, because && skips the right side otherwise. With
        // n = 2 the first two matches bring it to 0 and the third is taken.
        if (node.kind == kind && n-- == 0) {
            out = {&node, parent};
            return true;
        }
        // A match that was merely counted is still searched, so nodes of the same kind nested in
        // it count too.
        if (search(node.children, &node, kind, n, out)) return true;
    }
    return false;
}

Found find(Nodes& nodes, std::uint32_t low, int n = 0) {
    Found out;
    // Reports the kind in hex, to be compared with the constants in the tests.
    if (!search(nodes, nullptr, 0xCA5E0000u | low, n, out)) ADD_FAILURE() << "no node " << std::hex << low;
    return out;
}

// The kind must exist in the tree, since the node pointer is dereferenced here.
sample::GrnNodeSpec& at(Nodes& nodes, std::uint32_t low, int n = 0) { return *find(nodes, low, n).node; }

void set_u32(Bytes& b, std::size_t offset, std::uint32_t v) {
    // Lowest byte first, so 0x10000 becomes 00 00 01 00. The four bytes must already be there,
    // because the vector is not grown.
    for (int i = 0; i < 4; ++i) b[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get_u32(const Bytes& b, std::size_t offset) { return ByteView(b).read<std::uint32_t>(offset); }

void remove_child(Nodes& nodes, std::uint32_t low) {
    Found f = find(nodes, low);
    auto& siblings = f.parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        // Compared by address, not by kind, so that a sibling of the same kind is left in place.
        if (&*it == f.node) {
            siblings.erase(it);
            // Leaves at once, since erase invalidates the iterator and f.node no longer refers to
            // the removed node.
            return;
        }
    }
}

void duplicate(Nodes& nodes, std::uint32_t low) {
    Found f = find(nodes, low);
    // Copies the node with its whole subtree. The copy becomes the last child of the same parent,
    // so the reader meets two complete nodes of one kind.
    sample::GrnNodeSpec copy = *f.node;
    f.parent->children.push_back(copy);
}

TEST(GrnObjectSection, NodeFaultsGiveTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(Nodes&)> change;
        std::string error;
    };
    // Numbers are set just outside what the figure has. Textures, materials, channels and the mesh
    // numbers of form meshes count from 1, so 0 fails as well as the first number past the end.
    // Form mesh slots of a pass and bones of a binding count from 0: slot 2 of two and bone 4 of
    // four fail. Record sizes follow from 4-byte values: an interleaved key has a time, 3 + 4 + 9
    // values and thus 17 x 4 = 68 bytes. A key count of 0x40000000 times 4 is 2^32, which must not
    // wrap to 0.
    const std::vector<Case> cases = {
        {"bones without list", [](Nodes& n) { at(n, 0x0505).children.clear(); }, "GRN: Knoten 0505 ohne Kind 0508"},
        {"vertices without lists", [](Nodes& n) { at(n, 0x0604).children.clear(); }, "GRN: Knoten 0604 ohne Kind 0603"},
        {"pass without sources", [](Nodes& n) { remove_child(n, 0x0E03); }, "GRN: Knoten 0E02 ohne Kind 0E03"},
        {"pass without triangles", [](Nodes& n) { remove_child(n, 0x0E06); }, "GRN: Knoten 0E02 ohne Kind 0E06"},
        {"object reference too high", [](Nodes& n) { set_u32(at(n, 0x0F04).data, 0, 99); },
         "GRN: Objektverweis 99 außerhalb"},
        {"object reference 0", [](Nodes& n) { set_u32(at(n, 0x0F04).data, 0, 0); }, "GRN: Objektverweis 0 außerhalb"},
        {"object reference short", [](Nodes& n) { at(n, 0x0F04).data.pop_back(); },
         "ByteView::read außerhalb des Bereichs"},
        {"property key missing", [](Nodes& n) { set_u32(at(n, 0x0F01).data, 0, 999); }, "GRN: Zeichenkette 999 fehlt"},
        {"other key, value missing",
         [](Nodes& n) {
             sample::GrnNodeSpec value{0xCA5E0F02u, Bytes(8, 0), {}};
             // The key is string 0, which exists, so only the value can raise the error. A bad
             // value is reported although the key is not one the reader uses.
             set_u32(value.data, 4, 999);
             at(n, 0x0F05).children.push_back({0xCA5E0F01u, Bytes(4, 0), {{0xCA5E0F06u, {}, {value}}}});
         },
         "GRN: Zeichenkette 999 fehlt"},
        {"string table too long", [](Nodes& n) { set_u32(at(n, 0x0200).data, 4, 0xFFFFFFF8u); },
         "GRN: Zeichenkettentabelle länger als ihr Knoten"},
        {"string table one byte long",
         [](Nodes& n) {
             Bytes& d = at(n, 0x0200).data;
             // The node has two words, the string count and the table length, and then the table
             // itself. The longest valid length is size - 8, so size - 7 is one byte too many. The
             // 0xFFFFFFF8 in the case before would give 0 if those 8 bytes were added in 32 bits.
             set_u32(d, 4, static_cast<std::uint32_t>(d.size() - 7));
         },
         "GRN: Zeichenkettentabelle länger als ihr Knoten"},
        {"string past its table",
         [](Nodes& n) {
             Bytes& d = at(n, 0x0200).data;
             // One string more than the table holds. The length stays correct, so the error arises
             // only when the reader looks for the end of the extra string.
             set_u32(d, 0, get_u32(d, 0) + 1);
         },
         "ByteView::read außerhalb des Bereichs"},
        {"two skeletons", [](Nodes& n) { duplicate(n, 0x0505); }, "GRN: mehr als ein Skelett"},
        {"short bone", [](Nodes& n) { at(n, 0x0506, 2).data.pop_back(); }, "GRN: Knochen kürzer als 68 Byte"},
        {"root with parent", [](Nodes& n) { set_u32(at(n, 0x0506, 0).data, 0, 1); }, "GRN: Knochen 0: Elternteil 1"},
        {"parent not earlier", [](Nodes& n) { set_u32(at(n, 0x0506, 1).data, 0, 1); }, "GRN: Knochen 1: Elternteil 1"},
        {"two forms", [](Nodes& n) { duplicate(n, 0x0C00); }, "GRN: mehr als eine Form"},
        {"form mesh short", [](Nodes& n) { at(n, 0x0C03).data.pop_back(); }, "ByteView::read außerhalb des Bereichs"},
        {"binding short", [](Nodes& n) { at(n, 0x0C0A).data.pop_back(); }, "ByteView::read außerhalb des Bereichs"},
        {"positions", [](Nodes& n) { at(n, 0x0801).data.resize(at(n, 0x0801).data.size() - 4); },
         "GRN: Positionen: Größe kein Vielfaches von 12"},
        {"normals", [](Nodes& n) { at(n, 0x0802).data.push_back(0); }, "GRN: Normalen: Größe kein Vielfaches von 12"},
        {"uv not threefold", [](Nodes& n) { set_u32(at(n, 0x0803).data, 0, 2); },
         "GRN: Texturkoordinaten nicht dreiteilig"},
        {"uv size", [](Nodes& n) { at(n, 0x0803).data.push_back(0); },
         "GRN: Texturkoordinaten: Größe kein Vielfaches von 12"},
        {"weight count", [](Nodes& n) { set_u32(at(n, 0x0702).data, 0, 5); },
         "GRN: Gewichte: Anzahl ungleich Positionen"},
        {"no influences", [](Nodes& n) { set_u32(at(n, 0x0702).data, 12, 0); }, "GRN: Gewichte: Anzahl Einflüsse 0"},
        {"weights short", [](Nodes& n) { at(n, 0x0702).data.pop_back(); }, "ByteView::read außerhalb des Bereichs"},
        {"triangles", [](Nodes& n) { at(n, 0x0901).data.push_back(0); }, "GRN: Dreiecke: Größe kein Vielfaches von 24"},
        {"raw texture short", [](Nodes& n) { set_u32(at(n, 0x0303).data, 0, 3); },
         "GRN: Rohtextur kürzer als Breite x Höhe x 4"},
        {"raw texture past 32 bits",
         [](Nodes& n) {
             // 0x10000 x 0x10000 x 4 is 2^34, which is 0 in 32 bits and would pass as short enough
             // for the 16 bytes present.
             set_u32(at(n, 0x0303).data, 0, 0x10000);
             set_u32(at(n, 0x0303).data, 4, 0x10000);
         },
         "GRN: Rohtextur kürzer als Breite x Höhe x 4"},
        {"material texture 0", [](Nodes& n) { set_u32(at(n, 0x0D03).data, 4, 0); },
         "GRN: Material: Textur 0 außerhalb"},
        {"material texture 2", [](Nodes& n) { set_u32(at(n, 0x0D03).data, 4, 2); },
         "GRN: Material: Textur 2 außerhalb"},
        {"colour short", [](Nodes& n) { at(n, 0x0D02).data.pop_back(); }, "ByteView::read außerhalb des Bereichs"},
        {"pass slot", [](Nodes& n) { set_u32(at(n, 0x0E02).data, 0, 2); }, "GRN: Durchgang: Formnetz 2 außerhalb"},
        {"form mesh of a pass", [](Nodes& n) { set_u32(at(n, 0x0C03).data, 0, 9); }, "GRN: Formnetz: Netz 9 außerhalb"},
        {"pass material 0", [](Nodes& n) { set_u32(at(n, 0x0E02).data, 4, 0); },
         "GRN: Durchgang: Material 0 außerhalb"},
        {"pass material 3", [](Nodes& n) { set_u32(at(n, 0x0E02).data, 4, 3); },
         "GRN: Durchgang: Material 3 außerhalb"},
        {"one source", [](Nodes& n) { at(n, 0x0E03).children.pop_back(); }, "GRN: Durchgang mit 1 Quellen"},
        {"three sources",
         [](Nodes& n) {
             // The third source is empty, yet the message is about the number, so the count of
             // exactly two is tested before a source's content matters.
             at(n, 0x0E03).children.push_back({0xCA5E0E04u, {}, {}});
         },
         "GRN: Durchgang mit 3 Quellen"},
        {"pass triangles short", [](Nodes& n) { at(n, 0x0E06).data.pop_back(); },
         "GRN: Durchgang: Dreiecksliste zu kurz"},
        {"pass triangle count huge", [](Nodes& n) { set_u32(at(n, 0x0E06).data, 0, 0xFFFFFFFFu); },
         "GRN: Durchgang: Dreiecksliste zu kurz"},
        {"track size", [](Nodes& n) { at(n, 0x1204, 0).data.pop_back(); },
         "GRN: Spur: Größe passt nicht zu den Schlüsselzahlen"},
        {"track key counts", [](Nodes& n) { set_u32(at(n, 0x1204, 0).data, 28, 0x40000000u); },
         "GRN: Spur: Größe passt nicht zu den Schlüsselzahlen"},
        {"track head short", [](Nodes& n) { at(n, 0x1204, 0).data.resize(40); },
         "ByteReader::skip außerhalb des Bereichs"},
        {"interleaved size", [](Nodes& n) { at(n, 0x1204, 1).data.pop_back(); },
         "GRN: verschränkte Spur: Größe kein Vielfaches von 68"},
        {"track layout", [](Nodes& n) { set_u32(at(n, 0x1204, 1).data, 8, 2); },
         "GRN: Spur mit unbekannter Anordnung 2"},
        {"track channel", [](Nodes& n) { set_u32(at(n, 0x1204, 1).data, 0, 99); }, "GRN: Kanal 99 außerhalb"},
        {"form channel count", [](Nodes& n) { at(n, 0x0C02).data.resize(12); },
         "GRN: Form: Kanalzahl ungleich Knochenzahl"},
        {"form channel 0", [](Nodes& n) { set_u32(at(n, 0x0C02).data, 4, 0); }, "GRN: Kanal 0 außerhalb"},
        {"form channel too high", [](Nodes& n) { set_u32(at(n, 0x0C02).data, 4, 5); }, "GRN: Kanal 5 außerhalb"},
        {"binding bone", [](Nodes& n) { set_u32(at(n, 0x0C0A).data, 0, 4); }, "GRN: Formnetz: Knochen 4 außerhalb"},
        {"unused form mesh",
         [](Nodes& n) {
             // Four zero bytes name mesh 0, which is no valid number. No pass uses this new slot,
             // so the form meshes are tested on their own and not only through the passes.
             at(n, 0x0C06).children.push_back({0xCA5E0C03u, Bytes(4, 0), {}});
         },
         "GRN: Formnetz: Netz 0 außerhalb"},
    };
    // Without this, a fault in the sample itself could pass for the result of a change.
    ASSERT_EQ(error_for(figure_nodes()), "(no error)");
    for (const Case& c : cases) {
        // A fresh tree for each case, so that changes do not add up.
        Nodes nodes = figure_nodes();
        c.change(nodes);
        EXPECT_EQ(error_for(nodes), c.error) << c.what;
    }
}

TEST(GrnObjectSection, LinkTestsGiveTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(sample::GrnModelSpec&)> change;
        std::string error;
    };
    // The indices are the first ones outside: position 6 of six, binding 2 of two, triangle 2 of
    // two. The nodes are all well formed, so these faults show only when one list is compared with
    // another.
    const std::vector<Case> cases = {
        {"position index", [](auto& m) { m.meshes[0].triangles[2].position[1] = 6; },
         "GRN: Netz 0: Dreiecksindex außerhalb"},
        {"normal index", [](auto& m) { m.meshes[1].triangles[0].normal[2] = 1; },
         "GRN: Netz 1: Dreiecksindex außerhalb"},
        {"influence binding", [](auto& m) { m.meshes[0].weights[5][0].binding = 2; },
         "GRN: Netz 0: Gewicht auf lokalen Knochen außerhalb"},
        {"too many influences",
         [](auto& m) {
             // One more than the 64 influences that a vertex may have, as the next test shows. All
             // use binding 0, which exists, so the number is the only fault.
             m.meshes[0].weights[1].assign(65, {0, 1.0f / 65});
         },
         "GRN: Gewichte: Anzahl Einflüsse 65"},
        {"rigid with two bones",
         [](auto& m) {
             // The second mesh has no weights and moves as a whole, so two bones would leave open
             // which one it follows.
             m.meshes[1].bones = {2, 3};
         },
         "GRN: Netz 1: starres Netz mit mehreren Knochen"},
        {"coordinate set", [](auto& m) { m.passes[0].source[1].set = 1; }, "GRN: Durchgang: Koordinatensatz fehlt"},
        {"pass triangle", [](auto& m) { m.passes[1].triangles[0].triangle = 2; }, "GRN: Durchgang: Dreieck außerhalb"},
        {"set1 element", [](auto& m) { m.passes[1].triangles[1].set1[2] = 4; }, "GRN: Durchgang: Satzindex außerhalb"},
        {"set0 element",
         [](auto& m) {
             // Source 0 is constant in the sample and its indices are not stored. It has to be
             // indexed before a wrong set0 value can reach the file.
             m.passes[0].source[0] = {false, {1, 1, 1}, 0};
             m.passes[0].triangles[3].set0[0] = 6;
         },
         "GRN: Durchgang: Satzindex außerhalb"},
    };
    for (const Case& c : cases) {
        sample::GrnModelSpec model = sample::sample_grn_figure("t");
        c.change(model);
        EXPECT_EQ(error_for(model), c.error) << c.what;
    }
}

TEST(GrnObjectSection, InfluenceLimitAndOptionalParts) {
    sample::GrnModelSpec model = sample::sample_grn_figure("t");
    // Exactly the upper limit. The offsets of vertex 1 are then 64 apart, which is checked below.
    model.meshes[0].weights[1].assign(64, {1, 1.0f / 64});
    model.materials[0].texture = -1;
    // Two indexed sources take 28 bytes per triangle, two constant ones 4.
    model.passes[0].source[0] = {false, {1, 1, 1}, 0};
    model.passes[0].triangles[2].set0[1] = 5;
    model.passes[1].source[1] = {true, {0.5f, 0.25f, 0}, 0};
    // A layout-1 track without keys.
    model.tracks.push_back({"Bip01", false, {}, {}, {}});

    Nodes nodes = sample::grn_model_nodes(model);
    // A triangle takes 4 bytes for its number and 3 x 4 for each indexed source: 4 + 12 + 12 = 28.
    // The list starts with a 4-byte count, so four triangles take 116 bytes and the two of the
    // other pass 12.
    EXPECT_EQ(at(nodes, 0x0E06, 0).data.size(), 4u + 4 * 28);
    EXPECT_EQ(at(nodes, 0x0E06, 1).data.size(), 4u + 2 * 4);
    // Just the fixed track head, which is therefore the shortest valid layout-1 node.
    EXPECT_EQ(at(nodes, 0x1204, 2).data.size(), 52u);
    const GrnFile grn = parse_nodes(nodes);

    EXPECT_EQ(grn.meshes[0].weight_offsets[2] - grn.meshes[0].weight_offsets[1], 64u);
    EXPECT_EQ(grn.materials[0].texture, -1);
    // This material has no colour node, and the colour then reads as 1 in each component tested.
    EXPECT_FLOAT_EQ(grn.materials[0].colour[0], 1.0f);
    EXPECT_FLOAT_EQ(grn.materials[0].colour[3], 1.0f);
    EXPECT_EQ(grn.passes[0].triangles[2].set0[1], 5u);
    // The change to set0 leaves set1 as it was, so the two sets are read from separate places.
    EXPECT_EQ(grn.passes[0].triangles[2].set1[1], 3u);
    EXPECT_TRUE(grn.passes[1].source[0].constant);
    EXPECT_TRUE(grn.passes[1].source[1].constant);
    EXPECT_FLOAT_EQ(grn.passes[1].source[1].value[1], 0.25f);
    // Both sources are constant, so no index is stored and the set stays 0.
    EXPECT_EQ(grn.passes[1].triangles[1].set1[2], 0u);
    const GrnTrack& empty = grn.tracks[2];
    EXPECT_EQ(empty.bone, 0);
    EXPECT_TRUE(empty.position.times.empty() && empty.rotation.values.empty() && empty.scale_shear.times.empty());
    // A track without keys is bound to its bone but leaves the duration as it was.
    EXPECT_FLOAT_EQ(grn.duration, 1.0f);
}

TEST(GrnObjectSection, FormWithoutSkeletonAndLastChannelNamesTheBone) {
    sample::GrnModelSpec model = sample::sample_grn_figure("t");
    model.bones.clear();
    for (auto& mesh : model.meshes) {
        // Bindings and weights refer to bones that are gone now, so they are emptied too.
        mesh.bones.clear();
        mesh.weights.clear();
    }
    Nodes nodes = sample::grn_model_nodes(model);
    // Channels come from the tracks: 1 "Bip01 Spine", 2 "Bip01 Head".
    at(nodes, 0x0C02).data = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    const GrnFile grn = parse_nodes(nodes);
    EXPECT_TRUE(grn.bones.empty());
    EXPECT_TRUE(grn.meshes[0].bindings.empty());
    // The list just written gives the channels 1, 2, 1 to the bones 0, 1, 2. Channel 1 appears
    // twice and the last place wins, so the spine track gets bone 2 and the head track bone 1.
    // Three channels are accepted here because there is no skeleton whose size they must match.
    EXPECT_EQ(grn.tracks[0].bone, 2);
    EXPECT_EQ(grn.tracks[1].bone, 1);
}

TEST(GrnObjectSection, LaterFormMeshReplacesBindingsAndFirstNodeOfAKindIsRead) {
    Nodes nodes = figure_nodes();
    // The data names mesh 2, counted from 1, and thus grn.meshes[1]. Its binding is a copy of the
    // first in the tree, which refers to bone 1, while the mesh was bound to bone 3 before.
    sample::GrnNodeSpec extra{0xCA5E0C03u, {2, 0, 0, 0}, {{0xCA5E0C09u, {}, {at(nodes, 0x0C0A)}}}};
    at(nodes, 0x0C06).children.push_back(extra);
    // A second materials node is not read, nor one of an unknown kind.
    Nodes top = nodes;
    // Its texture number would be 0, which is an error in a materials node that is read. That the
    // parse succeeds already shows that this one is passed over.
    top.push_back({0xCA5E0D01u, {}, {{0xCA5E0D00u, {}, {{0xCA5E0D03u, Bytes(8, 0), {}}}}}});
    top.push_back({0xCA5E4242u, Bytes(3, 1), {}});
    const GrnFile grn = parse_nodes(top);
    ASSERT_EQ(grn.meshes[1].bindings.size(), 1u);
    // One binding with bone 1, so the later form mesh has replaced the earlier binding and not
    // been added to it.
    EXPECT_EQ(grn.meshes[1].bindings[0].bone, 1u);
    EXPECT_EQ(grn.materials.size(), 2u);
}

TEST(GrnObjectSection, ObjectPropertiesAndStrings) {
    Nodes nodes = figure_nodes();
    // A property without its value nodes is skipped; an unknown key is ignored.
    sample::GrnNodeSpec& list = at(nodes, 0x0F05);
    list.children.push_back({0xCA5E0F01u, {1, 0, 0, 0}, {}});
    // Here the value group is present but empty, while the property before has no group at all.
    // Both must be skipped without an error.
    list.children.push_back({0xCA5E0F01u, {1, 0, 0, 0}, {{0xCA5E0F06u, {}, {}}}});
    // A complete property whose key, string 1, is "Bip01". It is read in full but changes neither
    // the name nor the file of the object.
    sample::GrnNodeSpec other{0xCA5E0F01u, {1, 0, 0, 0}, {{0xCA5E0F06u, {}, {{0xCA5E0F02u, Bytes(8, 0), {}}}}}};
    list.children.push_back(other);
    const GrnFile grn = parse_nodes(nodes);
    EXPECT_EQ(grn.objects[0].name, "Bip01");
    EXPECT_EQ(grn.objects[0].file, "");
    EXPECT_EQ(grn.strings[0], "");
    EXPECT_EQ(grn.strings[1], "Bip01");
    EXPECT_EQ(grn.channels.size(), 4u);
    EXPECT_EQ(grn.channels[3], 4u);
}

// Small track nodes that all name one long channel may not copy that name without limit.
TEST(GrnObjectSection, NamesCopiedFromOneLongStringAreLimited) {
    auto tracks_naming = [](std::size_t count) {
        sample::GrnModelSpec model;
        const std::string long_name(64 * 1024, 'n');
        // The true selects the interleaved layout, in which zero keys are a valid size as well.
        for (std::size_t i = 0; i < count; ++i) model.tracks.push_back({long_name, true, {}, {}, {}});
        return file_of(sample::grn_model_nodes(model));
    };
    // 200 names of 64 KiB come to 12.5 MiB and are accepted. 300 come to 18.75 MiB and are
    // refused, so the limit for the sum lies in between. These sizes must move with it if it
    // changes.
    const Bytes fits = tracks_naming(200);
    EXPECT_EQ(parse_grn(ByteView(fits)).tracks.size(), 200u);
    const Bytes bomb = tracks_naming(300);
    EXPECT_EQ(error_of([&] { parse_grn(ByteView(bomb)); }), "GRN: Namen zusammen länger als erlaubt");
}

}  // namespace
}  // namespace orvane
