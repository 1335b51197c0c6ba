#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>

namespace solvane::panel {

// One running key refresh, shared by every query that met code 1001 while it
// ran: the first starts it, the others wait for its outcome.
class KeyRefreshFlight : public QObject {
    Q_OBJECT
public:
    // The refresh's result, or its error rethrown.
    QCoro::Task<bool> outcome();
    void land(bool result, std::exception_ptr error);

Q_SIGNALS:
    void landed();

private:
    bool m_landed = false;
    bool m_result = false;
    std::exception_ptr m_error;
};

} // namespace solvane::panel
