/*
 * Shows the pictures of PAK/texture.pak as pages of square tiles. run_textures_preview opens the
 * archive, builds a TextureGallery from the two switches and lets the preview host call it for its
 * frames. The gallery turns key presses into a new first index and draws only when that index
 * differs from the one drawn last. A page takes its pictures from a cache that decodes on first
 * use, lays a checkerboard under each tile so that transparent parts show, and blends the picture
 * over it in its own proportions.
 */
#include "tools/textures_preview.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "data/game_files.hpp"
#include "data/image_blend.hpp"
#include "data/log.hpp"
#include "data/texture_archive.hpp"
#include "shell/launch_args.hpp"
#include "shell/preview_host.hpp"
#include "shell/window.hpp"

namespace orvane {
namespace {

constexpr std::size_t max_cached = 2000;
constexpr std::int32_t gap = 4;
// No frame is larger than this, so a larger tile would show nothing more.
constexpr std::int32_t max_tile = 16384;

// atoi's reading of a switch, but a number out of range saturates instead of being undefined.
std::int32_t switch_number(const char* text, std::int32_t fallback) {
    // Only a missing switch gives the fallback. Text without a leading number reads as 0, which
    // the gallery raises to its lower limit: -tile abc gives an edge of 16.
    if (text == nullptr) return fallback;
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void fill(Image& image, std::uint32_t argb) { std::fill(image.pixels.begin(), image.pixels.end(), argb); }

// Only the part of the tile inside the frame is visited.
void checkerboard(Image& frame, std::int64_t x0, std::int64_t y0, std::int64_t tile) {
    const std::int64_t ty_end = std::min<std::int64_t>(tile, frame.height - y0);
    const std::int64_t tx_end = std::min<std::int64_t>(tile, frame.width - x0);
    for (std::int64_t ty = std::max<std::int64_t>(0, -y0); ty < ty_end; ++ty) {
        const std::int64_t y = y0 + ty;
        for (std::int64_t tx = std::max<std::int64_t>(0, -x0); tx < tx_end; ++tx) {
            const std::int64_t x = x0 + tx;
            // Squares are 8 pixels wide and counted from the tile's own corner, so the pattern
            // starts alike in every tile: at tx 8, ty 0 the sum is 1 and the pixel takes the
            // lighter grey.
            const bool odd = ((ty / 8) + (tx / 8)) % 2 != 0;
            frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                         static_cast<std::size_t>(x)] = odd ? 0xFF606060u : 0xFF404040u;
        }
    }
}

}  // namespace

TextureGallery::TextureGallery(const TextureArchive& archive, std::int32_t first, std::int32_t tile)
    : archive_(archive),
      first_(std::clamp(first, 0, std::max(static_cast<std::int32_t>(archive.infos.size()) - 1, 0))),
      tile_(std::clamp(tile, 16, max_tile)) {}

std::int32_t TextureGallery::page_size(std::int32_t width, std::int32_t height) const {
    // One gap is taken off for the left margin, and each tile brings the gap after it: 800 by 600
    // with edge 128 gives 796 / 132 = 6 columns and 596 / 132 = 4 rows. draw_page must keep the
    // same sums, or paging would skip or repeat pictures.
    const std::int32_t columns = std::max((width - gap) / (tile_ + gap), 1);
    const std::int32_t rows = std::max((height - gap) / (tile_ + gap), 1);
    return columns * rows;
}

void TextureGallery::frame(Image& frame, bool page_up_down, bool page_down_down) {
    const std::int32_t count = static_cast<std::int32_t>(archive_.infos.size());
    const std::int32_t page = page_size(frame.width, frame.height);
    // Comparing with the last call's state makes a held key page once. With 10 pictures and 6 to a
    // page the first index goes 0, 6, 9 and back 3, 0, so paging back need not retrace the way
    // down.
    if (page_down_down && !page_down_was_down_) first_ = std::min(first_ + page, count - 1);
    if (page_up_down && !page_up_was_down_) {
        first_ -= page;
        if (first_ < 1) first_ = 0;
    }
    page_up_was_down_ = page_up_down;
    page_down_was_down_ = page_down_down;

    // An unchanged page leaves frame untouched, so the caller has to keep its pixels from one call
    // to the next.
    if (first_ == drawn_) return;
    // Emptied between pages only, since draw_page holds a reference into the cache while it blends
    // a picture.
    if (cache_.size() > max_cached) cache_.clear();
    draw_page(frame);
    drawn_ = first_;
}

const Image& TextureGallery::picture(std::uint32_t index) {
    auto it = cache_.find(index);
    if (it != cache_.end()) return it->second;
    Image image;
    try {
        image = archive_.image(index);
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Textur %d: %s", static_cast<int>(index), e.what());
    }
    // A picture that failed to decode is cached empty, so its error is logged once while the cache
    // holds it, and its tile shows the bare checkerboard.
    return cache_.emplace(index, std::move(image)).first->second;
}

void TextureGallery::draw_page(Image& frame) {
    fill(frame, 0xFF202020u);
    const std::int32_t columns = std::max((frame.width - gap) / (tile_ + gap), 1);
    const std::int32_t rows = std::max((frame.height - gap) / (tile_ + gap), 1);
    const std::int64_t count = static_cast<std::int64_t>(archive_.infos.size());
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::int64_t index = static_cast<std::int64_t>(first_) + static_cast<std::int64_t>(r) * columns + c;
            if (index < 0 || index >= count) continue;
            const std::int32_t x = (tile_ + gap) * c + gap;
            const std::int32_t y = (tile_ + gap) * r + gap;
            if (x >= frame.width || y >= frame.height) continue;
            checkerboard(frame, x, y, tile_);
            const Image& image = picture(static_cast<std::uint32_t>(index));
            if (image.empty() || image.width <= 0 || image.height <= 0) continue;
            std::int32_t w = tile_;
            std::int32_t h = tile_;
            if (image.width > image.height) {
                // The longer side fills the tile and the other shrinks: 256 by 64 on an edge of
                // 128 becomes 128 by 32, placed 48 pixels down. The product is made in 64 bits so
                // that it cannot overflow.
                h = static_cast<std::int32_t>(static_cast<std::int64_t>(tile_) * image.height / image.width);
            } else {
                w = static_cast<std::int32_t>(static_cast<std::int64_t>(tile_) * image.width / image.height);
            }
            blend_image_scaled(frame, image, x + (tile_ - w) / 2, y + (tile_ - h) / 2, w, h);
        }
    }
}

int run_textures_preview(LaunchArgs& args, GameFiles& files) {
    // The gallery keeps a reference to the archive, which therefore has to outlive the host's
    // loop.
    TextureArchive archive(files.require("PAK/texture.pak"));
    log_line("texture.pak: %u Texturen", static_cast<unsigned>(archive.infos.size()));
    TextureGallery gallery(archive, switch_number(switch_value("-gallery"), 0),
                           switch_number(switch_value("-tile"), 128));
    return run_preview_host(args, "Orvane Prime (re-orvaneprime): Texturen",
                            [&gallery](Image& frame, Window& window, double) {
                                gallery.frame(frame, window.key_down(keys::page_up), window.key_down(keys::page_down));
                                return true;
                            });
}

}  // namespace orvane
