#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace solvane::shell {

// The automatic check runs this long after the signed-in shell started.
constexpr std::chrono::milliseconds kUpdateCheckStartDelay{2000};

// The shell a check belongs to: the dialog opens over its view, and only
// while the shell is still mounted. A shell is disposed at logout before its
// view goes, so the view alone does not say that.
struct UpdateCheckOwner {
    UpdateCheckOwner(QWidget *shellView, std::function<bool()> shellMounted = {})
        : view(shellView)
        , mounted(std::move(shellMounted))
    {
    }

    bool isMounted() const { return view && (!mounted || mounted()); }

    QPointer<QWidget> view;
    std::function<bool()> mounted; // none: as long as the view lives
};

// The check at start: silent unless there is an update; an optional one put
// off with "Later" within a day is not offered. Stops when the shell goes away.
QCoro::Task<> checkForUpdateAtStart(UpdateCheckOwner shell);
// The check on demand: the dialog whenever there is an update, a toast otherwise.
QCoro::Task<> checkForUpdateManually(UpdateCheckOwner shell);

} // namespace solvane::shell
