/*
 * Holds the text and number rules of the network tools as functions without lasting state, apart
 * from regular expressions compiled once. Some turn measurements into display text or a risk
 * score, others read what was typed or what a command printed. The score and its rating belong
 * together: the thresholds in wifiRiskRating are meaningful only for the values wifiRiskScore can
 * give.
 */
#include "tools/network_text.h"

#include "l10n/app_locale.h"

#include <QRegularExpression>

#include <algorithm>

namespace solvane::tools {

QString networkTypeLabel(ConnectionType type)
{
    const auto &texts = l10n::appL10n();
    // The switch has no default, so a compiler can warn when a new enum value lacks a label; such
    // a value would read as other.
    switch (type) {
    case ConnectionType::bluetooth:
        return texts.bluetoothNetwork();
    case ConnectionType::wifi:
        return texts.wifi();
    case ConnectionType::ethernet:
        return texts.ethernet();
    case ConnectionType::mobile:
        return texts.mobileNetwork();
    case ConnectionType::none:
        return texts.notDetected();
    case ConnectionType::vpn:
        return texts.vpn();
    case ConnectionType::other:
        break;
    }
    return texts.other();
}

QString describeNetworkTypes(const QList<ConnectionType> &types)
{
    // none overrides whatever else is in the list, so no label is ever joined to it.
    if (types.isEmpty() || types.contains(ConnectionType::none))
        return l10n::appL10n().notDetected();
    QStringList labels;
    for (const ConnectionType type : types)
        labels << networkTypeLabel(type);
    return withoutRepeats(labels).join(QStringLiteral(", "));
}

QStringList localIPv4Addresses(const QList<QHostAddress> &interfaceAddresses)
{
    QStringList texts;
    for (const QHostAddress &address : interfaceAddresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() && !address.isLinkLocal())
            texts << address.toString();
    }
    texts.removeDuplicates();
    // This sorts as text, not by number, so an address starting with 10 comes before one starting
    // with 9. It makes the order independent of that of the interfaces.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Accepts the prefixes 10. and 192.168. and, within 172., a second part from 16 to 31: 172.20 is
// private, 172.32 is not. The text is expected to be an address already, as only its beginning is
// examined.
bool isPrivateIPv4(const QString &address)
{
    if (address.startsWith(QLatin1String("10.")) || address.startsWith(QLatin1String("192.168.")))
        return true;
    if (!address.startsWith(QLatin1String("172.")))
        return false;
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() < 4)
        return false;
    const int second = parts.at(1).toInt(); // not a number: 0
    return second >= 16 && second <= 31;
}

int wifiRiskScore(bool dnsAvailable, bool publicAddressFetched, const QStringList &localAddresses)
{
    constexpr int kBothHold = 100, kOneHolds = 80, kNeitherHolds = 60;
    constexpr int kNoLocalAddress = 20, kNoPrivateAddress = 30;
    int score = dnsAvailable && publicAddressFetched ? kBothHold
        : dnsAvailable || publicAddressFetched       ? kOneHolds
                                                     : kNeitherHolds;
    // The empty list has to be tested first, because none_of is true for it and would take off 30
    // instead of 20. Only one deduction applies: a single check passed and no local address gives
    // 80 - 20 = 60.
    if (localAddresses.isEmpty())
        score -= kNoLocalAddress;
    else if (std::none_of(localAddresses.begin(), localAddresses.end(), isPrivateIPv4))
        score -= kNoPrivateAddress;
    return score;
}

QString wifiRiskRating(int score)
{
    // Given the scores above, only the full 100 reaches low risk; 80 and 70 are medium, and 60 or
    // less is high.
    constexpr int kLowRiskFrom = 85, kMediumRiskFrom = 65;
    const auto &texts = l10n::appL10n();
    if (score >= kLowRiskFrom)
        return texts.lowRisk();
    return score >= kMediumRiskFrom ? texts.mediumRisk() : texts.highRisk();
}

bool isPermissionError(const QString &output)
{
    // The phrases are lower case, so the output is lowered before the search. They are English, so
    // a refusal in another language is not recognized.
    const QString lower = output.toLower();
    for (const char *refusal : {"access is denied", "permission denied", "operation not permitted", "requires elevation",
                                "run as administrator", "not permitted",
                                // systemd-resolved's refusals over D-Bus
                                "access denied", "authentication required"}) {
        if (lower.contains(QLatin1String(refusal)))
            return true;
    }
    return false;
}

std::optional<QString> parsePingLatency(const QString &output)
{
    static const QRegularExpression perReply(
        QStringLiteral(u"(?:time|时间)\\s*[<=>：:=]?\\s*([0-9]+(?:\\.[0-9]+)?)\\s*ms"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression average(QStringLiteral(u"(?:Average|平均)\\s*[=:：]\\s*([0-9]+(?:\\.[0-9]+)?)\\s*ms"),
                                            QRegularExpression::CaseInsensitiveOption);
    // "rtt min/avg/max/mdev = 0.05/0.07/0.09/0.01 ms" (iputils) or
    // "round-trip min/avg/max/stddev = ..." (BSD): the average is the second figure.
    static const QRegularExpression roundTrip(
        QStringLiteral("(?:rtt|round-trip)\\s+min/avg/max\\S*\\s*=\\s*[0-9.]+/([0-9]+(?:\\.[0-9]+)?)/"),
        QRegularExpression::CaseInsensitiveOption);
    // The tally ("4 packets transmitted, 0 received, +4 errors, 100% packet
    // loss, time 3007ms") names the run's duration, never a round trip: a host
    // that answered nothing must not read as reachable in 3007 ms.
    static const QRegularExpression tally(QStringLiteral("packets? transmitted"), QRegularExpression::CaseInsensitiveOption);
    QStringList replyLines = output.split(QLatin1Char('\n'));
    replyLines.removeIf([](const QString &line) { return tally.match(line).hasMatch(); });
    const QString replies = replyLines.join(QLatin1Char('\n'));
    // The order decides: the first reply's time wins, and the averages serve output without such
    // lines. A reply with time=12.3 ms gives "12.3 ms", and time<1ms gives "1 ms", as the sign is
    // not kept.
    for (const QRegularExpression *pattern : {&perReply, &average, &roundTrip}) {
        const QRegularExpressionMatch match = pattern->match(replies);
        if (match.hasMatch())
            return match.captured(1) + QStringLiteral(" ms");
    }
    return std::nullopt;
}

bool isPingHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    // Literal addresses pass here, including IPv6 ones, whose colons the name pattern would
    // refuse.
    if (!QHostAddress(host).isNull())
        return true;
    // The first character may not be a hyphen, so an accepted name cannot look like a command-line
    // option. The pattern is anchored, so spaces or other characters anywhere make it fail.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._][A-Za-z0-9._-]*")));
    return name.match(host).hasMatch();
}

// Takes decimal or 0x-prefixed hexadecimal with an optional sign and surrounding spaces: "0x50"
// gives 80 and "+443" gives 443. "0", "-80", "65536" and "80a" give nothing.
std::optional<int> tcpingPort(const QString &text)
{
    static const QRegularExpression integer(
        QRegularExpression::anchoredPattern(QStringLiteral("([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))")));
    const QRegularExpressionMatch match = integer.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // fits turns false when the digits exceed 64 bits, so an overlong number is refused instead of
    // being read as some other value.
    bool fits = false;
    const qulonglong magnitude = match.hasCaptured(2) ? match.captured(2).toULongLong(&fits, 16)
                                                      : match.captured(3).toULongLong(&fits, 10);
    constexpr qulonglong kHighestPort = 65535;
    if (!fits || match.captured(1) == QLatin1String("-") || magnitude < 1 || magnitude > kHighestPort)
        return std::nullopt;
    return int(magnitude);
}

// Keeps the first of equal texts and the order of the rest; the caller's list stays unchanged.
QStringList withoutRepeats(const QStringList &texts)
{
    QStringList unique = texts;
    unique.removeDuplicates();
    return unique;
}

QString formatDiagnosisTime(const QDateTime &moment)
{
    // The clock counts whole milliseconds, so there are no microseconds to add.
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace solvane::tools
