#pragma once

#include "util/json.h"

#include <QList>
#include <QString>

namespace solvane::shell {

struct UpdateDownload {
    QString name;
    QString url;

    bool operator==(const UpdateDownload &) const = default;
};

// One answer of the update check. The service decides; the client compares no versions.
struct UpdateInfo {
    bool hasUpdate = false;
    bool force = false;
    QString latestVersion;
    QString releaseNotes;
    QList<UpdateDownload> downloads;
};

// Only the boolean true counts for has_update and force_update; download
// entries that are not objects or have an empty url are dropped.
UpdateInfo parseUpdateInfo(const util::Json &data);
UpdateDownload parseUpdateDownload(const util::Json &entry);

// The system's version text without double quotes and parentheses.
QString updateCheckOsVersion(const QString &systemVersion);

} // namespace solvane::shell
