/*
 * Starts the setup and picks one of three ways through it: silent, uninstall question or dialog.
 * wWinMain hands both self-delete pointers the same record before setup_main runs, so either
 * uninstall path can fill it. run_with_self_delete looks at the record only after setup_main has
 * returned, when the windows are closed and COM is shut down.
 */
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "setup/installer.hpp"
#include "setup/setup_dialog.hpp"
#include "setup/setup_platform.hpp"

namespace {

using namespace orvane::setup;

// The uninstall fills this when it runs from the installed copy; the entry's wrapper starts
// the deletion after every window has closed.
SelfDelete* g_self_delete = nullptr;

int setup_main(HINSTANCE instance) {
    // The shell links and the folder browser need COM on this thread.
    CoInitialize(nullptr);
    std::vector<std::wstring> args;
    int count = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
        // Starts at 1 to skip the program's path, and copies each argument before the shared block
        // is freed.
        for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
        LocalFree(argv);
    }
    SetupOptions options = parse_setup_switches(args);
    setup_log(std::wstring(L"re-orvaneprime-setup ") + setup_version + L" gestartet");
    int result = exit_ok;
    // Silent is tested first, so "/S /uninstall" reaches run_silent and asks nothing. The other
    // two branches leave the result at exit_ok.
    if (options.silent) {
        auto system = make_setup_system();
        result = run_silent(*system, current_locations(), options, g_self_delete);
    } else if (options.uninstall) {
        confirm_uninstall(nullptr);
    } else {
        run_setup_dialog(instance);
    }
    setup_log(L"Ende, Code " + std::to_wstring(result));
    CoUninitialize();
    return result;
}

int run_with_self_delete(const std::function<int(SelfDelete&)>& function) {
    SelfDelete record;
    int result = function(record);  // an empty function throws std::bad_function_call
    if (!record.setupPath.empty()) record.run();
    return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    std::function<int(SelfDelete&)> body = [instance](SelfDelete& record) {
        g_self_delete = &record;
        set_self_delete(&record);
        return setup_main(instance);
    };
    return run_with_self_delete(body);
}
