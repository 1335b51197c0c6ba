/*
 * Lets callers suspend on a single refresh until land stores its outcome, which must precede the
 * signal because a resumed waiter reads it at once.
 */
#include "panel/key_refresh_flight.h"

#include <qcoro/qcorosignal.h>

namespace solvane::panel {

QCoro::Task<bool> KeyRefreshFlight::outcome()
{
    if (!m_landed)
        co_await qCoro(this, &KeyRefreshFlight::landed);
    if (m_error)
        std::rethrow_exception(m_error);
    co_return m_result;
}

void KeyRefreshFlight::land(bool result, std::exception_ptr error)
{
    m_result = result;
    m_error = std::move(error);
    m_landed = true;
    Q_EMIT landed();
}

} // namespace solvane::panel
