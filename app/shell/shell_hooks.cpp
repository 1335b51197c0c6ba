/*
 * Builds the set of callbacks that tie a shell to its window's tray, close guard and update
 * checks, and keeps one such set for the whole process. A shell reads the set through installed,
 * so install has to run before the hooks are needed.
 */
#include "shell/shell_hooks.h"

#include "diagnostics/error_hooks.h"
#include "shell/window_lifecycle.h"

#include <QPointer>

namespace solvane::shell {
namespace {

// Created on first use with each hook empty, so callers must test a hook before calling it until a
// set is installed.
ShellHooks &installedHooks()
{
    static ShellHooks hooks;
    return hooks;
}

} // namespace

ShellHooks ShellHooks::forWindow(WindowLifecycle &lifecycle)
{
    // The hooks may outlive the window object, so they hold a guarded pointer and do nothing once
    // it is destroyed.
    QPointer<WindowLifecycle> guard(&lifecycle);
    const auto onLifecycle = [guard](void (WindowLifecycle::*step)()) -> std::function<void()> {
        return [guard, step] {
            if (guard)
                (guard.data()->*step)();
        };
    };
    ShellHooks hooks;
    hooks.setUpTray = [guard](std::function<void()> toggleConnection) {
        if (guard)
            guard->setUpTray(std::move(toggleConnection));
    };
    hooks.checkForUpdateAtStart = [](UpdateCheckOwner owner) {
        diagnostics::runDetached(shell::checkForUpdateAtStart(std::move(owner)));
    };
    hooks.addWindowListener = onLifecycle(&WindowLifecycle::addWindowListener);
    hooks.preventWindowClose = onLifecycle(&WindowLifecycle::preventWindowClose);
    hooks.refreshTrayTexts = onLifecycle(&WindowLifecycle::refreshTrayTexts);
    hooks.removeWindowListener = onLifecycle(&WindowLifecycle::removeWindowListener);
    hooks.allowWindowClose = onLifecycle(&WindowLifecycle::allowWindowClose);
    hooks.removeTray = onLifecycle(&WindowLifecycle::removeTray);
    hooks.checkForUpdateManually = [](UpdateCheckOwner owner) {
        diagnostics::runDetached(shell::checkForUpdateManually(std::move(owner)));
    };
    return hooks;
}

const ShellHooks &ShellHooks::installed() { return installedHooks(); }

// Replaces the whole set; hooks left empty in the new one are not filled from the old.
void ShellHooks::install(ShellHooks hooks) { installedHooks() = std::move(hooks); }

} // namespace solvane::shell
