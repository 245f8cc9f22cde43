/*
 * Turns the node tree of the object section into the strings, objects, bones, meshes, textures,
 * materials, passes and tracks of a GrnFile. read_grn_object_node handles one top-level node per
 * call, and what the calls share lives in the GrnFile and in GrnFormState, which holds the form's
 * channel and mesh lists and the remaining name budget. References to data read earlier are tested
 * at once, so the caller must keep to an order in which the data referred to comes first. After
 * the last node link_grn_objects joins bones, meshes and tracks through the form, then tests the
 * indices that could not be judged before.
 */
#include "render/grn_object_section.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "data/keyed_hash.hpp"

namespace orvane {

namespace {

// Puts the common upper half on a short number, so kind(0x0200) is 0xCA5E0200.
constexpr std::uint32_t kind(std::uint32_t low) { return 0xCA5E0000u | low; }
// Marks a child that wasn't found. It can't clash with a node index, as the section reader caps
// the node count far below it.
constexpr std::uint32_t none = UINT32_MAX;

std::string num(std::uint64_t v) { return std::to_string(v); }

// Many nodes may name the same object, and each gets its own copy, so a small file could ask for a
// great deal of memory. Each copy is charged to a budget shared by the whole parse. The test comes
// before the subtraction because the unsigned budget would otherwise wrap.
std::string copy_name(const std::string& name, GrnFormState& state) {
    if (name.size() > state.name_budget) grn_error("Namen zusammen länger als erlaubt");
    state.name_budget -= name.size();
    return name;
}

// Walks one object-section node tree; every child loop advances by whole subtrees, which the
// section reader has proven to nest, so each loop ends within its parent.
class ObjectReader {
public:
    ObjectReader(const GrnSection& section, GrnFile& file, GrnFormState& form)
        : nodes_(section.nodes), file_(file), form_(form) {}

    // Kinds without a case are ignored. Objects need the strings; channels, meshes, textures and
    // materials need the objects; materials also need the textures; passes need form, meshes and
    // materials; tracks need the channels.
    void read(std::uint32_t index) {
        switch (nodes_[index].kind) {
            case kind(0x0200):
                read_strings(index);
                break;
            case kind(0x0F03):
                read_objects(index);
                break;
            case kind(0x0B01):
                read_channels(index);
                break;
            case kind(0x0507):
                read_skeleton(index);
                break;
            case kind(0x0C01):
                read_form(index);
                break;
            case kind(0x0602):
                read_meshes(index);
                break;
            case kind(0x0304):
                read_textures(index);
                break;
            case kind(0x0D01):
                read_materials(index);
                break;
            case kind(0x0E01):
                read_passes(index);
                break;
            case kind(0x1205):
                read_animation(index);
                break;
            default:
                break;
        }
    }

private:
    // These are references, so the section, file and form must outlive the reader. They also let
    // const methods such as object_name() lower the name budget.
    const std::vector<GrnNode>& nodes_;
    GrnFile& file_;
    GrnFormState& form_;

    ByteView data(std::uint32_t i) const { return nodes_[i].data; }

    // Visits direct children only. Nodes lie in pre-order, so the first child is at parent + 1 and
    // the next sibling at the end of the current one. With a parent 4 ending at 10 and a child 5
    // ending at 8, the loop visits 5 and then 8, and the descendants 6 and 7 are skipped.
    template <typename F>
    void for_children(std::uint32_t parent, std::uint32_t child_kind, F&& f) const {
        for (std::uint32_t c = parent + 1; c < nodes_[parent].end; c = nodes_[c].end) {
            if (nodes_[c].kind == child_kind) f(c);
        }
    }

    // Later children of the same kind are not looked at.
    std::uint32_t first_child(std::uint32_t parent, std::uint32_t child_kind) const {
        for (std::uint32_t c = parent + 1; c < nodes_[parent].end; c = nodes_[c].end) {
            if (nodes_[c].kind == child_kind) return c;
        }
        return none;
    }

    // For children without which the parent makes no sense; optional ones go through first_child()
    // and a test for none.
    std::uint32_t required_child(std::uint32_t parent, std::uint32_t child_kind) const {
        const std::uint32_t c = first_child(parent, child_kind);
        if (c == none) {
            grn_error("Knoten " + grn_kind_text(nodes_[parent].kind) + " ohne Kind " + grn_kind_text(child_kind));
        }
        return c;
    }

    // Returns a 1-based number, with 0 meaning that the node has no reference child. A 0 stored in
    // the file is an error, so the two can't be mixed up. file_.objects must be complete by now,
    // because its size is the upper bound.
    std::uint32_t object_reference(std::uint32_t node) const {
        const std::uint32_t c = first_child(node, kind(0x0F04));
        if (c == none) return 0;
        const std::uint32_t r = data(c).read<std::uint32_t>(0);
        if (r < 1 || r > file_.objects.size()) grn_error("Objektverweis " + num(r) + " außerhalb");
        return r;
    }

    // r must be 0 or have passed object_reference(); it isn't tested again here.
    std::string object_name(std::uint32_t r) const {
        return r == 0 ? std::string() : copy_name(file_.objects[r - 1].name, form_);
    }

    // Indices are 0-based here, unlike object references. The result refers into file_.strings and
    // lasts as long as that vector isn't changed.
    const std::string& string_at(std::uint32_t i) const {
        if (i >= file_.strings.size()) grn_error("Zeichenkette " + num(i) + " fehlt");
        return file_.strings[i];
    }

    // Three floats take 12 bytes, so 36 bytes give 3 triples. Empty data is valid and gives an
    // empty list.
    static std::vector<GrnFloat3> triples(ByteView d, const char* what) {
        if (d.size % 12 != 0) grn_error(std::string(what) + ": Größe kein Vielfaches von 12");
        std::vector<GrnFloat3> out(d.size / 12);
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) out[i][k] = d.read<float>(12 * i + 4 * k);
        }
        return out;
    }

    static void read_floats(ByteReader& r, float* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = r.read<float>();
    }

    // The node holds a string count, the byte length of the text, and then the strings one after
    // another, each ended by a NUL.
    void read_strings(std::uint32_t node) {
        const ByteView d = data(node);
        const std::uint32_t count = d.read<std::uint32_t>(0);
        const std::uint32_t length = d.read<std::uint32_t>(4);
        // Refuses lengths for which adding the 8 head bytes would reach 2^32. The comparison with
        // the node size is done in 64 bits.
        if (length >= 0xFFFFFFF8u || d.size < std::uint64_t{length} + 8) {
            grn_error("Zeichenkettentabelle länger als ihr Knoten");
        }
        const ByteView text = d.sub(8, length);
        // Every string takes at least its NUL byte, so no more than `length` of them can be valid.
        file_.strings.reserve(std::min<std::size_t>(count, length));
        std::size_t pos = 0;
        for (std::uint32_t n = 0; n < count; ++n) {
            // The position test comes first so that memchr isn't asked to search past the end once
            // the text is used up. For the bytes "ab", NUL, NUL and a count of 2 the result is
            // "ab" and an empty string.
            const void* nul = pos < text.size ? std::memchr(text.data + pos, 0, text.size - pos) : nullptr;
            // A missing NUL counts as reading out of range, hence std::out_of_range instead of the
            // std::runtime_error that grn_error() throws.
            if (nul == nullptr) throw std::out_of_range("ByteView::read außerhalb des Bereichs");
            const std::size_t stop = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text.data);
            file_.strings.emplace_back(reinterpret_cast<const char*>(text.data + pos), stop - pos);
            pos = stop + 1;
        }
    }

    // An object is a set of key and value pairs, both given as string indices. Just two keys are
    // kept, and a repeated key replaces the earlier value. An object with neither is still stored,
    // because references count positions in this list.
    void read_objects(std::uint32_t node) {
        for_children(node, kind(0x0F00), [&](std::uint32_t object_node) {
            GrnObject object;
            for_children(object_node, kind(0x0F05), [&](std::uint32_t list) {
                for_children(list, kind(0x0F01), [&](std::uint32_t property) {
                    const std::string& key = string_at(data(property).read<std::uint32_t>(0));
                    const std::uint32_t holder = first_child(property, kind(0x0F06));
                    // Returns from the lambda only, so the walk goes on with the next property.
                    if (holder == none) return;
                    const std::uint32_t value_node = first_child(holder, kind(0x0F02));
                    if (value_node == none) return;
                    const std::string& value = string_at(data(value_node).read<std::uint32_t>(4));
                    if (key == "__ObjectName") {
                        object.name = copy_name(value, form_);
                    } else if (key == "__FileName") {
                        object.file = copy_name(value, form_);
                    }
                });
            });
            file_.objects.push_back(std::move(object));
        });
    }

    // A channel's number is its position plus 1. One without an object reference is stored as 0,
    // so the numbering stays intact.
    void read_channels(std::uint32_t node) {
        for_children(node, kind(0x0B00), [&](std::uint32_t c) { file_.channels.push_back(object_reference(c)); });
    }

    void read_skeleton(std::uint32_t node) {
        bool seen = false;
        for_children(node, kind(0x0505), [&](std::uint32_t skeleton) {
            if (seen) grn_error("mehr als ein Skelett");
            seen = true;
            const std::uint32_t list = required_child(skeleton, kind(0x0508));
            for_children(list, kind(0x0506), [&](std::uint32_t b) {
                const ByteView d = data(b);
                // 4 bytes for the parent, 12 for the translation, 16 for the rotation and 36 for
                // the scale-shear matrix make 68; longer nodes are accepted and the rest is
                // ignored.
                if (d.size < 68) grn_error("Knochen kürzer als 68 Byte");
                ByteReader r(d);
                GrnBone bone;
                bone.parent = r.read<std::uint32_t>();
                read_floats(r, bone.translation, 3);
                read_floats(r, bone.rotation, 4);
                read_floats(r, bone.scale_shear, 9);
                file_.bones.push_back(std::move(bone));
            });
        });
        // Bone 0 must give 0 as its parent and every other bone an earlier one. That rules out
        // cycles and lets one forward pass find each parent done before its children.
        for (std::size_t i = 0; i < file_.bones.size(); ++i) {
            const std::uint32_t parent = file_.bones[i].parent;
            if (i == 0 ? parent != 0 : parent >= i) grn_error("Knochen " + num(i) + ": Elternteil " + num(parent));
        }
    }

    // Collects into form_ what is needed later: the channel of each bone, and for each form mesh
    // its mesh number and bindings. Nothing is tested against bones or meshes yet, since
    // link_bones() and link_meshes() do that once everything is read.
    void read_form(std::uint32_t node) {
        bool seen = false;
        for_children(node, kind(0x0C00), [&](std::uint32_t shape) {
            if (seen) grn_error("mehr als eine Form");
            seen = true;
            const std::uint32_t channel_lists = first_child(shape, kind(0x0C07));
            if (channel_lists != none) {
                for_children(channel_lists, kind(0x0C08), [&](std::uint32_t list) {
                    const std::uint32_t values = first_child(list, kind(0x0C02));
                    if (values == none) return;
                    const ByteView d = data(values);
                    // The values of all lists are joined into one sequence, whose entry i later
                    // belongs to bone i. A tail shorter than 4 bytes is dropped, so 10 bytes give
                    // two channels.
                    for (std::size_t i = 0; i + 4 <= d.size; i += 4) form_.channels.push_back(d.read<std::uint32_t>(i));
                });
            }
            const std::uint32_t mesh_list = first_child(shape, kind(0x0C06));
            if (mesh_list == none) return;
            for_children(mesh_list, kind(0x0C03), [&](std::uint32_t form_mesh) {
                // form_.meshes and form_.bindings grow in step and share their index. That is why
                // an empty binding list is pushed as well when the node has none.
                form_.meshes.push_back(data(form_mesh).read<std::uint32_t>(0));
                std::vector<GrnBinding> bindings;
                const std::uint32_t binding_list = first_child(form_mesh, kind(0x0C09));
                if (binding_list != none) {
                    for_children(binding_list, kind(0x0C0A), [&](std::uint32_t b) {
                        // A binding takes 32 bytes: two integers and two float triples.
                        ByteReader r(data(b));
                        GrnBinding binding;
                        binding.bone = r.read<std::uint32_t>();
                        binding.extra = r.read<std::uint32_t>();
                        read_floats(r, binding.triple_a, 3);
                        read_floats(r, binding.triple_b, 3);
                        bindings.push_back(binding);
                    });
                }
                form_.bindings.push_back(std::move(bindings));
            });
        });
    }

    // A mesh may lack the vertex node, but a vertex node must have its list. Repeated position or
    // normal lists replace the earlier one, whereas each coordinate set is added, so its index
    // follows the file order.
    void read_mesh_vertices(std::uint32_t mesh_node, GrnMesh& mesh) const {
        const std::uint32_t vertex_node = first_child(mesh_node, kind(0x0604));
        if (vertex_node == none) return;
        const std::uint32_t lists = required_child(vertex_node, kind(0x0603));
        for (std::uint32_t c = lists + 1; c < nodes_[lists].end; c = nodes_[c].end) {
            if (nodes_[c].kind == kind(0x0801)) {
                mesh.positions = triples(data(c), "Positionen");
            } else if (nodes_[c].kind == kind(0x0802)) {
                mesh.normals = triples(data(c), "Normalen");
            } else if (nodes_[c].kind == kind(0x0804)) {
                for_children(c, kind(0x0803), [&](std::uint32_t set) {
                    const ByteView d = data(set);
                    // The leading number gives the components per coordinate, and only 3 is
                    // supported. Reading it takes 4 bytes, so a shorter node fails here, before
                    // d.size - 4 could wrap.
                    if (d.read<std::uint32_t>(0) != 3) grn_error("Texturkoordinaten nicht dreiteilig");
                    mesh.uv_sets.push_back(triples(d.sub(4, d.size - 4), "Texturkoordinaten"));
                });
            }
        }
    }

    // Must run after read_mesh_vertices(), because the number of entries is compared with the
    // positions. A missing node or a count of 0 leaves the offsets empty, which marks the mesh as
    // rigid.
    void read_mesh_weights(std::uint32_t mesh_node, GrnMesh& mesh) const {
        const std::uint32_t weights = first_child(mesh_node, kind(0x0702));
        if (weights == none) return;
        ByteReader r(data(weights));
        const std::uint32_t count = r.read<std::uint32_t>();
        // Reads past the second word, whose value isn't kept.
        r.read<std::uint32_t>();
        mesh.weight_extra = r.read<std::uint32_t>();
        if (count == 0) return;
        if (count != mesh.positions.size()) grn_error("Gewichte: Anzahl ungleich Positionen");
        // One extra entry closes the last range, so no position needs a special case. Influence
        // counts of 2, 1 and 3 give the offsets 0, 2, 3, 6.
        mesh.weight_offsets.resize(std::size_t{count} + 1);
        for (std::uint32_t p = 0; p < count; ++p) {
            mesh.weight_offsets[p] = static_cast<std::uint32_t>(mesh.influences.size());
            const std::uint32_t n = r.read<std::uint32_t>();
            if (n < 1 || n > 64) grn_error("Gewichte: Anzahl Einflüsse " + num(n));
            for (std::uint32_t k = 0; k < n; ++k) {
                GrnInfluence influence;
                influence.bone = r.read<std::uint32_t>();
                influence.weight = r.read<float>();
                mesh.influences.push_back(influence);
            }
        }
        mesh.weight_offsets[count] = static_cast<std::uint32_t>(mesh.influences.size());
    }

    // Vertex, weight and triangle data are all optional. Triangle indices and influence bones stay
    // untested here; check_meshes() covers them after the bindings are linked.
    void read_meshes(std::uint32_t node) {
        for_children(node, kind(0x0601), [&](std::uint32_t mesh_node) {
            GrnMesh mesh;
            mesh.name = object_name(object_reference(mesh_node));
            read_mesh_vertices(mesh_node, mesh);
            read_mesh_weights(mesh_node, mesh);
            const std::uint32_t triangle_node = first_child(mesh_node, kind(0x0901));
            if (triangle_node != none) {
                const ByteView d = data(triangle_node);
                // Six 32-bit indices make 24 bytes: first the three position indices, then the
                // three normal indices.
                if (d.size % 24 != 0) grn_error("Dreiecke: Größe kein Vielfaches von 24");
                ByteReader r(d);
                mesh.triangles.resize(d.size / 24);
                for (GrnTriangle& t : mesh.triangles) {
                    for (std::uint32_t& v : t.position) v = r.read<std::uint32_t>();
                    for (std::uint32_t& v : t.normal) v = r.read<std::uint32_t>();
                }
            }
            file_.meshes.push_back(std::move(mesh));
        });
    }

    // Reads the name and file name from the referenced object and the image from a nested node. A
    // texture without an image is still added, with sizes of 0, because materials refer to
    // textures by position.
    void read_textures(std::uint32_t node) {
        for_children(node, kind(0x0301), [&](std::uint32_t texture_node) {
            GrnTexture texture;
            const std::uint32_t r = object_reference(texture_node);
            if (r != 0) {
                texture.name = copy_name(file_.objects[r - 1].name, form_);
                texture.file = copy_name(file_.objects[r - 1].file, form_);
            }
            const std::uint32_t holder = first_child(texture_node, kind(0x0305));
            const std::uint32_t image = holder == none ? none : first_child(holder, kind(0x0303));
            if (image != none) {
                const ByteView d = data(image);
                texture.width = d.read<std::uint32_t>(0);
                texture.height = d.read<std::uint32_t>(4);
                texture.format = d.read<std::uint32_t>(8);
                // The three reads above need 12 bytes, so a shorter node has already failed and
                // the subtraction can't wrap.
                texture.data_size = static_cast<std::uint32_t>(d.size - 12);
                // For other formats the pixels stay empty; width, height, format and data size are
                // still recorded.
                if (texture.format == 0 || texture.format == 1) {
                    const std::uint64_t bytes = std::uint64_t{texture.width} * texture.height * 4;
                    if (bytes > texture.data_size) grn_error("Rohtextur kürzer als Breite x Höhe x 4");
                    const ByteView pixels = d.sub(12, static_cast<std::size_t>(bytes));
                    texture.pixels.assign(pixels.data, pixels.data + pixels.size);
                }
            }
            file_.textures.push_back(std::move(texture));
        });
    }

    void read_materials(std::uint32_t node) {
        for_children(node, kind(0x0D00), [&](std::uint32_t material_node) {
            GrnMaterial material;
            material.name = object_name(object_reference(material_node));
            const std::uint32_t texture_node = first_child(material_node, kind(0x0D03));
            if (texture_node != none) {
                // The file counts textures from 1 and the result from 0, so a stored 3 becomes 2.
                // A stored 0 is an error; only a missing node leaves the texture at -1.
                const std::uint32_t r = data(texture_node).read<std::uint32_t>(4);
                if (r == 0 || r > file_.textures.size()) grn_error("Material: Textur " + num(r) + " außerhalb");
                material.texture = static_cast<std::int32_t>(r - 1);
            }
            const std::uint32_t colour_node = first_child(material_node, kind(0x0D02));
            if (colour_node != none) {
                // Tells a stored white from the default white.
                material.has_colour = 1;
                ByteReader r(data(colour_node));
                read_floats(r, material.colour, 4);
            }
            file_.materials.push_back(std::move(material));
        });
    }

    // Ties a mesh, a material, two coordinate sources and a triangle list together. Indices into
    // the mesh itself are left to check_passes().
    void read_pass(std::uint32_t pass_node) {
        GrnPass pass;
        const ByteView head = data(pass_node);
        // slot counts form meshes from 0, while the entry found there counts meshes from 1. With
        // form meshes {3, 2}, slot 1 finds 2 and so mesh index 1. The material number counts from
        // 1 as well.
        const std::uint32_t slot = head.read<std::uint32_t>(0);
        const std::uint32_t m = head.read<std::uint32_t>(4);
        if (slot >= form_.meshes.size()) grn_error("Durchgang: Formnetz " + num(slot) + " außerhalb");
        const std::uint32_t r = form_.meshes[slot];
        if (r == 0 || r > file_.meshes.size()) grn_error("Formnetz: Netz " + num(r) + " außerhalb");
        pass.mesh = r - 1;
        if (m == 0 || m > file_.materials.size()) grn_error("Durchgang: Material " + num(m) + " außerhalb");
        pass.material = static_cast<std::int32_t>(m - 1);

        // The sources are counted before any is read, so that a third one reports the count.
        const std::uint32_t source_list = required_child(pass_node, kind(0x0E03));
        std::vector<std::uint32_t> sources;
        for (std::uint32_t c = source_list + 1; c < nodes_[source_list].end; c = nodes_[c].end) {
            if (nodes_[c].kind == kind(0x0E05) || nodes_[c].kind == kind(0x0E04)) sources.push_back(c);
        }
        // Exactly two are needed; their order in the file decides which is source[0] and which is
        // source[1].
        if (sources.size() != 2) grn_error("Durchgang mit " + num(sources.size()) + " Quellen");
        // Counts the sources that are not constant, since only those have indices in the triangle
        // list.
        std::uint64_t indexed = 0;
        for (std::size_t s = 0; s < 2; ++s) {
            GrnSource& source = pass.source[s];
            ByteReader rd(data(sources[s]));
            if (nodes_[sources[s]].kind == kind(0x0E05)) {
                source.constant = true;
                read_floats(rd, source.value, 3);
                source.set = 0;
            } else {
                source.constant = false;
                source.set = rd.read<std::uint32_t>();
                ++indexed;
            }
        }

        const ByteView list = data(required_child(pass_node, kind(0x0E06)));
        const std::uint32_t count = list.read<std::uint32_t>(0);
        // A triangle takes 4 bytes for its number and 12 for each indexed source: 4, 16 or 28
        // bytes. Testing this before the resize keeps a huge count from reserving memory that the
        // file has no data for.
        if (list.size - 4 < std::uint64_t{count} * (4 + 12 * indexed)) grn_error("Durchgang: Dreiecksliste zu kurz");
        ByteReader rd(list, 4);
        pass.triangles.resize(count);
        for (GrnPassTriangle& t : pass.triangles) {
            t.triangle = rd.read<std::uint32_t>();
            // With two indexed sources their indices alternate corner by corner, so both must be
            // read in the same loop. A constant source has none in the stream, and its entries
            // stay 0.
            for (std::size_t k = 0; k < 3; ++k) {
                if (!pass.source[0].constant) t.set0[k] = rd.read<std::uint32_t>();
                if (!pass.source[1].constant) t.set1[k] = rd.read<std::uint32_t>();
            }
        }
        file_.passes.push_back(std::move(pass));
    }

    void read_passes(std::uint32_t node) {
        for_children(node, kind(0x0E00), [&](std::uint32_t group) {
            const std::uint32_t list = first_child(group, kind(0x0E07));
            if (list == none) return;
            for_children(list, kind(0x0E02), [&](std::uint32_t pass_node) { read_pass(pass_node); });
        });
    }

    // Channel numbers start at 1. The object reference found there was tested when the channels
    // were read.
    std::string channel_name(std::uint32_t c) const {
        if (c < 1 || c > file_.channels.size()) grn_error("Kanal " + num(c) + " außerhalb");
        return object_name(file_.channels[c - 1]);
    }

    // components must be set before the call, as it decides how many floats a key has. Two
    // rotation keys take 8 floats.
    static void read_curve_values(ByteReader& r, GrnCurve& curve, std::uint32_t keys) {
        curve.values.resize(std::size_t{keys} * curve.components);
        for (float& v : curve.values) v = r.read<float>();
    }

    static void read_curve_times(ByteReader& r, GrnCurve& curve, std::uint32_t keys) {
        curve.times.resize(keys);
        for (float& t : curve.times) t = r.read<float>();
    }

    // A track comes in one of two layouts: 1 keeps each curve apart with its own key count, 0
    // stores full keys that share one time. Both end up as three separate curves, so users needn't
    // tell them apart.
    void read_track(std::uint32_t track_node) {
        GrnTrack track;
        track.position.components = 3;
        track.rotation.components = 4;
        track.scale_shear.components = 9;
        const ByteView d = data(track_node);
        track.channel = d.read<std::uint32_t>(0);
        track.name = channel_name(track.channel);
        const std::uint32_t layout = d.read<std::uint32_t>(8);
        if (layout == 1) {
            ByteReader r(d, 12);
            track.position.mode = r.read<std::uint32_t>();
            track.rotation.mode = r.read<std::uint32_t>();
            track.scale_shear.mode = r.read<std::uint32_t>();
            const std::uint32_t p = r.read<std::uint32_t>();
            const std::uint32_t q = r.read<std::uint32_t>();
            const std::uint32_t s = r.read<std::uint32_t>();
            // Steps over 16 bytes whose content isn't kept; they are part of the 52 counted below.
            r.skip(16);
            // 52 is the 12-byte head, six integers and the 16 skipped bytes. A key costs its time
            // plus its floats: 16 for position, 20 for rotation, 40 for scale-shear. With p = 2, q
            // = 1 and s = 0 the node must have 104 bytes. The sum is taken in 64 bits, and the
            // test comes before any curve is resized.
            if (d.size != 52 + 16 * std::uint64_t{p} + 20 * std::uint64_t{q} + 40 * std::uint64_t{s}) {
                grn_error("Spur: Größe passt nicht zu den Schlüsselzahlen");
            }
            // All times come before all values in the data, so these six calls must keep their
            // order.
            read_curve_times(r, track.position, p);
            read_curve_times(r, track.rotation, q);
            read_curve_times(r, track.scale_shear, s);
            read_curve_values(r, track.position, p);
            read_curve_values(r, track.rotation, q);
            read_curve_values(r, track.scale_shear, s);
        } else if (layout == 0) {
            track.interleaved = 1;
            // A key has 68 bytes: one time, then 3, 4 and 9 floats. A node of 148 bytes holds (148
            // - 12) / 68 = 2 keys. The layout read above needed 12 bytes, so the subtraction can't
            // wrap.
            if ((d.size - 12) % 68 != 0) grn_error("verschränkte Spur: Größe kein Vielfaches von 68");
            const std::size_t keys = (d.size - 12) / 68;
            ByteReader r(d, 12);
            for (GrnCurve* curve : {&track.position, &track.rotation, &track.scale_shear}) {
                // This layout stores no mode, so each curve is set to linear.
                curve->mode = 1;
                curve->times.resize(keys);
                curve->values.resize(keys * curve->components);
            }
            for (std::size_t k = 0; k < keys; ++k) {
                const float time = r.read<float>();
                for (GrnCurve* curve : {&track.position, &track.rotation, &track.scale_shear}) {
                    curve->times[k] = time;
                    // Key k starts at k times the number of components, so key 2 of the rotation
                    // begins at value 8.
                    read_floats(r, curve->values.data() + k * curve->components, curve->components);
                }
            }
        } else {
            grn_error("Spur mit unbekannter Anordnung " + num(layout));
        }
        // Takes the last time of each curve, not the largest, and passes over curves without keys.
        // The result covers all tracks read so far.
        for (const GrnCurve* curve : {&track.position, &track.rotation, &track.scale_shear}) {
            if (!curve->times.empty()) file_.duration = std::max(file_.duration, curve->times.back());
        }
        file_.tracks.push_back(std::move(track));
    }

    void read_animation(std::uint32_t node) {
        for_children(node, kind(0x1200), [&](std::uint32_t animation) {
            const std::uint32_t list = first_child(animation, kind(0x1203));
            if (list == none) return;
            for_children(list, kind(0x1204), [&](std::uint32_t track_node) { read_track(track_node); });
        });
    }
};

// Entry i of the form's channels belongs to bone i, so both lists must be equally long. Without
// bones nothing is tested, and a file that only holds motion passes. The bone gets its name from
// the object of its channel.
void link_bones(GrnFile& file, GrnFormState& form) {
    if (file.bones.empty()) return;
    if (form.channels.size() != file.bones.size()) grn_error("Form: Kanalzahl ungleich Knochenzahl");
    for (std::size_t i = 0; i < file.bones.size(); ++i) {
        const std::uint32_t c = form.channels[i];
        if (c < 1 || c > file.channels.size()) grn_error("Kanal " + num(c) + " außerhalb");
        const std::uint32_t object = file.channels[c - 1];
        file.bones[i].channel = c;
        file.bones[i].name = object == 0 ? std::string() : copy_name(file.objects[object - 1].name, form);
    }
}

// The mesh number is tested here too, because a form mesh that no pass uses hasn't been tested
// before. When several form meshes name the same mesh, the bindings of the last one remain.
void link_meshes(GrnFile& file, const GrnFormState& form) {
    for (std::size_t j = 0; j < form.meshes.size(); ++j) {
        const std::uint32_t r = form.meshes[j];
        if (r == 0 || r > file.meshes.size()) grn_error("Formnetz: Netz " + num(r) + " außerhalb");
        for (const GrnBinding& b : form.bindings[j]) {
            if (b.bone >= file.bones.size()) grn_error("Formnetz: Knochen " + num(b.bone) + " außerhalb");
        }
        file.meshes[r - 1].bindings = form.bindings[j];
    }
}

void link_tracks(GrnFile& file, const GrnFormState& form) {
    // The last form channel with the track's number names its bone; a map keeps this linear.
    std::unordered_map<std::uint32_t, std::int32_t, KeyedIntHash> last_bone;
    // Later entries overwrite earlier ones: channels 5, 7, 5 map 5 to index 2. The limit on i
    // keeps the index within the 32-bit signed type of track.bone.
    for (std::size_t i = 0; i < form.channels.size() && i <= INT32_MAX; ++i) {
        last_bone[form.channels[i]] = static_cast<std::int32_t>(i);
    }
    for (GrnTrack& track : file.tracks) {
        // A track whose channel isn't in the form is kept, with -1 as its bone.
        const auto it = last_bone.find(track.channel);
        track.bone = it == last_bone.end() ? -1 : it->second;
    }
}

// Runs after link_meshes(), since influences index the mesh's own bindings and those are empty
// until then.
void check_meshes(const GrnFile& file) {
    for (std::size_t m = 0; m < file.meshes.size(); ++m) {
        const GrnMesh& mesh = file.meshes[m];
        const std::string prefix = "Netz " + num(m) + ": ";
        for (const GrnTriangle& t : mesh.triangles) {
            for (std::size_t k = 0; k < 3; ++k) {
                if (t.position[k] >= mesh.positions.size() || t.normal[k] >= mesh.normals.size()) {
                    grn_error(prefix + "Dreiecksindex außerhalb");
                }
            }
        }
        for (const GrnInfluence& influence : mesh.influences) {
            if (influence.bone >= mesh.bindings.size()) grn_error(prefix + "Gewicht auf lokalen Knochen außerhalb");
        }
        // Without influences the whole mesh follows a single binding, so two or more would leave
        // it open which one applies.
        if (mesh.influences.empty() && mesh.bindings.size() >= 2)
            grn_error(prefix + "starres Netz mit mehreren Knochen");
    }
}

// The mesh index was tested in read_pass(). The sets are tested before the triangles, because the
// loop below indexes uv_sets with them.
void check_passes(const GrnFile& file) {
    for (const GrnPass& pass : file.passes) {
        const GrnMesh& mesh = file.meshes[pass.mesh];
        for (const GrnSource& source : pass.source) {
            if (!source.constant && source.set >= mesh.uv_sets.size()) grn_error("Durchgang: Koordinatensatz fehlt");
        }
        for (const GrnPassTriangle& t : pass.triangles) {
            if (t.triangle >= mesh.triangles.size()) grn_error("Durchgang: Dreieck außerhalb");
            for (std::size_t k = 0; k < 3; ++k) {
                // The test for a constant source must come first: its set is 0 even if the mesh
                // has no sets at all, and uv_sets may not be indexed then.
                const bool outside0 = !pass.source[0].constant && t.set0[k] >= mesh.uv_sets[pass.source[0].set].size();
                const bool outside1 = !pass.source[1].constant && t.set1[k] >= mesh.uv_sets[pass.source[1].set].size();
                if (outside0 || outside1) grn_error("Durchgang: Satzindex außerhalb");
            }
        }
    }
}

}  // namespace

// The reader is built anew for each node; whatever has to last between calls is in file and form.
void read_grn_object_node(const GrnSection& section, std::uint32_t index, GrnFile& file, GrnFormState& form) {
    ObjectReader(section, file, form).read(index);
}

// Grants 16 MiB plus 8 bytes per byte of the file, so a file of 1 MiB may copy names of 24 MiB in
// total.
std::uint64_t grn_name_budget(std::uint64_t file_size) { return (std::uint64_t{16} << 20) + 8 * file_size; }

// Call once, after all nodes are read. The links come first because check_meshes() needs the
// bindings that link_meshes() sets. form can change here because naming the bones still draws on
// the name budget.
void link_grn_objects(GrnFile& file, GrnFormState& form) {
    link_bones(file, form);
    link_meshes(file, form);
    link_tracks(file, form);
    check_meshes(file);
    check_passes(file);
}

}  // namespace orvane
