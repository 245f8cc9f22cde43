#pragma once

#include <cstdint>
#include <memory>

#include "data/image.hpp"

namespace orvane {

// How the program window is shown.
enum class DisplayMode : std::uint8_t { window = 0, borderless = 1, exclusive = 2 };

// "Fenster", "randlos", "exklusiv", and "?" for any other value.
const char* display_mode_name(DisplayMode mode);

// The display mode a renderer is asked for and reports.
struct ScreenMode {
    DisplayMode kind = DisplayMode::window;
    std::int32_t width = 1280;
    std::int32_t height = 720;
    bool vsync = true;
};

// 1-based index of a renderer's texture slot; 0 means none or failure.
using TextureId = std::uint32_t;

// A source rectangle in image pixels, or a clip rectangle in frame pixels.
struct IntRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
};

// A destination rectangle in frame pixels.
struct FloatRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

// x, y in frame pixels (pixel centres at +0.5); z 0 nearest .. 1 farthest; u, v over the picture
// as given; argb multiplies the texel per channel, or is the colour without a texture.
struct RenderVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t argb = 0xFFFFFFFFu;
};
static_assert(sizeof(RenderVertex) == 24);

// A RenderVertex with a second pair of coordinates for the mask texture.
struct MaskedRenderVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float mask_u = 0.0f;
    float mask_v = 0.0f;
    std::uint32_t argb = 0xFFFFFFFFu;
};
static_assert(sizeof(MaskedRenderVertex) == 32);

// src is the textured, coloured fragment, a its alpha, dst the frame.
enum class BlendMode : std::uint8_t {
    opaque = 0,    // src
    alpha = 1,     // src * a + dst * (1 - a)
    additive = 2,  // src * a + dst
};

enum class DepthMode : std::uint8_t {
    off = 0,         // no test, no write
    test_write = 1,  // pass when z <= stored, then write
    test_only = 2,   // pass when z <= stored, no write
    less_write = 3,  // pass when z < stored, then write
};

// Texture formats of Renderer::create_texture.
inline constexpr std::uint8_t texture_format_argb32 = 0;
inline constexpr std::uint8_t texture_format_argb4444 = 1;

// What a renderer needs of the program window. orvane::Window implements it; a renderer
// never owns the window.
class RenderWindow {
public:
    virtual ~RenderWindow() = default;
    // Iconic and not in background mode: renderers skip drawing then.
    virtual bool is_minimized() const = 0;
    virtual std::int32_t client_width() const = 0;
    virtual std::int32_t client_height() const = 0;
    virtual void show_windowed(std::int32_t width, std::int32_t height) = 0;
    virtual void show_borderless() = 0;
    virtual void show_popup(std::int32_t width, std::int32_t height) = 0;
    // Shows a 32-bit top-down ARGB image stretched to the client area.
    virtual void present_gdi(const std::uint32_t* pixels, std::int32_t width, std::int32_t height) = 0;
};

// Everything the engine shows goes through this interface: screen-space geometry in frame
// pixels, already projected by the caller. Main thread only; no operation throws.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual const char* name() const = 0;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual const ScreenMode& screen_mode() const = 0;
    virtual bool set_screen_mode(const ScreenMode& mode) = 0;

    // 0 for a picture without pixels, a size the back end refuses or a device failure.
    // The lowest free slot is reused before a new one is appended.
    virtual TextureId create_texture(const Image& picture, std::uint8_t format) = 0;
    // Only for a picture of exactly the texture's size.
    virtual bool update_texture(TextureId id, const Image& picture) = 0;
    // 0, out-of-range and free handles are ignored.
    virtual void release_texture(TextureId id) = 0;
    // The size as created; false for a handle that is not live.
    virtual bool texture_size(TextureId id, std::int32_t* w, std::int32_t* h) const = 0;

    // Clears colour to 0xFF000000 | rgb and depth to 1, and resets clip, filtering (bilinear),
    // alpha test (off; the reference is kept) and wrap (clamp). false: skip this frame.
    virtual bool begin_frame(std::uint32_t rgb) = 0;
    // Copies the finished frame into screenshot when given (alpha 0xFF), then presents.
    virtual void end_frame(Image* screenshot) = 0;

    // Clips further drawing to rect intersected with the frame; null clips to the frame.
    virtual void set_clip_rect(const IntRect* rect) = 0;
    virtual void set_filtering(bool bilinear) = 0;
    // source is required with a texture; texture 0 fills dest with argb. No depth test.
    virtual void draw_sprite(TextureId id, const IntRect* source, const FloatRect* dest, std::uint32_t argb,
                             BlendMode blend) = 0;
    // A triangle list of count / 3 triangles, both windings; texture 0 draws vertex colour.
    virtual void draw_triangles(TextureId id, const RenderVertex* vertices, std::int32_t count, BlendMode blend,
                                DepthMode depth) = 0;
    // While on, a fragment with alpha <= reference writes neither colour nor depth.
    virtual void set_alpha_test(bool on, std::uint8_t reference) = 0;
    // Repeat or clamp the base texture's coordinates; the mask always clamps.
    virtual void set_texture_wrap(bool repeat) = 0;
    // false, writing nothing, unless the picture has pixels and lies wholly inside the texture.
    virtual bool update_texture_rect(TextureId id, std::int32_t x, std::int32_t y, const Image& picture) = 0;
    // colour = texel rgb x vertex rgb; alpha = vertex alpha x mask alpha.
    virtual void draw_masked_triangles(TextureId id, TextureId mask, const MaskedRenderVertex* vertices,
                                       std::int32_t count, BlendMode blend, DepthMode depth) = 0;
    virtual std::int32_t max_texture_size() const = 0;
    // The whole picture letterboxed into the frame, opaque; the rest of the frame is kept.
    virtual void draw_image_fitted(const Image& picture) = 0;

    // draw_sprite with texture 0.
    void fill_rect(const FloatRect& dest, std::uint32_t argb, BlendMode blend);
    // Masked geometry drawn without the mask, for back ends that cannot apply one.
    void draw_masked_triangles_fallback(TextureId id, TextureId mask, const MaskedRenderVertex* vertices,
                                        std::int32_t count, BlendMode blend, DepthMode depth);
};

// The letterbox fit of a src_w x src_h picture into dst_w x dst_h, centred; with integer set,
// scaled by a whole factor when one fits.
IntRect fit_rect(std::int32_t src_w, std::int32_t src_h, std::int32_t dst_w, std::int32_t dst_h, bool integer);

}  // namespace orvane
