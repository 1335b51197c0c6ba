/*
 * Merges a QProcess's started signal and its FailedToStart error into settled; construct the watch
 * before start(), or the outcome may be missed.
 */
#include "platform/process_start_watch.h"

#include <QProcess>

namespace solvane::platform {

ProcessStartWatch::ProcessStartWatch(QProcess &process)
{
    connect(&process, &QProcess::started, this, &ProcessStartWatch::settled);
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other errors, such as a crash, can follow a successful start.
        if (error == QProcess::FailedToStart)
            Q_EMIT settled();
    });
}

} // namespace solvane::platform
