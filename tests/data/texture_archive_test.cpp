/*
 * Builds small TEX archives in memory, writes them to a temporary directory and opens them with
 * TextureArchive. Opening reads the entry heads, indexes the names without regard to case and
 * looks for mod pictures, so mods must be installed before that. Faulty pixel data does not stop
 * an archive from opening; it makes image throw for that one entry, while a head that does not fit
 * in the file just leaves an empty info.
 */
#include "data/texture_archive.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "sample_game/pak_writer.hpp"
#include "sample_game/png_writer.hpp"
#include "sample_game/texture_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

using test::error_of;

// Pixels are 0xAARRGGBB. The third has alpha 0 but a colour, which has to survive decoding.
const std::vector<std::uint32_t> stone = {0xFF102030, 0x80405060, 0x00708090, 0xFFFFFFFF};
// Values whose channels are whole multiples of 17 survive the 4-bit round trip exactly.
const std::vector<std::uint32_t> grass = {0xFF8800FF, 0x00000000, 0xFFFFFFFF};

Bytes grass_entry() { return sample::texture_entry_argb4444("Grass", 3, 1, grass); }

// Entries: 0 stone (format 6), 1 empty slot, 2 grass (format 4), 3 "STONE" again,
// 4 unknown format 9, 5 a format-4 stream one pixel short, 6 the last entry, format 6,
// exactly as long as its pixels.
Bytes main_archive() {
    Bytes unknown = sample::texture_head("Odd", 1, 1, 9, 4);
    // Four bytes complete a 1x1 picture of four bytes per pixel, so the format is the only thing
    // wrong.
    unknown.resize(unknown.size() + 4);
    Bytes short_stream = sample::texture_head("Short", 3, 1, 4, 0);
    // Four bytes are two pixels of format 4, while the head promises three, or 6 bytes.
    Bytes packed = sample::zlib_stream(Bytes(4, 0xFF), sample::DeflateKind::fixed);
    short_stream.insert(short_stream.end(), packed.begin(), packed.end());
    return sample::texture_archive_file({sample::texture_entry_argb32("stone", 2, 2, stone),
                                         {},
                                         grass_entry(),
                                         sample::texture_entry_argb32("STONE", 1, 1, {0xFF000000}),
                                         unknown,
                                         short_stream,
                                         sample::texture_entry_argb32("Last", 1, 2, {1, 2})});
}

TEST(TextureArchive, ReadsHeadsAndIndexesNamesFirstWins) {
    test::TempDir dir;
    std::string path = dir.str("texture.pak");
    test::write_bytes(path, main_archive());
    TextureArchive tex(path);

    ASSERT_EQ(tex.infos.size(), 7u);
    const TextureInfo& s = tex.info(0);
    EXPECT_EQ(s.name, "stone");
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.format, 6);
    EXPECT_EQ(s.size, 16u);
    EXPECT_EQ(tex.info(2).format, 4);
    EXPECT_EQ(tex.info(1).name, "");
    EXPECT_EQ(tex.info(1).format, 0);

    EXPECT_EQ(tex.find("stone"), 0);
    EXPECT_EQ(tex.find("STONE"), 0);
    EXPECT_EQ(tex.find("sToNe"), 0);
    EXPECT_EQ(tex.find("grass"), 2);
    // Entry 1 has an empty name, but empty names are not indexed.
    EXPECT_EQ(tex.find(""), -1);
    EXPECT_EQ(tex.find("missing"), -1);
    // Seven entries, less the empty slot and the second stone, whose name differs only in case.
    EXPECT_EQ(tex.names.size(), 5u);
    EXPECT_EQ(error_of([&] { tex.info(7); }), "Textur 7 fehlt");
    EXPECT_THROW(tex.info(7), std::out_of_range);
    EXPECT_THROW(tex.image(7), std::out_of_range);
}

TEST(TextureArchive, DecodesBothFormats) {
    test::TempDir dir;
    std::string path = dir.str("texture.pak");
    test::write_bytes(path, main_archive());
    TextureArchive tex(path);

    Image s = tex.image(0);
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.pixels, stone);

    Image g = tex.image(2);
    EXPECT_EQ(g.width, 3);
    EXPECT_EQ(g.height, 1);
    // Alpha 15, red 8, green 0, blue 15 becomes 255, 136, 0, 255.
    EXPECT_EQ(g.pixels, grass);

    // An empty slot gives an empty picture instead of an error.
    Image empty = tex.image(1);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.pixels.empty());

    // This entry ends exactly where the file ends, so the length check has to allow equality.
    EXPECT_EQ(tex.image(6).pixels, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(error_of([&] { tex.image(4); }), "Textur 4: unbekanntes Format 9");
    EXPECT_EQ(error_of([&] { tex.image(5); }), "Textur 5: entpackt 4 statt 6 Byte");
}

TEST(TextureArchive, ShortEntriesFail) {
    test::TempDir dir;
    // The last entry, one byte short of its pixels.
    Bytes cut = sample::texture_archive_file({grass_entry(), sample::texture_entry_argb32("Last", 1, 2, {1, 2})});
    // The directory was written before the cut and still gives the full length. The picture needs
    // 8 bytes and 7 are left.
    cut.pop_back();
    std::string cut_path = dir.str("cut.pak");
    test::write_bytes(cut_path, cut);
    EXPECT_EQ(error_of([&] { TextureArchive(cut_path).image(1); }), "Textur 1: Daten zu kurz");

    // An entry whose data ends 40 bytes after it starts: its head runs into the next entry.
    Bytes tiny = sample::texture_head("Tiny", 1, 1, 6, 4);
    // A head takes 80 bytes, so this entry holds only half of one. Opening still finds the name,
    // as the rest of the head is read from the entry behind; image compares the entry's own length
    // and refuses.
    tiny.resize(40);
    std::string tiny_path = dir.str("tiny.pak");
    test::write_bytes(tiny_path, sample::texture_archive_file({tiny, grass_entry()}));
    TextureArchive t(tiny_path);
    EXPECT_EQ(t.info(0).name, "Tiny");
    EXPECT_EQ(error_of([&] { t.image(0); }), "Textur 0: Eintrag kürzer als der Kopf");

    // A stream that inflates past the picture stops at the limit.
    Bytes too_long = sample::texture_head("Long", 1, 1, 4, 0);
    // The picture needs 2 bytes and the stream would give 100000.
    Bytes packed = sample::zlib_stream(Bytes(100000, 0xFF), sample::DeflateKind::fixed);
    too_long.insert(too_long.end(), packed.begin(), packed.end());
    std::string long_path = dir.str("long.pak");
    test::write_bytes(long_path, sample::texture_archive_file({too_long}));
    EXPECT_EQ(error_of([&] { TextureArchive(long_path).image(0); }), "Textur 0: entpackt mehr als 2 Byte");

    // A head that claims a huge picture over a tiny stream fails without a huge buffer.
    Bytes huge = sample::texture_head("Huge", 65535, 65535, 4, 0);
    Bytes little = sample::zlib_stream(Bytes(8, 0), sample::DeflateKind::stored);
    huge.insert(huge.end(), little.begin(), little.end());
    std::string huge_path = dir.str("huge.pak");
    test::write_bytes(huge_path, sample::texture_archive_file({huge}));
    // 65535 x 65535 x 2 bytes pass a 32-bit size_t: the 32-bit engine refuses the picture at once.
    const std::string huge_error =
        sizeof(std::size_t) >= 8 ? "Textur 0: entpackt 8 statt 8589672450 Byte" : "Textur 0: Bild zu groß";
    EXPECT_EQ(error_of([&] { TextureArchive(huge_path).image(0); }), huge_error);
}

TEST(TextureArchive, HeadsOutsideTheFileLeaveEmptyInfos) {
    test::TempDir dir;
    Bytes tail = sample::texture_entry_argb32("Ok", 1, 1, {0xFF000000});
    // The entry itself is 84 bytes. The zeros behind it leave room for a head that starts at 329
    // and misses the end of the file by a single byte.
    tail.resize(116);
    // 256 + 36 + 116 = 408 bytes: entry 1's head would end at 409, entry 2's fits.
    Bytes file = sample::pak_raw_file("TEX", 1, {{1, 0, 0}, {1, 329, 80}, {1, 292, 84}}, tail);
    ASSERT_EQ(file.size(), 408u);
    std::string path = dir.str("odd.pak");
    test::write_bytes(path, file);
    TextureArchive tex(path);
    EXPECT_EQ(tex.info(0).format, 0);
    EXPECT_EQ(tex.info(1).format, 0);
    EXPECT_EQ(tex.info(1).name, "");
    EXPECT_TRUE(tex.image(1).pixels.empty());
    EXPECT_EQ(tex.info(2).name, "Ok");
    EXPECT_EQ(tex.names.size(), 1u);
    EXPECT_EQ(tex.find("ok"), 2);
}

TEST(TextureArchive, OnlyTexArchivesOpen) {
    test::TempDir dir;
    std::string path = dir.str("models.pak");
    // The entry in it is valid, so only the tag MDL can be the reason for the refusal.
    test::write_bytes(path, sample::texture_archive_file({grass_entry()}, "MDL"));
    EXPECT_EQ(error_of([&] { TextureArchive t(path); }), "kein TEX-Archiv: " + path);
}

TEST(TextureArchive, ModPicturesReplaceEntriesByName) {
    test::TempDir dir;
    std::string path = dir.str("texture.pak");
    test::write_bytes(path, main_archive());
    std::string png = dir.str("mod/textures/Stone.png");
    std::vector<std::uint32_t> big(3 * 5, 0xFF00FF00);
    test::write_bytes(png, sample::png_from_argb(3, 5, big));
    std::string junk = dir.str("mod/textures/grass.tga");
    test::write_bytes(junk, Bytes(5, 1));

    auto set = ModSet::create();
    // The keys are in upper case and match the entries stone, STONE and Grass alike.
    set->textures["STONE"] = {png, 0};
    set->textures["GRASS"] = {junk, 0};
    // Has to come before the archive is opened, since the replacements are chosen then.
    install_mods(set);
    std::string log_path = dir.str("capture.log");
    open_log_file(log_path);
    std::string log;
    {
        TextureArchive tex(path);
        // Moves logging away from the capture file before it is read.
        open_log_file(dir.str("no/such.log"));
        // The archive is still in use below: replacements found at opening must keep working after
        // the mod set is uninstalled.
        install_mods(nullptr);
        log = test::read_text_lf(log_path);

        const TextureInfo& s = tex.info(0);
        EXPECT_EQ(s.width, 3);
        EXPECT_EQ(s.height, 5);
        EXPECT_EQ(s.format, 6);
        // 3 * 5 pixels of four bytes: the info describes the mod's picture, not the archive's.
        EXPECT_EQ(s.size, 60u);
        EXPECT_EQ(tex.replacements.size(), 2u);  // "stone" and "STONE" share the mod's picture
        EXPECT_EQ(tex.replacements.at(0), png);
        Image img = tex.image(0);
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 5);
        EXPECT_EQ(img.pixels, big);
        // The unreadable file leaves the archive's own picture.
        EXPECT_EQ(tex.info(2).format, 4);
        EXPECT_EQ(tex.image(2).pixels, grass);
    }
    // The lines follow the entry order 0, 2, 3. Each size is compared with that entry's own
    // original, hence 2x2 and then 1x1, and the total counts replaced entries, not picture files.
    EXPECT_EQ(log,
              "Mod-Textur stone: 3x5 statt 2x2 wie im Original (Atlanten und Ausschnitte können verrutschen)\n"
              "Mod-Textur " +
                  junk +
                  ": kein lesbares PNG/TGA, Original bleibt\n"
                  "Mod-Textur STONE: 3x5 statt 1x1 wie im Original (Atlanten und Ausschnitte können verrutschen)\n"
                  "Mods: 2 Einträge in " +
                  path + " durch lose Bilder ersetzt\n");
}

}  // namespace
}  // namespace orvane
