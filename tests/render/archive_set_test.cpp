/*
 * Checks how ArchiveSet joins several texture archives into one name index and one running number
 * range, and how it caches decoded pictures. Fixture writes two small archives to a temporary
 * folder and adds them in order; that order decides which archive wins a shared name and where its
 * global indices start. A lookup by name sees only the winner, while a lookup by index also
 * reaches an entry that a later archive hides. Pictures found either way are kept in the images
 * map.
 */
#include "render/archive_set.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_game/texture_writer.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes broken_entry(const std::string& name) {
    // The entry fails only when its picture is decoded: the archive still opens and its name is
    // indexed.
    Bytes e = sample::texture_head(name, 1, 1, 9, 4);  // unknown format
    e.resize(e.size() + 4);
    return e;
}

// texture.pak: 0 Skin.tga, 1 empty slot, 2 SHARED.TGA, 3 broken.tga, 4 blank.tga (no pixels)
// texture03.pak: 0 shared.tga, 1 extra.TGA
struct Fixture {
    // Members are destroyed in reverse order: set first, then the archives it was given as raw
    // pointers, then the folder holding their files.
    test::TempDir dir;
    std::unique_ptr<TextureArchive> first;
    std::unique_ptr<TextureArchive> second;
    ArchiveSet set;

    Fixture() {
        test::write_bytes(dir.str("texture.pak"),
                          sample::texture_archive_file({sample::texture_entry_argb32("Skin.tga", 1, 1, {0xFF010203}),
                                                        {},
                                                        sample::texture_entry_argb32("SHARED.TGA", 1, 1, {0xFF111111}),
                                                        broken_entry("broken.tga"),
                                                        sample::texture_head("blank.tga", 0, 0, 6, 0)}));
        test::write_bytes(dir.str("texture03.pak"),
                          sample::texture_archive_file({sample::texture_entry_argb32("shared.tga", 1, 1, {0xFF333333}),
                                                        sample::texture_entry_argb32("extra.TGA", 2, 1, {1, 2})}));
        first = std::make_unique<TextureArchive>(dir.str("texture.pak"));
        second = std::make_unique<TextureArchive>(dir.str("texture03.pak"));
        set.add(first.get());
        set.add(second.get());
    }
};

TEST(ArchiveSet, IndexesNamesLaterArchiveWins) {
    Fixture f;
    ASSERT_EQ(f.set.archives.size(), 2u);
    // skin, shared, broken, blank and extra: entries that yield no picture still count as names.
    EXPECT_EQ(f.set.names.size(), 5u);  // the empty slot has no name; SHARED.TGA once

    struct Case {
        std::string name;
        bool found;
        std::uint32_t archive, entry, global;
    };
    // global is the entry number plus the slots of the archives added before. texture.pak has five
    // slots, the empty one included, so extra at entry 1 of texture03.pak is 5 + 1 = 6.
    const Case cases[] = {
        {"skin", true, 0, 0, 0},   {"SKIN", true, 0, 0, 0},
        {"Shared", true, 1, 0, 5},                                // texture03.pak was added second
        {"extra", true, 1, 1, 6},  {"skin.tga", false, 0, 0, 0},  // ".TGA" is always appended
        {"", false, 0, 0, 0},      {"missing", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 99 matches no expected value, so a global index written on a failed lookup would show.
        std::uint32_t archive = 99;
        std::uint32_t entry = 99;
        std::uint32_t global = 99;
        EXPECT_EQ(f.set.find(c.name, &archive, &entry), c.found) << c.name;
        EXPECT_EQ(f.set.find(c.name, nullptr, nullptr), c.found) << c.name;
        EXPECT_EQ(f.set.texture_index(c.name, global), c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(global, 99u);
            continue;
        }
        EXPECT_EQ(archive, c.archive) << c.name;
        EXPECT_EQ(entry, c.entry) << c.name;
        EXPECT_EQ(global, c.global) << c.name;
    }
}

TEST(ArchiveSet, DecodesImagesOnceAndKeepsThem) {
    Fixture f;
    const Image* shared = f.set.image_by_name("shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->pixels, std::vector<std::uint32_t>{0xFF333333});
    // The same pointer means the cached picture was returned and not a second decode.
    EXPECT_EQ(f.set.image_by_name("SHARED"), shared);  // one key in any letter case
    EXPECT_EQ(f.set.images.count("SHARED"), 1u);

    const Image* by_number = f.set.image_by_index(2);  // texture.pak's own SHARED.TGA
    ASSERT_NE(by_number, nullptr);
    EXPECT_EQ(by_number->pixels, std::vector<std::uint32_t>{0xFF111111});
    EXPECT_EQ(f.set.image_by_index(2), by_number);
    const Image* extra = f.set.image_by_index(6);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->width, 2);
    // Pictures fetched by number are cached under # and the global index, apart from those fetched
    // by name.
    EXPECT_EQ(f.set.images.count("#6"), 1u);

    // Nothing behind: beyond all archives, empty slot, a picture without pixels, unknown names.
    EXPECT_EQ(f.set.image_by_index(7), nullptr);
    EXPECT_EQ(f.set.image_by_index(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(f.set.image_by_index(1), nullptr);
    // blank is in the name index, but a 0x0 picture counts as no image.
    EXPECT_EQ(f.set.image_by_name("blank"), nullptr);
    EXPECT_EQ(f.set.image_by_name("nothing"), nullptr);

    // A broken picture is kept as missing: no image, and it is not decoded again.
    EXPECT_EQ(f.set.image_by_name("broken"), nullptr);
    EXPECT_EQ(f.set.image_by_index(3), nullptr);
    ASSERT_EQ(f.set.images.count("BROKEN"), 1u);
    EXPECT_TRUE(f.set.images.at("BROKEN").empty());
    const std::size_t kept = f.set.images.size();
    EXPECT_EQ(f.set.image_by_name("broken"), nullptr);
    EXPECT_EQ(f.set.images.size(), kept);
}

TEST(ArchiveSet, EmptySetFindsNothing) {
    ArchiveSet set;
    // A null archive is ignored, so the lookups below run on an empty set.
    set.add(nullptr);
    std::uint32_t out = 0;
    EXPECT_TRUE(set.archives.empty());
    EXPECT_FALSE(set.texture_index("skin", out));
    EXPECT_EQ(set.image_by_index(0), nullptr);
    EXPECT_EQ(set.image_by_name("skin"), nullptr);
}

}  // namespace
}  // namespace orvane
