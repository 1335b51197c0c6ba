#pragma once

#include <QString>

#include <stdexcept>

namespace solvane::panel {

// The error of a failed panel action: a message and the panel's code.
class EncryptedHttpException : public std::runtime_error {
public:
    // Codes the query client gives of its own; the others are the gateway's
    // outer code, the reply's "c" or an HTTP status.
    static constexpr int kNoEntryPoint = 0;      // no middleware entry point to send to
    static constexpr int kReplyCheckFailed = 500; // the encrypted reply failed a check
    static constexpr int kUnknownReplyCode = -1;  // the reply carried no "c"

    EncryptedHttpException(const QString &message, int code)
        : std::runtime_error(textForm(message, code).toStdString())
        , m_message(message)
        , m_code(code)
    {
    }

    const QString &message() const { return m_message; }
    int code() const { return m_code; }
    // "EncryptedHttpException(<code>): <message>"
    QString toString() const { return textForm(m_message, m_code); }

private:
    static QString textForm(const QString &message, int code)
    {
        return QStringLiteral("EncryptedHttpException(%1): %2").arg(code).arg(message);
    }

    QString m_message;
    int m_code;
};

// Raised for the gateway's own outer codes 3001 and 3002. They are not
// EncryptedHttpExceptions: callers that react to the panel's device codes see
// them as ordinary failures.
class DeviceGatewayException : public std::runtime_error {
public:
    explicit DeviceGatewayException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Gateway code 3001: the account has no device slot left.
class DeviceLimitExceededException : public DeviceGatewayException {
public:
    using DeviceGatewayException::DeviceGatewayException;
};

// Gateway code 3002: this device was signed out by the service.
class DeviceKickedException : public DeviceGatewayException {
public:
    using DeviceGatewayException::DeviceGatewayException;
};

} // namespace solvane::panel
