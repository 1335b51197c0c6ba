#pragma once

#include "util/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace solvane::connection {

// What one network service's SOCKS proxy was set to, as recorded in the
// ownership state file. A desktop with one switch for all its proxies also
// records that switch (mode) and, in mode "auto", its autoconfiguration URL;
// a record without a mode is given back through the SOCKS switch alone.
struct SocksProxyServiceState {
    QString service;
    bool enabled = false;
    std::optional<QString> server;
    std::optional<qint64> port;
    std::optional<QString> mode;
    std::optional<QString> autoconfigUrl;

    util::Json toJson() const;
    bool operator==(const SocksProxyServiceState &) const = default;

    // Reads networksetup's "-getsocksfirewallproxy" output; later lines win.
    static SocksProxyServiceState fromNetworksetupOutput(const QString &service, const QString &output);
};

// The enabled service names of networksetup's "-listallnetworkservices" output.
QStringList parseServiceListing(const QString &output);

// An integer given as a JSON integer or as decimal text; none otherwise.
std::optional<qint64> readInteger(const util::Json &value);
// A JSON value as text: strings as they are, null or missing as empty, others as JSON.
QString readText(const util::Json &object, const char *key);
// A string member; none when missing or of another type.
std::optional<QString> readOptionalText(const util::Json &object, const char *key);

} // namespace solvane::connection
