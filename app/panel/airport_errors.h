#pragma once

#include <QString>

#include <stdexcept>

namespace solvane::panel {

// The bootstrap request's answer for an airport id the service does not know
// (code 4001). Its text is the message alone.
class InvalidAirportException : public std::runtime_error {
public:
    InvalidAirportException()
        : std::runtime_error(message().toStdString())
    {
    }
    static QString message() { return QStringLiteral("无效的机场编号"); }
};

// The bootstrap request's answer for a suspended airport (code 4002).
class AirportSuspendedException : public std::runtime_error {
public:
    AirportSuspendedException()
        : std::runtime_error(message().toStdString())
    {
    }
    static QString message() { return QStringLiteral("机场服务已暂停"); }
};

// Any other failed bootstrap request: a status, an unreadable reply, or the
// service's own message.
class AirportConfigError : public std::runtime_error {
public:
    explicit AirportConfigError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

} // namespace solvane::panel
