#pragma once

#include "tools/network_probe.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace solvane::tools {

// The label of one connection type in the interface language.
QString networkTypeLabel(ConnectionType type);
// The "Network type" value: the labels in list order, each once, or
// "Not detected" for an empty list or one that holds none.
QString describeNetworkTypes(const QList<ConnectionType> &types);

// The local IPv4 addresses worth showing: no loopback or link-local ones, each
// once, sorted as texts (so 10.0.0.2 comes before 9.0.0.1).
QStringList localIPv4Addresses(const QList<QHostAddress> &interfaceAddresses);
// Only the prefix is looked at: 10., 192.168., and 172.16. to 172.31.
bool isPrivateIPv4(const QString &address);

// The Wi-Fi check's score from 30 to 100 and its rating text.
int wifiRiskScore(bool dnsAvailable, bool publicAddressFetched, const QStringList &localAddresses);
QString wifiRiskRating(int score);

// Whether a command's output says it was refused for lack of rights.
bool isPermissionError(const QString &output);

// The latency that ping printed ("12.3 ms"), from a per-reply time, else an
// average or round-trip summary line; none when no reply came back (the
// tally's "time 3007ms" is the run's length, not a latency).
std::optional<QString> parsePingLatency(const QString &output);
// An IP literal or a host name (letters, digits, ".", "-", "_", not starting
// with "-"), so that it can never be taken for an option of ping.
bool isPingHost(const QString &host);
// The TCPing port: decimal digits or 0x and hexadecimal digits after an
// optional sign ("010" is 10), within 1 to 65535; otherwise none.
std::optional<int> tcpingPort(const QString &text);

// The texts in order with repeats dropped, the first kept.
QStringList withoutRepeats(const QStringList &texts);
// YYYY-MM-DD HH:MM:SS.mmm in local time.
QString formatDiagnosisTime(const QDateTime &moment);

} // namespace solvane::tools
