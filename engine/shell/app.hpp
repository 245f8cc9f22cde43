#pragma once

#include <vector>

#include "data/game_files.hpp"
#include "shell/launch_args.hpp"
#include "shell/preview_view.hpp"

namespace orvane {

inline constexpr const char* message_box_title = "Orvane (re-orvaneprime)";

// Settles the game and mods folders, builds GameFiles and runs a preview view of views (the
// preview registry) or the game.
int run_app(LaunchArgs& args, const std::vector<PreviewView>& views);
int run_game(LaunchArgs& args, GameFiles& files);

// The body of the program's entry point, after the command line was stored: opens the log
// beside the program, parses the arguments, runs the app and turns an escaped exception
// into a log line, a message box and exit code 1.
int engine_main(const std::vector<PreviewView>& views);

// A message box, except under the autopilot, the showcase or in background mode, where
// nobody is there to close it.
void show_message_box(const std::string& text, bool error);

}  // namespace orvane
