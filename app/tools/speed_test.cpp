/*
 * Measures download speed by fetching a URL, throwing the body away and dividing the bytes
 * received by the time spent reading. The runner picks one client, proxied or direct, and tries
 * the sources in order with it; the first measurement is formatted and returned, while failures
 * are collected for one combined message. A download waits for headers through ReplyWatch, checks
 * the status, then alternates between draining the reply and awaiting its next step.
 */
#include "tools/speed_test.h"

#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "l10n/app_locale.h"
#include "net/app_http_overrides.h"
#include "platform/clock.h"
#include "tools/reply_watch.h"

#include <QNetworkProxy>
#include <QNetworkReply>

namespace solvane::tools {
namespace {

constexpr int kOk = 200;
constexpr int kPartialContent = 206;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kBitsPerByte = 8.0;
constexpr double kBitsPerMegabit = 1'000'000.0;
// Data amounts are shown in units of 1,048,576 bytes, unlike the speed, which uses decimal
// megabits.
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

const QByteArray kSpeedTestUserAgent = QByteArrayLiteral("Mozilla/5.0 Ostrel/2.1");

// Empties the reply's buffer and gives the number of bytes removed, so a long download is counted
// without being kept in memory.
qint64 discardAvailable(QNetworkReply &reply)
{
    qint64 bytes = 0;
    while (reply.bytesAvailable() > 0)
        bytes += reply.read(reply.bytesAvailable()).size();
    return bytes;
}

QString withTwoDecimals(double value) { return QString::number(value, 'f', 2); }

} // namespace

SpeedTestError::SpeedTestError(const QString &message)
    : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString())
{
}

std::unique_ptr<QNetworkAccessManager> createProxiedHttpClient(int httpProxyPort)
{
    std::unique_ptr<QNetworkAccessManager> client(net::createPlatformHttpClient());
    // The port must already lie within 0 to 65535, since the cast keeps only the low 16 bits.
    client->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(httpProxyPort)));
    return client;
}

std::unique_ptr<QNetworkAccessManager> createDirectHttpClient()
{
    std::unique_ptr<QNetworkAccessManager> client(net::createPlatformHttpClient());
    // Set explicitly, because a manager without a proxy of its own falls back to the
    // application-wide one.
    client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return client;
}

QCoro::Task<SpeedTestResult> downloadForSpeedTest(QNetworkAccessManager &client, QUrl url, SpeedTestProfile profile,
                                                  std::chrono::milliseconds connectLimit)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kSpeedTestUserAgent);
    request.setRawHeader("Accept", "*/*");
    const std::unique_ptr<QNetworkReply> reply(client.get(request));
    // Declared after the reply, so the watch is destroyed first and gets no signals from a reply
    // being torn down.
    ReplyWatch watch(reply.get(), connectLimit, profile.headerLimit);
    while (!watch.headersArrived() && !reply->isFinished())
        co_await watch.nextStep();
    const int status = httpStatus(*reply);
    // The loop above also ends when the reply finishes without headers, for instance after a
    // missed limit; there is no status to report then, so the watch supplies the reason.
    if (!watch.headersArrived() || status == 0)
        throw SpeedTestError(watch.failureText());
    if (status != kOk && status != kPartialContent)
        throw SpeedTestError(l10n::appL10n().speedTestRequestFailed(QString::number(status)));

    platform::Clock &clock = platform::Clock::instance();
    // Timing starts once the headers are in, so connecting and the server's response delay do not
    // lower the measured speed.
    const qint64 startedAt = clock.monotonicMs();
    qint64 bytes = 0;
    qint64 elapsedMs = 0;
    for (;;) {
        bytes += discardAvailable(*reply);
        elapsedMs = clock.monotonicMs() - startedAt;
        // Reaching the read limit is a normal end, and the bytes so far give the result. This is
        // tested before the reply's error, because abort() itself puts the reply into an error
        // state.
        if (elapsedMs >= profile.readLimit.count()) {
            reply->abort();
            break;
        }
        if (reply->isFinished()) {
            if (reply->error() != QNetworkReply::NoError)
                throw SpeedTestError(watch.failureText());
            break;
        }
        co_await watch.nextStep();
    }
    // Rules out a division by zero below and a meaningless speed from an empty body.
    if (elapsedMs < 1 || bytes < 1)
        throw SpeedTestError(l10n::appL10n().speedTestInsufficientData());
    SpeedTestResult result;
    result.sourceUrl = url.toString();
    result.bytes = bytes;
    result.seconds = double(elapsedMs) / kMillisecondsPerSecond;
    // For example, 8,000,000 bytes in 3,200 ms are 64,000,000 bits in 3.2 s, which gives 20 Mbps.
    result.mbps = double(bytes) * kBitsPerByte / result.seconds / kBitsPerMegabit;
    co_return result;
}

QString speedModeLabel(SpeedTestMode mode)
{
    const auto &texts = l10n::appL10n();
    switch (mode) {
    case SpeedTestMode::quick:
        return texts.speedModeQuick();
    case SpeedTestMode::accurate:
        return texts.speedModeAccurate();
    case SpeedTestMode::standard:
        break;
    }
    return texts.speedModeStandard();
}

// One labelled line per value, joined by line breaks. With 8,000,000 bytes the data line reads
// 7.63 MB, as it divides by 1,048,576.
QString formatSpeedTestResult(SpeedTestMode mode, const SpeedTestResult &result)
{
    const auto &texts = l10n::appL10n();
    const QString separator = QStringLiteral(": ");
    return QStringList{texts.mode() + separator + speedModeLabel(mode),
                       texts.downloadSpeed() + separator + withTwoDecimals(result.mbps) + QStringLiteral(" Mbps"),
                       texts.downloadedData() + separator + withTwoDecimals(double(result.bytes) / kBytesPerMegabyte)
                           + QStringLiteral(" MB"),
                       texts.elapsed() + separator + withTwoDecimals(result.seconds) + QStringLiteral(" s"),
                       texts.target() + separator + result.sourceUrl}
        .join(QLatin1Char('\n'));
}

QCoro::Task<QString> runSpeedTestSources(ToolTargets targets, SpeedTestMode mode)
{
    // Read once before the first download, so all sources are tried over the same route even if
    // the core's state changes meanwhile.
    const bool viaCore = engine::ProxyCoreService::instance().isCoreConnected();
    const std::unique_ptr<QNetworkAccessManager> client =
        viaCore ? createProxiedHttpClient(engine::RustCore::instance().httpPort()) : createDirectHttpClient();
    QStringList failures;
    for (const QUrl &source : targets.speedSources(mode)) {
        try {
            const SpeedTestResult result =
                co_await downloadForSpeedTest(*client, source, targets.profile(mode), targets.speedTestConnectLimit);
            co_return formatSpeedTestResult(mode, result);
        } catch (const std::exception &error) {
            // The error text carries its own prefix, so an entry reads like "url: Exception:
            // reason", and the entries are joined with " | ".
            failures << source.toString() + QStringLiteral(": ") + QString::fromUtf8(error.what());
        }
    }
    co_return l10n::appL10n().speedTestFailed(QStringLiteral("Exception: ") + failures.join(QStringLiteral(" | ")));
}

} // namespace solvane::tools
