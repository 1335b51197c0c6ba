/*
 * Runs the update check as a coroutine, after a delay at start or on demand. Both ways ask the
 * update service and hand a found update to the dialog. The check at start keeps quiet on failure
 * and respects an earlier "Later"; the manual one also reports a failure or a current client.
 */
#include "shell/update_check.h"

#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "shell/update_dialog.h"
#include "shell/update_service.h"
#include "ui/toast.h"

namespace solvane::shell {
namespace {

std::function<void()> rememberSkip()
{
    return [] { diagnostics::runDetached(UpdateService::instance().rememberUpdateSkip()); };
}

} // namespace

QCoro::Task<> checkForUpdateAtStart(UpdateCheckOwner shell)
{
    co_await platform::Clock::instance().sleep(kUpdateCheckStartDelay);
    if (!shell.isMounted())
        co_return;
    UpdateService &service = UpdateService::instance();
    const std::optional<UpdateInfo> info = co_await service.checkForUpdate();
    // The shell may have ended during the wait, so it is asked again after each one.
    if (!info || !info->hasUpdate || !shell.isMounted())
        co_return;
    // A forced update is shown whatever was put off earlier, and gets no callback to store a skip.
    if (info->force) {
        showUpdateDialog(shell.view, *info, {});
        co_return;
    }
    const bool offer = co_await service.shouldOfferUpdateAgain();
    if (offer && shell.isMounted())
        showUpdateDialog(shell.view, *info, rememberSkip());
}

QCoro::Task<> checkForUpdateManually(UpdateCheckOwner shell)
{
    const std::optional<UpdateInfo> info = co_await UpdateService::instance().checkForUpdate();
    if (!shell.isMounted())
        co_return;
    const auto &l10n = l10n::appL10n();
    if (!info) {
        // A failed check is not news that the client is current.
        ui::showErrorToast(shell.view, l10n.updateCheckFailed());
        co_return;
    }
    if (!info->hasUpdate) {
        ui::showInfoToast(shell.view, l10n.alreadyUpToDate());
        co_return;
    }
    // An earlier "Later" is not consulted here, but a new one is stored.
    showUpdateDialog(shell.view, *info, rememberSkip());
}

} // namespace solvane::shell
