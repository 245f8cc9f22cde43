#pragma once

#include <gtest/gtest.h>

#include "render/glyph_font.hpp"
#include "sample_game/sample_fonts.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

// The sample game's two fonts in a temporary game folder, registered for the test's life.
class FontFixture : public testing::Test {
protected:
    void SetUp() override {
        sample::write_sample_fonts(dir.path());
        ASSERT_TRUE(files.add(dir.str(font_file(0))));
        ASSERT_TRUE(files.add(dir.str(font_file(1))));
    }
    void TearDown() override {
        fonts.fonts.clear();
        files.remove_all();
    }

    TempDir dir;
    FontFiles files;
    FontSet fonts;
};

}  // namespace orvane::test
