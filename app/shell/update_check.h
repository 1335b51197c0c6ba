#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::shell {

// The automatic check runs this long after the signed-in shell started.
constexpr std::chrono::milliseconds kUpdateCheckStartDelay{2000};

// The check at start: silent unless there is an update; an optional one put
// off with "Later" within a day is not offered. Stops when shell goes away.
QCoro::Task<> checkForUpdateAtStart(QPointer<QWidget> shell);
// The check on demand: the dialog whenever there is an update, a toast otherwise.
QCoro::Task<> checkForUpdateManually(QPointer<QWidget> shell);

} // namespace solvane::shell
