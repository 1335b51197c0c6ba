#pragma once

#include "connection/socks_proxy_service_state.h"
#include "connection/windows_proxy_restorer.h"
#include "engine/system_route.h"
#include "platform/system_proxy_backend.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace solvane::connection {

// Takes the system SOCKS proxy over for the local core and gives it back exactly
// as the user had it: what every network service had is recorded in
// desktop_proxy_state.json before anything is changed, and put back on
// disconnect, at the next start after a crash, or by the host when the
// application ends. Also gives back a proxy state recorded on Windows that
// older versions left in two preference keys.
//
// Commands run one after the other. Commands that take the proxy over are not
// checked; during a restore every one is, and when one fails our entries are
// switched off and the record is kept so the next attempt can finish the job.
class SystemProxyManager : public engine::SystemRoute {
public:
    static constexpr const char *kLegacyOwnerKey = "rust_core_desktop_proxy_owner_v1";
    static constexpr const char *kLegacySnapshotKey = "rust_core_desktop_proxy_snapshot_v1";
    static constexpr const char *kLoopbackHost = "127.0.0.1";

    // backend, runner: nullptr uses the process-wide ones at each call.
    explicit SystemProxyManager(platform::SystemProxyBackend *backend = nullptr,
                                platform::ProcessRunner *runner = nullptr);

    QCoro::Task<> setSystemRoute(bool enable, int socksPort) override;
    QCoro::Task<bool> restoreSystemProxy(int socksPort) override;
    QCoro::Task<std::optional<util::Json>> loadProxyStateFile() override;
    // Switches off the services that point at the state's "socksPort" (at any
    // local port when it records none); does nothing without a state.
    QCoro::Task<> disableProxyFromState(std::optional<util::Json> state, int socksPort) override;
    QCoro::Task<> clearProxyOwnership() override;

    // on: every listed service to 127.0.0.1:socksPort and switched on.
    // off: our entries at socksPort switched off.
    QCoro::Task<> enableSystemProxy(bool on, int socksPort);
    // Records what the services have now, then writes the state file for socksPort.
    QCoro::Task<> recordProxyOwnership(int socksPort);
    void deleteProxyStateFile();

    QCoro::Task<QStringList> listMacNetworkServices();
    QCoro::Task<SocksProxyServiceState> readSocksProxyInfo(QString service);
    QCoro::Task<std::vector<SocksProxyServiceState>> snapshotMacServices();
    // Switches off services whose SOCKS proxy is 127.0.0.1 at port (any port when none).
    QCoro::Task<> disableLocalSocksProxy(std::optional<qint64> port);
    // true when every recorded setting is back; throws when the snapshot records
    // no macOS services, or when a Windows command fails.
    QCoro::Task<bool> restoreProxySnapshot(util::Json snapshot);
    QCoro::Task<bool> restoreMacServices(util::Json services);
    // Switches off what the legacy owner information points at; never throws.
    QCoro::Task<> disableFromOwnerInfo(QString ownerText);

private:
    QCoro::Task<bool> restoreFromPreferences();
    QCoro::Task<std::vector<SocksProxyServiceState>> snapshotKeeping(std::vector<SocksProxyServiceState> recorded);
    void writeProxyStateFile(const std::vector<SocksProxyServiceState> &services, int socksPort);
    // The listing when the command succeeded; none otherwise.
    QCoro::Task<std::optional<QStringList>> checkedServiceListing();

    platform::SystemProxyBackend &backend() const;

    platform::SystemProxyBackend *m_backend;
    WindowsProxyRestorer m_windows;
};

} // namespace solvane::connection
