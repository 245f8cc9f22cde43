#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct LaunchArgs;
class GameFiles;

// The view "movie": plays the game's movies in a window, one movie, a movie number or a whole
// sequence, or grabs one frame into a BMP file (-frame with -out).
int run_movie_preview(LaunchArgs& args, GameFiles& files);

// What -movie names: empty or "start", "all", 1..13, or a file name of the movie folder.
std::vector<std::string> movie_preview_list(const GameFiles& files, const std::string& value);
// A time switch's seconds (atof); not finite or below 0 counts as 0.
double movie_preview_seconds(const char* text);

}  // namespace orvane
