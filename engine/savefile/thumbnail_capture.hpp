#pragma once

#include "data/image.hpp"

namespace orvane {

// The picture of the game as last played, kept for the next save.
struct ThumbnailCapture {
    Image thumbnail;             // 128 x 96 ARGB, or empty
    double lastCapture = -10.0;  // seconds on the shell's clock; -10 = never
    bool captureOn = false;

    void clear();
    // True when update would take a picture now, so the frame is read back only then.
    bool due(double now) const;
    // Takes a new picture at most once a second while capture is on.
    void update(double now, const Image& frame);
};

// Box average of the source down (or up) to 128 x 96; alpha 0xFF. Empty source, empty result.
Image downscale_thumbnail(const Image& source);

}  // namespace orvane
