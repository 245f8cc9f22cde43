// Our inflate, CRC-32 and PNG decoder beside zlib and libpng on the same inputs.
// Ends with one line per comparison: "<name> ratio <our throughput / library throughput>".

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "data/crc32.hpp"
#include "data/image_file.hpp"
#include "data/inflate.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 32-bit xorshift generator. The fixed seed makes the inputs the same on every run, and the
// state must not be zero, because shifts and xors would keep it zero.
struct Rng {
    std::uint32_t s = 0x12345678u;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// One 256 x 256 RGBA tile of a kind that textures have: smooth shading with noise, flat
// areas, repeated patterns, 8-bit indexed art, or near-random detail.
void texture_tile(Bytes& out, int kind, Rng& rng) {
    const int n = 256;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            std::uint8_t r, g, b, a = 255;
            // texture_data passes kind * 7 % 11, so the cases come in the order 0, 2, 3, 0, 1, 2,
            // 4, 0, 1, 3, 4 and then repeat.
            switch (kind % 5) {
                case 0: {  // shading with low-bit noise
                    const std::uint32_t noise = rng.next();
                    // The casts keep the low eight bits, so a sum past 255 wraps: x = 255 with
                    // noise 3 gives 258, stored as 2.
                    r = static_cast<std::uint8_t>(x + (noise & 3));
                    g = static_cast<std::uint8_t>(y + ((noise >> 2) & 3));
                    b = static_cast<std::uint8_t>((x + y) / 2 + ((noise >> 4) & 7));
                    break;
                }
                case 1:  // flat areas with hard edges
                    r = static_cast<std::uint8_t>(((x / 32) ^ (y / 32)) * 40);
                    g = 80;
                    b = static_cast<std::uint8_t>((y / 64) * 60);
                    // One in three diagonal bands of 16-pixel blocks is fully transparent but
                    // keeps its colour bytes, so a decoder that drops colour under zero alpha
                    // would fail the pixel comparison.
                    a = (x / 16 + y / 16) % 3 == 0 ? 0 : 255;
                    break;
                case 2: {  // a small repeated motif
                    // The motif repeats every 12 pixels across and 9 down. Since y % 9 stays below
                    // 12, each position in it has its own m, from 0 to 11 * 12 + 8 = 140.
                    const int m = (x % 12) * 12 + (y % 9);
                    r = static_cast<std::uint8_t>(m * 7);
                    g = static_cast<std::uint8_t>(m * 3);
                    b = static_cast<std::uint8_t>(m);
                    break;
                }
                case 3: {  // indexed colours, dithered
                    // The random bit moves v by at most one step modulo 16, so the tile has at
                    // most 16 colours, with red running from 0 to 240.
                    const std::uint32_t v = (x * 5 + y * 3 + (rng.next() & 1)) & 15;
                    r = static_cast<std::uint8_t>(v * 16);
                    g = static_cast<std::uint8_t>(255 - v * 16);
                    b = static_cast<std::uint8_t>(v * 9);
                    break;
                }
                default: {  // fine detail
                    // One draw feeds all three channels from separate bits: red takes 8, green 6
                    // (0 to 63) and blue 5 (100 to 131).
                    const std::uint32_t v = rng.next();
                    r = static_cast<std::uint8_t>(v);
                    g = static_cast<std::uint8_t>((v >> 8) & 0x3F);
                    b = static_cast<std::uint8_t>(((v >> 16) & 0x1F) + 100);
                    break;
                }
            }
            out.push_back(r);
            out.push_back(g);
            out.push_back(b);
            out.push_back(a);
        }
    }
}

Bytes texture_data(std::size_t size) {
    Bytes out;
    // A tile is 256 * 256 * 4 = 262,144 bytes, or 1 << 18. The last one may overshoot size by less
    // than that, so the reserve avoids reallocation before the final cut.
    out.reserve(size + (1 << 18));
    Rng rng;
    for (int kind = 0; out.size() < size; ++kind) texture_tile(out, kind * 7 % 11, rng);
    out.resize(size);
    return out;
}

Bytes zlib_raw_deflate(const Bytes& data) {
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KiB window, without zlib header or
    // checksum. zlib_raw_inflate must pass the same -15.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    // The bound is asked after deflateInit2 because it depends on those settings. With that much
    // room a single Z_FINISH call can complete the stream, which the check below relies on.
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The caller must know the decoded size: with a smaller buffer inflate cannot reach Z_STREAM_END
// and this throws, while a larger one leaves zeros at the end.
Bytes zlib_raw_inflate(const Bytes& in, std::size_t size) {
    Bytes out(size);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib inflate");
    inflateEnd(&z);
    return out;
}

// A read cursor over bytes it does not own; the vector must outlive the decode. The position never
// passes the end, so the subtraction in png_read_memory cannot wrap.
struct PngSource {
    const Bytes* data;
    std::size_t at;
};

void png_read_memory(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp point in libpng_decode, so a short file
    // never reaches the copy.
    if (src->data->size() - src->at < n) png_error(png, "short");
    std::memcpy(out, src->data->data() + src->at, n);
    src->at += n;
}

void png_write_memory(png_structp png, png_bytep in, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), in, in + n);
}

Bytes libpng_encode(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_write_memory, nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, rgba.data() + std::size_t{y} * w * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes libpng_decode(const Bytes& file) {
    Bytes pixels;
    PngSource src{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors raised inside libpng come back here as a second return from setjmp. The structs are
    // freed first, then the error goes on as a C++ exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng");
    }
    png_set_read_fn(png, &src, png_read_memory);
    png_read_info(png, info);
    const std::uint32_t w = png_get_image_width(png, info);
    const std::uint32_t h = png_get_image_height(png, info);
    // Four bytes a pixel holds only for 8-bit RGBA files such as libpng_encode writes, since no
    // libpng transforms are requested here.
    pixels.resize(std::size_t{w} * h * 4);
    std::vector<png_bytep> rows(h);
    // The row pointers lead into the one pixel buffer, so libpng writes in place; pixels must not
    // be resized until the read is done.
    for (std::uint32_t y = 0; y < h; ++y) rows[y] = pixels.data() + std::size_t{y} * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

constexpr std::size_t stream_size = 64u << 20;
constexpr std::uint32_t png_side = 2048;

// Members are initialised in declaration order, and deflated and png_file are built from the
// member before them, so the order must stay. Both texture_data calls start from the same seed, so
// png_rgba (2048 * 2048 * 4 = 16 MiB) equals the first quarter of data.
struct Inputs {
    Bytes data = texture_data(stream_size);
    Bytes deflated = zlib_raw_deflate(data);
    Bytes png_rgba = texture_data(std::size_t{png_side} * png_side * 4);
    Bytes png_file = libpng_encode(png_rgba, png_side, png_side);
};

Inputs& inputs() {
    // Built on the first call, which check_results makes before any benchmark runs, so the set-up
    // stays out of the timings.
    static Inputs in;
    return in;
}

void BM_inflate_ours(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        Bytes out = orvane::inflate(in.deflated.data(), in.deflated.size(), in.data.size(), nullptr, in.data.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded bytes, not compressed ones, as the zlib side does, so both rates share one
    // base.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.data.size()));
}

void BM_inflate_zlib(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        Bytes out = zlib_raw_inflate(in.deflated, in.data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.data.size()));
}

void BM_crc32_ours(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) benchmark::DoNotOptimize(orvane::crc32(in.data.data(), in.data.size(), 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.data.size()));
}

void BM_crc32_zlib(benchmark::State& state) {
    const Inputs& in = inputs();
    // crc32_z takes a size_t length, and the leading :: picks zlib's function.
    for (auto _ : state) benchmark::DoNotOptimize(::crc32_z(0, in.data.data(), in.data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.data.size()));
}

void BM_png_ours(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        orvane::Image image = orvane::decode_png(in.png_file.data(), in.png_file.size());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.png_rgba.size()));
}

void BM_png_libpng(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        Bytes pixels = libpng_decode(in.png_file);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.png_rgba.size()));
}

// Keeps the median time of each benchmark while the console shows everything.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> median;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // The key is the bare registered name, without the suffixes for repetitions and
                // real time, so main can look it up. The value is time per iteration in the
                // benchmark's unit.
                median[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

bool check_results() {
    const Inputs& in = inputs();
    bool ok = true;
    if (orvane::inflate(in.deflated.data(), in.deflated.size(), in.data.size()) != in.data) {
        std::printf("inflate: output differs from the input\n");
        ok = false;
    }
    if (orvane::crc32(in.data.data(), in.data.size(), 0) != ::crc32_z(0, in.data.data(), in.data.size())) {
        std::printf("crc32: differs from zlib\n");
        ok = false;
    }
    const orvane::Image image = orvane::decode_png(in.png_file.data(), in.png_file.size());
    const Bytes reference = libpng_decode(in.png_file);
    // Stops at the first differing pixel, and does not start if an earlier check has failed.
    for (std::size_t i = 0; i < image.pixels.size() && ok; ++i) {
        const std::uint32_t v = image.pixels[i];
        const std::uint8_t* p = reference.data() + 4 * i;
        // Our pixels are packed as 0xAARRGGBB and libpng's are bytes in R, G, B, A order:
        // 0xFF102030 matches 10 20 30 FF.
        if (((v >> 16) & 0xFF) != p[0] || ((v >> 8) & 0xFF) != p[1] || (v & 0xFF) != p[2] || (v >> 24) != p[3]) {
            std::printf("png: pixel %zu differs from libpng\n", i);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    orvane::bench::print_allowed_cores();
    benchmark::Initialize(&argc, argv);
    // Wrong output ends the program before anything is timed, so no ratio is printed for a codec
    // that failed its check.
    if (!check_results()) return 1;
    for (auto [name, fn] : {std::pair{"inflate_ours", &BM_inflate_ours},
                            {"inflate_zlib", &BM_inflate_zlib},
                            {"crc32_ours", &BM_crc32_ours},
                            {"crc32_zlib", &BM_crc32_zlib},
                            {"png_ours", &BM_png_ours},
                            {"png_libpng", &BM_png_libpng}}) {
        // The repetitions produce the median aggregate that MedianReporter collects. Real time is
        // what it reads, and the shared unit lets the ratio cancel it.
        benchmark::RegisterBenchmark(name, fn)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* name : {"inflate", "crc32", "png"}) {
        const std::string ours = std::string(name) + "_ours";
        const std::string theirs = std::string(name) == "png" ? "png_libpng" : std::string(name) + "_zlib";
        // A benchmark filter on the command line can leave out either side, and then the line is
        // skipped. With medians of 30 ms for ours and 45 ms for the library the ratio is 1.50;
        // above 1 means ours is faster.
        if (reporter.median.count(ours) && reporter.median.count(theirs) && reporter.median[ours] > 0) {
            // Same bytes on both sides: the throughput ratio is the inverse time ratio.
            std::printf("%s ratio %.2f\n", name, reporter.median[theirs] / reporter.median[ours]);
        }
    }
    return 0;
}
