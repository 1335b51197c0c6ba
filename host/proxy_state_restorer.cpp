/*
 * Gives back the recorded SOCKS settings by running backend commands one after another.
 * restoreOwnedSocksProxyStateIfNeeded reads the state file and tries restoreSocksProxyState; if
 * that fails, disableOwnedSocksProxy looks for entries to switch off with the help of
 * listNetworkServices and getSocksProxyInfo. The state file marks work still to be done, so it is
 * removed only after a full restore.
 */
#include "proxy_state_restorer.h"

#include <QFile>

namespace solvane::host {

using platform::SystemProxyCommand;

namespace {

// networksetup pads with blanks and tabs; other white space is part of the text.
QString trimBlanks(const QString &text)
{
    // For text of blanks only, begin runs up to end, the second loop stops at once and the result
    // is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Trailing text or overflow gives none, and a port read as none never equals the recorded one in
// disableOwnedSocksProxy.
std::optional<qint64> parseSignedDecimal(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Takes its own copy of the line, because remove() edits in place; "Port: 1080" becomes "1080".
QString withoutLabel(QString line, QLatin1StringView label)
{
    return trimBlanks(line.remove(label));
}

// Asks whether the output arrived in full and as text; the exit code plays no part.
bool readable(const platform::ProcessResult &result)
{
    return result.started && !result.timedOut && result.standardOutputIsUtf8;
}

} // namespace

ProxyStateRestorer::ProxyStateRestorer(platform::SystemProxyBackend &backend, QString stateFilePath)
    : m_backend(backend)
    , m_stateFilePath(std::move(stateFilePath))
{
}

void ProxyStateRestorer::restoreOwnedSocksProxyStateIfNeeded()
{
    if (m_stateFilePath.isEmpty())
        return;
    const auto state = DesktopProxyState::read(m_stateFilePath);
    if (!state || !state->owned)
        return;
    if (restoreSocksProxyState(*state)) {
        QFile::remove(m_stateFilePath);
        return;
    }
    // The record stays for the application library's next start.
    if (state->socksPort)
        disableOwnedSocksProxy(*state->socksPort);
}

bool ProxyStateRestorer::restoreSocksProxyState(const DesktopProxyState &state)
{
    // An empty list counts as a failure, not as nothing to do, so a record whose list was dropped
    // still leads to the switch-off by port.
    if (state.services.empty())
        return false;
    bool success = true;
    // The outer optional tells whether the listing was asked for, the inner one whether it could
    // be read. An unreadable listing is not asked for again, and each failed service then counts
    // as a failure.
    std::optional<std::optional<QStringList>> listing; // read on the first failure only
    for (const auto &service : state.services) {
        bool applied = true;
        if (service.mode) {
            // The desktop's own switch: every field back as it was, empty ones included.
            const qint64 port = service.port && *service.port > 0 ? *service.port : 0;
            applied = runNetworkSetup(SystemProxyCommand::setSocksProxy(service.service, service.server, port));
            // The command stands to the left of &&, so it runs even when the one before it failed,
            // and applied still keeps that failure.
            applied = runNetworkSetup(SystemProxyCommand::setProxyMode(service.service, *service.mode,
                                                                       service.autoconfigUrl))
                && applied;
        } else {
            // Without a server and a positive port there is no address to write, and only the
            // on/off state is restored.
            if (!service.server.isEmpty() && service.port && *service.port > 0)
                applied = runNetworkSetup(
                    SystemProxyCommand::setSocksProxy(service.service, service.server, *service.port));
            // Has to follow the address: networksetup switches a proxy on when its address is set,
            // so a service recorded as off would otherwise end up on.
            applied = runNetworkSetup(SystemProxyCommand::setSocksProxyState(service.service, service.enabled))
                && applied;
        }
        if (applied)
            continue;
        if (!listing)
            listing = listNetworkServices();
        // A service that is no longer there has nothing left to give back.
        if (!*listing || (*listing)->contains(service.service))
            success = false;
    }
    return success;
}

bool ProxyStateRestorer::runNetworkSetup(const SystemProxyCommand &command)
{
    return m_backend.runBlocking(command).succeeded();
}

std::optional<QStringList> ProxyStateRestorer::listNetworkServices()
{
    const auto result = m_backend.runBlocking(SystemProxyCommand::listServices());
    if (!readable(result))
        return std::nullopt;
    QStringList services;
    for (const QString &rawLine : result.standardOutput.split(QLatin1Char('\n'))) {
        const QString line = trimBlanks(rawLine);
        // The first line of networksetup's listing explains the asterisk, which marks a disabled
        // service. Both are left out, so restoreSocksProxyState treats a disabled service as one
        // that is gone.
        if (line.isEmpty() || line.startsWith(QLatin1String("An asterisk")) || line.startsWith(QLatin1Char('*')))
            continue;
        services.append(line);
    }
    return services;
}

std::optional<SocksProxyInfo> ProxyStateRestorer::getSocksProxyInfo(const QString &service)
{
    static constexpr QLatin1StringView kEnabled("Enabled:");
    static constexpr QLatin1StringView kServer("Server:");
    static constexpr QLatin1StringView kPort("Port:");

    const auto result = m_backend.runBlocking(SystemProxyCommand::readSocksProxy(service));
    if (!readable(result))
        return std::nullopt;
    SocksProxyInfo info;
    for (const QString &rawLine : result.standardOutput.split(QLatin1Char('\n'))) {
        const QString line = trimBlanks(rawLine);
        // The label must open the line: "Authenticated Proxy Enabled: 0" is ignored and cannot
        // overwrite the flag. A field whose line is absent keeps its default.
        if (line.startsWith(kEnabled))
            info.enabled = line.contains(QLatin1String("Yes"));
        else if (line.startsWith(kServer))
            info.server = withoutLabel(line, kServer);
        else if (line.startsWith(kPort))
            info.port = parseSignedDecimal(withoutLabel(line, kPort));
    }
    return info;
}

bool ProxyStateRestorer::disableOwnedSocksProxy(qint64 socksPort)
{
    // Unlike the restore, this works from the services present now, so it needs no recorded list,
    // but it can do nothing when the listing is unreadable.
    const auto services = listNetworkServices();
    if (!services)
        return false;
    bool success = true;
    for (const QString &service : *services) {
        const auto info = getSocksProxyInfo(service);
        if (!info || !info->enabled || info->server != QLatin1String("127.0.0.1") || info->port != socksPort)
            continue;
        // One failed switch-off is remembered, and the loop goes on to the remaining services.
        if (!runNetworkSetup(SystemProxyCommand::setSocksProxyState(service, false)))
            success = false;
    }
    return success;
}

} // namespace solvane::host
