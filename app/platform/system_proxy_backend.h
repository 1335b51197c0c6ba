#pragma once

#include "platform/process_runner.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace solvane::platform {

// One question to, or change of, the system's per-service SOCKS proxy settings.
struct SystemProxyCommand {
    // SetProxyMode puts back a desktop's one proxy switch ("none", "manual" or
    // "auto" with its autoconfiguration URL) exactly as it was recorded.
    enum class Kind { ListServices, ReadSocksProxy, SetSocksProxy, SetSocksProxyState, SetProxyMode };

    Kind kind = Kind::ListServices;
    QString service;
    QString server;
    qint64 port = 0;
    bool on = false;
    QString mode;
    QString autoconfigUrl;

    static SystemProxyCommand listServices();
    static SystemProxyCommand readSocksProxy(const QString &service);
    static SystemProxyCommand setSocksProxy(const QString &service, const QString &server, qint64 port);
    static SystemProxyCommand setSocksProxyState(const QString &service, bool on);
    static SystemProxyCommand setProxyMode(const QString &service, const QString &mode, const QString &autoconfigUrl);

    // The command as networksetup takes it. networksetup keeps a switch per
    // proxy kind, so a mode becomes the SOCKS switch: on for "manual" only.
    QStringList networksetupArguments() const;
};

// Where the system's SOCKS proxy settings live. Every backend answers in
// networksetup's text form (the service listing with its asterisk header line,
// "Enabled:"/"Server:"/"Port:" lines for one service), so the readers of that
// output are the same whatever the platform. A desktop with one switch for all
// its proxies adds "Mode:" (and "Autoconfig URL:" in mode "auto") to a
// service's lines, so that the switch can be put back as it was.
class SystemProxyBackend {
public:
    // One stuck command must not freeze a disconnect or the application's exit.
    static constexpr std::chrono::milliseconds kCommandTimeout{10'000};

    virtual ~SystemProxyBackend() = default;

    virtual QCoro::Task<ProcessResult> run(SystemProxyCommand command) = 0;
    // For the termination path, where the event loop no longer runs.
    virtual ProcessResult runBlocking(const SystemProxyCommand &command) = 0;

    // The process-wide backend of the application library; the platform's own
    // unless one was installed.
    static SystemProxyBackend &instance();
    // Installs a backend (not owned); nullptr restores the platform's own.
    static void setInstance(SystemProxyBackend *backend);

    // The platform's own backend. networksetupExecutable names the program on
    // macOS (a bare name is looked up on PATH); other systems use the desktop's
    // proxy settings.
    static std::unique_ptr<SystemProxyBackend> createPlatformDefault(const QString &networksetupExecutable);
};

// macOS: the networksetup command.
class NetworksetupBackend : public SystemProxyBackend {
public:
    // runner: nullptr uses the process-wide runner at each call.
    explicit NetworksetupBackend(QString executable, ProcessRunner *runner = nullptr);

    QCoro::Task<ProcessResult> run(SystemProxyCommand command) override;
    ProcessResult runBlocking(const SystemProxyCommand &command) override;

    const QString &executable() const { return m_executable; }

private:
    ProcessRunner &runner() const;

    QString m_executable;
    ProcessRunner *m_runner;
};

} // namespace solvane::platform
