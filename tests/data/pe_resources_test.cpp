/*
 * Builds small PE programs in memory and looks up resources in them by type and id. The tests go
 * through the layers of that lookup: mapping an address to a file offset, searching one directory,
 * fetching the data, and putting a file header before a bitmap so that the BMP decoder can read
 * it. A resource that is not there gives an empty result, while a damaged program throws.
 */
#include "data/pe_resources.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/bmp_image.hpp"
#include "sample_game/bmp_writer.hpp"
#include "sample_game/pe_writer.hpp"
#include "support/error_text.hpp"

namespace orvane {
namespace {

// The type number Windows gives to bitmap resources.
constexpr std::uint32_t bitmap = 2;

// A 2 x 1 24-bit DIB (no file header): a bitmap resource as the program stores it.
std::vector<unsigned char> dib_24() {
    // Two 3-byte pixels take 6 bytes, padded to 8 because BMP rows end on a multiple of four.
    std::vector<unsigned char> d = sample::bitmap_info_header(2, 1, 24);
    std::vector<unsigned char> rows = sample::bmp_rows(2, 1, 24, {0xFF0000FF, 0xFF00FF00}, false);
    d.insert(d.end(), rows.begin(), rows.end());
    return d;
}

// An 8-bit DIB with colour count 0: 256 palette entries follow the header.
std::vector<unsigned char> dib_8() {
    std::vector<unsigned char> d = sample::bitmap_info_header(4, 1, 8);
    // 40 header bytes, 256 palette entries of 4 bytes and one row of four pixels. resize fills
    // just the new bytes, so the header stays as built.
    d.resize(40 + 1024 + 4, 0x11);
    return d;
}

// Id 101 exists under both type 2 and type 10, so a lookup that ignored the type would return the
// wrong data. The named entry shares its directory with 101 and 102.
std::vector<unsigned char> program(bool pe64) {
    return sample::pe_file({{bitmap, 101, "", dib_24()},
                            {bitmap, 0, "LOGO", dib_8()},
                            {bitmap, 102, "", dib_8()},
                            {10, 101, "", {1, 2, 3}}},
                           pe64);
}

// Asks for bitmap 101, which the undamaged program holds, so an error comes from the damage done
// to the bytes.
std::string pe_error(const std::vector<unsigned char>& p) {
    return orvane::test::error_of<std::exception>([&] { find_resource(p.data(), p.size(), bitmap, 101); });
}

TEST(FindResource, NumberedIdsInBothLayouts) {
    for (bool pe64 : {false, true}) {
        SCOPED_TRACE(pe64 ? "64-bit" : "32-bit");
        std::vector<unsigned char> p = program(pe64);
        EXPECT_EQ(find_resource(p.data(), p.size(), bitmap, 101), dib_24());
        EXPECT_EQ(find_resource(p.data(), p.size(), 10, 101), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_TRUE(find_resource(p.data(), p.size(), bitmap, 999).empty());
        EXPECT_TRUE(find_resource(p.data(), p.size(), 3, 101).empty());
    }
}

TEST(FindResource, NamedEntriesNeverMatchANumber) {
    std::vector<unsigned char> p = program(false);
    // The named entry comes first in its directory; its name field points at the string "LOGO".
    for (std::uint32_t id = 1; id < 200; ++id) {
        if (id == 101 || id == 102) continue;
        ASSERT_TRUE(find_resource(p.data(), p.size(), bitmap, id).empty()) << id;
    }
    // The string offset of the named entry does not match as an id either.
    ByteView section(p.data() + 0x200, p.size() - 0x200);
    // The top bit of an entry's value marks a subdirectory and has to be masked off before the
    // value serves as an offset.
    std::uint32_t type_dir = find_resource_entry(section, 0, bitmap) & 0x7FFFFFFF;
    // A directory has a 16-byte header followed by 8-byte entries: the first entry's name is at
    // +16 and its target at +20. A set top bit in the name means a string offset instead of an id.
    std::uint32_t first_name = section.read<std::uint32_t>(type_dir + 16);
    ASSERT_NE(first_name & 0x80000000u, 0u);
    EXPECT_EQ(find_resource_entry(section, type_dir, first_name & 0x7FFFFFFF), 0u);
    // Id 0 takes the directory's first entry, here the named one, instead of looking for a number.
    EXPECT_EQ(find_resource_entry(section, type_dir, 0), section.read<std::uint32_t>(type_dir + 20));
}

TEST(FindResource, ProgramWithoutResources) {
    std::vector<unsigned char> p = sample::pe_file({});
    EXPECT_TRUE(find_resource(p.data(), p.size(), bitmap, 101).empty());
    EXPECT_TRUE(bitmap_resource_file(p.data(), p.size(), 101).empty());
}

TEST(FindResource, BrokenProgramsFail) {
    std::vector<unsigned char> good = program(false);
    std::vector<unsigned char> no_mz = good;
    no_mz[0] = 'Z';
    std::vector<unsigned char> no_pe = good;
    no_pe[64] = 'X';
    std::vector<unsigned char> pe_far = good;
    // The field at 60 holds the offset of the PE header; 0xFFF0 lies past the end of this small
    // program.
    pe_far[60] = 0xF0;
    pe_far[61] = 0xFF;
    std::vector<unsigned char> no_section = good;
    // 70 is the header at 64, plus 4 signature bytes and 2 for the machine type. With no sections
    // the resource address cannot be mapped.
    no_section[70] = 0;  // section count
    std::vector<unsigned char> cut = good;
    // 20 bytes hold the root directory's 16-byte header and half of its first entry, so a
    // bounds-checked read throws out_of_range instead of a PE message.
    cut.resize(0x200 + 20);  // the resource section stops inside its root directory's entries

    EXPECT_EQ(pe_error(std::vector<unsigned char>(good.begin(), good.begin() + 63)), "PE: kein MZ-Kopf");
    EXPECT_EQ(pe_error(no_mz), "PE: kein MZ-Kopf");
    EXPECT_EQ(pe_error(no_pe), "PE: kein PE-Kopf");
    EXPECT_EQ(pe_error(pe_far), "PE: kein PE-Kopf");
    EXPECT_EQ(pe_error(no_section), "PE: RVA liegt in keinem Abschnitt");
    EXPECT_THROW(find_resource(cut.data(), cut.size(), bitmap, 101), std::out_of_range);
}

TEST(RvaToFileOffset, UsesTheLargerOfTheTwoSizes) {
    // One small resource: the section's raw size (0x200) is larger than its virtual size.
    std::vector<unsigned char> p = sample::pe_file({{10, 1, "", {1, 2, 3}}});
    // The section table follows the 64-byte MZ header, 24 bytes of signature and file header, and
    // the 224-byte optional header of the 32-bit layout.
    const std::uint32_t table = 64 + 24 + 224;
    EXPECT_EQ(rva_to_file_offset(p.data(), p.size(), table, 1, 0x1000), 0x200u);
    EXPECT_EQ(rva_to_file_offset(p.data(), p.size(), table, 1, 0x1010), 0x210u);
    // The section maps 0x1000 to 0x200, so 0x11FF, the last raw byte, gives 0x1FF + 0x200 = 0x3FF.
    // The small virtual size alone would not reach it; 0x1200 is the first address outside.
    EXPECT_EQ(rva_to_file_offset(p.data(), p.size(), table, 1, 0x11FF), 0x3FFu);
    EXPECT_THROW(rva_to_file_offset(p.data(), p.size(), table, 1, 0x1200), std::runtime_error);
    EXPECT_THROW(rva_to_file_offset(p.data(), p.size(), table, 1, 0xFFF), std::runtime_error);
    EXPECT_THROW(rva_to_file_offset(p.data(), p.size(), table, 0, 0x1000), std::runtime_error);
}

TEST(BitmapResourceFile, BuildsAFileHeaderTheDecoderReads) {
    std::vector<unsigned char> p = program(false);
    std::vector<std::uint8_t> file = bitmap_resource_file(p.data(), p.size(), 101);
    ASSERT_EQ(file.size(), 14 + dib_24().size());
    ByteView v(file);
    EXPECT_EQ(v.read<std::uint16_t>(0), 0x4D42);
    EXPECT_EQ(v.read<std::uint32_t>(2), file.size());
    EXPECT_EQ(v.read<std::uint32_t>(6), 0u);
    // Pixels start after 14 bytes of file header and 40 of info header, as 24-bit data has no
    // palette. The 8-bit picture below adds 1024 bytes for its 256 colours.
    EXPECT_EQ(v.read<std::uint32_t>(10), 54u);
    Image img = decode_bmp(file.data(), file.size());
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0xFF0000FF, 0xFF00FF00}));

    std::vector<std::uint8_t> eight = bitmap_resource_file(p.data(), p.size(), 102);
    EXPECT_EQ(ByteView(eight).read<std::uint32_t>(10), 14u + 40 + 1024);
    EXPECT_TRUE(bitmap_resource_file(p.data(), p.size(), 103).empty());
}

TEST(BitmapResourceFile, ResourceUnderFortyBytesIsNoBitmap) {
    // One byte less than the 40-byte info header: the lookup still returns the data, but no bitmap
    // file is made from it.
    std::vector<unsigned char> p = sample::pe_file({{bitmap, 7, "", std::vector<unsigned char>(39, 1)}});
    EXPECT_EQ(find_resource(p.data(), p.size(), bitmap, 7).size(), 39u);
    EXPECT_TRUE(bitmap_resource_file(p.data(), p.size(), 7).empty());
}

}  // namespace
}  // namespace orvane
