#pragma once

#include "data/game_files.hpp"
#include "shell/launch_args.hpp"

namespace orvane {

// One game run: owns every part and runs the flow states.
class Session {
public:
    Session(LaunchArgs& args, GameFiles& files);
    int run();

private:
    LaunchArgs& args_;
    GameFiles& files_;
};

}  // namespace orvane
