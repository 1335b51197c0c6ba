#pragma once

#include "tools/tool_targets.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace solvane::tools {

struct SpeedTestResult {
    QString sourceUrl;
    qint64 bytes = 0;
    double seconds = 0;
    double mbps = 0; // decimal megabits per second
};

// A failed download; what() reads "Exception: " and the message.
class SpeedTestError : public std::runtime_error {
public:
    explicit SpeedTestError(const QString &message);
};

// A platform client that sends every request through the core's local HTTP
// proxy at 127.0.0.1 and the given port.
std::unique_ptr<QNetworkAccessManager> createProxiedHttpClient(int httpProxyPort);
std::unique_ptr<QNetworkAccessManager> createDirectHttpClient();

// Downloads url for at most the profile's read limit (checked after every
// chunk) and measures it. Throws SpeedTestError.
QCoro::Task<SpeedTestResult> downloadForSpeedTest(QNetworkAccessManager &client, QUrl url, SpeedTestProfile profile,
                                                  std::chrono::milliseconds connectLimit);

QString speedModeLabel(SpeedTestMode mode);
QString formatSpeedTestResult(SpeedTestMode mode, const SpeedTestResult &result);

// The whole speed test: through the core's HTTP proxy while the core is
// connected, else direct; each source in turn until one gives a measurement.
// Gives the result text.
QCoro::Task<QString> runSpeedTestSources(ToolTargets targets, SpeedTestMode mode);

} // namespace solvane::tools
