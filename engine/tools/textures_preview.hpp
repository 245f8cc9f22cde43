#pragma once

#include <cstdint>
#include <map>

#include "data/image.hpp"

namespace orvane {

struct LaunchArgs;
class GameFiles;
class TextureArchive;

// The pictures of a texture archive as a gallery of square tiles over a checkerboard, page by
// page. The first index is kept within the archive and the tile edge within 16..16384, so no
// switch value overflows the layout. Pictures are decoded on the CPU when a page shows them
// and kept until the cache grows past 2000.
class TextureGallery {
public:
    TextureGallery(const TextureArchive& archive, std::int32_t first, std::int32_t tile);

    // One frame: pages on the press of Page Up or Page Down, and draws the page into frame
    // when it changed.
    void frame(Image& frame, bool page_up_down, bool page_down_down);

    std::int32_t first() const { return first_; }
    std::int32_t tile() const { return tile_; }
    // Tiles per page for a frame of that size.
    std::int32_t page_size(std::int32_t width, std::int32_t height) const;

private:
    void draw_page(Image& frame);
    const Image& picture(std::uint32_t index);

    const TextureArchive& archive_;
    std::int32_t first_;
    std::int32_t tile_;
    std::int32_t drawn_ = -1;
    std::map<std::uint32_t, Image> cache_;
    bool page_up_was_down_ = false;
    bool page_down_was_down_ = false;
};

// The "textures" preview view: PAK/texture.pak in the preview host.
int run_textures_preview(LaunchArgs& args, GameFiles& files);

}  // namespace orvane
