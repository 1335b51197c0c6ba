#pragma once

#include "platform/process_runner.h"
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane::connection {

// One value of the current user's Internet Settings registry key.
struct RegistryValue {
    bool exists = false;
    QString type;
    QString data;
};

// Gives back a system proxy recorded on Windows: the Internet Settings values
// of the registry written back with "reg", then WinInet told through PowerShell.
// Commands run one after the other; every one but the registry query is checked
// and a failure throws SystemCommandError.
class WindowsProxyRestorer {
public:
    static constexpr const char *kInternetSettingsKey =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

    // runner: nullptr uses the process-wide runner at each call.
    explicit WindowsProxyRestorer(platform::ProcessRunner *runner = nullptr);

    // Switches the manual proxy off and drops a ProxyServer that points at our
    // HTTP port (any loopback port when the port is unknown), then checks it.
    QCoro::Task<> disableWindowsProxy(std::optional<qint64> httpPort);
    QCoro::Task<> verifyWindowsProxyDisabled(std::optional<qint64> httpPort);
    // values: value name -> {"exists", "type", "data"} as recorded before the take-over.
    QCoro::Task<> restoreWindowsRegistry(util::Json values);
    QCoro::Task<> restoreRegistryValue(QString name, util::Json value);
    QCoro::Task<RegistryValue> queryProxyRegistryValue(QString name);
    QCoro::Task<> refreshInternetSettings();
    QCoro::Task<> disableWinInetProxy();
    QCoro::Task<platform::ProcessResult> runSystemCommand(QString executable, QStringList arguments,
                                                          QString description);

    // The message of a failed command: description, exit status, stderr, stdout.
    static QString failureMessage(const QString &description, const platform::ProcessResult &result);

private:
    platform::ProcessRunner &runner() const;

    platform::ProcessRunner *m_runner;
};

} // namespace solvane::connection
