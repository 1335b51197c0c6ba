/*
 * Funnels Qt critical messages, reports of an unreadable preferences file and exceptions escaping
 * detached coroutines into breadcrumbs and, when the settings allow it, crash records. Installing
 * swaps in a Qt message handler and keeps the earlier one, so output continues as before. Crash
 * recording is itself started through runDetached, whose catch block leads back to
 * onPlatformError, so the chain ends only because recordCrash does not throw.
 */
#include "diagnostics/error_hooks.h"

#include "diagnostics/breadcrumb_log.h"
#include "diagnostics/crash_report.h"
#include "diagnostics/log_redaction.h"
#include "platform/preferences_store.h"
#include "settings/settings_service.h"
#include "util/logger.h"

#include <QtGlobal>

namespace solvane::diagnostics {
namespace {

constexpr int kBreadcrumbErrorLimit = 120;
constexpr int kFrameworkErrorLimit = 2048;
const QString kFrameworkErrorLabel = QStringLiteral("QtError");
const QString kFrameworkCrashType = QStringLiteral("qt_error");

bool g_installed = false;
QtMessageHandler g_previousHandler = nullptr;

// Qt reports its own errors as critical and fatal messages.
void toolkitMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    // Warnings and lower levels stop at the output above and leave no breadcrumb or record.
    if (type == QtCriticalMsg)
        onFrameworkError(message);
}

void recordIfAllowed(const QString &crashType, const QString &message, const QString &stack)
{
    // The setting is asked on each error, not once at installation.
    if (!settings::SettingsService::instance().crashReportsAllowed())
        return;
    runDetached(diagnostics::recordCrash(crashType, message, stack));
}

} // namespace

void installErrorHooks()
{
    // A second installation would get toolkitMessageHandler back as the previous handler, and it
    // would then call itself without end.
    if (g_installed)
        return;
    g_installed = true;
    g_previousHandler = qInstallMessageHandler(toolkitMessageHandler);
    // A preferences file set aside as unreadable is an error the user should hear about.
    platform::PreferencesStore::setUnreadableFileHook([](const QString &report) { onPlatformError(report); });
}

bool errorHooksInstalled() { return g_installed; }

void onFrameworkError(const QString &description, const QString &stack)
{
    // A message of 3000 characters leaves 120 in the breadcrumb and 2048 in the crash record.
    diagnostics::addBreadcrumb(QStringLiteral("error"), kFrameworkErrorLabel + QLatin1String(": ") + description.left(kBreadcrumbErrorLimit),
                           diagnostics::BreadcrumbLevel::error);
    recordIfAllowed(kFrameworkCrashType, description.left(kFrameworkErrorLimit), stack);
}

bool onPlatformError(const QString &error, const QString &stack)
{
    // The error text can carry addresses and credentials: the log gets the redacted form.
    util::logLine(QStringLiteral("Main"), QStringLiteral("Platform error: ") + diagnostics::redactLogText(error));
    diagnostics::addBreadcrumb(QStringLiteral("error"), QStringLiteral("PlatformError: ") + error.left(kBreadcrumbErrorLimit),
                           diagnostics::BreadcrumbLevel::error);
    recordIfAllowed(QStringLiteral("platform_error"), error, stack);
    return true;
}

bool onPlatformError(std::exception_ptr error) { return onPlatformError(describeException(error)); }

QString describeException(std::exception_ptr error)
{
    // Rethrowing an empty exception_ptr is undefined, so an empty one skips the throw and gives an
    // empty string.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return QString();
}

void runDetached(QCoro::Task<> task)
{
    // The task is a parameter, not a capture: parameters move into the coroutine frame, while
    // captures would die with the lambda when runDetached returns.
    auto guarded = [](QCoro::Task<> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            onPlatformError(std::current_exception());
        }
    };
    // The coroutine frame owns the task; it lives until it finishes.
    [[maybe_unused]] auto detached = guarded(std::move(task));
}

} // namespace solvane::diagnostics
