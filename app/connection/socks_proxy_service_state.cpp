/*
 * Converts SOCKS proxy settings between networksetup's text output, a plain struct and JSON. Text
 * is read line by line by its prefix, and lines that match none are passed over. The JSON readers
 * accept loosely typed values and answer with none or an empty string instead of throwing on a
 * wrong type.
 */
#include "connection/socks_proxy_service_state.h"

#include <limits>

namespace solvane::connection {
namespace {

std::optional<qint64> parseDecimal(const QString &text)
{
    bool ok = false;
    // Fails on empty text, trailing characters and values beyond 64 bits, so "1080" gives 1080
    // while "1080x" gives none.
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

QString restAfter(const QString &line, QLatin1StringView prefix) { return line.mid(prefix.size()).trimmed(); }

} // namespace

util::Json SocksProxyServiceState::toJson() const
{
    util::Json json = util::Json::object();
    json["service"] = util::toStd(service);
    json["enabled"] = enabled;
    // An unset server or port is written as null, so both keys are present in every record, unlike
    // mode and autoconfigUrl below.
    json["server"] = server ? util::Json(util::toStd(*server)) : util::Json(nullptr);
    json["port"] = port ? util::Json(*port) : util::Json(nullptr);
    // Added only where the backend reports them, so records of networksetup stay as they were.
    if (mode)
        json["mode"] = util::toStd(*mode);
    if (autoconfigUrl)
        json["autoconfigUrl"] = util::toStd(*autoconfigUrl);
    return json;
}

SocksProxyServiceState SocksProxyServiceState::fromNetworksetupOutput(const QString &service, const QString &output)
{
    static constexpr QLatin1StringView kEnabled("Enabled:");
    static constexpr QLatin1StringView kServer("Server:");
    static constexpr QLatin1StringView kPort("Port:");
    static constexpr QLatin1StringView kMode("Mode:");
    static constexpr QLatin1StringView kAutoconfigUrl("Autoconfig URL:");

    SocksProxyServiceState state;
    state.service = service;
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        // Prefixes are matched at the start of the line, so "Authenticated Proxy Enabled: 0" does
        // not overwrite the enabled flag.
        if (line.startsWith(kEnabled))
            state.enabled = restAfter(line, kEnabled).toLower() == QLatin1String("yes");
        else if (line.startsWith(kServer))
            state.server = restAfter(line, kServer);
        else if (line.startsWith(kPort))
            state.port = parseDecimal(restAfter(line, kPort));
        else if (line.startsWith(kMode))
            state.mode = restAfter(line, kMode);
        else if (line.startsWith(kAutoconfigUrl))
            state.autoconfigUrl = restAfter(line, kAutoconfigUrl);
    }
    return state;
}

QStringList parseServiceListing(const QString &output)
{
    QStringList services;
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        // A leading asterisk marks a disabled service; the header line explains that.
        if (line.isEmpty() || line.startsWith(QLatin1Char('*')) || line.startsWith(QLatin1String("An asterisk")))
            continue;
        services.append(line);
    }
    return services;
}

std::optional<qint64> readInteger(const util::Json &value)
{
    // Checked first because the general integer test also accepts unsigned values, and one above
    // 9223372036854775807 would turn negative in a qint64.
    if (value.is_number_unsigned()) {
        const auto number = value.get<quint64>();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string())
        return parseDecimal(util::fromStd(value.get<std::string>()));
    // Fractional numbers end here too: 1080.0 gives none.
    return std::nullopt;
}

QString readText(const util::Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return util::fromStd(it->get<std::string>());
    return util::dumpJson(*it);
}

std::optional<QString> readOptionalText(const util::Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // Stricter than readText(): a member holding the number 5 gives none here and "5" there.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return util::fromStd(it->get<std::string>());
}

} // namespace solvane::connection
