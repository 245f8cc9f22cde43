#include "shell/session.hpp"

#include "data/log.hpp"

namespace orvane {

Session::Session(LaunchArgs& args, GameFiles& files) : args_(args), files_(files) {}

// The game's parts are not built yet; the run ends at once.
int Session::run() {
    log_line("Sitzung: Spiel noch nicht verfügbar");
    return 0;
}

}  // namespace orvane
