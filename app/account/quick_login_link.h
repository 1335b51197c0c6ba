#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <variant>

namespace solvane::panel {
class EncryptedHttpException;
}

namespace solvane::account {

// Links of the application's own scheme that sign this computer in with a
// one-time token ("login") or confirm, from here, a desktop sign-in started
// elsewhere ("confirm-desktop"). A link carries a one-time token: it is never
// written to a log line.
inline constexpr QLatin1String kLoginLinkScheme{"ravozad"};

enum class QuickLoginKind { tokenLogin, desktopConfirm };

struct QuickLoginLink {
    QuickLoginKind kind = QuickLoginKind::tokenLogin;
    QString airport;  // never empty
    QString token;    // tokenLogin; "" otherwise
    QString code;     // accepted and not used
    QString sid;      // desktopConfirm; "" otherwise
    QString name;     // shown in the confirmation, "" when absent
    QString platform; // shown in the confirmation, "" when absent
};

// A link that cannot be used; its message is shown to the user as it stands.
class QuickLoginError : public std::runtime_error {
public:
    explicit QuickLoginError(const QString &message, std::optional<int> code = std::nullopt)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_code(code)
    {
    }

    const QString &message() const { return m_message; }
    const std::optional<int> &code() const { return m_code; }

private:
    QString m_message;
    std::optional<int> m_code;
};

inline constexpr const char *kInvalidLinkMessage = "无效的链接";

// Scheme "ravozad" (any case) and the route "login" or "confirm-desktop": the
// host, or the path when the host is empty, without "/" and in any case.
bool isQuickLoginLink(const std::optional<QUrl> &uri);
bool isQuickLoginLinkText(const QString &text);
std::variant<QuickLoginLink, QuickLoginError> parseQuickLoginLink(const QString &text);
// parseQuickLoginLink, throwing its QuickLoginError.
QuickLoginLink parseQuickLoginLinkOrThrow(const QString &text);
QuickLoginError mapQuickLoginError(const panel::EncryptedHttpException &error);

} // namespace solvane::account
