/*
 * Sends the update check to the panel and keeps, in the preferences, the time an optional update
 * was last put off.
 */
#include "shell/update_service.h"

#include "panel/panel_api.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QSysInfo>

namespace solvane::shell {

UpdateService &UpdateService::instance()
{
    static UpdateService service;
    return service;
}

// A failure comes back as none instead of an exception, so callers can tell it from an answer
// without an update.
QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdate()
{
    const util::Json params = {
        {"platform", kPlatform},
        {"version_code", kVersionCode},
        {"os_version", util::toStd(updateCheckOsVersion(QSysInfo::prettyProductName()))},
    };
    try {
        const util::Json data = co_await panel::PanelApi::instance().requestUpdateCheck(params);
        co_return parseUpdateInfo(data);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> UpdateService::shouldOfferUpdateAgain()
{
    // With nothing stored the last skip counts as time 0, so the offer is made. After exactly
    // 86,400,000 ms it is still held back, one millisecond later it is not.
    const qint64 elapsed = platform::Clock::instance().nowMs() - readLastUpdateSkip().value_or(0);
    co_return elapsed > kSkipPeriod.count();
}

QCoro::Task<> UpdateService::rememberUpdateSkip()
{
    writeLastUpdateSkip(platform::Clock::instance().nowMs());
    co_return;
}

std::optional<qint64> UpdateService::readLastUpdateSkip() const
{
    return platform::PreferencesStore::instance().getInt(QString::fromLatin1(kLastSkipKey));
}

void UpdateService::writeLastUpdateSkip(qint64 epochMs)
{
    platform::PreferencesStore::instance().setInt(QString::fromLatin1(kLastSkipKey), epochMs);
}

} // namespace solvane::shell
