#pragma once

#include <functional>

namespace solvane::shell {

// What the tray, the window's close guard and the update check add to the
// signed-in shell's start and end. Each hook may be empty. The process-wide
// set is what a shell uses unless it is given its own.
struct ShellHooks {
    // startShell, in this order among its steps. The tray's connect and
    // disconnect items toggle the shell's connection.
    std::function<void(std::function<void()> toggleConnection)> setUpTray;
    std::function<void()> checkForUpdateAtStart;
    std::function<void()> addWindowListener;
    std::function<void()> preventWindowClose;
    // After a new airport configuration (a new brand name) and on every rebuild of the shell's dependencies.
    std::function<void()> refreshTrayTexts;
    // disposeShell's last step.
    std::function<void()> removeWindowListener;
    // The profile page's update entry.
    std::function<void()> checkForUpdateManually;

    static const ShellHooks &installed();
    static void install(ShellHooks hooks);
};

} // namespace solvane::shell
