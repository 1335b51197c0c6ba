/*
 * Classifies a host from its text alone, without a name lookup. Both host checks normalise the
 * text, try the localhost names and then read it as an IP literal, so any other name counts as
 * neither loopback nor local. isSecureWebAddress() builds on isLoopback(), so plain http passes
 * for this machine but not for the rest of the local network.
 */
#include "net/local_host.h"

#include <QHostAddress>

#include <array>
#include <optional>
#include <utility>

namespace solvane::net {
namespace {

// "Name." and "name" are one host.
QString withoutTrailingDots(const QString &host)
{
    // Lower case here lets isLocalhostName() compare exactly.
    QString name = host.toLower();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

bool isLocalhostName(const QString &name)
{
    // The leading dot matters: "app.localhost" matches, "mylocalhost" does not.
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"));
}

// The address the host text is, IPv4-mapped IPv6 addresses as IPv4; none for
// a name.
std::optional<QHostAddress> addressOf(const QString &host)
{
    QHostAddress address;
    if (!address.setAddress(host))
        return std::nullopt;
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        return QHostAddress(ipv4);
    return address;
}

const std::array<std::pair<QHostAddress, int>, 10> &localNetworks()
{
    static const std::array<std::pair<QHostAddress, int>, 10> networks{{
        QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("::/128")),
        QHostAddress::parseSubnet(QStringLiteral("::1/128")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
    }};
    return networks;
}

} // namespace

bool LocalHost::isLoopback(const QString &host)
{
    const QString name = withoutTrailingDots(host);
    if (isLocalhostName(name))
        return true;
    const std::optional<QHostAddress> address = addressOf(name);
    return address && address->isLoopback();
}

bool LocalHost::isLocalNetwork(const QString &host)
{
    const QString name = withoutTrailingDots(host);
    if (isLocalhostName(name))
        return true;
    const std::optional<QHostAddress> address = addressOf(name);
    if (!address)
        return false;
    for (const auto &network : localNetworks()) {
        if (address->isInSubnet(network))
            return true;
    }
    return false;
}

bool LocalHost::isSecureWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // QUrl::host() gives an IPv6 literal without its brackets, the form addressOf() can read.
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()));
}

} // namespace solvane::net
