#pragma once

#include "desktop_proxy_state.h"

#include "platform/system_proxy_backend.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace solvane::host {

// A service's SOCKS settings as the system reports them now.
struct SocksProxyInfo {
    bool enabled = false;
    QString server;
    std::optional<qint64> port;
};

// Puts back the SOCKS settings that desktop_proxy_state.json records as owned,
// while the application ends. Runs synchronously: the event loop is gone by then.
// Every command has the backend's time limit, so quitting cannot hang on one.
class ProxyStateRestorer {
public:
    ProxyStateRestorer(platform::SystemProxyBackend &backend, QString stateFilePath);

    // Restores an owned macOS state and deletes the file; when a command fails
    // the file stays and our entries at the recorded port are switched off.
    void restoreOwnedSocksProxyStateIfNeeded();

    // true only when every command succeeded (a recorded service that is no
    // longer listed counts as restored).
    bool restoreSocksProxyState(const DesktopProxyState &state);
    // Switches off enabled services at 127.0.0.1:socksPort; true when every switch-off succeeded.
    bool disableOwnedSocksProxy(qint64 socksPort);
    std::optional<QStringList> listNetworkServices();
    std::optional<SocksProxyInfo> getSocksProxyInfo(const QString &service);

private:
    bool runNetworkSetup(const platform::SystemProxyCommand &command);

    platform::SystemProxyBackend &m_backend;
    QString m_stateFilePath;
};

} // namespace solvane::host
