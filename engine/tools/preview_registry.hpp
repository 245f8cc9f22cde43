#pragma once

#include <vector>

namespace orvane {

struct LaunchArgs;
class GameFiles;

// One preview view: the word after -preview, a line of German help, and the entry function
// whose result is the process's exit code.
struct PreviewView {
    const char* name;
    const char* help;
    int (*view)(LaunchArgs&, GameFiles&);
};

// The registry in listing order. Rows are only appended.
std::vector<PreviewView>& preview_views();

}  // namespace orvane
