#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launcher_dialog.hpp"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The C run-time's narrow argument words, in the system code page.
    return orvane::launcher_main(std::vector<std::string>(__argv, __argv + __argc));
}
