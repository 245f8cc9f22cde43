#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/renderer.hpp"

namespace orvane {

class Window;

// The Direct3D 9 back end; null with the reason in *error when it cannot start. d3d9.dll is
// loaded at run time, so a machine without it falls back to the software renderer.
std::unique_ptr<Renderer> create_d3d9_renderer(Window& window, const ScreenMode& mode, std::string* error);

// Seams of the Windows back end for its tests; defined in the Windows build only.
namespace d3d9_detail {

// What a test may pretend about the library and the device.
struct Overrides {
    const char* library = "d3d9.dll";
    bool pow2_only = false;        // as if the device needed power-of-two sizes
    bool square_only = false;      // as if it needed square textures
    std::int32_t max_texture = 0;  // a lower texture edge limit; 0 keeps the device's
    bool one_stage = false;        // as if it had a single texture stage
};

std::unique_ptr<Renderer> create_with(Window& window, const ScreenMode& mode, std::string* error,
                                      const Overrides& overrides);

// A full-screen mode the adapter offers.
struct ModeOffer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_rate = 0;
};

// Index of the offer closest to w x h (least |dw| + |dh|, then the higher refresh rate, then
// the earlier offer); -1 when there is none.
int closest_mode(const std::vector<ModeOffer>& offers, std::int32_t w, std::int32_t h);

// A pixel of a 16-bit back buffer (format R5G6B5 23, X1R5G5B5 24 or A1R5G5B5 25) as opaque ARGB.
std::uint32_t expand_pixel16(std::uint16_t pixel, std::uint32_t format);

// "D3D_OK", "D3DERR_DEVICELOST", ..., "unbekannt".
const char* error_name(long result);

}  // namespace d3d9_detail

}  // namespace orvane
