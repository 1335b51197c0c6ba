#include "session_guard.h"

#include "core_log.h"

namespace vexcore {

SessionGuard::SessionGuard(CoreLog &log)
    : m_log(log)
{
}

void SessionGuard::fail(std::exception_ptr error) noexcept
{
    // Later handlers of a failed connection may fail again on its wreck:
    // the first failure is the one worth a line.
    if (m_failed)
        return;
    m_failed = true;
    try {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &thrown) {
            what = thrown.what();
        } catch (...) {
        }
        m_log.write("error: connection" + (m_destination.empty() ? std::string() : " to " + m_destination)
                    + " failed: " + what);
        if (auto ending = std::move(m_ending)) {
            m_ending = nullptr;
            ending();
        }
    } catch (...) {
        // Nothing is left to end it with; its handlers let it go.
    }
}

} // namespace vexcore
