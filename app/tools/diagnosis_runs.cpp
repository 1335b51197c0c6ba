/*
 * Runs the network tools and returns their results as localized lines of label and value. A run
 * receives its ToolDependencies by value, so they live in the coroutine's frame across its waits;
 * the helper coroutines borrow them by reference, which holds because the run awaits each helper
 * before it ends. Within a run the measurements follow one another. The probe is asked outside any
 * try block, so its exceptions leave through the task, while failed lookups become text.
 */
#include "tools/diagnosis_runs.h"

#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "tools/network_text.h"
#include "tools/public_ip.h"
#include "tools/tool_command.h"

namespace solvane::tools {
namespace {

const QString kSeparator = QStringLiteral(": ");

QString line(const QString &label, const QString &value) { return label + kSeparator + value; }

QString joinedOr(const QStringList &values, const QString &none)
{
    return values.isEmpty() ? none : values.join(QStringLiteral(", "));
}

// Trimming touches only the ends of the whole text; an empty string inside the list stays as a
// blank line.
QString resultText(const QStringList &lines) { return lines.join(QLatin1Char('\n')).trimmed(); }

// The probe also lists loopback and link-local addresses, which localIPv4Addresses drops, so a
// machine with only those gives an empty list.
QStringList localAddressesOf(NetworkProbe &probe) { return localIPv4Addresses(probe.interfaceIPv4Addresses()); }

// The diagnosis's DNS test: the addresses as returned with the time taken, or why none came.
QCoro::Task<QString> timedLookupText(const ToolDependencies &dependencies)
{
    // The monotonic clock measures the span, so a change of the system time during the lookup
    // cannot distort it.
    platform::Clock &clock = platform::Clock::instance();
    const qint64 startedAt = clock.monotonicMs();
    QStringList addresses;
    QString error;
    try {
        addresses = co_await lookupWithin(dependencies.lookup, dependencies.targets.diagnosisDomain,
                                          dependencies.targets.diagnosisLookupLimit);
    } catch (const std::exception &failure) {
        // A timeout from lookupWithin arrives here as well, with the limit in its text.
        error = QString::fromUtf8(failure.what());
    }
    const qint64 elapsedMs = clock.monotonicMs() - startedAt;
    if (!addresses.isEmpty())
        co_return addresses.join(QStringLiteral(", ")) + QStringLiteral(" (%1 ms)").arg(elapsedMs);
    // Also reached when the lookup succeeded without any address; error is then empty and the
    // unknown-error text is the reason given.
    co_return l10n::appL10n().failedWithReason(error.isEmpty() ? l10n::appL10n().unknownError() : error);
}

// Reduces the lookup to a yes or no for the score: an empty answer counts as no, just like an
// exception.
QCoro::Task<bool> dnsAnswers(const ToolDependencies &dependencies)
{
    try {
        co_return !(co_await dependencies.lookup->lookup(dependencies.targets.diagnosisDomain)).isEmpty();
    } catch (const std::exception &) {
        co_return false;
    }
}

} // namespace

QCoro::Task<QString> diagnoseNetwork(ToolDependencies dependencies)
{
    const auto &texts = l10n::appL10n();
    const QList<ConnectionType> types = dependencies.probe->connectionTypes();
    const QStringList localAddresses = localAddressesOf(*dependencies.probe);
    const QString dnsTest = co_await timedLookupText(dependencies);
    const std::optional<QString> publicIp = co_await fetchPublicIp(dependencies.targets);
    // Read after the measurements, so the time shown is that of the end of the run.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
    co_return resultText({line(texts.networkType(), describeNetworkTypes(types)),
                          line(texts.localIpv4(), joinedOr(localAddresses, texts.notDetected())),
                          line(texts.publicIp(), publicIp.value_or(texts.fetchFailed())),
                          line(texts.dnsTest(), dnsTest), line(texts.diagnosisTime(), formatDiagnosisTime(now))});
}

QCoro::Task<QString> checkWifiSecurity(ToolDependencies dependencies)
{
    const auto &texts = l10n::appL10n();
    // Leaves before any request goes out. Wi-Fi need not be the only connection; it is enough that
    // it is among them.
    if (!dependencies.probe->connectionTypes().contains(ConnectionType::wifi))
        co_return texts.notWifi();
    const QStringList localAddresses = localAddressesOf(*dependencies.probe);
    const std::optional<QString> publicIp = co_await fetchPublicIp(dependencies.targets);
    const bool dnsAvailable = co_await dnsAnswers(dependencies);
    // A higher score means a lower risk: with DNS answering, no public address and a private local
    // one it is 80, shown as medium risk with (80/100).
    const int score = wifiRiskScore(dnsAvailable, publicIp.has_value(), localAddresses);
    co_return resultText({line(texts.riskRating(), wifiRiskRating(score) + QStringLiteral(" (%1/100)").arg(score)),
                          line(texts.localAddress(), joinedOr(localAddresses, texts.notDetected())),
                          line(texts.publicAddress(), publicIp.value_or(texts.fetchFailed())),
                          line(texts.dnsAvailable(), dnsAvailable ? texts.yes() : texts.no()), QString(),
                          texts.recommendations() + QLatin1Char(':'), texts.wifiTip1(), texts.wifiTip2(),
                          texts.wifiTip3(), texts.wifiTip4()});
}

QCoro::Task<QString> lookUpDomain(QString domain, ToolDependencies dependencies)
{
    const auto &texts = l10n::appL10n();
    platform::Clock &clock = platform::Clock::instance();
    const qint64 startedAt = clock.monotonicMs();
    try {
        const QStringList addresses =
            co_await lookupWithin(dependencies.lookup, domain, dependencies.targets.dnsLookupLimit);
        const qint64 elapsedMs = clock.monotonicMs() - startedAt;
        // Repeated addresses are dropped here, unlike in timedLookupText, which shows them as
        // returned.
        co_return resultText({line(texts.domain(), domain),
                              line(texts.result(), withoutRepeats(addresses).join(QStringLiteral(", "))),
                              line(texts.elapsed(), QStringLiteral("%1 ms").arg(elapsedMs))});
    } catch (const std::exception &failure) {
        co_return texts.dnsLookupFailed(QString::fromUtf8(failure.what()));
    }
}

// The inner try keeps a failed verification from erasing the report of a flush that worked: it
// only adds a line. The outer one catches what flushDnsCache throws, and then that failure is the
// whole text.
QCoro::Task<QString> flushDnsAndVerify(QString verificationDomain, ToolDependencies dependencies)
{
    const auto &texts = l10n::appL10n();
    try {
        const ToolTargets &targets = dependencies.targets;
        const DnsFlushResult flush = co_await flushDnsCache(targets.flushCommands, targets.commandLimit);
        const QString output = flush.output.trimmed();
        // A flush that failed without output has no reason to quote, hence the unknown-error text.
        QStringList lines{line(texts.command(), flush.commandLine),
                          line(texts.result(), flush.ok ? texts.dnsFlushed()
                                                        : texts.dnsFlushFailed(output.isEmpty() ? texts.unknownError()
                                                                                                : output))};
        if (flush.needsAdminTip)
            lines << texts.dnsFlushAdminTip();
        if (flush.ok) {
            const QString domain = verificationDomain.isEmpty() ? targets.diagnosisDomain : verificationDomain;
            try {
                const QString addresses =
                    withoutRepeats(co_await lookupWithin(dependencies.lookup, domain, targets.dnsLookupLimit))
                        .join(QStringLiteral(", "));
                // An answer without addresses counts as a failed verification, though nothing was
                // thrown.
                lines << (addresses.isEmpty() ? texts.verificationFailed(domain, texts.notDetected())
                                              : texts.verification(domain, addresses));
            } catch (const std::exception &failure) {
                lines << texts.verificationFailed(domain, QString::fromUtf8(failure.what()));
            }
        }
        co_return resultText(lines);
    } catch (const std::exception &failure) {
        co_return texts.dnsFlushFailed(QString::fromUtf8(failure.what()));
    }
}

} // namespace solvane::tools
