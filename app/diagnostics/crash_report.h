#pragma once

#include "util/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace solvane::diagnostics {

// Writes one JSON file per crash into crash_logs under the documents directory,
// keeping at most ten waiting files.
class CrashReport {
public:
    static constexpr int kMaxPendingReports = 10;
    static constexpr int kStackTraceLimit = 4096;
    static constexpr int kErrorMessageLimit = 2048;
    static constexpr std::size_t kExtraJsonLimit = 1024;
    static constexpr std::chrono::milliseconds kTunnelStateLimit{500};
    // Waiting files older than this are removed by the clean-up.
    static constexpr std::chrono::seconds kMaxReportAge{604800};

    // Whether the core counts itself connected; a throw leaves the state unknown.
    using TunnelStateProvider = std::function<QCoro::Task<bool>()>;
    using DeviceIdProvider = std::function<QString()>;

    static CrashReport &instance();

    void setTunnelStateProvider(TunnelStateProvider provider) { m_tunnelState = std::move(provider); }
    void setDeviceIdProvider(DeviceIdProvider provider) { m_deviceId = std::move(provider); }

    // Never throws; every error ends the recording silently.
    QCoro::Task<> recordCrash(QString crashType, QString errorMessage, QString stackTrace,
                              std::optional<util::Json> extra = std::nullopt);

    QString crashLogDirectory();
    QStringList listPendingCrashReports();

    // Sends each waiting file with device.crash_report and deletes what was
    // delivered; a file that cannot be read or sent stays. Never throws.
    QCoro::Task<> uploadPendingCrashReports();
    // True when the panel took the report; never throws.
    QCoro::Task<bool> uploadCrashReport(util::Json crash);
    // The upload parameters of one crash file's map, with the device id of now.
    util::Json uploadParameters(const util::Json &crash) const;
    // Removes waiting files older than seven days. Never throws.
    void cleanupOldCrashReports();

private:
    QCoro::Task<std::optional<bool>> tunnelConnected();
    QCoro::Task<> writeRecord(QString crashType, QString errorMessage, QString stackTrace,
                              std::optional<util::Json> extra);

    std::optional<QString> m_directory;
    TunnelStateProvider m_tunnelState;
    DeviceIdProvider m_deviceId;
};

inline QCoro::Task<> recordCrash(QString crashType, QString errorMessage, QString stackTrace,
                                 std::optional<util::Json> extra = std::nullopt)
{
    return CrashReport::instance().recordCrash(std::move(crashType), std::move(errorMessage),
                                               std::move(stackTrace), std::move(extra));
}

} // namespace solvane::diagnostics
