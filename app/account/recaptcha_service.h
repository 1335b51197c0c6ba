#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

class QWidget;

namespace solvane::account {

// The failure of a reCAPTCHA check, with the message shown to the user.
class RecaptchaException : public std::runtime_error {
public:
    explicit RecaptchaException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Obtains reCAPTCHA v3 tokens for registrations. Process-wide, without state.
class RecaptchaService {
public:
    static RecaptchaService &instance();

    // Shows the check over context's window and gives the token it returned
    // (trimmed, not empty). Throws RecaptchaException "reCAPTCHA 配置缺失" for
    // a missing or unusable site key (no dialog then), and "reCAPTCHA 校验未完成"
    // when the dialog closed without a token.
    QCoro::Task<QString> requestRecaptchaToken(QWidget *context, QString siteKey);
};

} // namespace solvane::account
