/*
 * Generates short test movies whose pictures can be computed again from the frame number.
 * sample_movie_pixel defines the intended colour of a pixel, and both the ASF and the AVI builder
 * draw their frames from it, so the two containers show the same content. The ASF path converts to
 * planar YUV and can add a tone; the AVI path keeps RGB and has no sound. write_sample_movies
 * stores the listed movies as ASF, plus one broken file.
 */
#include "sample_game/sample_movies.hpp"

#include <algorithm>

#include "sample_game/sample_parts.hpp"

namespace orvane::sample {
namespace {

// Keep both sizes even: sample_movie_asf takes one chroma sample for each 2 x 2 block and relies
// on edges at even positions.
constexpr std::uint32_t bar_width = 16;
constexpr std::uint32_t code_rows = 16;

unsigned char clamp_byte(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

// BT.601 with the video range, in integers so that every platform writes the same bytes.
void to_yuv(std::uint32_t rgb, int& y, int& u, int& v) {
    const int r = static_cast<int>(rgb >> 16 & 0xFF);
    const int g = static_cast<int>(rgb >> 8 & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    // White gives 235 and black 16. The chroma weights add up to zero, so greys get exactly 128 in
    // u and v.
    y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

}  // namespace

std::vector<SampleMovie> sample_movies() {
    return {
        {"DUNMERE.WMV", 0x2040C0, 25, false}, {"Skarn.WMV", 0x20A040, 25, false}, {"OEM.WMV", 0xC08020, 25, false},
        {"INTRO.WMV", 0xA02060, 50, true},    {"act1.WMV", 0x208080, 25, false},
    };
}

std::uint32_t sample_movie_pixel(const SampleMovie& movie, std::uint32_t frame, std::uint32_t x, std::uint32_t y) {
    if (y < code_rows) {
        // Needs x below 128, or the subtraction wraps. Frame 5 is 00000101, so the blocks at x 80
        // to 95 and 112 to 127 are white. Only the low 8 bits of the frame number fit.
        const std::uint32_t bit = 7 - x / 16;
        return (frame >> bit & 1) ? 0xFFFFFF : 0x000000;
    }
    // Frame 5 puts the bar at x 40 to 55; frame 14 gives 112 mod 112 = 0 and starts again at the
    // left.
    const std::uint32_t bar = frame * 8 % (sample_movie_width - bar_width);
    if (x >= bar && x < bar + bar_width) return 0xFFFFFF;
    return movie.colour;
}

AsfMovie sample_movie_asf(const SampleMovie& movie) {
    AsfMovie asf;
    asf.width = sample_movie_width;
    asf.height = sample_movie_height;
    asf.frame_ms = sample_movie_frame_ms;
    const std::uint32_t w = asf.width;
    const std::uint32_t h = asf.height;
    for (std::uint32_t f = 0; f < movie.frames; ++f) {
        // A full-size luma plane, then the u and v planes at a quarter of its size each: 12288 +
        // 3072 + 3072 = 18432 bytes.
        std::vector<unsigned char> frame(w * h * 3 / 2);
        unsigned char* luma = frame.data();
        unsigned char* u_plane = luma + w * h;
        unsigned char* v_plane = u_plane + w * h / 4;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                int yy, uu, vv;
                to_yuv(sample_movie_pixel(movie, f, x, y), yy, uu, vv);
                luma[y * w + x] = clamp_byte(yy);
                // Pattern edges fall on even pixels, so one corner speaks for its 2 x 2 block.
                if (x % 2 == 0 && y % 2 == 0) {
                    u_plane[y / 2 * (w / 2) + x / 2] = clamp_byte(uu);
                    v_plane[y / 2 * (w / 2) + x / 2] = clamp_byte(vv);
                }
            }
        }
        asf.frames.push_back(std::move(frame));
    }
    if (movie.sound) {
        asf.audio_rate = 22050;
        asf.audio_channels = 1;
        // Multiplying before dividing keeps the count exact: 22050 x 50 x 40 / 1000 = 44100
        // samples for two seconds. The product fits 32 bits up to 4869 frames.
        const std::uint32_t samples = asf.audio_rate * movie.frames * asf.frame_ms / 1000;
        for (std::uint32_t i = 0; i < samples; ++i) {
            const int phase = static_cast<int>(i % 50);
            // Rises from -8000 at phase 0 to 8000 at phase 25 and falls back, 50 samples a period.
            const int level = phase < 25 ? phase * 640 - 8000 : (50 - phase) * 640 - 8000;
            asf.audio.push_back(static_cast<std::int16_t>(level));
        }
    }
    return asf;
}

void write_sample_movies(const std::filesystem::path& game) {
    for (const SampleMovie& movie : sample_movies()) {
        put_file(game / "movie" / movie.file, write_asf(sample_movie_asf(movie)));
    }
    // The start of a header object and then nothing useful.
    std::vector<unsigned char> broken = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA};
    broken.resize(600, 0xEE);
    put_file(game / "movie" / sample_broken_movie, broken);
}

AviMovie sample_movie_avi(const SampleMovie& movie, std::uint32_t pictures) {
    AviMovie avi;
    avi.width = sample_movie_width;
    avi.height = sample_movie_height;
    avi.frame_ms = sample_movie_frame_ms;
    // The count comes from the caller, not from movie.frames, and may exceed it, since a picture
    // depends only on its number.
    for (std::uint32_t f = 0; f < pictures; ++f) {
        std::vector<std::uint32_t> frame;
        frame.reserve(std::size_t{avi.width} * avi.height);
        for (std::uint32_t y = 0; y < avi.height; ++y) {
            for (std::uint32_t x = 0; x < avi.width; ++x)
                frame.push_back(0xFF000000u | sample_movie_pixel(movie, f, x, y));
        }
        avi.frames.push_back(std::move(frame));
    }
    return avi;
}

std::vector<std::int16_t> triangle_tone(std::uint32_t rate, double seconds) {
    std::vector<std::int16_t> samples;
    // A fraction of a sample is dropped. At 22050 Hz the samples equal those of the ASF sound
    // track.
    for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * rate); ++i) {
        const int phase = static_cast<int>(i % 50);
        samples.push_back(static_cast<std::int16_t>(phase < 25 ? phase * 640 - 8000 : (50 - phase) * 640 - 8000));
    }
    return samples;
}

}  // namespace orvane::sample
