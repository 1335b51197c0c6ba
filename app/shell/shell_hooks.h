#pragma once

#include "shell/update_check.h"

#include <functional>

namespace solvane::shell {

class WindowLifecycle;

// What the tray, the window's close guard and the update check add to the
// signed-in shell's start and end. Each hook may be empty. The process-wide
// set is what a shell uses unless it is given its own.
struct ShellHooks {
    // startShell, in this order among its steps. The tray's connect and
    // disconnect items toggle the shell's connection.
    std::function<void(std::function<void()> toggleConnection)> setUpTray;
    std::function<void(UpdateCheckOwner shell)> checkForUpdateAtStart;
    std::function<void()> addWindowListener;
    std::function<void()> preventWindowClose;
    // Right after the start, after a new airport configuration (a new brand
    // name) and whenever the settings change (a new language).
    std::function<void()> refreshTrayTexts;
    // disposeShell's last steps, undoing the start's: without them the login
    // page would keep a tray whose connect item has nothing to connect and a
    // window that hides where nothing can bring it back.
    std::function<void()> removeWindowListener;
    std::function<void()> allowWindowClose;
    std::function<void()> removeTray;
    // The profile page's update entry.
    std::function<void(UpdateCheckOwner shell)> checkForUpdateManually;

    // The hooks of the real application: the tray and close guard of
    // lifecycle's window, and the update checks over the shell's own view.
    static ShellHooks forWindow(WindowLifecycle &lifecycle);

    static const ShellHooks &installed();
    static void install(ShellHooks hooks);
};

} // namespace solvane::shell
