#pragma once

#include <QString>
#include <QUrl>

namespace solvane::net {

// Hosts of addresses taken from outside (the provider's links), as QUrl::host
// gives them: names are never resolved, so only what the text itself says
// counts. A trailing dot ("localhost.") names the same host.
class LocalHost {
public:
    // "localhost", a name below it, or a loopback address (127.0.0.0/8, ::1,
    // and IPv4 loopback written as an IPv4-mapped IPv6 address).
    static bool isLoopback(const QString &host);
    // This computer or its local network: loopback, the unspecified
    // addresses (0.0.0.0/8, ::), link-local (169.254.0.0/16, fe80::/10, the
    // cloud metadata address among them), private (10.0.0.0/8,
    // 172.16.0.0/12, 192.168.0.0/16, fc00::/7); IPv4 also when written as an
    // IPv4-mapped IPv6 address.
    static bool isLocalNetwork(const QString &host);
    // An address a browser may be sent to: https with a host, or plain http
    // to a loopback host only.
    static bool isSecureWebAddress(const QUrl &url);
};

} // namespace solvane::net
