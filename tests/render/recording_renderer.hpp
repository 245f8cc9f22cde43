/*
 * Stands in for a real renderer in tests: it draws nothing, and keeps what it was asked to draw so
 * that a test can inspect it afterwards. Texture calls are answered from a table of sizes, which
 * lets code that creates, updates and measures textures run as usual. Operations without a record
 * here do nothing or return a fixed answer.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "render/renderer.hpp"

namespace orvane::test {

// Records the draw calls and texture traffic of the GUI and text code.
class RecordingRenderer : public Renderer {
public:
    struct Sprite {
        TextureId id;
        IntRect source;
        FloatRect dest;
        std::uint32_t argb;
        BlendMode blend;
    };
    struct Triangles {
        TextureId id;
        std::vector<RenderVertex> vertices;
        BlendMode blend;
        DepthMode depth;
    };

    std::vector<Sprite> sprites;
    std::vector<Triangles> triangles;
    int creates = 0;
    int updates = 0;
    std::vector<TextureId> released;
    // Set this to make every later create_texture call fail, to test how a caller copes without
    // textures.
    bool refuse_textures = false;

    const char* name() const override { return "Recording"; }
    std::int32_t width() const override { return mode_.width; }
    std::int32_t height() const override { return mode_.height; }
    const ScreenMode& screen_mode() const override { return mode_; }
    bool set_screen_mode(const ScreenMode& mode) override {
        mode_ = mode;
        return true;
    }
    TextureId create_texture(const Image& picture, std::uint8_t) override {
        // Id 0 means no texture, so a refused or empty picture returns it and is not counted.
        if (refuse_textures || picture.empty()) return 0;
        ++creates;
        sizes_.push_back({picture.width, picture.height});
        // Ids start at 1 and are the position in sizes_ plus one: the first texture is 1 and its
        // size is sizes_[0].
        return static_cast<TextureId>(sizes_.size());
    }
    bool update_texture(TextureId id, const Image& picture) override {
        // An update must name a known texture and keep its size. The id is checked first, because
        // id 0 would make id - 1 wrap round.
        if (id == 0 || id > sizes_.size() || sizes_[id - 1].w != picture.width || sizes_[id - 1].h != picture.height)
            return false;
        ++updates;
        return true;
    }
    // Only noted. The size entry stays, so ids are not reused and a released id still reports its
    // size.
    void release_texture(TextureId id) override { released.push_back(id); }
    bool texture_size(TextureId id, std::int32_t* w, std::int32_t* h) const override {
        if (id == 0 || id > sizes_.size()) return false;
        if (w != nullptr) *w = sizes_[id - 1].w;
        if (h != nullptr) *h = sizes_[id - 1].h;
        return true;
    }
    bool begin_frame(std::uint32_t) override { return true; }
    void end_frame(Image*) override {}
    void set_clip_rect(const IntRect*) override {}
    void set_filtering(bool) override {}
    void draw_sprite(TextureId id, const IntRect* source, const FloatRect* dest, std::uint32_t argb,
                     BlendMode blend) override {
        // A null source is stored as an empty rectangle; dest is dereferenced and must not be
        // null.
        sprites.push_back(Sprite{id, source != nullptr ? *source : IntRect{}, *dest, argb, blend});
    }
    void draw_triangles(TextureId id, const RenderVertex* v, std::int32_t count, BlendMode blend,
                        DepthMode depth) override {
        // Copies the vertices, so the caller may reuse its buffer after the call.
        triangles.push_back(Triangles{id, std::vector<RenderVertex>(v, v + count), blend, depth});
    }
    void set_alpha_test(bool, std::uint8_t) override {}
    void set_texture_wrap(bool) override {}
    bool update_texture_rect(TextureId, std::int32_t, std::int32_t, const Image&) override { return false; }
    void draw_masked_triangles(TextureId, TextureId, const MaskedRenderVertex*, std::int32_t, BlendMode,
                               DepthMode) override {}
    std::int32_t max_texture_size() const override { return 4096; }
    void draw_image_fitted(const Image&) override {}

    // Forgets the draw calls only. Texture counts, releases and sizes stay, so ids handed out
    // earlier remain valid.
    void clear() {
        sprites.clear();
        triangles.clear();
    }

private:
    struct Size {
        std::int32_t w, h;
    };
    ScreenMode mode_{DisplayMode::window, 1024, 768, false};
    std::vector<Size> sizes_;
};

}  // namespace orvane::test
