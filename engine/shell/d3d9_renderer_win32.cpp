#include <windows.h>

#include <d3d9.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/log.hpp"
#include "shell/d3d9_renderer.hpp"
#include "shell/window.hpp"

namespace orvane {

namespace d3d9_detail {

int closest_mode(const std::vector<ModeOffer>& offers, std::int32_t w, std::int32_t h) {
    int best = -1;
    std::int64_t best_distance = 0;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const ModeOffer& m = offers[i];
        const std::int64_t distance =
            std::llabs(static_cast<std::int64_t>(m.width) - w) + std::llabs(static_cast<std::int64_t>(m.height) - h);
        if (best < 0 || distance < best_distance ||
            (distance == best_distance && m.refresh_rate > offers[static_cast<std::size_t>(best)].refresh_rate)) {
            best = static_cast<int>(i);
            best_distance = distance;
        }
    }
    return best;
}

std::uint32_t expand_pixel16(std::uint16_t pixel, std::uint32_t format) {
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = pixel & 0x1Fu;
    if (format == static_cast<std::uint32_t>(D3DFMT_R5G6B5)) {
        r = (pixel >> 11) & 0x1Fu;
        g = (pixel >> 5) & 0x3Fu;
        g = (g << 2) | (g >> 4);
    } else {
        r = (pixel >> 10) & 0x1Fu;
        g = (pixel >> 5) & 0x1Fu;
        g = (g << 3) | (g >> 2);
    }
    r = (r << 3) | (r >> 2);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

const char* error_name(long result) {
    switch (static_cast<std::uint32_t>(result)) {
        case 0:
            return "D3D_OK";
        case 0x8007000Eu:
            return "E_OUTOFMEMORY";
        case 0x8876017Cu:
            return "D3DERR_OUTOFVIDEOMEMORY";
        case 0x88760827u:
            return "D3DERR_DRIVERINTERNALERROR";
        case 0x88760868u:
            return "D3DERR_DEVICELOST";
        case 0x88760869u:
            return "D3DERR_DEVICENOTRESET";
        case 0x8876086Au:
            return "D3DERR_NOTAVAILABLE";
        case 0x8876086Cu:
            return "D3DERR_INVALIDCALL";
    }
    return "unbekannt";
}

}  // namespace d3d9_detail

namespace {

using d3d9_detail::error_name;

// Batches hold at most this many vertices before they are drawn.
constexpr std::size_t batch_limit = 60000;

constexpr DWORD fvf_plain = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD fvf_masked = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;
static_assert(fvf_plain == 0x144 && fvf_masked == 0x244);

struct PlainVertex {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(PlainVertex) == 28);

struct MaskedVertex {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v, mask_u, mask_v;
};
static_assert(sizeof(MaskedVertex) == 36);

struct TextureSlot {
    IDirect3DTexture9* texture = nullptr;
    std::int32_t image_width = 0;
    std::int32_t image_height = 0;
    std::int32_t texture_width = 0;
    std::int32_t texture_height = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
};

std::int32_t next_power_of_two(std::int32_t v) {
    std::int32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

std::uint16_t to_argb4444(std::uint32_t argb) {
    auto q = [](std::uint32_t c) { return (c * 15u + 127u) / 255u; };
    return static_cast<std::uint16_t>(q(argb >> 24) << 12 | q((argb >> 16) & 0xFFu) << 8 | q((argb >> 8) & 0xFFu) << 4 |
                                      q(argb & 0xFFu));
}

bool picture_complete(const Image& picture) {
    return picture.width > 0 && picture.height > 0 &&
           picture.pixels.size() >= static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
}

template <typename T>
void release(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

class D3D9Renderer final : public Renderer {
public:
    D3D9Renderer(Window& window, const d3d9_detail::Overrides& overrides) : window_(&window), overrides_(overrides) {}
    ~D3D9Renderer() override;
    D3D9Renderer(const D3D9Renderer&) = delete;
    D3D9Renderer& operator=(const D3D9Renderer&) = delete;

    bool init(const ScreenMode& mode, std::string* error);

    const char* name() const override { return "Direct3D 9"; }
    std::int32_t width() const override { return static_cast<std::int32_t>(params_.BackBufferWidth); }
    std::int32_t height() const override { return static_cast<std::int32_t>(params_.BackBufferHeight); }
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
    std::int32_t max_texture_size() const override { return max_texture_; }
    void draw_image_fitted(const Image& picture) override;

private:
    HWND hwnd() const { return static_cast<HWND>(window_->native_handle()); }
    TextureSlot* live_slot(TextureId id);
    const TextureSlot* live_slot(TextureId id) const;
    bool batch_uses(TextureId id) const;
    void show_window_for(const ScreenMode& mode, const D3DDISPLAYMODE& chosen);
    void take_mode(const ScreenMode& requested);

    void apply_default_states();
    void apply_scissor();
    void apply_filters();
    void prepare_batch(TextureId texture, BlendMode blend, DepthMode depth);
    void flush();
    void apply_blend_and_depth();
    TextureId create_texture_slot(std::int32_t w, std::int32_t h, std::uint8_t format);
    bool upload(TextureSlot& slot, const Image& picture, std::int32_t x, std::int32_t y);
    bool capture_back_buffer(Image& picture);
    bool reset_device(D3DPRESENT_PARAMETERS& parameters);
    void build_present_parameters(const ScreenMode& mode, D3DPRESENT_PARAMETERS& out, const D3DDISPLAYMODE* chosen);
    bool pick_fullscreen_mode(std::int32_t w, std::int32_t h, D3DDISPLAYMODE& out);
    void release_fitted_tiles();

    Window* window_;
    d3d9_detail::Overrides overrides_;
    HMODULE library_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
    D3DCAPS9 caps_{};
    D3DFORMAT desktop_format_ = D3DFMT_X8R8G8B8;
    ScreenMode mode_{};
    std::vector<TextureSlot> slots_;
    IDirect3DSurface9* capture_ = nullptr;

    bool lost_ = false;
    bool in_scene_ = false;
    bool pow2_only_ = false;
    bool square_only_ = false;
    bool a4r4g4b4_ok_ = false;
    bool scissor_ok_ = false;
    bool two_stages_ = false;
    std::int32_t max_texture_ = 2048;

    std::vector<PlainVertex> plain_;
    std::vector<MaskedVertex> masked_;
    bool masked_mode_ = false;
    TextureId batch_texture_ = 0;
    TextureId batch_mask_ = 0;
    BlendMode batch_blend_ = BlendMode::alpha;
    DepthMode batch_depth_ = DepthMode::off;

    bool alpha_test_ = false;
    std::uint8_t alpha_ref_ = 64;
    bool wrap_ = false;
    bool bilinear_ = true;

    IntRect clip_{};
    bool clip_on_ = false;

    std::vector<TextureId> fitted_tiles_;
    std::int32_t fitted_width_ = 0;
    std::int32_t fitted_height_ = 0;
    std::int32_t fitted_tile_ = 0;
};

D3D9Renderer::~D3D9Renderer() {
    for (TextureSlot& s : slots_) release(s.texture);
    release(capture_);
    release(device_);
    release(d3d_);
    if (library_) FreeLibrary(library_);
}

bool D3D9Renderer::init(const ScreenMode& mode, std::string* error) {
    auto fail = [&](const char* text) {
        if (error) *error = text;
        return false;
    };
    library_ = LoadLibraryA(overrides_.library);
    if (!library_) return fail("d3d9.dll fehlt");
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(library_, "Direct3DCreate9")));
    if (!create) return fail("Direct3DCreate9 fehlt in d3d9.dll");
    d3d_ = create(32);  // D3D_SDK_VERSION of the 9.0c runtime
    if (!d3d_) return fail("Direct3DCreate9 gab kein Objekt (DirectX zu alt)");
    if (FAILED(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps_))) return fail("kein HAL-Gerät");

    D3DADAPTER_IDENTIFIER9 id{};
    d3d_->GetAdapterIdentifier(0, 0, &id);
    D3DDISPLAYMODE desktop{};
    if (SUCCEEDED(d3d_->GetAdapterDisplayMode(0, &desktop))) desktop_format_ = desktop.Format;
    pow2_only_ =
        (caps_.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) == D3DPTEXTURECAPS_POW2;
    square_only_ = (caps_.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    max_texture_ = static_cast<std::int32_t>(std::min(caps_.MaxTextureWidth, caps_.MaxTextureHeight));
    if (max_texture_ < 1) max_texture_ = 256;
    a4r4g4b4_ok_ =
        SUCCEEDED(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, desktop_format_, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4));
    scissor_ok_ = (caps_.RasterCaps & D3DPRASTERCAPS_SCISSORTEST) != 0;
    two_stages_ = caps_.MaxSimultaneousTextures >= 2 && caps_.MaxTextureBlendStages >= 2;
    pow2_only_ = pow2_only_ || overrides_.pow2_only;
    square_only_ = square_only_ || overrides_.square_only;
    if (overrides_.max_texture > 0) max_texture_ = std::min(max_texture_, overrides_.max_texture);
    if (overrides_.one_stage) two_stages_ = false;
    if (!two_stages_) log_line("Direct3D 9: nur eine Texturstufe, Masken werden ohne Maske gezeichnet");

    D3DDISPLAYMODE chosen{};
    if (mode.kind == DisplayMode::exclusive && !pick_fullscreen_mode(mode.width, mode.height, chosen)) {
        return fail("kein Vollbildmodus in X8R8G8B8");
    }
    show_window_for(mode, chosen);
    build_present_parameters(mode, params_, mode.kind == DisplayMode::exclusive ? &chosen : nullptr);

    DWORD flags = (caps_.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                      ? D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE
                      : D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    D3DPRESENT_PARAMETERS attempt = params_;
    HRESULT hr = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd(), flags, &attempt, &device_);
    if (FAILED(hr) && (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING)) {
        attempt = params_;
        flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
        hr = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd(), flags, &attempt, &device_);
    }
    if (FAILED(hr)) {
        device_ = nullptr;
        char text[96];
        std::snprintf(text, sizeof(text), "CreateDevice: %s (0x%08lx)", error_name(hr), static_cast<unsigned long>(hr));
        return fail(text);
    }
    params_ = attempt;
    take_mode(mode);
    apply_default_states();

    log_line("Direct3D 9: %s, Treiber %s, %s %ux%u, Format %d, VSync %s, Texturen bis %d, %s%s", id.Description,
             id.Driver, display_mode_name(mode_.kind), params_.BackBufferWidth, params_.BackBufferHeight,
             static_cast<int>(params_.BackBufferFormat), mode_.vsync ? "an" : "aus", max_texture_,
             pow2_only_ ? "nur Zweierpotenzen" : "beliebige Größen", a4r4g4b4_ok_ ? ", A4R4G4B4" : "");
    return true;
}

// The window's shape for a mode; exclusive needs the adapter mode already chosen.
void D3D9Renderer::show_window_for(const ScreenMode& mode, const D3DDISPLAYMODE& chosen) {
    switch (mode.kind) {
        case DisplayMode::borderless:
            window_->show_borderless();
            break;
        case DisplayMode::exclusive:
            window_->show_popup(static_cast<std::int32_t>(chosen.Width), static_cast<std::int32_t>(chosen.Height));
            break;
        default:
            window_->show_windowed(mode.width, mode.height);
            break;
    }
}

// The mode in force once the device took the parameters: exclusive has the back buffer's size,
// borderless the window's client size, window the size asked for.
void D3D9Renderer::take_mode(const ScreenMode& requested) {
    mode_ = requested;
    if (requested.kind == DisplayMode::exclusive) {
        mode_.width = static_cast<std::int32_t>(params_.BackBufferWidth);
        mode_.height = static_cast<std::int32_t>(params_.BackBufferHeight);
    } else if (requested.kind == DisplayMode::borderless) {
        mode_.width = window_->client_width();
        mode_.height = window_->client_height();
    }
}

void D3D9Renderer::build_present_parameters(const ScreenMode& mode, D3DPRESENT_PARAMETERS& out,
                                            const D3DDISPLAYMODE* chosen) {
    out = D3DPRESENT_PARAMETERS{};
    out.hDeviceWindow = hwnd();
    out.SwapEffect = D3DSWAPEFFECT_DISCARD;
    out.BackBufferCount = 1;
    out.PresentationInterval = mode.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    D3DFORMAT adapter_format = D3DFMT_X8R8G8B8;
    if (mode.kind == DisplayMode::exclusive && chosen && chosen->Width != 0) {
        out.Windowed = FALSE;
        out.BackBufferFormat = D3DFMT_X8R8G8B8;
        out.BackBufferWidth = chosen->Width;
        out.BackBufferHeight = chosen->Height;
        out.FullScreen_RefreshRateInHz = chosen->RefreshRate;
    } else {
        out.Windowed = TRUE;
        D3DDISPLAYMODE desktop{};
        if (SUCCEEDED(d3d_->GetAdapterDisplayMode(0, &desktop))) desktop_format_ = desktop.Format;
        out.BackBufferFormat = desktop_format_;
        out.BackBufferWidth = static_cast<UINT>(std::max(window_->client_width(), 1));
        out.BackBufferHeight = static_cast<UINT>(std::max(window_->client_height(), 1));
        adapter_format = desktop_format_;
    }
    out.EnableAutoDepthStencil = TRUE;
    out.AutoDepthStencilFormat = D3DFMT_D16;
    for (D3DFORMAT f : {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D16}) {
        if (SUCCEEDED(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter_format, D3DUSAGE_DEPTHSTENCIL,
                                              D3DRTYPE_SURFACE, f)) &&
            SUCCEEDED(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, adapter_format, out.BackBufferFormat, f))) {
            out.AutoDepthStencilFormat = f;
            break;
        }
    }
}

bool D3D9Renderer::pick_fullscreen_mode(std::int32_t w, std::int32_t h, D3DDISPLAYMODE& out) {
    std::vector<d3d9_detail::ModeOffer> offers;
    std::vector<D3DDISPLAYMODE> modes;
    const UINT count = d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE m{};
        if (FAILED(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m))) continue;
        modes.push_back(m);
        offers.push_back({m.Width, m.Height, m.RefreshRate});
    }
    const int best = d3d9_detail::closest_mode(offers, w, h);
    if (best < 0) return false;
    out = modes[static_cast<std::size_t>(best)];
    if (static_cast<std::int64_t>(out.Width) != w || static_cast<std::int64_t>(out.Height) != h) {
        log_line("Direct3D 9: Vollbildmodus %dx%d fehlt, nehme %ux%u", w, h, out.Width, out.Height);
    }
    return true;
}

bool D3D9Renderer::reset_device(D3DPRESENT_PARAMETERS& parameters) {
    release(capture_);
    D3DPRESENT_PARAMETERS attempt = parameters;
    const HRESULT hr = device_->Reset(&attempt);
    if (FAILED(hr)) {
        log_line(LogLevel::error, "Direct3D 9: Reset %ux%u %s: %s", parameters.BackBufferWidth,
                 parameters.BackBufferHeight, parameters.Windowed ? "Fenster" : "Vollbild", error_name(hr));
        if (hr == D3DERR_DEVICELOST) lost_ = true;
        return false;
    }
    lost_ = false;
    params_ = attempt;
    apply_default_states();
    return true;
}

void D3D9Renderer::apply_default_states() {
    device_->SetFVF(fvf_plain);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device_->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, alpha_test_ ? TRUE : FALSE);
    device_->SetRenderState(D3DRS_ALPHAREF, alpha_ref_);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    const DWORD address = wrap_ ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    if (two_stages_) {
        device_->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device_->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    }
    apply_filters();
    apply_scissor();
}

void D3D9Renderer::apply_filters() {
    const DWORD filter = bilinear_ ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    if (two_stages_) {
        device_->SetSamplerState(1, D3DSAMP_MINFILTER, filter);
        device_->SetSamplerState(1, D3DSAMP_MAGFILTER, filter);
    }
}

void D3D9Renderer::apply_scissor() {
    if (!scissor_ok_) return;
    if (clip_on_) {
        const RECT r{clip_.x, clip_.y, clip_.x + clip_.w, clip_.y + clip_.h};
        device_->SetScissorRect(&r);
    }
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, clip_on_ ? TRUE : FALSE);
}

bool D3D9Renderer::set_screen_mode(const ScreenMode& mode) {
    if (in_scene_) return false;
    const ScreenMode old = mode_;
    if (old.kind == DisplayMode::exclusive && mode.kind != DisplayMode::exclusive && !lost_) {
        // Leave exclusive mode first, so that the display returns to the desktop.
        D3DPRESENT_PARAMETERS windowed{};
        build_present_parameters(ScreenMode{DisplayMode::window, old.width, old.height, old.vsync}, windowed, nullptr);
        reset_device(windowed);
    }
    D3DDISPLAYMODE chosen{};
    if (mode.kind == DisplayMode::exclusive && !pick_fullscreen_mode(mode.width, mode.height, chosen)) return false;
    flush();
    show_window_for(mode, chosen);
    D3DPRESENT_PARAMETERS parameters{};
    build_present_parameters(mode, parameters, mode.kind == DisplayMode::exclusive ? &chosen : nullptr);
    if (reset_device(parameters) || lost_) {
        // A lost device takes the parameters at its next reset in begin_frame.
        if (lost_) params_ = parameters;
        take_mode(mode);
        window_->take_resized();
        log_line("Direct3D 9: %s %ux%u, VSync %s", display_mode_name(mode_.kind), params_.BackBufferWidth,
                 params_.BackBufferHeight, mode_.vsync ? "an" : "aus");
        return true;
    }
    log_line(LogLevel::error, "Direct3D 9: %s %dx%d abgelehnt, bleibe bei %s", display_mode_name(mode.kind), mode.width,
             mode.height, display_mode_name(old.kind));
    ScreenMode restored = old;
    if (old.kind == DisplayMode::window) {
        window_->show_windowed(old.width, old.height);
    } else {
        window_->show_borderless();
        restored.kind = DisplayMode::borderless;
    }
    build_present_parameters(restored, parameters, nullptr);
    reset_device(parameters);
    mode_ = restored;
    return false;
}

bool D3D9Renderer::begin_frame(std::uint32_t rgb) {
    if (in_scene_ || window_->is_minimized()) return false;
    if (lost_) {
        const HRESULT hr = device_->TestCooperativeLevel();
        if (hr == D3DERR_DEVICENOTRESET) {
            D3DDISPLAYMODE chosen{};
            const bool exclusive =
                mode_.kind == DisplayMode::exclusive && pick_fullscreen_mode(mode_.width, mode_.height, chosen);
            D3DPRESENT_PARAMETERS parameters{};
            build_present_parameters(mode_, parameters, exclusive ? &chosen : nullptr);
            if (!reset_device(parameters)) return false;
            log_line("Direct3D 9: Gerät nach Verlust zurückgesetzt");
        } else if (FAILED(hr)) {
            return false;
        }
        lost_ = false;
    }
    if (mode_.kind != DisplayMode::exclusive &&
        (static_cast<UINT>(std::max(window_->client_width(), 1)) != params_.BackBufferWidth ||
         static_cast<UINT>(std::max(window_->client_height(), 1)) != params_.BackBufferHeight)) {
        D3DPRESENT_PARAMETERS parameters{};
        build_present_parameters(mode_, parameters, nullptr);
        if (!reset_device(parameters)) return false;
        if (mode_.kind == DisplayMode::window) {
            mode_.width = window_->client_width();
            mode_.height = window_->client_height();
        }
    }
    if (FAILED(device_->BeginScene())) return false;
    in_scene_ = true;
    clip_on_ = false;
    bilinear_ = true;
    alpha_test_ = false;
    wrap_ = false;
    plain_.clear();
    masked_.clear();
    masked_mode_ = false;
    batch_texture_ = 0;
    batch_mask_ = 0;
    apply_default_states();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | rgb, 1.0f, 0);
    return true;
}

void D3D9Renderer::end_frame(Image* screenshot) {
    if (!in_scene_) return;
    flush();
    device_->EndScene();
    in_scene_ = false;
    if (screenshot && !capture_back_buffer(*screenshot)) *screenshot = Image{};
    if (device_->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) {
        lost_ = true;
        log_line("Direct3D 9: Gerät verloren");
    }
}

bool D3D9Renderer::capture_back_buffer(Image& picture) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return false;
    D3DSURFACE_DESC desc{};
    if (FAILED(back->GetDesc(&desc))) {
        back->Release();
        return false;
    }
    if (capture_) {
        D3DSURFACE_DESC have{};
        capture_->GetDesc(&have);
        if (have.Width != desc.Width || have.Height != desc.Height || have.Format != desc.Format) release(capture_);
    }
    if (!capture_ && FAILED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                 D3DPOOL_SYSTEMMEM, &capture_, nullptr))) {
        capture_ = nullptr;
        back->Release();
        return false;
    }
    const HRESULT hr = device_->GetRenderTargetData(back, capture_);
    back->Release();
    if (FAILED(hr)) {
        log_line(LogLevel::error, "Direct3D 9: GetRenderTargetData: %s", error_name(hr));
        return false;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(capture_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
    picture.width = static_cast<std::int32_t>(desc.Width);
    picture.height = static_cast<std::int32_t>(desc.Height);
    picture.pixels.assign(static_cast<std::size_t>(desc.Width) * desc.Height, 0);
    const bool two_bytes =
        desc.Format == D3DFMT_R5G6B5 || desc.Format == D3DFMT_X1R5G5B5 || desc.Format == D3DFMT_A1R5G5B5;
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row =
            static_cast<const std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        std::uint32_t* out = picture.pixels.data() + static_cast<std::size_t>(y) * desc.Width;
        for (UINT x = 0; x < desc.Width; ++x) {
            if (two_bytes) {
                std::uint16_t v;
                std::memcpy(&v, row + x * 2, 2);
                out[x] = d3d9_detail::expand_pixel16(v, static_cast<std::uint32_t>(desc.Format));
            } else {
                std::uint32_t v;
                std::memcpy(&v, row + x * 4, 4);
                out[x] = v | 0xFF000000u;
            }
        }
    }
    capture_->UnlockRect();
    return true;
}

TextureSlot* D3D9Renderer::live_slot(TextureId id) {
    if (id == 0 || id > slots_.size() || !slots_[id - 1].texture) return nullptr;
    return &slots_[id - 1];
}

const TextureSlot* D3D9Renderer::live_slot(TextureId id) const {
    if (id == 0 || id > slots_.size() || !slots_[id - 1].texture) return nullptr;
    return &slots_[id - 1];
}

bool D3D9Renderer::batch_uses(TextureId id) const {
    if (plain_.empty() && masked_.empty()) return false;
    return batch_texture_ == id || (masked_mode_ && batch_mask_ == id);
}

TextureId D3D9Renderer::create_texture_slot(std::int32_t w, std::int32_t h, std::uint8_t format) {
    if (w <= 0 || h <= 0 || w > max_texture_ || h > max_texture_) {
        log_line(LogLevel::error, "Direct3D 9: Textur %dx%d zu groß (höchstens %d)", w, h, max_texture_);
        return 0;
    }
    TextureSlot slot;
    slot.image_width = w;
    slot.image_height = h;
    slot.texture_width = pow2_only_ ? next_power_of_two(w) : w;
    slot.texture_height = pow2_only_ ? next_power_of_two(h) : h;
    if (square_only_) {
        slot.texture_width = slot.texture_height = std::max(slot.texture_width, slot.texture_height);
    }
    slot.format = (format == texture_format_argb4444 && a4r4g4b4_ok_) ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8;
    const HRESULT hr =
        device_->CreateTexture(static_cast<UINT>(slot.texture_width), static_cast<UINT>(slot.texture_height), 1, 0,
                               slot.format, D3DPOOL_MANAGED, &slot.texture, nullptr);
    if (FAILED(hr)) {
        log_line(LogLevel::error, "Direct3D 9: CreateTexture %dx%d: %s", slot.texture_width, slot.texture_height,
                 error_name(hr));
        return 0;
    }
    auto free_slot = std::find_if(slots_.begin(), slots_.end(), [](const TextureSlot& s) { return !s.texture; });
    if (free_slot != slots_.end()) {
        *free_slot = slot;
        return static_cast<TextureId>(free_slot - slots_.begin() + 1);
    }
    slots_.push_back(slot);
    return static_cast<TextureId>(slots_.size());
}

// Writes the picture's region at (x, y), of the slot's image size, into the whole texture; the
// padding that a power-of-two or square texture adds repeats the last column and row.
bool D3D9Renderer::upload(TextureSlot& slot, const Image& picture, std::int32_t x, std::int32_t y) {
    if (!picture_complete(picture) || x < 0 || y < 0 ||
        static_cast<std::int64_t>(x) + slot.image_width > picture.width ||
        static_cast<std::int64_t>(y) + slot.image_height > picture.height) {
        return false;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(slot.texture->LockRect(0, &locked, nullptr, 0))) return false;
    for (std::int32_t i = 0; i < slot.texture_height; ++i) {
        const std::int32_t source_row = y + std::min(i, slot.image_height - 1);
        const std::uint32_t* src =
            picture.pixels.data() + static_cast<std::size_t>(source_row) * static_cast<std::size_t>(picture.width) + x;
        auto* row = static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(i) * locked.Pitch;
        if (slot.format == D3DFMT_A8R8G8B8) {
            auto* out = reinterpret_cast<std::uint32_t*>(row);
            std::memcpy(out, src, static_cast<std::size_t>(slot.image_width) * 4);
            std::fill(out + slot.image_width, out + slot.texture_width, src[slot.image_width - 1]);
        } else {
            auto* out = reinterpret_cast<std::uint16_t*>(row);
            for (std::int32_t j = 0; j < slot.texture_width; ++j) {
                out[j] = to_argb4444(src[std::min(j, slot.image_width - 1)]);
            }
        }
    }
    slot.texture->UnlockRect(0);
    return true;
}

TextureId D3D9Renderer::create_texture(const Image& picture, std::uint8_t format) {
    if (!picture_complete(picture)) return 0;
    const TextureId id = create_texture_slot(picture.width, picture.height, format);
    if (id == 0) return 0;
    if (!upload(slots_[id - 1], picture, 0, 0)) {
        release_texture(id);
        return 0;
    }
    return id;
}

bool D3D9Renderer::update_texture(TextureId id, const Image& picture) {
    TextureSlot* slot = live_slot(id);
    if (!slot || picture.width != slot->image_width || picture.height != slot->image_height ||
        !picture_complete(picture)) {
        return false;
    }
    if (batch_uses(id)) flush();
    return upload(*slot, picture, 0, 0);
}

bool D3D9Renderer::update_texture_rect(TextureId id, std::int32_t x, std::int32_t y, const Image& picture) {
    TextureSlot* slot = live_slot(id);
    if (!slot || !picture_complete(picture) || x < 0 || y < 0 ||
        static_cast<std::int64_t>(x) + picture.width > slot->image_width ||
        static_cast<std::int64_t>(y) + picture.height > slot->image_height) {
        return false;
    }
    if (batch_uses(id)) flush();
    // A rectangle that reaches the image's right or bottom edge also renews the padding behind
    // it, which repeats that edge (bilinear sampling at the edge reads it).
    const std::int32_t right = x + picture.width == slot->image_width ? slot->texture_width : x + picture.width;
    const std::int32_t bottom = y + picture.height == slot->image_height ? slot->texture_height : y + picture.height;
    const RECT area{x, y, right, bottom};
    D3DLOCKED_RECT locked{};
    if (FAILED(slot->texture->LockRect(0, &locked, &area, 0))) return false;
    for (std::int32_t i = 0; i < bottom - y; ++i) {
        const std::uint32_t* src =
            picture.pixels.data() + static_cast<std::size_t>(std::min(i, picture.height - 1)) * picture.width;
        auto* row = static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(i) * locked.Pitch;
        for (std::int32_t j = 0; j < right - x; ++j) {
            const std::uint32_t c = src[std::min(j, picture.width - 1)];
            if (slot->format == D3DFMT_A8R8G8B8) {
                reinterpret_cast<std::uint32_t*>(row)[j] = c;
            } else {
                reinterpret_cast<std::uint16_t*>(row)[j] = to_argb4444(c);
            }
        }
    }
    slot->texture->UnlockRect(0);
    return true;
}

void D3D9Renderer::release_texture(TextureId id) {
    TextureSlot* slot = live_slot(id);
    if (!slot) return;
    if (batch_uses(id)) flush();
    release(slot->texture);
    *slot = TextureSlot{};
}

bool D3D9Renderer::texture_size(TextureId id, std::int32_t* w, std::int32_t* h) const {
    const TextureSlot* slot = live_slot(id);
    if (!slot) return false;
    if (w) *w = slot->image_width;
    if (h) *h = slot->image_height;
    return true;
}

void D3D9Renderer::prepare_batch(TextureId texture, BlendMode blend, DepthMode depth) {
    if (masked_mode_ && !masked_.empty()) {
        flush();
    } else if (!plain_.empty() && (texture != batch_texture_ || blend != batch_blend_ || depth != batch_depth_ ||
                                   plain_.size() >= batch_limit)) {
        flush();
    }
    batch_texture_ = texture;
    batch_blend_ = blend;
    batch_depth_ = depth;
    masked_mode_ = false;
}

void D3D9Renderer::apply_blend_and_depth() {
    switch (batch_blend_) {
        case BlendMode::opaque:
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            break;
        case BlendMode::additive:
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            break;
        default:
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            break;
    }
    device_->SetRenderState(D3DRS_ZENABLE, batch_depth_ != DepthMode::off ? D3DZB_TRUE : D3DZB_FALSE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE,
                            batch_depth_ == DepthMode::test_write || batch_depth_ == DepthMode::less_write);
    device_->SetRenderState(D3DRS_ZFUNC, batch_depth_ == DepthMode::less_write ? D3DCMP_LESS : D3DCMP_LESSEQUAL);
}

void D3D9Renderer::flush() {
    if (!in_scene_) {
        plain_.clear();
        masked_.clear();
        return;
    }
    if (!masked_.empty()) {
        const TextureSlot* tex = live_slot(batch_texture_);
        const TextureSlot* mask = live_slot(batch_mask_);
        device_->SetFVF(fvf_masked);
        device_->SetTexture(0, tex ? tex->texture : nullptr);
        device_->SetTexture(1, mask ? mask->texture : nullptr);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, tex ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, mask ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        apply_blend_and_depth();
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(masked_.size() / 3), masked_.data(),
                                 sizeof(MaskedVertex));
        device_->SetTexture(1, nullptr);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device_->SetFVF(fvf_plain);
        masked_.clear();
        masked_mode_ = false;
    }
    if (!plain_.empty()) {
        const TextureSlot* tex = live_slot(batch_texture_);
        device_->SetTexture(0, tex ? tex->texture : nullptr);
        const DWORD op = tex ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
        device_->SetTextureStageState(0, D3DTSS_COLOROP, op);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
        apply_blend_and_depth();
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(plain_.size() / 3), plain_.data(),
                                 sizeof(PlainVertex));
        plain_.clear();
    }
}

void D3D9Renderer::draw_sprite(TextureId id, const IntRect* source, const FloatRect* dest, std::uint32_t argb,
                               BlendMode blend) {
    if (!in_scene_ || !dest) return;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    if (id != 0) {
        const TextureSlot* slot = live_slot(id);
        if (!slot || !source) return;
        const float tw = static_cast<float>(slot->texture_width);
        const float th = static_cast<float>(slot->texture_height);
        u0 = static_cast<float>(source->x) / tw;
        v0 = static_cast<float>(source->y) / th;
        u1 = static_cast<float>(static_cast<std::int64_t>(source->x) + source->w) / tw;
        v1 = static_cast<float>(static_cast<std::int64_t>(source->y) + source->h) / th;
    }
    prepare_batch(id, blend, DepthMode::off);
    // Direct3D 9 puts pixel centres on whole coordinates, ours lie at +0.5.
    const float x0 = dest->x - 0.5f;
    const float y0 = dest->y - 0.5f;
    const float x1 = dest->x + dest->w - 0.5f;
    const float y1 = dest->y + dest->h - 0.5f;
    const PlainVertex tl{x0, y0, 0, 1, argb, u0, v0};
    const PlainVertex tr{x1, y0, 0, 1, argb, u1, v0};
    const PlainVertex br{x1, y1, 0, 1, argb, u1, v1};
    const PlainVertex bl{x0, y1, 0, 1, argb, u0, v1};
    plain_.insert(plain_.end(), {tl, tr, br, tl, br, bl});
}

void D3D9Renderer::draw_triangles(TextureId id, const RenderVertex* vertices, std::int32_t count, BlendMode blend,
                                  DepthMode depth) {
    if (!in_scene_ || !vertices || count <= 2) return;
    float su = 1.0f;
    float sv = 1.0f;
    if (id != 0) {
        const TextureSlot* slot = live_slot(id);
        if (!slot) return;
        su = static_cast<float>(slot->image_width) / static_cast<float>(slot->texture_width);
        sv = static_cast<float>(slot->image_height) / static_cast<float>(slot->texture_height);
    }
    prepare_batch(id, blend, depth);
    const std::int32_t whole = count / 3 * 3;
    for (std::int32_t i = 0; i < whole; i += 3) {
        if (plain_.size() + 3 > batch_limit) {
            flush();
            prepare_batch(id, blend, depth);
        }
        for (std::int32_t k = i; k < i + 3; ++k) {
            const RenderVertex& v = vertices[k];
            plain_.push_back(PlainVertex{v.x - 0.5f, v.y - 0.5f, v.z, 1.0f, v.argb, v.u * su, v.v * sv});
        }
    }
}

void D3D9Renderer::draw_masked_triangles(TextureId id, TextureId mask, const MaskedRenderVertex* vertices,
                                         std::int32_t count, BlendMode blend, DepthMode depth) {
    if (!in_scene_ || !vertices || count <= 2) return;
    if (!two_stages_) {
        draw_masked_triangles_fallback(id, mask, vertices, count, blend, depth);
        return;
    }
    const TextureSlot* tex = live_slot(id);
    const TextureSlot* msk = live_slot(mask);
    if ((id != 0 && !tex) || (mask != 0 && !msk)) return;
    const float su = tex ? static_cast<float>(tex->image_width) / static_cast<float>(tex->texture_width) : 1.0f;
    const float sv = tex ? static_cast<float>(tex->image_height) / static_cast<float>(tex->texture_height) : 1.0f;
    const float mu = msk ? static_cast<float>(msk->image_width) / static_cast<float>(msk->texture_width) : 1.0f;
    const float mv = msk ? static_cast<float>(msk->image_height) / static_cast<float>(msk->texture_height) : 1.0f;
    auto start = [&] {
        if (!plain_.empty() ||
            (!masked_.empty() && (batch_texture_ != id || batch_mask_ != mask || batch_blend_ != blend ||
                                  batch_depth_ != depth || masked_.size() >= batch_limit))) {
            flush();
        }
        batch_texture_ = id;
        batch_mask_ = mask;
        batch_blend_ = blend;
        batch_depth_ = depth;
        masked_mode_ = true;
    };
    start();
    const std::int32_t whole = count / 3 * 3;
    for (std::int32_t i = 0; i < whole; i += 3) {
        if (masked_.size() + 3 > batch_limit) {
            flush();
            start();
        }
        for (std::int32_t k = i; k < i + 3; ++k) {
            const MaskedRenderVertex& v = vertices[k];
            masked_.push_back(MaskedVertex{v.x - 0.5f, v.y - 0.5f, v.z, 1.0f, v.argb, v.u * su, v.v * sv, v.mask_u * mu,
                                           v.mask_v * mv});
        }
    }
}

void D3D9Renderer::set_alpha_test(bool on, std::uint8_t reference) {
    if (on == alpha_test_ && reference == alpha_ref_) return;
    flush();
    alpha_test_ = on;
    alpha_ref_ = reference;
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, on ? TRUE : FALSE);
    device_->SetRenderState(D3DRS_ALPHAREF, reference);
}

void D3D9Renderer::set_filtering(bool bilinear) {
    if (bilinear == bilinear_) return;
    flush();
    bilinear_ = bilinear;
    apply_filters();
}

void D3D9Renderer::set_texture_wrap(bool repeat) {
    if (repeat == wrap_) return;
    flush();
    wrap_ = repeat;
    const DWORD address = repeat ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
}

void D3D9Renderer::set_clip_rect(const IntRect* rect) {
    flush();
    clip_on_ = rect != nullptr;
    if (rect) {
        const std::int64_t x0 = std::max<std::int64_t>(rect->x, 0);
        const std::int64_t y0 = std::max<std::int64_t>(rect->y, 0);
        const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(rect->x) + rect->w, width());
        const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(rect->y) + rect->h, height());
        clip_ = IntRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                        static_cast<std::int32_t>(std::max<std::int64_t>(x1 - x0, 0)),
                        static_cast<std::int32_t>(std::max<std::int64_t>(y1 - y0, 0))};
    }
    if (in_scene_) apply_scissor();
}

void D3D9Renderer::release_fitted_tiles() {
    for (TextureId id : fitted_tiles_) release_texture(id);
    fitted_tiles_.clear();
}

void D3D9Renderer::draw_image_fitted(const Image& picture) {
    if (!in_scene_ || !picture_complete(picture)) return;
    const std::int32_t tile = std::min(max_texture_, 4096);
    if (picture.width != fitted_width_ || picture.height != fitted_height_ || tile != fitted_tile_) {
        release_fitted_tiles();
        for (std::int32_t ty = 0; ty < picture.height; ty += tile) {
            for (std::int32_t tx = 0; tx < picture.width; tx += tile) {
                fitted_tiles_.push_back(
                    create_texture_slot(std::min(picture.width - tx, tile), std::min(picture.height - ty, tile), 0));
            }
        }
        fitted_width_ = picture.width;
        fitted_height_ = picture.height;
        fitted_tile_ = tile;
    }
    const IntRect dest = fit_rect(picture.width, picture.height, width(), height(), false);
    const float sx = static_cast<float>(dest.w) / static_cast<float>(picture.width);
    const float sy = static_cast<float>(dest.h) / static_cast<float>(picture.height);
    const bool previous = bilinear_;
    const bool scaled = dest.w != picture.width || dest.h != picture.height;
    if (scaled != bilinear_) {
        flush();
        bilinear_ = scaled;
        apply_filters();
    }
    const std::int32_t columns = (picture.width + tile - 1) / tile;
    for (std::size_t i = 0; i < fitted_tiles_.size(); ++i) {
        TextureSlot* slot = live_slot(fitted_tiles_[i]);
        if (!slot) continue;
        const std::int32_t tx = static_cast<std::int32_t>(i % static_cast<std::size_t>(columns)) * tile;
        const std::int32_t ty = static_cast<std::int32_t>(i / static_cast<std::size_t>(columns)) * tile;
        flush();
        upload(*slot, picture, tx, ty);
        const IntRect source{0, 0, slot->image_width, slot->image_height};
        const FloatRect to{static_cast<float>(tx) * sx + static_cast<float>(dest.x),
                           static_cast<float>(ty) * sy + static_cast<float>(dest.y),
                           static_cast<float>(slot->image_width) * sx, static_cast<float>(slot->image_height) * sy};
        draw_sprite(fitted_tiles_[i], &source, &to, 0xFFFFFFFFu, BlendMode::opaque);
    }
    flush();
    if (bilinear_ != previous) {
        bilinear_ = previous;
        apply_filters();
    }
}

}  // namespace

namespace d3d9_detail {

std::unique_ptr<Renderer> create_with(Window& window, const ScreenMode& mode, std::string* error,
                                      const Overrides& overrides) {
    auto renderer = std::make_unique<D3D9Renderer>(window, overrides);
    if (!renderer->init(mode, error)) return nullptr;  // the destructor frees all it made
    return renderer;
}

}  // namespace d3d9_detail

std::unique_ptr<Renderer> create_d3d9_renderer(Window& window, const ScreenMode& mode, std::string* error) {
    return d3d9_detail::create_with(window, mode, error, d3d9_detail::Overrides{});
}

}  // namespace orvane
