/*
 * Reads the machine's interfaces through QNetworkInterface, afresh on each call and without
 * keeping state. connectionTypes classifies the running interfaces by name, reported type and, for
 * wireless, a sysfs entry; interfaceIPv4Addresses collects addresses without looking at the
 * interface's state.
 */
#include "tools/network_probe.h"

#include <QFileInfo>
#include <QNetworkInterface>

#include <set>

namespace solvane::tools {
namespace {

bool isTunnelName(const QString &name)
{
    for (const char *prefix : {"tun", "tap", "wg", "ppp"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// Linux reports wireless adapters as Ethernet; sysfs knows better.
bool isWireless(const QNetworkInterface &interface)
{
    if (interface.type() == QNetworkInterface::Wifi || interface.type() == QNetworkInterface::Ieee80211)
        return true;
    // Where this path does not exist, as on systems without sysfs, the reported type alone
    // decides.
    return QFileInfo::exists(QStringLiteral("/sys/class/net/%1/wireless").arg(interface.name()));
}

ConnectionType typeOf(const QNetworkInterface &interface)
{
    // The tunnel test comes first, since a tunnel such as tun0 may otherwise pass for another kind
    // by its reported type.
    if (isTunnelName(interface.name()) || interface.type() == QNetworkInterface::Ppp)
        return ConnectionType::vpn;
    if (isWireless(interface))
        return ConnectionType::wifi;
    if (interface.type() == QNetworkInterface::Ethernet)
        return ConnectionType::ethernet;
    return ConnectionType::other;
}

} // namespace

std::shared_ptr<NetworkProbe> NetworkProbe::system() { return std::make_shared<SystemNetworkProbe>(); }

QList<ConnectionType> SystemNetworkProbe::connectionTypes()
{
    // The set drops repeats and sorts by the enum's order: two Ethernet adapters and one Wi-Fi
    // adapter give wifi, ethernet.
    std::set<ConnectionType> found;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        found.insert(typeOf(interface));
    }
    if (found.empty())
        return {ConnectionType::none};
    return QList<ConnectionType>(found.begin(), found.end());
}

QList<QHostAddress> SystemNetworkProbe::interfaceIPv4Addresses()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            // IPv6 entries are skipped; narrowing the rest down is left to localIPv4Addresses.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses << entry.ip();
        }
    }
    return addresses;
}

} // namespace solvane::tools
