#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace solvane::test {

// Local time is UTC while it lives, so texts of local times are the same on
// every machine.
class UtcTimeZone {
public:
    UtcTimeZone()
        : m_hadZone(qEnvironmentVariableIsSet("TZ"))
        , m_savedZone(qgetenv("TZ"))
    {
        qputenv("TZ", "UTC");
        ::tzset();
    }
    ~UtcTimeZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_savedZone);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    UtcTimeZone(const UtcTimeZone &) = delete;
    UtcTimeZone &operator=(const UtcTimeZone &) = delete;

private:
    bool m_hadZone;
    QByteArray m_savedZone;
};

} // namespace solvane::test
