#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_game/asf_writer.hpp"
#include "sample_game/avi_writer.hpp"

namespace orvane::sample {

// The sample movies: 128 x 96 at 25 frames a second. Each frame shows the movie's own
// background colour, in its top 16 rows its frame number as 8 blocks of 16 pixels (most
// significant bit first, white for 1 and black for 0), and below them a white bar 16 pixels
// wide whose left edge stands at (frame x 8) mod 112.
inline constexpr std::uint32_t sample_movie_width = 128;
inline constexpr std::uint32_t sample_movie_height = 96;
inline constexpr std::uint32_t sample_movie_frame_ms = 40;

struct SampleMovie {
    std::string file;      // under movie/
    std::uint32_t colour;  // 0xRRGGBB background
    std::uint32_t frames;
    bool sound;  // a 441 Hz triangle tone, 22050 Hz mono
};

// DUNMERE.WMV, Skarn.WMV and OEM.WMV (the logos, 1 s each), INTRO.WMV (2 s, with sound) and
// act1.WMV (1 s). act2.WMV is written as a broken file; the other movies are missing.
std::vector<SampleMovie> sample_movies();
inline constexpr const char* sample_broken_movie = "act2.WMV";

// The intended colour 0xRRGGBB of a pixel of frame number frame.
std::uint32_t sample_movie_pixel(const SampleMovie& movie, std::uint32_t frame, std::uint32_t x, std::uint32_t y);
AsfMovie sample_movie_asf(const SampleMovie& movie);
// An AVI of the movie's first pictures frames, without sound.
AviMovie sample_movie_avi(const SampleMovie& movie, std::uint32_t pictures);

// A triangle tone of rate / 50 Hz on one channel, loud enough to tell from silence in any window.
std::vector<std::int16_t> triangle_tone(std::uint32_t rate, double seconds);

// Writes the movie folder into the game folder.
void write_sample_movies(const std::filesystem::path& game);

}  // namespace orvane::sample
