/*
 * Stores each crash as a JSON file of its own and later sends the waiting files to the panel,
 * deleting a file once its upload has succeeded. Recording collects the redacted texts, the tunnel
 * state, the device id and the breadcrumbs; uploading reads a file back and maps its keys to the
 * panel's parameter names. The directory is the only link between the two, so reports survive a
 * restart. Recording, uploading and cleaning up swallow their exceptions, so their callers learn
 * of no failure from them.
 */
#include "diagnostics/crash_report.h"

#include "diagnostics/breadcrumb_log.h"
#include "diagnostics/log_redaction.h"
#include "panel/panel_api.h"
#include "platform/clock.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace solvane::diagnostics {
namespace {

const char *kAppVersion = "1.1.6";
const char *kBuildNumber = "125";
const char *kPlatform = "macos";

// The crash file's value of a key, else the fallback.
util::Json fileValue(const util::Json &crash, const char *key, util::Json fallback)
{
    // Only a missing key takes the fallback; a null stored in the file is passed on as null.
    const auto found = crash.find(key);
    return found == crash.end() ? std::move(fallback) : *found;
}

std::optional<util::Json> readCrashFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto crash = util::parseJson(file.readAll().toStdString());
    // Unreadable content yields nullopt, so uploadPendingCrashReports() passes over the file and
    // leaves it on disk.
    if (!crash || !crash->is_object())
        return std::nullopt;
    return crash;
}

} // namespace

CrashReport &CrashReport::instance()
{
    static CrashReport report;
    return report;
}

QString CrashReport::crashLogDirectory()
{
    if (!m_directory)
        m_directory = platform::Paths::documentsDir() + QLatin1String("/crash_logs");
    // Repeated on every call, so a directory deleted while the program runs is created again; for
    // an existing one it changes nothing.
    QDir().mkpath(*m_directory);
    return *m_directory;
}

QStringList CrashReport::listPendingCrashReports()
{
    const QString directory = crashLogDirectory();
    QStringList files;
    // The order is whatever the file system gives; writeRecord() sorts the list itself when it
    // needs the oldest.
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.filePath().endsWith(QLatin1String(".json")))
            files.append(entry.filePath());
    }
    return files;
}

QCoro::Task<std::optional<bool>> CrashReport::tunnelConnected()
{
    // Without a provider the state is unknown rather than false, and writeRecord() leaves the key
    // out.
    if (!m_tunnelState)
        co_return std::nullopt;
    // The answer is shared with the waiting side, which may give up after the limit.
    auto answer = std::make_shared<std::optional<bool>>();
    auto failed = std::make_shared<bool>(false);
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and gets everything as parameters, which are copied into its
    // coroutine frame. Captures would belong to the lambda object, which is gone once this method
    // returns, while the query may still be running.
    auto query = [](TunnelStateProvider provider, std::shared_ptr<std::optional<bool>> answer,
                    std::shared_ptr<bool> failed, std::shared_ptr<bool> done) -> QCoro::Task<> {
        try {
            *answer = co_await provider();
        } catch (...) {
            *failed = true;
        }
        *done = true;
    };
    auto running = query(m_tunnelState, answer, failed, done);
    // The monotonic clock keeps the limit right when the wall clock is changed during the wait.
    // The flag is polled every 10 ms.
    const qint64 deadline = platform::Clock::instance().monotonicMs() + kTunnelStateLimit.count();
    while (!*done && platform::Clock::instance().monotonicMs() < deadline)
        co_await platform::Clock::instance().sleep(std::chrono::milliseconds(10));
    // A query that threw gives an unknown state, one still unanswered at the deadline counts as
    // not connected, and otherwise the answer itself is returned.
    if (*failed)
        co_return std::nullopt;
    co_return answer->value_or(false);
}

QCoro::Task<> CrashReport::recordCrash(QString crashType, QString errorMessage, QString stackTrace,
                                       std::optional<util::Json> extra)
{
    try {
        co_await writeRecord(std::move(crashType), std::move(errorMessage), std::move(stackTrace), std::move(extra));
    } catch (...) {
        // A failure while recording a crash must never surface.
    }
}

QCoro::Task<> CrashReport::writeRecord(QString crashType, QString errorMessage, QString stackTrace,
                                       std::optional<util::Json> extra)
{
    const QString directory = crashLogDirectory();
    QStringList pending = listPendingCrashReports();
    // The names hold the time in milliseconds, 13 digits for present dates, so sorting them as
    // text puts the oldest first. One file is removed for the one about to be written.
    if (pending.size() >= kMaxPendingReports) {
        std::sort(pending.begin(), pending.end());
        QFile::remove(pending.front());
    }

    const QString stack = redactLogText(truncateText(stackTrace, kStackTraceLimit));
    const QString error = redactLogText(truncateText(errorMessage, kErrorMessageLimit));
    const std::optional<bool> tunnel = co_await tunnelConnected();
    const QString breadcrumbs = redactLogText(BreadcrumbLog::instance().text());

    util::Json record = util::Json::object();
    record["crash_type"] = util::toStd(crashType);
    record["stack_trace"] = util::toStd(stack);
    record["error_message"] = util::toStd(error);
    record["app_version"] = kAppVersion;
    record["build_number"] = kBuildNumber;
    record["platform"] = kPlatform;
    record["os_version"] = util::toStd(QSysInfo::productVersion());
    record["device_id"] = util::toStd(m_deviceId ? m_deviceId() : QString());
    // One reading serves both places: 1700000000123 gives the timestamp 1700000000 and the file
    // crash_1700000000123.json.
    const qint64 nowMs = platform::Clock::instance().nowMs();
    record["timestamp"] = nowMs / 1000;
    // An unknown state is not written at all; uploadParameters() then sends null for it.
    if (tunnel)
        record["tunnel_connected"] = *tunnel;
    if (!breadcrumbs.isEmpty())
        record["breadcrumbs"] = util::toStd(breadcrumbs);
    // The size is that of the serialized JSON. Too large an object is left out whole, since a cut
    // one would no longer parse.
    if (extra && extra->dump().size() <= kExtraJsonLimit)
        record["extra"] = *extra;

    // QSaveFile writes to a temporary file and commit() renames it, so an upload does not find a
    // half-written report under the final name. arg() applies to the literal alone, so a percent
    // sign in the directory path is left untouched.
    QSaveFile file(directory + QStringLiteral("/crash_%1.json").arg(nowMs));
    if (!file.open(QIODevice::WriteOnly))
        co_return;
    const std::string text = record.dump();
    file.write(text.data(), qint64(text.size()));
    file.commit();
}

util::Json CrashReport::uploadParameters(const util::Json &crash) const
{
    const qint64 nowSeconds = platform::Clock::instance().nowMs() / 1000;
    // The device id is asked for at upload time, while the other values come from the file and
    // fall back to those of the running program or to neutral ones. Two keys change their names on
    // the way: platform becomes os_type and error_message becomes logs.
    return util::Json{
        {"device_id", util::toStd(m_deviceId ? m_deviceId() : QString())},
        {"crash_type", fileValue(crash, "crash_type", "unknown")},
        {"app_version", fileValue(crash, "app_version", kAppVersion)},
        {"build_number", fileValue(crash, "build_number", kBuildNumber)},
        {"os_type", fileValue(crash, "platform", kPlatform)},
        {"os_version", fileValue(crash, "os_version", util::toStd(QSysInfo::productVersion()))},
        {"stack_trace", fileValue(crash, "stack_trace", "")},
        {"logs", fileValue(crash, "error_message", "")},
        {"breadcrumbs", fileValue(crash, "breadcrumbs", "")},
        {"tunnel_connected", fileValue(crash, "tunnel_connected", nullptr)},
        {"timestamp", fileValue(crash, "timestamp", nowSeconds)},
    };
}

QCoro::Task<bool> CrashReport::uploadCrashReport(util::Json crash)
{
    // A call that returns without an exception counts as delivered. Every exception becomes false,
    // so one failed report does not stop the loop over the others.
    try {
        co_await panel::panelApi().apiCrashReport(uploadParameters(crash));
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> CrashReport::uploadPendingCrashReports()
{
    try {
        for (const QString &path : listPendingCrashReports()) {
            const std::optional<util::Json> crash = readCrashFile(path);
            // The file goes only after its upload succeeded; a crash of the program in between
            // means the report is sent again rather than lost.
            if (crash && co_await uploadCrashReport(*crash))
                QFile::remove(path);
        }
    } catch (...) {
        // What was not delivered waits for the next start.
    }
}

void CrashReport::cleanupOldCrashReports()
{
    try {
        const QDir directory(crashLogDirectory());
        // Age is judged by the file's modification time against the application's clock, not by
        // the timestamp inside the report, so unreadable files expire too.
        const QDateTime oldest = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs())
                                     .addSecs(-kMaxReportAge.count());
        for (const QFileInfo &entry : directory.entryInfoList(QDir::Files, QDir::NoSort)) {
            if (entry.filePath().endsWith(QLatin1String(".json")) && entry.lastModified() < oldest)
                QFile::remove(entry.filePath());
        }
    } catch (...) {
        // A clean-up that fails is tried again at the next start.
    }
}

} // namespace solvane::diagnostics
