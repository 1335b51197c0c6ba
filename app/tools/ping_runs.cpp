/*
 * Measures how fast a host answers and turns the timings into result text. pingHost() asks the
 * system's ping first and falls back to timed TCP connections, reported in ping's style, when that
 * yields no latency. tcpingHost() times connections to a port the user chose. Both probe one after
 * another, and the coroutines take their arguments by value so that these outlive each suspension.
 */
#include "tools/ping_runs.h"

#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "platform/process_runner.h"
#include "tools/network_text.h"
#include "tools/tcp_probe.h"

#include <algorithm>
#include <numeric>

namespace solvane::tools {
namespace {

constexpr int kPingCount = 4;
constexpr int kTcpingCount = 3;

QString withOneDecimal(double value) { return QString::number(value, 'f', 1); }

// The list must not be empty, or this divides zero by zero; both callers check first. Times of 10,
// 11 and 13 sum to 34 and give 11.33, shown as "11.3".
double mean(const QList<qint64> &values)
{
    return double(std::accumulate(values.begin(), values.end(), qint64(0))) / double(values.size());
}

// The latency ping printed, or none when it printed none, could not start or
// was killed at its limit.
QCoro::Task<std::optional<QString>> systemPingLatency(QString host, std::chrono::milliseconds limit)
{
    // iputils: four echo requests, each reply awaited at most 2 s; "--" keeps
    // the host from being read as an option.
    const QStringList arguments{QStringLiteral("-c"), QString::number(kPingCount), QStringLiteral("-W"),
                                QStringLiteral("2"), QStringLiteral("--"), host};
    const platform::ProcessResult run =
        co_await platform::ProcessRunner::instance().run(QStringLiteral("ping"), arguments, limit);
    if (!run.started || run.timedOut)
        co_return std::nullopt;
    // The line break keeps the last line of one stream from running into the first of the other.
    co_return parsePingLatency((run.standardOutput + QLatin1Char('\n') + run.standardError).trimmed());
}

QCoro::Task<QString> tcpPingFallback(QString host, ToolDependencies dependencies, ProgressSink onProgress)
{
    // Refers to the coroutine's own copy, so it stays valid across the awaits below.
    const ToolTargets &targets = dependencies.targets;
    QString address = host;
    try {
        const QStringList found = co_await lookupWithin(dependencies.lookup, host, targets.pingLookupLimit);
        // The address only appears in the heading; the probes connect to the host as entered. An
        // empty answer keeps the host here as well.
        if (!found.isEmpty())
            address = found.first();
    } catch (const HostLookupError &) {
        // the host as entered stands in for the address
    }

    QStringList lines{QStringLiteral("PING %1 (%2): TCP/%3").arg(host, address).arg(targets.pingFallbackPort)};
    QList<qint64> times;
    for (int sequence = 0; sequence < kPingCount; ++sequence) {
        const TcpProbeResult probe = co_await probeTcpConnect(host, targets.pingFallbackPort, targets.tcpConnectLimit);
        if (probe.ok) {
            times << probe.milliseconds;
            lines << QStringLiteral("tcp_seq=%1: time=%2 ms").arg(sequence).arg(probe.milliseconds);
        } else {
            lines << QStringLiteral("tcp_seq=%1: timeout").arg(sequence);
        }
        // Passes the whole text so far, not just the new line, because the receiver replaces what
        // it shows.
        onProgress(lines.join(QLatin1Char('\n')).trimmed());
        // No pause after the last probe: four probes have three pauses between them.
        if (sequence + 1 < kPingCount)
            co_await platform::Clock::instance().sleep(targets.pingProbePause);
    }

    constexpr int kPercent = 100;
    // Multiplying before the integer division keeps the fraction: with 3 of 4 answered, 1 * 100 /
    // 4 gives 25, while 1 / 4 alone would be 0.
    const qsizetype lost = kPingCount - times.size();
    lines << QStringLiteral("--- %1 ping statistics ---").arg(host);
    lines << QStringLiteral("%1 packets transmitted, %2 received, %3% packet loss")
                 .arg(kPingCount)
                 .arg(times.size())
                 .arg(lost * kPercent / kPingCount);
    // With no answers there is no fastest or slowest to dereference, so the text ends at the 100%
    // loss line.
    if (!times.isEmpty()) {
        const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
        lines << QStringLiteral("rtt min/avg/max = %1/%2/%3 ms").arg(*fastest).arg(withOneDecimal(mean(times))).arg(*slowest);
    }
    co_return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace

QCoro::Task<QString> pingHost(QString host, ToolDependencies dependencies, ProgressSink onProgress)
{
    // Outside the try block, so an error thrown here reaches the caller instead of becoming a
    // pingFailed text.
    if (const auto latency = co_await systemPingLatency(host, dependencies.targets.pingCommandLimit))
        co_return l10n::appL10n().pingSucceeded(host, *latency);
    try {
        // The co_await inside the try block is what lets the catch below see the fallback's
        // errors. Probes that merely time out are no error; they end in the statistics.
        co_return co_await tcpPingFallback(host, std::move(dependencies), std::move(onProgress));
    } catch (const std::exception &error) {
        co_return l10n::appL10n().pingFailed(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QString> tcpingHost(QString host, int port, ToolDependencies dependencies)
{
    QList<qint64> times;
    QStringList failures;
    for (int attempt = 0; attempt < kTcpingCount; ++attempt) {
        const TcpProbeResult probe = co_await probeTcpConnect(host, port, dependencies.targets.tcpConnectLimit);
        if (probe.ok)
            times << probe.milliseconds;
        else
            failures << probe.message;
    }
    // Fetched after the last await, so the text is in the language in force when the run ends.
    const auto &texts = l10n::appL10n();
    if (times.isEmpty())
        co_return texts.tcpingFailed(failures.join(QStringLiteral(" | ")));
    // Sorting puts the minimum first and the maximum last: 14, 10, 11 becomes 10, 11, 14, with an
    // average of 11.7.
    std::sort(times.begin(), times.end());
    const QString separator = QStringLiteral(": ");
    co_return QStringList{texts.target() + separator + host + QLatin1Char(':') + QString::number(port),
                          texts.tcpingSuccessCount(QString::number(times.size()), kTcpingCount),
                          texts.min() + separator + QString::number(times.first()) + QStringLiteral(" ms"),
                          texts.avg() + separator + withOneDecimal(mean(times)) + QStringLiteral(" ms"),
                          texts.max() + separator + QString::number(times.last()) + QStringLiteral(" ms")}
        .join(QLatin1Char('\n'));
}

} // namespace solvane::tools
