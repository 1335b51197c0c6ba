#pragma once

#include <QString>

#include <stdexcept>

namespace solvane::service {

// The error of a failed panel action: a message and the panel's code.
class EncryptedHttpException : public std::runtime_error {
public:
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

} // namespace solvane::service
