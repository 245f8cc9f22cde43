// Plays one movie file with its sound, as the movie screen does, and reports what it showed and
// sounded on one line: when it ended, how many pictures were taken, how long the tone sounded, where
// in the sound's output from the start it was first heard, the silence inside it, how long after the start the first
// picture came, the most memory the process held (its peak resident size), and when its last
// picture was shown against the time the file states for it. Built from this tree's player, or from
// an older build's (tools/movie-table links it against that build's libraries).
//
//   movie_probe FILE [--limit S] [--decode-delay S] [--hiccup-at S] [--rate R]
//
// --rate runs the movie's clock (and its sound) R times as fast as the wall clock; --limit counts
// the wall clock.
//
// The stated times come from FILE.times when it exists (one line a picture, in ms, in the order
// they are shown; the pictures carry their number in the sample pattern's code rows).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/movie_player.hpp"
#include "audio/null_sound_device.hpp"
#include "data/clock_rate.hpp"
#include "data/platform_system.hpp"
#ifndef ORVANE_PROBE_NO_DECODE_DELAY
#include "audio/movie_player_hooks.hpp"
#endif

namespace {

double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The number the sample pattern shows in the code row of the tile at x0: 8 blocks of 16 pixels.
int code_at(const orvane::Image& picture, int x0) {
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint32_t p = picture.pixels[static_cast<std::size_t>(8 * picture.width + x0 + bit * 16 + 8)];
        n = n << 1 | ((p >> 8 & 0xFF) > 128 ? 1 : 0);
    }
    return n;
}

int picture_number(const orvane::Image& picture) {
    if (picture.width < 128 || picture.height < 16) return -1;
    return code_at(picture, 0) + (picture.width >= 256 ? 256 * code_at(picture, 128) : 0);
}

// The tone sounded in every 10 ms that holds a loud sample. Counted as the sound comes, so that the
// probe keeps no copy of it: ten minutes of sound would weigh 50 MB in the peak it reports.
struct LoudWindows {
    static constexpr std::uint32_t window = 441;
    std::size_t loud = 0;
    std::size_t windows = 0;     // windows closed
    std::size_t first_loud = 0;  // the first loud window and the one after the last, once loud > 0
    std::size_t after_loud = 0;
    std::uint32_t filled = 0;  // frames of the current window
    bool current_loud = false;

    void add(const std::int16_t* stereo, std::uint32_t frames) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            current_loud = current_loud || std::abs(static_cast<int>(stereo[2 * i])) > 1000;
            if (++filled == window) close();
        }
    }
    void close() {
        if (current_loud) {
            if (loud == 0) first_loud = windows;
            after_loud = windows + 1;
            ++loud;
        }
        ++windows;
        filled = 0;
        current_loud = false;
    }
    // The silence between the first loud window and the last, in seconds of the sound.
    double holes() const { return loud == 0 ? 0.0 : static_cast<double>(after_loud - first_loud - loud) * 0.01; }
};

// The process's peak resident size in MB, from the kernel; -1 where it does not say.
double peak_resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "movie_probe FILE [--limit S] [--decode-delay S] [--hiccup-at S] [--rate R]\n");
        return 2;
    }
    const std::string path = argv[1];
    double limit = 60.0;
    double decode_delay = 0.0;
    double hiccup_at = -1.0;
    double rate = 1.0;
    for (int i = 2; i + 1 < argc; i += 2) {
        const double value = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--limit")) limit = value;
        if (!std::strcmp(argv[i], "--decode-delay")) decode_delay = value;
        if (!std::strcmp(argv[i], "--hiccup-at")) hiccup_at = value;
        if (!std::strcmp(argv[i], "--rate") && value > 0.0) rate = value;
    }
#ifdef ORVANE_PROBE_NO_DECODE_DELAY
    if (decode_delay > 0.0 || hiccup_at >= 0.0) {
        std::printf("no decode-delay hook in this build\n");
        return 3;
    }
#endif
    std::vector<double> stated;
    {
        std::ifstream times(path + ".times");
        for (double ms = 0.0; times >> ms;) stated.push_back(ms / 1000.0);
    }
    std::mutex lock;
    LoudWindows heard;
    orvane::set_null_sound_capture([&](const std::int16_t* samples, std::uint32_t frames) {
        std::lock_guard guard(lock);
        heard.add(samples, frames);
    });
    orvane::platform::set_env("ORVANE_BACKGROUND", "0");
    int taken = 0;
    int last_number = -1;
    double last_shown = -1.0;
    double last_time = -1.0;
    double ended_after = -1.0;
    // Where the tone was first heard, in seconds of the sound device's output from the start: the
    // device drops no sound, so a mixing thread kept from the processor delays this no more than it
    // delays the sound.
    double tone_from = -1.0;
    std::size_t started = 0;      // windows of output before the start
    double first_picture = -1.0;  // wall seconds from the start to the first picture
    std::string error;
    {
        orvane::MoviePlayer player;
        if (!player.open(path, {1, true}, &error)) {
            std::printf("open failed: %s\n", error.c_str());
            return 1;
        }
#ifndef ORVANE_PROBE_NO_DECODE_DELAY
        orvane::movie_hooks::set_picture_decode_delay(decode_delay);
#endif
        orvane::platform::set_clock_rate(rate);
        const double start = wall();
        {
            std::lock_guard guard(lock);
            started = heard.windows;
        }
        player.play();
        bool hiccup_on = false;
        bool hiccup_done = false;
        orvane::Image shown;
        while (wall() - start < limit) {
            if (player.ended()) {
                ended_after = wall() - start;
                break;
            }
#ifndef ORVANE_PROBE_NO_DECODE_DELAY
            // One picture decoded 0.3 s late: the hook is on for less than that, so that only the
            // packet being decoded meets it.
            if (hiccup_at >= 0.0 && !hiccup_done) {
                const double now = wall() - start;
                if (!hiccup_on && now >= hiccup_at) {
                    orvane::movie_hooks::set_picture_decode_delay(0.3);
                    hiccup_on = true;
                } else if (hiccup_on && now >= hiccup_at + 0.15) {
                    orvane::movie_hooks::set_picture_decode_delay(0.0);
                    hiccup_done = true;
                }
            }
#endif
            const double position = player.position();
            double time = 0.0;
            if (player.take_frame(shown, &time)) {
                if (taken == 0) first_picture = wall() - start;
                ++taken;
                last_number = picture_number(shown);
                last_shown = position;
                last_time = time;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        error = player.error();
#ifndef ORVANE_PROBE_NO_DECODE_DELAY
        orvane::movie_hooks::set_picture_decode_delay(0.0);
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    orvane::platform::set_clock_rate(1.0);
    orvane::set_null_sound_capture({});
    std::size_t loud = 0;
    double holes = 0.0;
    {
        std::lock_guard guard(lock);
        if (heard.filled > 0) heard.close();
        loud = heard.loud;
        holes = heard.holes();
        if (loud > 0) tone_from = static_cast<double>(heard.first_loud - started) * 0.01;
    }
    char ended_text[32];
    if (ended_after >= 0.0) {
        std::snprintf(ended_text, sizeof ended_text, "%.2f", ended_after);
    } else {
        std::snprintf(ended_text, sizeof ended_text, ">%.0f", limit);
    }
    std::string last = "-";
    if (taken > 0) {
        char text[96];
        if (last_number >= 0 && static_cast<std::size_t>(last_number) < stated.size()) {
            std::snprintf(text, sizeof text, "#%d %.2f/%.2f", last_number, last_shown, stated[last_number]);
        } else {
            std::snprintf(text, sizeof text, "%.2f/(%.2f)", last_shown, last_time);
        }
        last = text;
    }
    std::printf(
        "end %s | pictures %d | heard %.2f | tone from %.2f | holes %.2f | first picture %.2f | peak %.0f MB | "
        "last %s%s%s\n",
        ended_text, taken, static_cast<double>(loud) * 0.01, tone_from, holes, first_picture, peak_resident_mb(),
        last.c_str(), error.empty() ? "" : " | ", error.c_str());
    return 0;
}
