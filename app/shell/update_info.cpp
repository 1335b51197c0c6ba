/*
 * Turns the service's answer to an update check into an UpdateInfo, with defaults or empty texts
 * where a field is missing.
 */
#include "shell/update_info.h"

#include "panel/json_record_reader.h"

namespace solvane::shell {
namespace {

bool isTrue(const util::Json &data, const char *key)
{
    const auto found = data.find(key);
    // The text "true" or the number 1 counts as false.
    return found != data.end() && found->is_boolean() && found->get<bool>();
}

QString anyText(const util::Json &data, const char *key)
{
    return panel::JsonRecordReader(data, QStringLiteral("update")).anyText({key}).value_or(QString());
}

} // namespace

UpdateDownload parseUpdateDownload(const util::Json &entry)
{
    return {anyText(entry, "name"), anyText(entry, "url")};
}

UpdateInfo parseUpdateInfo(const util::Json &data)
{
    UpdateInfo info;
    // An answer of any other kind reads as no update.
    if (!data.is_object())
        return info;
    info.hasUpdate = isTrue(data, "has_update");
    // Force counts only along with an update: has_update false with force_update true gives false.
    info.force = info.hasUpdate && isTrue(data, "force_update");
    info.latestVersion = anyText(data, "latest_version");
    info.releaseNotes = anyText(data, "release_notes");
    const auto downloads = data.find("download_urls");
    if (downloads != data.end() && downloads->is_array()) {
        for (const util::Json &entry : *downloads) {
            if (!entry.is_object())
                continue;
            UpdateDownload download = parseUpdateDownload(entry);
            // The order is kept, which matters because the dialog makes the first entry its
            // primary button; an empty name does not drop an entry.
            if (!download.url.isEmpty())
                info.downloads.append(std::move(download));
        }
    }
    return info;
}

// Only the marks go, not the spaces: Name "X" (1.2) becomes Name X 1.2.
QString updateCheckOsVersion(const QString &systemVersion)
{
    QString text = systemVersion;
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('('));
    text.remove(QLatin1Char(')'));
    return text;
}

} // namespace solvane::shell
