#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/renderer.hpp"
#include "render/soft_raster.hpp"

namespace orvane {

namespace soft_detail {
struct SpanShader;
}

// The software back end: a 32-bit frame buffer and a float depth buffer in memory, drawn by
// its own 28.4 fixed-point rasteriser with the top-left fill rule. With a window it follows
// the client size and shows frames through RenderWindow::present_gdi ("GDI"); with a null
// window it renders off-screen at the mode's size ("Software").
class SoftRenderer final : public Renderer {
public:
    SoftRenderer(RenderWindow* window, const ScreenMode& mode);
    ~SoftRenderer() override;

    const char* name() const override;
    std::int32_t width() const override { return width_; }
    std::int32_t height() const override { return height_; }
    const ScreenMode& screen_mode() const override { return mode_; }
    bool set_screen_mode(const ScreenMode& mode) override;

    TextureId create_texture(const Image& picture, std::uint8_t format) override;
    bool update_texture(TextureId id, const Image& picture) override;
    void release_texture(TextureId id) override;
    bool texture_size(TextureId id, std::int32_t* w, std::int32_t* h) const override;

    bool begin_frame(std::uint32_t rgb) override;
    void end_frame(Image* screenshot) override;

    void set_clip_rect(const IntRect* rect) override;
    void set_filtering(bool bilinear) override;
    void draw_sprite(TextureId id, const IntRect* source, const FloatRect* dest, std::uint32_t argb,
                     BlendMode blend) override;
    void draw_triangles(TextureId id, const RenderVertex* vertices, std::int32_t count, BlendMode blend,
                        DepthMode depth) override;
    void set_alpha_test(bool on, std::uint8_t reference) override;
    void set_texture_wrap(bool repeat) override;
    bool update_texture_rect(TextureId id, std::int32_t x, std::int32_t y, const Image& picture) override;
    void draw_masked_triangles(TextureId id, TextureId mask, const MaskedRenderVertex* vertices, std::int32_t count,
                               BlendMode blend, DepthMode depth) override;
    std::int32_t max_texture_size() const override { return 4096; }
    void draw_image_fitted(const Image& picture) override;

    // Reallocates both buffers when the size changes (sizes below 1 become 1) and resets the clip.
    void resize(std::int32_t w, std::int32_t h);

    // The largest frame edge; larger requests are cut to it.
    static constexpr std::int32_t max_frame_size = 16384;

    // Off: every span takes the chunked path, which draws the same pixels as the eight-pixel
    // one; tests compare the two.
    void set_wide_spans(bool on) { wide_spans_ = on; }

private:
    const SoftTexture* live(TextureId id) const;
    soft_detail::SpanShader shader(const SoftTexture* texture, const SoftTexture* mask, BlendMode blend,
                                   DepthMode depth);
    void log_mode() const;

    RenderWindow* window_ = nullptr;
    ScreenMode mode_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint32_t> colour_;
    std::vector<float> depth_;
    std::vector<SoftTexture> textures_;
    IntRect clip_;
    std::uint8_t filter_ = 1;
    bool alpha_test_ = false;
    bool wrap_ = false;
    std::uint8_t alpha_reference_ = 64;
    std::vector<std::int32_t> fitted_columns_;
    // Whether a draw may have written depth since the depth buffer was last all 1.0.
    bool depth_written_ = false;
    bool wide_spans_ = true;
};

// Never fails. With a window the frame takes its client size; without one the mode's size.
std::unique_ptr<Renderer> create_soft_renderer(RenderWindow* window, const ScreenMode& mode);

// The off-screen form.
inline std::unique_ptr<Renderer> create_soft_renderer(const ScreenMode& mode) {
    return create_soft_renderer(nullptr, mode);
}

}  // namespace orvane
