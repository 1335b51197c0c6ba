/*
 * Carries out a login link in three steps: parse the text, refuse a wrong kind or airport, then
 * await the action given to the constructor. Encrypted HTTP errors from an action come out as
 * QuickLoginError, while other exceptions pass through. A token login also lends its token to the
 * process-wide SessionKeyExchange for as long as the sign-in runs.
 */
#include "account/quick_login_handler.h"

#include "account/quick_login_link.h"
#include "panel/airport_service.h"
#include "panel/encrypted_http_exception.h"
#include "panel/panel_api.h"
#include "panel/session_key_exchange.h"

namespace solvane::account {
namespace {

// The token rides along with a key registration made during the sign-in;
// cleared whatever happens.
class PendingQrToken {
public:
    explicit PendingQrToken(const QString &token) { panel::SessionKeyExchange::instance().setPendingQrToken(token); }
    ~PendingQrToken() { panel::SessionKeyExchange::instance().setPendingQrToken(QString()); }
    // A copy's destructor would clear the shared token while the original still needs it.
    PendingQrToken(const PendingQrToken &) = delete;
    PendingQrToken &operator=(const PendingQrToken &) = delete;
};

void runQuietly(QCoro::Task<> task)
{
    // The lambda captures nothing on purpose: it is gone once runQuietly returns, while its
    // coroutine may still be suspended. The task travels as a parameter, which lives in the
    // coroutine's frame.
    auto guarded = [](QCoro::Task<> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            // refreshConfigQuietly logs its own failures.
        }
    };
    [[maybe_unused]] auto detached = guarded(std::move(task));
}

} // namespace

// A default airport that is blank after trimming leaves the expected id empty, which switches off
// the first airport check in loginWithToken.
QuickLoginHandler::QuickLoginHandler()
    : QuickLoginHandler(
          [](QString token, QString airport) { return panel::panelApi().apiTokenLogin(std::move(token), std::move(airport)); },
          [](QString sid, QString airport) { return panel::panelApi().apiConfirmDesktop(std::move(sid), std::move(airport)); },
          true, QString::fromLatin1(panel::AirportService::kDefaultAirportId).trimmed())
{
}

QuickLoginHandler::QuickLoginHandler(TokenLoginAction tokenLogin, ConfirmDesktopAction confirmDesktop,
                                     bool requireAirportMatch, QString expectedAirportId)
    : m_tokenLogin(std::move(tokenLogin))
    , m_confirmDesktop(std::move(confirmDesktop))
    , m_requireAirportMatch(requireAirportMatch)
    , m_expectedAirportId(std::move(expectedAirportId))
{
}

QCoro::Task<util::Json> QuickLoginHandler::tokenLoginMapped(QString token, QString airport)
{
    try {
        co_return co_await m_tokenLogin(std::move(token), std::move(airport));
    } catch (const panel::EncryptedHttpException &error) {
        throw mapQuickLoginError(error);
    }
}

QCoro::Task<QString> QuickLoginHandler::loginWithToken(QString linkText)
{
    const QuickLoginLink link = parseQuickLoginLinkOrThrow(linkText);
    // A valid desktop confirmation link is refused here with the same message as a malformed one.
    if (link.kind != QuickLoginKind::tokenLogin)
        throw QuickLoginError(QString::fromUtf8(kInvalidLinkMessage));
    // Two separate checks: the link must match the expected airport, if one is set, and then the
    // airport the service currently uses. With an empty expected id only the second decides.
    if (m_requireAirportMatch && !m_expectedAirportId.isEmpty() && link.airport != m_expectedAirportId)
        throw QuickLoginError(QStringLiteral("二维码不属于当前机场版本，请使用对应机场客户端"));
    if (panel::airportService().airportId() != link.airport)
        throw QuickLoginError(QStringLiteral("当前客户端不支持跨机场登录，请使用对应机场客户端"));

    // Lives in the coroutine's frame, so the token is in place before the request and is cleared
    // on return as well as on an exception.
    const PendingQrToken pending(link.token);
    const util::Json user = co_await tokenLoginMapped(link.token, link.airport);
    // Not awaited: a slow or failed refresh neither delays nor fails the login.
    runQuietly(panel::airportService().refreshConfigQuietly());
    co_return util::jsonString(user, "email").value_or(QString());
}

QCoro::Task<> QuickLoginHandler::confirmDesktopLogin(QString linkText)
{
    const QuickLoginLink link = parseQuickLoginLinkOrThrow(linkText);
    if (link.kind != QuickLoginKind::desktopConfirm)
        throw QuickLoginError(QString::fromUtf8(kInvalidLinkMessage));
    // Only the current airport counts here; m_expectedAirportId is not consulted.
    if (panel::airportService().airportId() != link.airport)
        throw QuickLoginError(QStringLiteral("当前登录机场与二维码不匹配"));
    try {
        co_await m_confirmDesktop(link.sid, link.airport);
    } catch (const panel::EncryptedHttpException &error) {
        throw mapQuickLoginError(error);
    }
}

} // namespace solvane::account
