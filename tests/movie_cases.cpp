// Writes the movies that tools/movie-table plays on each build: truthful movies as real ones are
// encoded (MPEG-4 and H.264 with B pictures and key intervals, stills, late starts, large
// pictures) and hostile ones (times hours apart, sound hours late, pictures above the bound). Each
// NAME.movie comes with NAME.movie.times, the time each picture states, in ms, in the order shown.
//
//   movie_cases DIR [NAME...]

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sample_game/movie_muxer.hpp"
#include "sample_game/sample_movies.hpp"
#include "sample_game/sample_parts.hpp"

namespace {

using orvane::sample::MuxedMovie;
using orvane::sample::triangle_tone;

// count pictures of width x height, frame_ms apart, in codec, with seconds of tone.
MuxedMovie movie(const char* codec, std::uint32_t count, std::uint32_t width, std::uint32_t height,
                 std::uint32_t frame_ms, double seconds) {
    MuxedMovie m;
    for (const orvane::sample::SampleMovie& s : orvane::sample::sample_movies()) {
        if (s.file == "INTRO.WMV") m.pattern = s;
    }
    m.codec = codec;
    m.frame_ms = frame_ms;
    m.key_every = 25;
    m.b_frames = 2;
    m.runs = {{count, width, height}};
    if (seconds > 0.0) {
        m.audio_rate = 22050;
        m.audio_channels = 1;
        m.audio = triangle_tone(22050, seconds);
    }
    return m;
}

// Picture i at i x frame_ms, plus `shift` ms from picture `from` on.
std::vector<std::int64_t> times(std::uint32_t count, double frame_ms, std::uint32_t from, std::int64_t shift) {
    std::vector<std::int64_t> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::int64_t>(i * frame_ms + 0.5) + (i >= from ? shift : 0));
    }
    return out;
}

// 20 s of pictures, picture 100 held 2.96 s, 23 s of tone.
MuxedMovie still(const char* codec) {
    MuxedMovie m = movie(codec, 500, 320, 240, 40, 23.0);
    m.picture_ms = times(500, 40, 101, 2920);
    m.by_time = true;
    return m;
}

// Pictures for as long as the tone, every other one stamped 9.9 s late, written in the order shown.
MuxedMovie flip(double seconds) {
    const auto count = static_cast<std::uint32_t>(seconds * 25);
    MuxedMovie m = movie("h264", count, 320, 240, 40, seconds);
    m.runs[0].encoded = 250;
    for (std::uint32_t i = 0; i < count; ++i) m.picture_ms.push_back(std::int64_t{i} * 40 + (i % 2) * 9900);
    return m;
}

// 90 s (or `pictures` / 25 s) of 640 x 360 MPEG-4 at their times, each packet filled up to 20,000
// bytes, interleaved by time with 20 s of tone from `tone_at` ms.
MuxedMovie late_tone(std::uint32_t pictures, std::int64_t tone_at) {
    MuxedMovie m = movie("mpeg4", pictures, 640, 360, 40, 20.0);
    m.runs[0].encoded = 50;
    m.runs[0].padded_bytes = 20000;
    m.audio_at_ms = tone_at;
    m.by_time = true;
    return m;
}

// 30 s of tone; from 2 s on the pictures stand 9.9 s after the sound beside them in the file, each
// packet filled up to 40,000 bytes; with a 300 MB attachment in the header when `slow`.
MuxedMovie apart(bool slow) {
    MuxedMovie m = movie("mpeg4", 750, 320, 240, 40, 30.0);
    m.b_frames = 0;
    m.runs[0].encoded = 50;
    m.runs[0].padded_bytes = 40000;
    m.picture_ms = times(750, 40, 50, 9900);
    if (slow) m.attachment_bytes = 300u << 20;
    return m;
}

struct Case {
    const char* name;
    std::function<MuxedMovie()> make;
};

const std::vector<Case>& cases() {
    constexpr std::int64_t hours = 36000000;  // 10 h in ms
    static const std::vector<Case> all = {
        {"still-mpeg4", [] { return still("mpeg4"); }},
        {"still-h264", [] { return still("h264"); }},
        // A 1.5 s gap at 4 s in 20 s of pictures, 5 s of music.
        {"gap-1.5s",
         [] {
             MuxedMovie m = movie("mpeg4", 500, 320, 240, 40, 5.0);
             m.picture_ms = times(500, 40, 100, 1500);
             m.by_time = true;
             return m;
         }},
        // The pictures start 4 s after the sound.
        {"late-start-4s",
         [] {
             MuxedMovie m = movie("mpeg4", 500, 320, 240, 40, 24.0);
             m.picture_ms = times(500, 40, 0, 4000);
             m.by_time = true;
             return m;
         }},
        // The same with 8 s of tone: the pictures outlast it.
        {"late-start-8s-sound",
         [] {
             MuxedMovie m = movie("mpeg4", 500, 320, 240, 40, 8.0);
             m.picture_ms = times(500, 40, 0, 4000);
             m.by_time = true;
             return m;
         }},
        // 10 s at 320 x 240, a key picture every 25, with 10 s of tone: for the decoding hooks.
        {"gop25-mpeg4", [] { return movie("mpeg4", 250, 320, 240, 40, 10.0); }},
        {"gop25-h264", [] { return movie("h264", 250, 320, 240, 40, 10.0); }},
        {"4k-h264", [] { return movie("h264", 250, 3840, 2160, 40, 10.0); }},
        {"1080p60-h264",
         [] {
             MuxedMovie m = movie("h264", 600, 1920, 1080, 16, 10.0);
             m.key_every = 60;
             m.picture_ms = times(600, 1000.0 / 60, 0, 0);
             m.by_time = true;
             return m;
         }},
        {"1080p-one-key",
         [] {
             MuxedMovie m = movie("h264", 250, 1920, 1080, 40, 10.0);
             m.key_every = 0;
             return m;
         }},
        {"1080p-key-10s",
         [] {
             MuxedMovie m = movie("h264", 750, 1920, 1080, 40, 30.0);
             m.key_every = 250;
             return m;
         }},
        // 2 s of pictures 1 ms apart, a key picture every 0.25 s, 2 s of tone at 48 kHz.
        {"1ms-h264",
         [] {
             MuxedMovie m = movie("h264", 2000, 1920, 1080, 1, 0.0);
             m.key_every = 250;
             m.audio_rate = 48000;
             m.audio_channels = 1;
             m.audio = triangle_tone(48000, 2.0);
             return m;
         }},
        // 10 s of pictures and 10 s of tone stamped 10 h later.
        {"sound+10h",
         [] {
             MuxedMovie m = movie("mpeg4", 250, 320, 240, 40, 10.0);
             m.audio_at_ms = hours;
             return m;
         }},
        // The lying files: a picture every 10 h in AVI, one picture 10 h late in Matroska, pictures
        // 10 h apart in ASF, each with 10 s of tone; pictures of 8,000 x 8,000 from the first packet
        // behind a 320 x 240 header, with 8 s.
        {"avi-10h",
         [] {
             MuxedMovie m = movie("mpeg4", 250, 128, 96, 40, 10.0);
             m.container = "avi";
             m.b_frames = 0;
             m.claimed_frame_ms = hours;
             m.picture_ms = times(250, hours, 0, 0);
             return m;
         }},
        {"mkv-one-10h",
         [] {
             MuxedMovie m = movie("mpeg4", 250, 128, 96, 40, 10.0);
             m.b_frames = 0;
             m.picture_ms = times(250, 40, 125, hours);
             for (std::size_t i = 126; i < 250; ++i) m.picture_ms[i] -= hours;
             return m;
         }},
        {"asf-10h",
         [] {
             MuxedMovie m = movie("mpeg4", 100, 128, 96, 40, 10.0);
             m.container = "asf";
             m.b_frames = 0;
             m.picture_ms = times(100, hours, 0, 0);
             return m;
         }},
        // 5 s of pictures, then 600 s of CD-quality PCM (106 MB): what the player holds must not
        // follow the file.
        {"tail-600s-pcm",
         [] {
             MuxedMovie m = movie("h264", 125, 320, 240, 40, 0.0);
             m.audio_rate = 44100;
             m.audio_channels = 2;
             for (const std::int16_t s : triangle_tone(44100, 600.0)) m.audio.insert(m.audio.end(), {s, s});
             return m;
         }},
        // Pictures stamped alternately 9.9 s late, just inside the bound for a jump, over a truthful
        // tone of 60 s and 120 s.
        {"flip-9.9s-60s", [] { return flip(60.0); }},
        {"flip-9.9s-120s", [] { return flip(120.0); }},
        // A truthful 30 s of 640 x 360 MPEG-4 whose pictures are all written before its tone.
        {"pictures-first",
         [] {
             MuxedMovie m = movie("mpeg4", 750, 640, 360, 40, 30.0);
             m.runs[0].padded_bytes = 27500;
             m.pictures_first = true;
             return m;
         }},
        // From 2 s on the pictures stand 9.9 s after the sound beside them in the file (written in
        // the order shown), each packet filled up to 100,000 bytes, over 40 s of tone.
        {"after-sound-9.9s",
         [] {
             MuxedMovie m = movie("mpeg4", 250, 320, 240, 40, 40.0);
             m.b_frames = 0;
             m.runs[0].padded_bytes = 100000;
             m.picture_ms = times(250, 40, 50, 9900);
             return m;
         }},
        // A title card held 12 s over music, then 10 s of pictures.
        {"title-12s",
         [] {
             MuxedMovie m = movie("h264", 251, 320, 240, 40, 22.0);
             m.picture_ms = times(251, 40, 1, 11960);
             m.by_time = true;
             return m;
         }},
        // A truthful tone 50, 59, 61 or 70 s into its pictures, or 59 or 61 s after the last of 20 s.
        {"tone-at-50s", [] { return late_tone(2250, 50000); }},
        {"tone-at-59s", [] { return late_tone(2250, 59000); }},
        {"tone-at-61s", [] { return late_tone(2250, 61000); }},
        {"tone-at-70s", [] { return late_tone(2250, 70000); }},
        {"tone-59s-after", [] { return late_tone(500, 79000); }},
        {"tone-61s-after", [] { return late_tone(500, 81000); }},
        // The sound's own reader needed 3 s in, and before the first picture (30 s of pictures of
        // 640 x 360 written before the tone), each file with and without a 300 MB attachment.
        {"apart", [] { return apart(false); }},
        {"apart-300mb", [] { return apart(true); }},
        {"first-300mb",
         [] {
             MuxedMovie m = movie("mpeg4", 750, 640, 360, 40, 30.0);
             m.runs[0].padded_bytes = 27500;
             m.pictures_first = true;
             m.attachment_bytes = 300u << 20;
             return m;
         }},
        {"8000x8000",
         [] {
             MuxedMovie m = movie("mpeg4", 200, 8000, 8000, 40, 8.0);
             m.container = "avi";
             m.b_frames = 0;
             m.runs[0].flat = true;
             m.claimed_width = 320;
             m.claimed_height = 240;
             return m;
         }},
    };
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "movie_cases DIR [NAME...]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::vector<std::string> wanted(argv + 2, argv + argc);
    for (const Case& c : cases()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end()) continue;
        try {
            const MuxedMovie m = c.make();
            const std::filesystem::path file = dir / (std::string(c.name) + ".movie");
            orvane::sample::put_file(file, orvane::sample::write_muxed_movie(m));
            std::ofstream stated(file.string() + ".times");
            const std::uint32_t count = m.runs[0].count;
            for (std::uint32_t i = 0; i < count; ++i) {
                stated << (m.picture_ms.empty() ? static_cast<std::int64_t>(i) * m.frame_ms : m.picture_ms[i]) << '\n';
            }
            std::printf("%s\n", file.string().c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", c.name, e.what());
            return 1;
        }
    }
    return 0;
}
