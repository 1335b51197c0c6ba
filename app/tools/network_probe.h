#pragma once

#include <QHostAddress>
#include <QList>

#include <memory>

namespace solvane::tools {

// The kinds of connection the tools tell apart, in the order they are listed.
enum class ConnectionType { bluetooth, wifi, ethernet, mobile, none, vpn, other };

// What the machine's network interfaces look like now. Either call may throw
// when the system cannot be asked.
class NetworkProbe {
public:
    virtual ~NetworkProbe() = default;
    // The kinds of the interfaces that are up, each once; [none] when no
    // interface but loopback is up.
    virtual QList<ConnectionType> connectionTypes() = 0;
    // Every IPv4 address of every interface, loopback and link-local included.
    virtual QList<QHostAddress> interfaceIPv4Addresses() = 0;

    static std::shared_ptr<NetworkProbe> system();
};

// The probe over QNetworkInterface. Tunnel interfaces (tun, tap, wg, ppp) are
// vpn; this desktop build never reports bluetooth or mobile.
class SystemNetworkProbe : public NetworkProbe {
public:
    QList<ConnectionType> connectionTypes() override;
    QList<QHostAddress> interfaceIPv4Addresses() override;
};

} // namespace solvane::tools
