/*
 * Opens a QR login session at a middleware node and asks that node for the session's status.
 * Opening gathers the device's identity and the node URL from replaceable sources, posts them and
 * turns the reply into a session; a status query then uses only what that session holds. Both
 * requests pass their reply through one unwrapping step and their exceptions through one
 * translation step, so callers get either plain data or an error with a text for the user.
 */
#include "account/desktop_qr_login_api.h"

#include "account/device_manager.h"
#include "diagnostics/error_hooks.h"
#include "net/http_error.h"
#include "net/resilient_http_client.h"
#include "panel/middleware_endpoints.h"
#include "panel/middleware_manager.h"

#include <QUrl>

namespace solvane::account {
namespace {

const QString kInitPrefix = QStringLiteral("生成登录二维码失败");
const QString kStatusPrefix = QStringLiteral("查询桌面登录状态失败");

QString trimmedText(const util::Json &object, const char *key)
{
    // A missing text and a blank one both come out empty, so callers need only test isEmpty().
    return util::jsonString(object, key).value_or(QString()).trimmed();
}

// A source that fails counts as giving nothing.
QCoro::Task<QString> trimmedAnswer(std::function<QCoro::Task<QString>()> source)
{
    // The source is a by-value parameter, so the function object and its captures stay alive in
    // the coroutine while its task is awaited.
    QString answer;
    try {
        answer = co_await source();
    } catch (...) {
    }
    co_return answer.trimmed();
}

} // namespace

QString desktopQrStatusKindText(DesktopQrLoginStatusKind kind)
{
    switch (kind) {
    case DesktopQrLoginStatusKind::pending:
        return QStringLiteral("DesktopQrLoginStatusKind.pending");
    case DesktopQrLoginStatusKind::confirmed:
        return QStringLiteral("DesktopQrLoginStatusKind.confirmed");
    case DesktopQrLoginStatusKind::expired:
        return QStringLiteral("DesktopQrLoginStatusKind.expired");
    case DesktopQrLoginStatusKind::notFound:
        return QStringLiteral("DesktopQrLoginStatusKind.notFound");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new kind is not handled above.
    return {};
}

DesktopQrSources DesktopQrSources::processWide()
{
    // Each lambda looks its singleton up when called, so a change of node or a replaced instance
    // takes effect at the next request.
    return {[] { return DeviceManager::instance().computeDeviceId(); },
            [] { return DeviceManager::instance().getDeviceName(); },
            [] { return panel::MiddlewareEndpoints::instance().currentMiddlewareUrl(); }};
}

DesktopQrLoginApi::DesktopQrLoginApi(DesktopQrSources sources)
    : m_sources(std::move(sources))
{
}

QString DesktopQrLoginApi::requireMiddlewareBase() const
{
    const QString base = m_sources.baseUrl().trimmed();
    if (base.isEmpty() || !panel::MiddlewareManager::isAcceptableNodeUrl(base))
        throw DesktopQrLoginError(QStringLiteral("中间件未配置，无法生成二维码"));
    return base;
}

QCoro::Task<DesktopQrSession> DesktopQrLoginApi::initDesktopQr(QString airportId)
{
    airportId = airportId.trimmed();
    if (airportId.isEmpty())
        throw DesktopQrLoginError(QStringLiteral("机场编号不能为空"));
    const QString deviceId = co_await trimmedAnswer(m_sources.deviceId);
    if (deviceId.isEmpty())
        throw DesktopQrLoginError(QStringLiteral("设备编号获取失败"));
    // An empty name is no error, unlike an empty device id: postDesktopInit puts the fallback name
    // in its place.
    const QString deviceName = co_await trimmedAnswer(m_sources.deviceName);
    // Read after the awaits above, so the node is the one in force when the request goes out. The
    // same value is stored in the session, which ties later status queries to it.
    const QString baseUrl = requireMiddlewareBase();

    const util::Json data = co_await postDesktopInit(baseUrl, airportId, deviceId, deviceName,
                                                     QString::fromLatin1(kPlatform));
    DesktopQrSession session;
    session.sid = trimmedText(data, "sid");
    session.qrContent = trimmedText(data, "qr_content");
    session.airportId = airportId;
    session.baseUrl = baseUrl;
    // A fractional number is cut, so 179.9 becomes 179; a missing or non-numeric value, such as
    // the text "90", gives the default of 180. Zero and negative numbers pass unchanged.
    const auto expires = data.find("expires_in_seconds");
    if (expires != data.end() && expires->is_number())
        session.expiresInSeconds = expires->is_number_float() ? qint64(expires->get<double>()) : expires->get<qint64>();
    else
        session.expiresInSeconds = kDefaultExpiresInSeconds;
    // Both are needed: without the content there is nothing to show, and without the sid no status
    // can be asked for.
    if (session.sid.isEmpty() || session.qrContent.isEmpty())
        throw DesktopQrLoginError(QStringLiteral("桌面二维码初始化响应无效"));
    co_return session;
}

QCoro::Task<util::Json> DesktopQrLoginApi::postDesktopInit(QString baseUrl, QString airportId, QString deviceId,
                                                           QString deviceName, QString platform)
{
    try {
        const QString name = deviceName.trimmed().isEmpty() ? QString::fromLatin1(kFallbackDeviceName)
                                                             : deviceName.trimmed();
        const util::Json body{{"airport_id", util::toStd(airportId.trimmed())},
                        {"device_id", util::toStd(deviceId.trimmed())},
                        {"device_name", util::toStd(name)},
                        {"platform", util::toStd(platform)}};
        const QString url = baseUrl + QLatin1String(kInitPath);
        const net::HttpHeaders headers;
        const net::HttpResult result = co_await net::httpPost(url, body, headers);
        // Unwrapping happens inside the try block, so its exceptions go through describeQrError
        // too.
        co_return unwrapQrResponse(result, kInitPrefix + QStringLiteral("，请稍后重试"));
    } catch (...) {
        throw describeQrError(std::current_exception(), kInitPrefix);
    }
}

QCoro::Task<DesktopQrStatus> DesktopQrLoginApi::queryDesktopQrStatus(DesktopQrSession session)
{
    const QString sid = session.sid.trimmed();
    if (sid.isEmpty())
        throw DesktopQrLoginError(QStringLiteral("桌面登录会话无效"));
    // Uses the node stored in the session, not the current one from m_sources, which may have
    // changed since the code was made.
    const util::Json data = co_await getDesktopStatus(sid, session.baseUrl);
    const QString status = trimmedText(data, "status").toLower();
    DesktopQrStatus result;
    // The text was trimmed and lower-cased above, so " Pending " matches as well.
    if (status == QLatin1String("pending")) {
        result.kind = DesktopQrLoginStatusKind::pending;
    } else if (status == QLatin1String("expired")) {
        result.kind = DesktopQrLoginStatusKind::expired;
    } else if (status == QLatin1String("not_found")) {
        result.kind = DesktopQrLoginStatusKind::notFound;
    } else if (status == QLatin1String("confirmed")) {
        result.kind = DesktopQrLoginStatusKind::confirmed;
        // A missing token becomes an empty text instead of an error, and user_info that is not an
        // object leaves the default empty object.
        result.sessionToken = util::jsonString(data, "session_token").value_or(QString());
        const auto user = data.find("user_info");
        if (user != data.end() && user->is_object())
            result.userInfo = *user;
    } else {
        // An unknown status is an error, so it cannot be mistaken for a session that is still
        // pending.
        throw DesktopQrLoginError(QStringLiteral("未知的桌面登录状态: ") + status);
    }
    co_return result;
}

QCoro::Task<util::Json> DesktopQrLoginApi::getDesktopStatus(QString sid, QString baseUrl)
{
    try {
        const QString url = desktopQrStatusUrl(baseUrl, sid);
        const net::HttpHeaders headers;
        const net::HttpResult result = co_await net::httpGet(url, headers);
        co_return unwrapQrResponse(result, kStatusPrefix + QStringLiteral("，请稍后重试"));
    } catch (...) {
        throw describeQrError(std::current_exception(), kStatusPrefix);
    }
}

QString desktopQrStatusUrl(const QString &baseUrl, const QString &sid)
{
    // With the sid "a/b?c" the path ends in "desktop-status/a%2Fb%3Fc".
    return baseUrl + QLatin1String(DesktopQrLoginApi::kStatusPath)
        + QString::fromLatin1(QUrl::toPercentEncoding(sid.trimmed()));
}

util::Json unwrapQrResponse(const net::HttpResult &result, const QString &statusFailure)
{
    // Checked before the body is parsed, so an error page that is not JSON still yields the
    // caller's message.
    if (result.status < 200 || result.status > 299)
        throw DesktopQrLoginError(statusFailure);
    const std::optional<util::Json> decoded = util::parseJson(result.body);
    // A plain runtime_error is not meant for the user; describeQrError replaces it with the prefix
    // and a request to try again later.
    if (!decoded)
        throw std::runtime_error("QR login reply is not JSON");
    if (!decoded->is_object())
        throw DesktopQrLoginError(QStringLiteral("桌面登录接口返回格式错误"));
    const auto code = decoded->find("code");
    // A code that is absent, zero or not a number passes. With {"code":5} and no message, the
    // error text ends in "5".
    if (code != decoded->end() && code->is_number() && *code != 0) {
        const QString message = util::jsonString(*decoded, "message").value_or(QString());
        if (!message.trimmed().isEmpty())
            throw DesktopQrLoginError(message);
        throw DesktopQrLoginError(QStringLiteral("桌面登录接口返回错误: ") + util::fromStd(code->dump()));
    }
    const auto data = decoded->find("data");
    if (data != decoded->end() && data->is_object())
        return *data;
    // {"code":0,"data":{"sid":"x"}} gives {"sid":"x"} above, while a reply without a data object,
    // such as {"sid":"x"}, is returned whole.
    return *decoded;
}

DesktopQrLoginError describeQrError(std::exception_ptr error, const QString &prefix)
{
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. An error that already
        // has its user text is returned unchanged, so the prefix is not added twice.
        std::rethrow_exception(error);
    } catch (const DesktopQrLoginError &known) {
        return known;
    } catch (const net::TransportException &) {
        return DesktopQrLoginError(prefix + QStringLiteral("，请检查网络连接后重试"));
    } catch (...) {
    }
    // Other exceptions are told apart by their text only. It is lower-cased first, so the markers
    // must be lower case too: "HTTP 503" matches "http 503".
    const QString text = diagnostics::describeException(error).toLower();
    for (const char *marker : {"status code: 502", "status code: 503", "http 502", "http 503"}) {
        if (text.contains(QLatin1String(marker)))
            return DesktopQrLoginError(prefix + QStringLiteral("，服务暂时不可用，请稍后重试"));
    }
    return DesktopQrLoginError(prefix + QStringLiteral("，请稍后重试"));
}

} // namespace solvane::account
