/*
 * Turns link text into a QuickLoginLink and panel error codes into user messages, without keeping
 * any state. Scheme and route are checked first, and the route then decides which parameters are
 * read and which must be present. parseQuickLoginLink returns its failure as a value, which
 * parseQuickLoginLinkOrThrow turns into an exception.
 */
#include "account/quick_login_link.h"

#include "panel/encrypted_http_exception.h"

#include <QUrlQuery>

namespace solvane::account {
namespace {

constexpr QLatin1String kLoginRoute{"login"};
constexpr QLatin1String kConfirmDesktopRoute{"confirm-desktop"};

QString routeOf(const QUrl &uri)
{
    // The route may stand as host or as path: "//login", "/login" and "Login" after the scheme's
    // colon all give "login". When there is a host, the path is ignored.
    QString route = uri.host().isEmpty() ? uri.path() : uri.host();
    return route.remove(QLatin1Char('/')).toLower();
}

QString parameter(const QUrlQuery &query, const char *name)
{
    // A missing parameter comes back empty, and so does one of blanks only, such as "%20", so the
    // callers need just one test.
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded).trimmed();
}

} // namespace

bool isQuickLoginLink(const std::optional<QUrl> &uri)
{
    if (!uri || uri->scheme().toLower() != kLoginLinkScheme)
        return false;
    const QString route = routeOf(*uri);
    return route == kLoginRoute || route == kConfirmDesktopRoute;
}

bool isQuickLoginLinkText(const QString &text)
{
    // Strict mode rejects malformed text instead of mending it.
    const QUrl uri(text, QUrl::StrictMode);
    return uri.isValid() && isQuickLoginLink(uri);
}

std::variant<QuickLoginLink, QuickLoginError> parseQuickLoginLink(const QString &text)
{
    const QuickLoginError invalid(QString::fromUtf8(kInvalidLinkMessage));
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid() || !isQuickLoginLink(uri))
        return invalid;
    const QUrlQuery query(uri);
    QuickLoginLink link;
    link.airport = parameter(query, "airport");
    if (link.airport.isEmpty())
        return invalid;
    if (routeOf(uri) == kLoginRoute) {
        link.kind = QuickLoginKind::tokenLogin;
        link.token = parameter(query, "token");
        // Optional: an empty code does not invalidate the link, nor do an empty name or platform
        // below.
        link.code = parameter(query, "code");
        if (link.token.isEmpty())
            return invalid;
        return link;
    }
    link.kind = QuickLoginKind::desktopConfirm;
    link.sid = parameter(query, "sid");
    link.name = parameter(query, "name");
    link.platform = parameter(query, "platform");
    if (link.sid.isEmpty())
        return invalid;
    return link;
}

QuickLoginLink parseQuickLoginLinkOrThrow(const QString &text)
{
    auto parsed = parseQuickLoginLink(text);
    if (auto *error = std::get_if<QuickLoginError>(&parsed))
        throw *error;
    return std::get<QuickLoginLink>(std::move(parsed));
}

QuickLoginError mapQuickLoginError(const panel::EncryptedHttpException &error)
{
    // The listed codes get a fixed text and pass no code on; any other keeps the error's own
    // message and code.
    switch (error.code()) {
    case 2001:
        return QuickLoginError(QStringLiteral("QR 码已过期，请重新获取"));
    case 4001:
        return QuickLoginError(QString::fromUtf8(kInvalidLinkMessage));
    case 4003:
        return QuickLoginError(QStringLiteral("服务暂不可用"));
    default:
        return QuickLoginError(error.message(), error.code());
    }
}

} // namespace solvane::account
