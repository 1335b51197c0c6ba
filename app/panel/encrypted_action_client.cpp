/*
 * Wraps a panel action in the query envelope, sends it through EncryptedHttp and unwraps the "d"
 * part of the reply. Encryption, failover and reply codes are handled below this layer, whose
 * exceptions pass through to the caller.
 */
#include "panel/encrypted_action_client.h"

#include "panel/encrypted_http.h"
#include "panel/session_key_exchange.h"
#include "security/api_config.h"

#include <array>
#include <stdexcept>

namespace solvane::panel {
namespace {

constexpr std::array kPublicActions{
    "auth.login",      "auth.register",  "auth.send_verify", "auth.forget",         "auth.token_login",
    "device.register", "device.heartbeat", "device.list",    "device.remove",       "device.event",
    "device.events",   "device.crash_report", "mw.addresses", "app.check_update",   "device.checkin",
    "airport.config",
};

} // namespace

bool EncryptedActionClient::isPublicAction(const QString &action)
{
    for (const char *name : kPublicActions) {
        if (action == QLatin1String(name))
            return true;
    }
    return false;
}

QCoro::Task<util::Json> EncryptedActionClient::callAction(QString action, util::Json params)
{
    // Stays null for a public action or when no token is stored, so "s" is still present in the
    // envelope, as JSON null.
    util::Json session = nullptr;
    if (!isPublicAction(action)) {
        if (const auto token = security::ApiConfig().readSessionToken())
            session = util::toStd(*token);
    }
    util::Json envelope = util::Json::object();
    envelope["v"] = kProtocolVersion;
    envelope["a"] = util::toStd(action);
    envelope["p"] = params.is_null() ? util::Json::object() : std::move(params);
    envelope["s"] = std::move(session);
    envelope["t"] = unixSecondsNow();

    const util::Json reply = co_await EncryptedHttp::instance().sendQuery(std::move(envelope));
    // Missing or null data becomes {}, so a caller can look up fields without testing for null
    // first; a list or plain value is refused.
    const auto data = reply.find("d");
    if (data == reply.end() || data->is_null())
        co_return util::Json::object();
    if (!data->is_object())
        throw std::runtime_error("Reply data of " + action.toStdString() + " is not an object");
    co_return *data;
}

} // namespace solvane::panel
