/*
 * Builds proxy commands as plain values, turns them into networksetup argument lists and picks the
 * backend that runs them. A caller makes a command with one of the factories and passes it to the
 * current backend, either awaiting the result or blocking for it. The networksetup backend
 * translates the command at that moment and hands it to a process runner with the shared time
 * limit. The installed backend is one process-wide pointer, read anew on each lookup.
 */
#include "platform/system_proxy_backend.h"

#include "platform/gsettings_proxy_backend.h"

namespace solvane::platform {
namespace {

// Returns a reference to the pointer itself, so setInstance can assign through it.
SystemProxyBackend *&installedBackend()
{
    static SystemProxyBackend *backend = nullptr;
    return backend;
}

} // namespace

// Relies on the default kind being ListServices; changing that default would change this command.
SystemProxyCommand SystemProxyCommand::listServices() { return {}; }

SystemProxyCommand SystemProxyCommand::readSocksProxy(const QString &service)
{
    SystemProxyCommand command;
    command.kind = Kind::ReadSocksProxy;
    command.service = service;
    return command;
}

SystemProxyCommand SystemProxyCommand::setSocksProxy(const QString &service, const QString &server, qint64 port)
{
    SystemProxyCommand command;
    command.kind = Kind::SetSocksProxy;
    command.service = service;
    command.server = server;
    command.port = port;
    return command;
}

SystemProxyCommand SystemProxyCommand::setSocksProxyState(const QString &service, bool on)
{
    SystemProxyCommand command;
    command.kind = Kind::SetSocksProxyState;
    command.service = service;
    command.on = on;
    return command;
}

SystemProxyCommand SystemProxyCommand::setProxyMode(const QString &service, const QString &mode,
                                                  const QString &autoconfigUrl)
{
    SystemProxyCommand command;
    command.kind = Kind::SetProxyMode;
    command.service = service;
    command.mode = mode;
    command.autoconfigUrl = autoconfigUrl;
    return command;
}

QStringList SystemProxyCommand::networksetupArguments() const
{
    switch (kind) {
    case Kind::ListServices:
        return {QStringLiteral("-listallnetworkservices")};
    case Kind::ReadSocksProxy:
        return {QStringLiteral("-getsocksfirewallproxy"), service};
    case Kind::SetSocksProxy:
        // For service "Wi-Fi", server "localhost" and port 1080 the list is
        // -setsocksfirewallproxy, Wi-Fi, localhost, 1080. Each value is its own element, so a
        // service name with spaces needs no quoting here.
        return {QStringLiteral("-setsocksfirewallproxy"), service, server, QString::number(port)};
    case Kind::SetSocksProxyState:
        return {QStringLiteral("-setsocksfirewallproxystate"), service,
                on ? QStringLiteral("on") : QStringLiteral("off")};
    case Kind::SetProxyMode:
        // "manual" gives "on"; "none" and "auto" both give "off", and the autoconfiguration URL is
        // dropped.
        return setSocksProxyState(service, mode == QLatin1String("manual")).networksetupArguments();
    }
    return {};
}

SystemProxyBackend &SystemProxyBackend::instance()
{
    // Built on the first call even when another backend is installed, and kept, so clearing the
    // installed one falls back to this same object.
    static const std::unique_ptr<SystemProxyBackend> platformBackend =
        createPlatformDefault(QStringLiteral("networksetup"));
    return installedBackend() ? *installedBackend() : *platformBackend;
}

// Only the pointer is kept, so an installed backend must be replaced or cleared before it is
// destroyed.
void SystemProxyBackend::setInstance(SystemProxyBackend *backend) { installedBackend() = backend; }

std::unique_ptr<SystemProxyBackend>
SystemProxyBackend::createPlatformDefault([[maybe_unused]] const QString &networksetupExecutable)
{
#ifdef Q_OS_MACOS
    return std::make_unique<NetworksetupBackend>(networksetupExecutable);
#else
    return std::make_unique<GsettingsProxyBackend>(QStringLiteral("gsettings"));
#endif
}

NetworksetupBackend::NetworksetupBackend(QString executable, ProcessRunner *runner)
    : m_executable(std::move(executable))
    , m_runner(runner)
{
}

// Looked up at each call rather than stored, so a change of the process-wide runner also reaches
// existing backends.
ProcessRunner &NetworksetupBackend::runner() const { return m_runner ? *m_runner : ProcessRunner::instance(); }

// The command is taken by value because the coroutine can outlive the caller's own copy; the
// backend itself must live until the task ends.
QCoro::Task<ProcessResult> NetworksetupBackend::run(SystemProxyCommand command)
{
    co_return co_await runner().run(m_executable, command.networksetupArguments(), kCommandTimeout);
}

ProcessResult NetworksetupBackend::runBlocking(const SystemProxyCommand &command)
{
    return runner().runBlocking(m_executable, command.networksetupArguments(), kCommandTimeout);
}

} // namespace solvane::platform
