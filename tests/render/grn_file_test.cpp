/*
 * Tests parse_grn and read_grn_section on files built in memory, from complete sample models down
 * to sections put together word by word. Fault tests compare the exact error text, which ties a
 * message to the rule that was broken. Header faults are patched in at fixed offsets with put_u32,
 * while faults in a node table go through raw_section and with_other_section, which place the
 * section under test before a valid object section. Further tests cover stored CRCs, files with
 * several object sections, the limit on top-level nodes and a sweep that damages every byte of a
 * model.
 */
#include "render/grn_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

#include "sample_game/byte_sink.hpp"
#include "sample_game/grn_writer.hpp"
#include "support/error_text.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::error_of;
using Entry = std::array<std::uint32_t, 3>;  // kind, data offset, descendants

// The tags share the upper half CA5E and messages show only the lower half, so a fault under
// other_tag reads "Sektion 0101" and one under object_tag "Sektion 0103".
constexpr std::uint32_t object_tag = 0xCA5E0103u;
constexpr std::uint32_t other_tag = 0xCA5E0101u;
constexpr std::uint32_t closing = 0xCA5EFFFFu;

// Gives the message of the exception, or "(no error)" when the parse returns normally, so success
// can be compared in the same way as a failure.
std::string parse_error(const Bytes& bytes) {
    return error_of([&] { parse_grn(ByteView(bytes)); });
}

// A section from raw node entries followed by data_bytes zero bytes.
Bytes raw_section(const std::vector<Entry>& entries, std::size_t data_bytes = 0, std::uint32_t count = UINT32_MAX) {
    sample::ByteSink s;
    // UINT32_MAX means the true number of entries. Another value is written as it is, which lets a
    // case claim more nodes than the section holds.
    s.u32(count == UINT32_MAX ? static_cast<std::uint32_t>(entries.size()) : count);
    // The count word and these 12 bytes make up the 16-byte head that empty_offset counts before
    // the 12-byte entries.
    s.zeros(12);
    for (const Entry& e : entries) {
        s.u32(e[0]);
        s.u32(e[1]);
        s.u32(e[2]);
    }
    s.zeros(data_bytes);
    return s.bytes;
}

// n entries without data: the smallest data offset they can have.
std::uint32_t empty_offset(std::size_t n) { return static_cast<std::uint32_t>(16 + 12 * n); }

// A file whose object section holds only the closing node, after the given other section.
Bytes with_other_section(const Bytes& other) {
    // An error that names section 0101 shows that a section is checked even when the model comes
    // from another one. The object section here takes 28 bytes, a 16-byte head and one entry whose
    // data offset, 16 + 12 = 28, is the section's own end.
    return sample::grn_file(std::vector<sample::GrnRawSection>{
        {other_tag, other}, {object_tag, raw_section({{closing, empty_offset(1), 0}})}});
}

using sample::put_u32;

// The expected numbers are those of sample_grn_figure and must follow a change to that sample.
// Sizes are checked with ASSERT_EQ where elements are indexed next, because EXPECT_EQ would carry
// on and index past the end.
TEST(GrnFile, FigureRoundTripsThroughTheWriter) {
    const Bytes bytes = sample::grn_model_file(sample::sample_grn_figure("hero_skin"));
    const GrnFile grn = parse_grn(ByteView(bytes));

    EXPECT_EQ(grn.section_count, 2u);
    EXPECT_TRUE(grn.crc_ok);
    ASSERT_EQ(grn.bones.size(), 4u);
    EXPECT_EQ(grn.bones[0].name, "Bip01");
    EXPECT_EQ(grn.bones[3].name, "Bip01 Head");
    // Parents count from 0 but channels from 1, so the last of the four bones has parent 2 and
    // channel 4.
    EXPECT_EQ(grn.bones[3].parent, 2u);
    EXPECT_EQ(grn.bones[3].channel, 4u);
    EXPECT_FLOAT_EQ(grn.bones[3].translation[2], 0.6f);
    EXPECT_FLOAT_EQ(grn.bones[3].rotation[3], 1.0f);
    EXPECT_FLOAT_EQ(grn.bones[3].scale_shear[4], 1.0f);

    ASSERT_EQ(grn.meshes.size(), 2u);
    const GrnMesh& body = grn.meshes[0];
    EXPECT_EQ(body.name, "Body");
    ASSERT_EQ(body.positions.size(), 6u);
    EXPECT_FLOAT_EQ(body.positions[4][0], -0.4f);
    EXPECT_FLOAT_EQ(body.positions[4][2], 2.0f);
    ASSERT_EQ(body.uv_sets.size(), 1u);
    EXPECT_FLOAT_EQ(body.uv_sets[0][2][1], 0.5f);
    // Vertex i owns the influences from weight_offsets[i] up to but not including weight_offsets[i
    // + 1], so 6 vertices need 7 offsets. Vertex 2 owns 2 and 3, vertex 5 only 7.
    EXPECT_EQ(body.weight_offsets, (std::vector<std::uint32_t>{0, 1, 2, 4, 6, 7, 8}));
    ASSERT_EQ(body.influences.size(), 8u);
    // An influence holds an index into the mesh's bindings, not a skeleton bone: 1 leads to
    // bindings[1], which names bone 2.
    EXPECT_EQ(body.influences[3].bone, 1u);
    EXPECT_FLOAT_EQ(body.influences[3].weight, 0.5f);
    ASSERT_EQ(body.bindings.size(), 2u);
    EXPECT_EQ(body.bindings[1].bone, 2u);
    ASSERT_EQ(body.triangles.size(), 4u);
    EXPECT_EQ(body.triangles[3].position[2], 4u);
    const GrnMesh& head = grn.meshes[1];
    EXPECT_TRUE(head.influences.empty());
    ASSERT_EQ(head.bindings.size(), 1u);
    EXPECT_EQ(head.bindings[0].bone, 3u);

    ASSERT_EQ(grn.textures.size(), 1u);
    EXPECT_EQ(grn.textures[0].name, "hero_skin");
    EXPECT_EQ(grn.textures[0].file, "hero_skin.tga");
    EXPECT_EQ(grn.textures[0].width, 2u);
    // Width 2 x height 2 x 4 bytes per pixel gives 16.
    EXPECT_EQ(grn.textures[0].data_size, 16u);
    ASSERT_EQ(grn.textures[0].pixels.size(), 16u);
    EXPECT_EQ(grn.textures[0].pixels[4], 0x80);

    ASSERT_EQ(grn.materials.size(), 2u);
    EXPECT_EQ(grn.materials[0].name, "BodyMaterial");
    // Parsed texture and material indices count from 0, while the file stores them from 1.
    EXPECT_EQ(grn.materials[0].texture, 0);
    EXPECT_EQ(grn.materials[0].has_colour, 0u);
    EXPECT_EQ(grn.materials[1].has_colour, 1u);
    EXPECT_FLOAT_EQ(grn.materials[1].colour[2], 0.8f);

    ASSERT_EQ(grn.passes.size(), 2u);
    const GrnPass& pass = grn.passes[1];
    EXPECT_EQ(pass.mesh, 1u);
    EXPECT_EQ(pass.material, 1);
    EXPECT_TRUE(pass.source[0].constant);
    EXPECT_FALSE(pass.source[1].constant);
    ASSERT_EQ(pass.triangles.size(), 2u);
    EXPECT_EQ(pass.triangles[1].triangle, 1u);
    EXPECT_EQ(pass.triangles[1].set1[1], 3u);
    // Source 0 is constant, so the file holds no indices for it and set0 stays 0. Only the indexed
    // source 1 fills its set.
    EXPECT_EQ(pass.triangles[1].set0[1], 0u);

    ASSERT_EQ(grn.tracks.size(), 2u);
    EXPECT_EQ(grn.tracks[0].name, "Bip01 Spine");
    EXPECT_EQ(grn.tracks[0].bone, 2);
    EXPECT_EQ(grn.tracks[0].interleaved, 0u);
    EXPECT_TRUE(grn.tracks[0].position.times.empty());
    EXPECT_EQ(grn.tracks[0].rotation.components, 4u);
    EXPECT_EQ(grn.tracks[0].rotation.times, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    // Three keys of four components each.
    EXPECT_EQ(grn.tracks[0].rotation.values.size(), 12u);
    const GrnTrack& interleaved = grn.tracks[1];
    EXPECT_EQ(interleaved.bone, 3);
    EXPECT_EQ(interleaved.interleaved, 1u);
    EXPECT_EQ(interleaved.scale_shear.mode, 1u);
    EXPECT_EQ(interleaved.scale_shear.times.size(), 3u);
    // Three keys of nine values each, against three per key for position.
    EXPECT_EQ(interleaved.scale_shear.values.size(), 27u);
    EXPECT_FLOAT_EQ(interleaved.position.values[2], 0.6f);
    EXPECT_FLOAT_EQ(grn.duration, 1.0f);
}

TEST(GrnFile, MotionFileHasTracksWithoutBones) {
    const Bytes bytes = sample::grn_model_file(sample::sample_grn_motion(2.5f));
    const GrnFile grn = parse_grn(ByteView(bytes));
    EXPECT_TRUE(grn.bones.empty());
    ASSERT_EQ(grn.tracks.size(), 2u);
    // With no skeleton to match, a track keeps its name and gets bone -1.
    EXPECT_EQ(grn.tracks[0].bone, -1);
    EXPECT_EQ(grn.tracks[1].name, "Bip01 Head");
    EXPECT_FLOAT_EQ(grn.duration, 2.5f);
}

TEST(GrnFile, RootHeaderFaults) {
    const Bytes good = with_other_section(raw_section({{closing, empty_offset(1), 0}}));
    ASSERT_EQ(parse_error(good), "(no error)");

    // The section table starts at byte 96 and an entry takes 20 bytes, so 116 bytes is the least a
    // file with one section can have.
    Bytes short_file(115, 0);
    EXPECT_EQ(parse_error(short_file), "GRN: Datei zu kurz");

    Bytes bad_tag = good;
    put_u32(bad_tag, 64, 0xCA5E0001u);
    EXPECT_EQ(parse_error(bad_tag), "GRN: Wurzelkennung CA5E0000 fehlt");

    Bytes no_sections(116, 0);
    put_u32(no_sections, 64, 0xCA5E0000u);
    // The size word counts from byte 64 to the end of the file. It is set correctly here so that
    // the zero section count is the only fault.
    put_u32(no_sections, 80, 116 - 64);
    EXPECT_EQ(parse_error(no_sections), "GRN: Sektionszahl 0");
    Bytes many = good;
    // 16 is the highest count accepted, as the long_table case below gets past this test.
    put_u32(many, 68, 17);
    EXPECT_EQ(parse_error(many), "GRN: Sektionszahl 17");

    Bytes wrong_size = good;
    put_u32(wrong_size, 80, static_cast<std::uint32_t>(good.size() - 63));
    EXPECT_EQ(parse_error(wrong_size), "GRN: Größe im Wurzelkopf passt nicht zur Datei");
    // A size word near 2^32 would match a tiny file if the sum wrapped.
    Bytes wrapped = good;
    // In 32 bits, 0xFFFFFFFF + 64 would come out as 63.
    put_u32(wrapped, 80, 0xFFFFFFFFu);
    EXPECT_EQ(parse_error(wrapped), "GRN: Größe im Wurzelkopf passt nicht zur Datei");

    // 16 sections need a table of 320 bytes the file does not have.
    Bytes long_table = good;
    put_u32(long_table, 68, 16);
    EXPECT_EQ(parse_error(long_table), "ByteView::sub außerhalb des Bereichs");

    Bytes far_offset = good;
    // The offset word is 8 bytes into a table entry, so this is the second entry's, that of the
    // object section.
    put_u32(far_offset, 96 + 20 + 8, static_cast<std::uint32_t>(good.size() + 1));
    EXPECT_EQ(parse_error(far_offset), "GRN: Sektionsoffset außerhalb");
    // A section at the very end is empty.
    Bytes end_offset = good;
    // An offset equal to the file size passes the offset test, but the section then has 0 bytes
    // and no room for its head, so the message comes from the section test instead.
    put_u32(end_offset, 96 + 20 + 8, static_cast<std::uint32_t>(good.size()));
    EXPECT_EQ(parse_error(end_offset), "GRN: Sektion 0103 außerhalb der Datei");

    const Bytes no_objects =
        sample::grn_file(std::vector<sample::GrnRawSection>{{other_tag, raw_section({{closing, empty_offset(1), 0}})}});
    EXPECT_EQ(parse_error(no_objects), "GRN: Objektsektion CA5E0103 fehlt");
}

TEST(GrnFile, CrcMismatchIsReportedNotFatal) {
    const Bytes good = sample::grn_model_file(sample::sample_grn_figure("t"));
    ASSERT_TRUE(parse_grn(ByteView(good)).crc_ok);

    // A byte of a section head that nothing reads.
    Bytes section_changed = good;
    const std::uint32_t second_offset = ByteView(good).read<std::uint32_t>(96 + 20 + 8);
    // Byte 5 lies behind the 4-byte node count, inside the 12 bytes that fill up the head. The
    // model is therefore unchanged and only the CRC can notice.
    section_changed[second_offset + 5] ^= 0x40;
    const GrnFile a = parse_grn(ByteView(section_changed));
    EXPECT_FALSE(a.crc_ok);
    EXPECT_EQ(a.bones.size(), 4u);

    Bytes table_crc = good;
    // The word at 72 is the stored CRC of the section table. The table itself stays as it was, so
    // this tests the comparison from the other side.
    table_crc[72] ^= 1;
    EXPECT_FALSE(parse_grn(ByteView(table_crc)).crc_ok);

    // A stored section CRC changed: the table CRC no longer matches either.
    Bytes entry_crc = good;
    entry_crc[96 + 12] ^= 1;
    EXPECT_FALSE(parse_grn(ByteView(entry_crc)).crc_ok);
}

TEST(GrnFile, SectionTreeFaults) {
    struct Case {
        const char* what;
        Bytes section;
        std::string error;
    };
    const std::uint32_t node = 0xCA5E0200u;
    // The sizes sit right at the limits. A count of 357913940 needs 16 + 12 x 357913940 = 2^32
    // bytes, which is 0 in 32 bits and would seem to fit. A descendant count of 0xFFFFFFFF
    // likewise brings the end of node 0 back to 0 if the sum wraps. In the overlap case node 0
    // ends at 2 while node 1 inside it would end at 4, which is still within the table, so only
    // the nesting rule can catch it.
    const std::vector<Case> cases = {
        {"too short", Bytes(15, 0), "GRN: Sektion 0101 außerhalb der Datei"},
        {"no nodes", raw_section({}, 0), "GRN: Sektion 0101: Knotenzahl passt nicht"},
        {"more nodes than bytes", raw_section({{closing, empty_offset(2), 0}}, 0, 2),
         "GRN: Sektion 0101: Knotenzahl passt nicht"},
        {"count at the limit", raw_section({{closing, empty_offset(1), 0}}, 0, 357913940u),
         "GRN: Sektion 0101: Knotenzahl passt nicht"},
        {"foreign kind", raw_section({{0x12340000u, empty_offset(2), 0}, {closing, empty_offset(2), 0}}),
         "GRN: Sektion 0101: fremde Kennung"},
        {"descendants past the end", raw_section({{node, empty_offset(2), 2}, {closing, empty_offset(2), 0}}),
         "GRN: Sektion 0101: Nachfahren über das Ende"},
        {"descendants past 32 bits", raw_section({{node, empty_offset(2), 0xFFFFFFFFu}, {closing, empty_offset(2), 0}}),
         "GRN: Sektion 0101: Nachfahren über das Ende"},
        {"data inside the node table", raw_section({{node, empty_offset(2) - 1, 0}, {closing, empty_offset(2), 0}}),
         "GRN: Sektion 0101: Knotenoffsets nicht steigend"},
        {"falling offsets", raw_section({{node, empty_offset(2) + 4, 0}, {closing, empty_offset(2), 0}}, 8),
         "GRN: Sektion 0101: Knotenoffsets nicht steigend"},
        {"offset past the section", raw_section({{node, empty_offset(2), 0}, {closing, empty_offset(2) + 9, 0}}, 8),
         "GRN: Sektion 0101: Knotenoffsets nicht steigend"},
        {"overlapping subtrees",
         raw_section({{node, empty_offset(4), 1},
                      {node, empty_offset(4), 2},
                      {node, empty_offset(4), 0},
                      {closing, empty_offset(4), 0}}),
         "GRN: Sektion 0101: Teilbäume überlappen"},
        {"not closed", raw_section({{node, empty_offset(1), 0}}), "GRN: Sektion 0101 ohne Abschluss CA5EFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(with_other_section(c.section)), c.error) << c.what;
    }

    // A subtree that reaches exactly the last node passes; data runs to the section end.
    const Bytes last = with_other_section(raw_section({{node, empty_offset(2), 1}, {closing, empty_offset(2), 0}}, 5));
    // Two nodes in the first section and the closing node of the object section: node_count covers
    // all sections, not just the one the model comes from.
    EXPECT_EQ(parse_grn(ByteView(last)).node_count, 3u);
}

TEST(GrnFile, ReadSectionGivesNodesWithEndsAndData) {
    // The table ends at 64 and nine data bytes follow. A node's data runs to the next node's
    // offset, and the last one's to the section end: 64 to 67, 67 to 67, 67 to 71 and 71 to 73
    // give sizes 3, 0, 4 and 2.
    const Bytes section = raw_section({{0xCA5E0200u, empty_offset(4), 2},
                                       {0xCA5E0201u, empty_offset(4) + 3, 0},
                                       {0xCA5E0202u, empty_offset(4) + 3, 0},
                                       {closing, empty_offset(4) + 7, 0}},
                                      9);
    // The ten bytes in front make the section start at 10, so node offsets taken from the file
    // start instead of the section start would give wrong data.
    Bytes file(10, 0xEE);
    file.insert(file.end(), section.begin(), section.end());
    const GrnSection s = read_grn_section(ByteView(file), other_tag, 10, file.size());
    ASSERT_EQ(s.nodes.size(), 4u);
    EXPECT_EQ(s.tag, other_tag);
    // The end is the index after the last descendant, own index + 1 + descendants: 0 + 1 + 2 = 3.
    EXPECT_EQ(s.nodes[0].end, 3u);
    EXPECT_EQ(s.nodes[1].end, 2u);
    EXPECT_EQ(s.nodes[0].data.size, 3u);
    EXPECT_EQ(s.nodes[1].data.size, 0u);
    EXPECT_EQ(s.nodes[2].data.size, 4u);
    EXPECT_EQ(s.nodes[3].data.size, 2u);

    // A start behind the end must be refused before the length is computed, as 10 - 11 would wrap
    // to a huge unsigned size.
    EXPECT_EQ(error_of([&] { read_grn_section(ByteView(file), other_tag, 11, 10); }),
              "GRN: Sektion 0101 außerhalb der Datei");
    EXPECT_EQ(error_of([&] { read_grn_section(ByteView(file), other_tag, 10, file.size() + 1); }),
              "GRN: Sektion 0101 außerhalb der Datei");
}

TEST(GrnFile, LaterObjectSectionWinsAndSharedOffsetsRunToTheNextSection) {
    using sample::GrnSectionSpec;
    const Bytes two = sample::grn_file(
        std::vector<GrnSectionSpec>{{object_tag, sample::grn_model_nodes(sample::sample_grn_figure("t")), true},
                                    {object_tag, sample::grn_model_nodes(sample::sample_grn_motion(3.0f)), true}});
    const GrnFile grn = parse_grn(ByteView(two));
    // The first section has four bones and the second none, so an empty list shows that the later
    // section replaces the earlier one and is not merged with it.
    EXPECT_TRUE(grn.bones.empty());
    EXPECT_FLOAT_EQ(grn.duration, 3.0f);

    // An unclosed section fails the file even when another one is the object section.
    const Bytes unclosed = sample::grn_file(
        std::vector<GrnSectionSpec>{{other_tag, {{0xCA5E0200u, {}, {}}}, false},
                                    {object_tag, sample::grn_model_nodes(sample::sample_grn_motion(1.0f)), true}});
    EXPECT_EQ(parse_error(unclosed), "GRN: Sektion 0101 ohne Abschluss CA5EFFFF");

    // Three sections, the last two at one offset: both run to the end of the file.
    Bytes shared = sample::grn_file(
        std::vector<GrnSectionSpec>{{other_tag, {}, true},
                                    {object_tag, sample::grn_model_nodes(sample::sample_grn_motion(1.0f)), true},
                                    {other_tag, {}, true}});
    const std::uint32_t second = ByteView(shared).read<std::uint32_t>(96 + 20 + 8);
    const std::uint32_t third = ByteView(shared).read<std::uint32_t>(96 + 40 + 8);
    shared.resize(third);  // drop the third section's own bytes
    // The size word has to follow the shortened file, otherwise the parse would stop at the root
    // header. The CRCs are left alone, which is why crc_ok is false below.
    put_u32(shared, 80, static_cast<std::uint32_t>(shared.size() - 64));
    put_u32(shared, 96 + 40 + 8, second);
    const GrnFile s = parse_grn(ByteView(shared));
    // A section's first word is its node count. The first section has just its closing node, and
    // the same nodes are then counted once for each of the two sections at this offset.
    EXPECT_EQ(s.node_count, 1 + 2 * ByteView(shared).read<std::uint32_t>(second));
    EXPECT_EQ(s.tracks.size(), 2u);
    EXPECT_FALSE(s.crc_ok);
}

TEST(GrnFile, TopLevelNodeLimit) {
    auto with_top = [](std::size_t n) {
        std::vector<sample::GrnNodeSpec> nodes(n, sample::GrnNodeSpec{0xCA5E7777u, {}, {}});
        return sample::grn_file(std::vector<sample::GrnSectionSpec>{{object_tag, nodes, true}});
    };
    // The writer adds the closing node, which counts as well: 63 + 1 = 64 is accepted and 64 + 1 =
    // 65 is not.
    EXPECT_EQ(parse_error(with_top(63)), "(no error)");
    EXPECT_EQ(parse_error(with_top(64)), "GRN: zu viele Knoten auf oberster Ebene");
}

// Every single-byte change of a model either parses or fails with one of the
// reader's own errors; the sanitizers catch any read outside the bytes.
TEST(GrnFile, DamagedFilesFailCleanly) {
    const Bytes good = sample::grn_model_file(sample::sample_grn_figure("t"));
    // Gives 0 for a parse, 1 for an expected error and 2 for anything else. std::out_of_range
    // needs its own handler because it derives from std::logic_error, not std::runtime_error.
    auto outcome = [](const Bytes& bytes) {
        try {
            parse_grn(ByteView(bytes));
            return 0;
        } catch (const std::out_of_range&) {
            return 1;
        } catch (const std::runtime_error& e) {
            return std::string(e.what()).rfind("GRN: ", 0) == 0 ? 1 : 2;
        } catch (...) {
            return 2;
        }
    };
    // A CRC mismatch does not stop the parse, so the damaged values reach the code behind the
    // header tests. Clearing, filling and flipping the lowest bit give small, huge and off-by-one
    // counts and offsets.
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (unsigned char value :
             {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(good[i] ^ 0x01)}) {
            Bytes bytes = good;
            bytes[i] = value;
            ASSERT_NE(outcome(bytes), 2) << "byte " << i << " = " << int{value};
        }
    }
}

TEST(GrnFile, KindTextAndErrorPrefix) {
    // Only the low 16 bits are shown, as four upper-case digits with leading zeros. The upper half
    // is not tested, as the 0x0000000F case shows.
    EXPECT_EQ(grn_kind_text(0xCA5E0103u), "0103");
    EXPECT_EQ(grn_kind_text(0xCA5EABCDu), "ABCD");
    EXPECT_EQ(grn_kind_text(0x0000000Fu), "000F");
    EXPECT_EQ(error_of<std::runtime_error>([] { grn_error("x"); }), "GRN: x");
}

}  // namespace
}  // namespace orvane
