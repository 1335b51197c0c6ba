#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

namespace solvane::diagnostics {

// Routes errors the toolkit reports and uncaught errors of the application
// into the log, the breadcrumbs and (when allowed) a crash record.
void installErrorHooks();
bool errorHooksInstalled();

// An error the UI toolkit reported while building, laying out or painting.
void onFrameworkError(const QString &description, const QString &stack = QString());
// An uncaught error anywhere in the application; answers true (handled).
bool onPlatformError(const QString &error, const QString &stack = QString());
bool onPlatformError(std::exception_ptr error);

// Runs a task without waiting for it; whatever it throws reaches onPlatformError.
void runDetached(QCoro::Task<> task);

QString describeException(std::exception_ptr error);

} // namespace solvane::diagnostics
