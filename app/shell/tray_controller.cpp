/*
 * Keeps a tray icon, its tooltip and its menu in step with the current texts, and turns tray
 * events into the callbacks given to initTray. Text changes are stored at any time but reach the
 * backend only while the tray is shown. Each rebuild of the menu issues new item ids, and a click
 * is matched by id against the latest menu, then by key to a callback. removeTray hides the icon
 * and drops the callbacks but keeps the listener, ready for another initTray.
 */
#include "shell/tray_controller.h"

#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "panel/airport_service.h"
#include "util/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace solvane::shell {
namespace {

const QString kTrayTag = QStringLiteral("Tray");
// The folder under the executable's "data" where the build puts the assets.
const QString kAssetFolder = QStringLiteral("app_assets");
const QString kIconFolder = QStringLiteral("assets/icons");

// Unique among the items of the process, so a click on a stale menu finds nothing.
int nextMenuItemId()
{
    static int lastId = 0;
    return ++lastId;
}

platform::TrayMenuItem menuItem(const QString &key, const QString &label)
{
    return {nextMenuItemId(), key, label, false};
}

platform::TrayMenuItem separator() { return {nextMenuItemId(), {}, {}, true}; }

} // namespace

TrayController &TrayController::instance()
{
    // Allocated once and not deleted here, so no destructor runs for it during static destruction
    // at exit.
    static auto *controller = new TrayController(platform::TrayBackend::instance());
    return *controller;
}

TrayController::TrayController(platform::TrayBackend &backend)
    : m_backend(backend)
{
}

TrayController::~TrayController() { m_backend.removeListener(this); }

void TrayController::initTray(Callback onConnect, Callback onDisconnect, Callback onQuit, Callback onShow)
{
    m_onConnect = std::move(onConnect);
    m_onDisconnect = std::move(onDisconnect);
    m_onQuit = std::move(onQuit);
    m_onShow = std::move(onShow);
    // m_trayInitialized stays true through removeTray, so a second initTray replaces the callbacks
    // without registering the listener twice, which could deliver each event twice.
    if (!m_trayInitialized)
        m_backend.addListener(this);
    updateTrayIcon();
    buildTrayMenu();
    m_trayInitialized = true;
    m_trayShown = true;
}

void TrayController::removeTray()
{
    // Emptied callbacks make a late event harmless, since each one is tested before it is called.
    m_onConnect = {};
    m_onDisconnect = {};
    m_onQuit = {};
    m_onShow = {};
    m_trayShown = false;
    m_backend.hideIcon();
}

void TrayController::updateTrayTexts(QString connectLabel, QString quitLabel, QString statusText, QString showLabel)
{
    // Stored even when the tray is hidden, so the next initTray shows the latest texts.
    m_connectLabel = std::move(connectLabel);
    m_quitLabel = std::move(quitLabel);
    m_trayStatusText = std::move(statusText);
    m_showLabel = std::move(showLabel);
    // Setting the icon shows it: a removed tray stays off the desktop.
    if (!m_trayShown)
        return;
    updateTrayIcon();
    buildTrayMenu();
}

void TrayController::refreshTrayTexts()
{
    const l10n::AppLocalizations &l10n = l10n::appL10n();
    // The status passed is the localized "disconnected" text, so a caller with another status to
    // show uses updateTrayTexts directly.
    updateTrayTexts(l10n.connect(), l10n.quit(), l10n.disconnected(), panel::currentAppName());
}

// Ordered by preference: the assets beside the executable, then those under the working directory,
// with .ico before .png in each place. For an executable in C:/App the first is
// C:/App/data/app_assets/assets/icons/app_icon.ico.
QStringList TrayController::iconCandidates()
{
    const QString executableDir = QCoreApplication::applicationDirPath();
    const QString bundled = QDir(executableDir).filePath(QStringLiteral("data/%1/%2").arg(kAssetFolder, kIconFolder));
    const QString local = QDir(QDir::currentPath()).filePath(kIconFolder);
    return {
        bundled + QStringLiteral("/app_icon.ico"), bundled + QStringLiteral("/app_icon.png"),
        local + QStringLiteral("/app_icon.ico"),   local + QStringLiteral("/app_icon.png"),
        kIconFolder + QStringLiteral("/app_icon.ico"), kIconFolder + QStringLiteral("/app_icon.png"),
    };
}

void TrayController::updateTrayIcon()
{
    const QStringList candidates = iconCandidates();
    QString chosen;
    for (const QString &candidate : candidates) {
        // Relative candidates are made absolute, so the backend gets a full path that does not
        // depend on a later change of working directory.
        const QString path = QFileInfo(candidate).isRelative() ? QDir::current().absoluteFilePath(candidate) : candidate;
        if (QFileInfo::exists(path)) {
            util::logLine(kTrayTag, QStringLiteral("Found icon at: ") + path);
            chosen = path;
            break;
        }
    }
    if (chosen.isEmpty()) {
        util::logLine(kTrayTag, QStringLiteral("CRITICAL: No icon file found in any candidate path!"));
        util::logLine(kTrayTag, QStringLiteral("Candidates were: [") + candidates.join(QStringLiteral(", ")) +
                                    QLatin1Char(']'));
        // The backend is still asked to set an icon, with the preferred path, so its own error
        // reaches the log as well.
        chosen = candidates.first();
    }
    util::logLine(kTrayTag, QStringLiteral("Setting icon: ") + chosen);
    const QString error = m_backend.setIcon(chosen);
    if (!error.isEmpty()) {
        util::logLine(kTrayTag, QStringLiteral("Set icon error: ") + error);
        // The tooltip is left as it was when the icon could not be set.
        return;
    }
    m_backend.setToolTip(toolTip());
}

QString TrayController::toolTip() const { return panel::currentAppName() + QStringLiteral(" - ") + m_trayStatusText; }

void TrayController::buildTrayMenu()
{
    // The braces evaluate in order, so ids rise down the menu: a first build takes 1 to 5, with
    // Connect as 3, and the next takes 6 to 10. A click on the old 3 then matches nothing. m_menu
    // has to be the same list the backend gets, or clicks could not be matched.
    m_menu = {
        menuItem(QString::fromLatin1(kShowKey), m_showLabel),
        separator(),
        menuItem(QString::fromLatin1(kConnectKey), m_connectLabel),
        separator(),
        menuItem(QString::fromLatin1(kQuitKey), m_quitLabel),
    };
    m_backend.setContextMenu(m_menu);
}

void TrayController::onTrayEvent(const platform::TrayEvent &event)
{
    using Kind = platform::TrayEvent::Kind;
    switch (event.kind) {
    case Kind::iconMouseDown:
        if (m_onShow)
            m_onShow();
        break;
    case Kind::iconRightMouseDown:
        m_backend.popUpContextMenu();
        break;
    case Kind::menuItemClick:
        for (const platform::TrayMenuItem &item : m_menu) {
            if (item.id == event.itemId) {
                // The callback may rebuild the menu; act on a copy.
                onTrayMenuItemClick(platform::TrayMenuItem(item));
                // Leaves the function at once: the callback may have replaced m_menu, and going on
                // with the loop would use invalid iterators.
                return;
            }
        }
        break;
    case Kind::iconMouseUp:
    case Kind::iconRightMouseUp:
        break;
    }
}

void TrayController::onTrayMenuItemClick(const platform::TrayMenuItem &item)
{
    // Stays null for a key that is none of the three, such as a separator's empty one, and the
    // click is then ignored.
    const Callback *callback = nullptr;
    if (item.key == QLatin1String(kShowKey))
        callback = &m_onShow;
    else if (item.key == QLatin1String(kConnectKey))
        callback = &m_onConnect;
    else if (item.key == QLatin1String(kQuitKey))
        callback = &m_onQuit;
    // A copy: the callback may replace the controller's callbacks (a new shell).
    if (callback && *callback) {
        const Callback run = *callback;
        run();
    }
}

} // namespace solvane::shell
