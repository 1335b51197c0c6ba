#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace solvane::net {

// The DNS query datagram for the A records of host: the given id, recursion
// desired, one question of type A and class IN. Empty when the host cannot be
// written as a DNS name (an empty or over-long label, a non-ASCII character).
QByteArray buildDnsQuery(const QString &host, quint16 id);

// The IPv4 addresses of the A records in a DNS reply, in reply order and each
// once. A short reply, a non-zero response code or no answers give an empty
// list; a malformed or truncated reply gives the addresses read before the
// fault. Every length and offset is checked against the datagram.
QStringList parseDnsARecords(const QByteArray &reply);

} // namespace solvane::net
