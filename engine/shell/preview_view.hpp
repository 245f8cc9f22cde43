#pragma once

namespace orvane {

struct LaunchArgs;
class GameFiles;

// One preview view: the word after -preview, a line of German help, and the entry function
// whose result is the process's exit code. The views themselves build on the shell; the
// program's entry hands their registry to run_app.
struct PreviewView {
    const char* name;
    const char* help;
    int (*view)(LaunchArgs&, GameFiles&);
};

}  // namespace orvane
