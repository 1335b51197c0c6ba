#pragma once

#include "shell/update_info.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace solvane::shell {

// Asks the provider whether a newer client exists, and remembers when the
// user put an optional update off.
class UpdateService {
public:
    static constexpr const char *kPlatform = "macos";
    static constexpr int kVersionCode = 10106;
    static constexpr const char *kLastSkipKey = "update_last_skip_time";
    // An optional update put off with "Later" is not offered at start within this time.
    static constexpr std::chrono::milliseconds kSkipPeriod{86'400'000};

    static UpdateService &instance();

    // One request and its reading; none when anything failed.
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdate();
    QCoro::Task<bool> shouldOfferUpdateAgain();
    QCoro::Task<> rememberUpdateSkip();

    std::optional<qint64> readLastUpdateSkip() const;
    void writeLastUpdateSkip(qint64 epochMs);
};

} // namespace solvane::shell
