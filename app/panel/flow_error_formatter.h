#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace solvane::panel {

// A failure of a sign-in flow as the user sees it: a short message and a
// details text (one to four lines) to read or copy.
struct FormattedError {
    QString message;
    QString details;
};

// Middleware hosts and their aliases ("mw#1", "mw#2", ...) in the order they
// were first met, so that no entry point's address reaches the screen.
class MiddlewareAliases {
public:
    void add(const QString &host);
    std::optional<QString> aliasOf(const QString &host) const;
    const QList<std::pair<QString, QString>> &entries() const { return m_entries; }

private:
    QList<std::pair<QString, QString>> m_entries;
};

// scene: "登录", "注册", "重置密码", "发送验证码" (with prefix), "桌面扫码登录".
FormattedError formatFlowError(std::exception_ptr error, const QString &scene, bool prefix = false);

// The message of the service's errors, the text of any other.
QString flowErrorText(std::exception_ptr error);
// The default API base URL, the built-in entry points, then the known nodes.
MiddlewareAliases middlewareAliases();
// URLs become alias + path (and query), "[redacted]" + path, or
// "[redacted-url]"; bare aliased host names become their alias.
QString redactUrls(const QString &text, const MiddlewareAliases &aliases);
// The alias of the first aliased host (in alias order) found in the text.
std::optional<QString> flowErrorEntry(const QString &text, const MiddlewareAliases &aliases);
bool isMiddlewareUrl(const QString &text);
QString classifyFlowError(std::exception_ptr error, bool prefix, const QString &raw, const QString &redacted);
// The error's type name without its namespace, e.g. "EncryptedHttpException".
QString flowErrorTypeName(std::exception_ptr error);

} // namespace solvane::panel
