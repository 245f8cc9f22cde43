/*
 * Keeps a small, regularly renewed picture of the game. update takes a frame when due allows it,
 * shrinks it with downscale_thumbnail and notes the time, which holds back the next one.
 */
#include "savefile/thumbnail_capture.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "savefile/save_slot_file.hpp"

namespace orvane {

void ThumbnailCapture::clear() {
    thumbnail = Image{};
    lastCapture = -10.0;
}

// Strictly more than a second: after a picture at 5.0, 6.0 is too early. The -10 of clear makes
// the first one due from time 0 on.
bool ThumbnailCapture::due(double now) const { return captureOn && now - lastCapture > 1.0; }

void ThumbnailCapture::update(double now, const Image& frame) {
    if (!due(now) || frame.empty()) return;
    thumbnail = downscale_thumbnail(frame);
    lastCapture = now;
}

Image downscale_thumbnail(const Image& source) {
    Image out;
    if (source.empty() || source.width <= 0 || source.height <= 0) return out;
    const auto w = static_cast<std::int64_t>(source.width);
    const auto h = static_cast<std::int64_t>(source.height);
    // The loops below index by width and height alone, so a short pixel buffer must be refused
    // here.
    if (source.pixels.size() < static_cast<std::size_t>(w * h)) return out;
    out.width = thumbnail_width;
    out.height = thumbnail_height;
    out.pixels.resize(static_cast<std::size_t>(thumbnail_width) * thumbnail_height);
    for (std::int64_t r = 0; r < thumbnail_height; ++r) {
        std::int64_t y0 = r * h / thumbnail_height;
        // At least one row, even when enlarging. With h = 192 each output row averages two, with h
        // = 48 it takes one, so count is never 0.
        std::int64_t y1 = std::max(y0 + 1, (r + 1) * h / thumbnail_height) - 1;
        for (std::int64_t c = 0; c < thumbnail_width; ++c) {
            std::int64_t x0 = c * w / thumbnail_width;
            std::int64_t x1 = std::max(x0 + 1, (c + 1) * w / thumbnail_width) - 1;
            std::uint64_t red = 0, green = 0, blue = 0, count = 0;
            for (std::int64_t y = y0; y <= y1; ++y) {
                const std::uint32_t* row = source.pixels.data() + y * w;
                for (std::int64_t x = x0; x <= x1; ++x) {
                    std::uint32_t p = row[x];
                    red += (p >> 16) & 0xFF;
                    green += (p >> 8) & 0xFF;
                    blue += p & 0xFF;
                    ++count;
                }
            }
            out.pixels[static_cast<std::size_t>(r * thumbnail_width + c)] =
                0xFF000000u | static_cast<std::uint32_t>(red / count) << 16 |
                static_cast<std::uint32_t>(green / count) << 8 | static_cast<std::uint32_t>(blue / count);
        }
    }
    return out;
}

}  // namespace orvane
