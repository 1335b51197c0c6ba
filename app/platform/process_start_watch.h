#pragma once

#include <QObject>

class QProcess;

namespace solvane::platform {

// Signals once a process being started has either started or failed to, so
// that a coroutine can await the start without waiting out its time limit
// when the start fails.
class ProcessStartWatch : public QObject {
    Q_OBJECT
public:
    explicit ProcessStartWatch(QProcess &process);

Q_SIGNALS:
    void settled();
};

} // namespace solvane::platform
