/*
 * Turns the bytes of the state file into a DesktopProxyState. read loads the file and passes it to
 * parse, which checks the platform, then takes the flag, the port and the services, with
 * parseServiceState for an entry and parseInt for a number. A field of the wrong type falls back
 * to its default, while a document of the wrong shape or platform gives no state.
 */
#include "desktop_proxy_state.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace solvane::host {
namespace {

// The result points into object and is valid only while object lives unchanged.
const util::Json *member(const util::Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Null, a non-string and blank text all come out as an empty string, so callers need only test
// isEmpty().
QString trimmedText(const util::Json *value)
{
    return value && value->is_string() ? util::fromStd(value->get<std::string>()).trimmed() : QString();
}

} // namespace

std::optional<DesktopProxyState> DesktopProxyState::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

std::optional<DesktopProxyState> DesktopProxyState::parse(const QByteArray &bytes)
{
    const auto json = util::parseJson(bytes.toStdString());
    if (!json || !json->is_object())
        return std::nullopt;
    const util::Json *platform = member(*json, "platform");
    if (!platform || !platform->is_string() || platform->get<std::string>() != "macos")
        return std::nullopt;

    DesktopProxyState state;
    const util::Json *owned = member(*json, "owned");
    // Only a JSON true counts: the number 1 or the text "true" leaves owned false, and the
    // restorer then does nothing.
    state.owned = owned && owned->is_boolean() && owned->get<bool>();
    state.socksPort = parseInt(member(*json, "socksPort"));

    // One entry that is not an object spoils the whole list.
    const util::Json *services = member(*json, "services");
    if (!services || !services->is_array())
        return state;
    for (const auto &entry : *services) {
        // The flag and the port survive with an empty list, so the restorer can still fall back to
        // switching off by port.
        if (!entry.is_object())
            return DesktopProxyState{state.owned, state.socksPort, {}};
    }
    for (const auto &entry : *services) {
        // An object without a usable name is dropped alone: of three entries, one with a blank
        // name, two are kept.
        if (auto service = parseServiceState(entry))
            state.services.push_back(std::move(*service));
    }
    return state;
}

std::optional<SocksProxyServiceState> DesktopProxyState::parseServiceState(const util::Json &object)
{
    SocksProxyServiceState state;
    state.service = trimmedText(member(object, "service"));
    if (state.service.isEmpty())
        return std::nullopt;
    const util::Json *enabled = member(object, "enabled");
    state.enabled = enabled && enabled->is_boolean() && enabled->get<bool>();
    state.server = trimmedText(member(object, "server"));
    state.port = parseInt(member(object, "port"));
    // A blank mode stays unset, which makes the restorer use the per-service on/off command
    // instead of the mode switch.
    if (const QString mode = trimmedText(member(object, "mode")); !mode.isEmpty())
        state.mode = mode;
    if (const util::Json *url = member(object, "autoconfigUrl"); url && url->is_string())
        state.autoconfigUrl = util::fromStd(url->get<std::string>());
    return state;
}

std::optional<qint64> DesktopProxyState::parseInt(const util::Json *value)
{
    if (!value)
        return std::nullopt;
    // Unsigned numbers also pass is_number_integer(), so they are handled first;
    // 9223372036854775808 would otherwise turn negative instead of being refused.
    if (value->is_number_unsigned()) {
        const auto number = value->get<quint64>();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    // A whole value such as 1080.0 gives 1080, while 1080.5 gives none.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The whole doubles that a qint64 can hold: [-2^63, 2^63).
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9.223372036854775808e18
            || number >= 9.223372036854775808e18)
            return std::nullopt;
        return qint64(number);
    }
    if (!value->is_string())
        return std::nullopt;
    const QString text = util::fromStd(value->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The whole text must be a number: " 1080 " was trimmed and passes, "1080x" gives none.
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace solvane::host
