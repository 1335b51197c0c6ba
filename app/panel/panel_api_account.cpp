// The sign-in, device and crash-report actions of the panel facade.
#include "panel/action_client.h"
#include "panel/airport_service.h"
#include "panel/json_record_reader.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "security/api_config.h"

#include <exception>
#include <stdexcept>

namespace solvane::panel {
namespace {

// The parts of a sign-in reply, read before anything is stored.
struct SignInReply {
    // None when "s" is missing or empty, so an empty token cannot replace the saved one.
    std::optional<QString> session;
    // None when the reply has no "caps"; the capabilities stored earlier then stay in force.
    std::optional<util::Json> capabilities;
    util::Json user;
};

// Throws on a field of the wrong type while nothing has been written yet, so such a reply leaves
// the saved token and the capabilities as they were.
SignInReply readSignInReply(const util::Json &data, const QString &action)
{
    const JsonRecordReader reader(data, action);
    SignInReply reply;
    if (auto session = reader.optionalText({"s"}); session && !session->isEmpty())
        reply.session = std::move(session);
    if (const util::Json *caps = reader.find({"caps"})) {
        if (!caps->is_object())
            throw RecordReadError(action + QStringLiteral(": \"caps\" is not an object"));
        // Copied, because the pointer does not keep the reply's data alive.
        reply.capabilities = *caps;
    }
    reply.user = reader.object({"u"});
    return reply;
}

enum class SessionRule { required, optional };

QCoro::Task<util::Json> signIn(QString action, util::Json params, SessionRule rule)
{
    // action is copied into the call, not moved, because readSignInReply needs it again for its
    // error texts.
    const SignInReply reply = readSignInReply(co_await callAction(action, std::move(params)), action);
    // Checked ahead of both writes, so a refused login does not change the capabilities either.
    if (!reply.session && rule == SessionRule::required)
        throw std::runtime_error(PanelApi::kMissingSessionMessage);
    // Under SessionRule::optional a reply without a session still succeeds and leaves the saved
    // token alone.
    if (reply.session)
        security::ApiConfig().saveSessionToken(reply.session);
    if (reply.capabilities)
        PanelDataCache::instance().storeCapabilities(*reply.capabilities);
    co_return reply.user;
}

void addWhenGiven(util::Json &params, const char *key, const QString &value)
{
    if (!value.isEmpty())
        params[key] = util::toStd(value);
}

// Tests for empty only; the callers trim first, which is what makes a text of mere spaces a
// refused argument.
void requireArgument(const QString &value, const char *message)
{
    if (value.isEmpty())
        throw std::invalid_argument(message);
}

// The comparison is exact, so the caller has to pass an id that is already trimmed.
void requireCurrentAirport(const QString &airportId, const char *message)
{
    if (airportService().airportId() != airportId)
        throw std::logic_error(message);
}

} // namespace

QCoro::Task<util::Json> PanelApi::apiLogin(QString email, QString password)
{
    util::Json params{{"e", util::toStd(email)}, {"k", util::toStd(password)}};
    co_return co_await signIn(QStringLiteral("auth.login"), std::move(params), SessionRule::required);
}

QCoro::Task<util::Json> PanelApi::apiRegister(QString email, QString password, QString emailCode, QString inviteCode,
                                              QString recaptchaData)
{
    util::Json params{{"e", util::toStd(email)}, {"k", util::toStd(password)}};
    addWhenGiven(params, "ic", inviteCode);
    addWhenGiven(params, "ec", emailCode);
    addWhenGiven(params, "recaptcha_data", recaptchaData);
    co_return co_await signIn(QStringLiteral("auth.register"), std::move(params), SessionRule::optional);
}

QCoro::Task<> PanelApi::apiForgetPassword(QString email, QString emailCode, QString newPassword)
{
    util::Json params{{"e", util::toStd(email)}};
    addWhenGiven(params, "ec", emailCode);
    // The new password travels under "k", the key that login and registration use for theirs.
    addWhenGiven(params, "k", newPassword);
    co_await callAction(QStringLiteral("auth.forget"), std::move(params));
}

QCoro::Task<> PanelApi::apiSendVerify(QString email)
{
    util::Json params{{"e", util::toStd(email)}};
    co_await callAction(QStringLiteral("auth.send_verify"), std::move(params));
}

QCoro::Task<util::Json> PanelApi::apiTokenLogin(QString token, QString airportId)
{
    token = token.trimmed();
    airportId = airportId.trimmed();
    // The blank checks run before the airport check, so a blank airport id ends in
    // std::invalid_argument and not in std::logic_error.
    requireArgument(token, "token is required");
    requireArgument(airportId, "airportId is required");
    requireCurrentAirport(airportId, "当前客户端不支持跨机场登录");
    util::Json params{{"token", util::toStd(token)}};
    const util::Json user = co_await signIn(QStringLiteral("auth.token_login"), std::move(params), SessionRule::required);
    // Unlike apiLogin, which only returns the user map, this also caches it; without the test an
    // empty map would overwrite the cached user.
    if (!user.empty())
        storeUserInfo(user);
    co_return user;
}

QCoro::Task<> PanelApi::apiConfirmDesktop(QString sessionId, QString airportId)
{
    sessionId = sessionId.trimmed();
    airportId = airportId.trimmed();
    requireArgument(sessionId, "sid is required");
    requireArgument(airportId, "airportId is required");
    requireCurrentAirport(airportId, "当前登录机场与二维码不匹配");
    // Only the session id is sent; the airport id serves the local check alone.
    util::Json params{{"sid", util::toStd(sessionId)}};
    co_await callAction(QStringLiteral("auth.confirm_desktop"), std::move(params));
}

QCoro::Task<> PanelApi::apiLogout()
{
    // The failure is kept aside so that the token is cleared on both paths before the caller sees
    // the exception; rethrowing inside the catch would skip that step.
    std::exception_ptr failure;
    try {
        co_await callAction(QStringLiteral("auth.logout"));
    } catch (...) {
        failure = std::current_exception();
    }
    security::ApiConfig().saveSessionToken(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

void PanelApi::storeUserInfo(const util::Json &user) { PanelDataCache::instance().storeUserInfo(user); }

// The device actions and the crash report use callAction directly: params go out as given, and
// nothing from the reply is stored here.
QCoro::Task<util::Json> PanelApi::apiDeviceRegister(util::Json params)
{
    co_return co_await callAction(QStringLiteral("device.register"), std::move(params));
}

QCoro::Task<util::Json> PanelApi::apiDeviceHeartbeat(util::Json params)
{
    co_return co_await callAction(QStringLiteral("device.heartbeat"), std::move(params));
}

QCoro::Task<util::Json> PanelApi::apiDeviceList(util::Json params)
{
    co_return co_await callAction(QStringLiteral("device.list"), std::move(params));
}

QCoro::Task<util::Json> PanelApi::apiDeviceRemove(util::Json params)
{
    co_return co_await callAction(QStringLiteral("device.remove"), std::move(params));
}

QCoro::Task<util::Json> PanelApi::apiCrashReport(util::Json params)
{
    co_return co_await callAction(QStringLiteral("device.crash_report"), std::move(params));
}

} // namespace solvane::panel
