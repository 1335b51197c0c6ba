#pragma once

#include "shell/update_info.h"
#include "ui/dialog_frame.h"
#include "ui/gradient_button.h"

#include <functional>

class QLabel;

namespace solvane::ui {
class CircleBadge;
class DialogRoute;
class PressableArea;
}

namespace solvane::shell {
class RoundedBox;

// One download of an update; the first one of the dialog is the primary button.
// A tap opens its address in the browser when it is an https URL (plain http
// only to this computer).
class UpdateDownloadButton : public ui::GradientButton {
    Q_OBJECT
public:
    UpdateDownloadButton(UpdateDownload download, bool isPrimary, QWidget *parent = nullptr);

    const UpdateDownload &download() const { return m_download; }
    static void openDownload(const UpdateDownload &download);

private:
    UpdateDownload m_download;
};

// The offer of a new version: version, release notes, one button per
// download and, unless the update is forced, "Later".
class UpdateDialog : public ui::DialogSurface {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kNotesMaxHeight = 160;

    UpdateDialog(UpdateInfo info, std::function<void()> onLater, QWidget *parent = nullptr);

    const UpdateInfo &updateInfo() const { return m_info; }
    QList<UpdateDownloadButton *> downloadButtons() const { return m_downloads; }
    // The "Later" text; none when the update is forced.
    ui::PressableArea *laterButton() const { return m_later; }
    QLabel *requiredBadge() const { return m_required; }

    QSize sizeHint() const override;

private:
    void applyColors();

    UpdateInfo m_info;
    std::function<void()> m_onLater;
    ui::CircleBadge *m_badge;
    QLabel *m_title;
    QLabel *m_version;
    QLabel *m_required = nullptr;
    RoundedBox *m_requiredBox = nullptr;
    RoundedBox *m_notesBox = nullptr;
    QWidget *m_notesScroll = nullptr;
    QLabel *m_notes = nullptr;
    QLabel *m_laterText = nullptr;
    ui::PressableArea *m_later = nullptr;
    QList<UpdateDownloadButton *> m_downloads;
};

// Opens the dialog over context's window. A forced update cannot be dismissed:
// no tap outside, no Escape. A tap outside an optional one closes it without onLater.
ui::DialogRoute *showUpdateDialog(QWidget *context, const UpdateInfo &info, std::function<void()> onLater);

} // namespace solvane::shell
