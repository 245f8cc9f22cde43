#pragma once

// The setup's dialog and its uninstall question. Built for Windows only; window handles are
// passed as void* so that the header stays portable.

#include "setup/installer.hpp"

namespace orvane::setup {

// The record an uninstall from the installed copy fills; the entry's wrapper starts the deletion.
void set_self_delete(SelfDelete* record);
// Asks whether to remove the installation and removes it on Yes; dialog may be null.
void confirm_uninstall(void* dialog);
// Dialog 100 of the program instance, modal; returns when it has closed.
void run_setup_dialog(void* instance);
// Dialog 100 opened and initialised as at the program's start but not shown, for tests that
// look at it; null when it could not be created.
void* open_setup_dialog();

}  // namespace orvane::setup
