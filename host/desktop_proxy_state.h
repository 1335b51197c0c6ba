#pragma once

#include "util/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace solvane::host {

// One network service's SOCKS settings as recorded before the take-over. A
// desktop with one switch for all its proxies also records that switch (mode)
// and, in mode "auto", its autoconfiguration URL.
struct SocksProxyServiceState {
    QString service;
    bool enabled = false;
    QString server;
    std::optional<qint64> port;
    std::optional<QString> mode;
    QString autoconfigUrl;
};

// The host's reading of desktop_proxy_state.json. Only a state recorded on
// macOS counts; the application library decides about everything else.
struct DesktopProxyState {
    bool owned = false;
    std::optional<qint64> socksPort;
    std::vector<SocksProxyServiceState> services;

    // None when the file is missing, unreadable, not a JSON object or not
    // recorded with the platform "macos".
    static std::optional<DesktopProxyState> read(const QString &path);
    static std::optional<DesktopProxyState> parse(const QByteArray &bytes);
    // None when "service" is missing, not text or blank.
    static std::optional<SocksProxyServiceState> parseServiceState(const util::Json &object);
    // An integral JSON number, or base-10 text with an optional sign; none
    // otherwise (also on overflow).
    static std::optional<qint64> parseInt(const util::Json *value);
};

} // namespace solvane::host
