#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace solvane::net {

inline constexpr quint16 kDnsPort = 53;
inline constexpr std::chrono::milliseconds kDnsQueryTimeout{3'000};

// Asks one DNS server (an IPv4 address text) for the A records of host over
// UDP. Only a datagram from the server's address and port with the query's id
// counts; the first one that names at least one address is the answer.
// Silence for kDnsQueryTimeout, a server text that is not an IPv4 address, or
// any socket failure give an empty list. Never throws.
QCoro::Task<QStringList> queryDnsServer(QString host, QString server, quint16 port = kDnsPort);

} // namespace solvane::net
