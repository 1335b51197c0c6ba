/*
 * Turns a session record into the text shown on cards and in the log sheet and put on the
 * clipboard. The small formatters for size, duration and date feed the session log, and the full
 * text joins that log with the formatted access entries. Access entries are loose JSON, so each
 * field is checked before use and an unusable entry is skipped instead of failing the whole text.
 */
#include "connection/session_formatting.h"

#include <QStringList>

#include <cmath>

namespace solvane::connection {
namespace {

// The last second of the year 9999; later times have no clock face.
constexpr double kLatestEpochSeconds = 253402300799.0;

// Any value as text, empty when missing or null.
QString entryText(const util::Json &entry, const char *key)
{
    // Values that are not strings come out as their JSON text, so the number 443 reads "443".
    const auto found = entry.find(key);
    if (found == entry.end() || found->is_null())
        return QString();
    return found->is_string() ? util::fromStd(found->get<std::string>()) : util::dumpJson(*found);
}

QString joinedLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    // Trimming drops the last newline, which lets callers append with exact spacing. Indentation
    // inside the text survives; only the outer ends are cut.
    return text.trimmed();
}

} // namespace

QString formatMegabytes(double megabytes)
{
    if (megabytes <= 0)
        return QStringLiteral("0 MB");
    // The unit is picked from the unrounded value: 0.5 gives 0.5 * 1024 = "512 KB", and 1536 gives
    // 1536 / 1024 = "1.50 GB".
    if (megabytes < 1)
        return QString::number(std::round(megabytes * 1024), 'f', 0) + QStringLiteral(" KB");
    if (megabytes >= 1024)
        return QString::number(megabytes / 1024, 'f', 2) + QStringLiteral(" GB");
    return QString::number(megabytes, 'f', 2) + QStringLiteral(" MB");
}

QString formatSessionDuration(qint64 seconds)
{
    if (seconds < 1)
        return QStringLiteral("-");
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    if (hours < 1 && minutes < 1)
        return QStringLiteral("%1s").arg(rest);
    if (hours < 1)
        return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
    // Hours are the largest unit and are not capped: 90061 seconds give "25h 1m 1s".
    return QStringLiteral("%1h %2m %3s").arg(hours).arg(minutes).arg(rest);
}

QString formatSessionDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString buildSessionLog(const settings::SessionRecord &record)
{
    const QString stamp = QLatin1Char('[') + formatSessionDate(record.date) + QLatin1Char(']');
    QStringList lines;
    lines << stamp + QStringLiteral(" Session started");
    lines << QStringLiteral("  Node: ") + record.node;
    // Server, protocol and transport are optional and leave out their line when unset; a server
    // without a port is written with port 0.
    if (record.server)
        lines << QStringLiteral("  Server: %1:%2").arg(*record.server).arg(record.port.value_or(0));
    if (record.protocol)
        lines << QStringLiteral("  Protocol: ") + *record.protocol;
    if (record.network)
        lines << QStringLiteral("  Transport: ") + *record.network;
    if (record.durationSeconds > 0)
        lines << QStringLiteral("  Duration: ") + formatSessionDuration(record.durationSeconds);
    lines << QStringLiteral("  Upload: ") + formatMegabytes(record.uploadMb);
    lines << QStringLiteral("  Download: ") + formatMegabytes(record.downloadMb);
    lines << QStringLiteral("  Total: ") + formatMegabytes(record.uploadMb + record.downloadMb);
    lines << stamp + QStringLiteral(" Session ended");
    return joinedLines(lines);
}

QString formatAccessLog(const util::Json &entries)
{
    QStringList lines;
    if (!entries.is_array())
        return QString();
    for (const util::Json &entry : entries) {
        if (!entry.is_object())
            continue;
        const QString dest = entryText(entry, "dest");
        if (dest.isEmpty())
            continue;
        const QString route = dest + QStringLiteral(" -> ") + entryText(entry, "out");
        const auto ts = entry.find("ts");
        // The upper bound keeps the value within what the cast to qint64 and the clock format can
        // take. Entries outside the range keep their route and lose just the time.
        if (ts != entry.end() && ts->is_number() && ts->get<double>() > 0
            && ts->get<double>() <= kLatestEpochSeconds) {
            const double seconds = std::trunc(ts->get<double>());
            const QDateTime time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
            lines << QLatin1Char('[') + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + route;
        } else {
            lines << route;
        }
    }
    return joinedLines(lines);
}

QString sessionFullText(const settings::SessionRecord &record)
{
    QString text = buildSessionLog(record);
    const QString accessed = record.accessLog() ? formatAccessLog(*record.accessLog()) : QString();
    // The log ends without a newline, so the two here make one blank line before the heading.
    if (!accessed.isEmpty())
        text += QStringLiteral("\n\n--- Accessed Domains ---\n") + accessed;
    return text;
}

} // namespace solvane::connection
