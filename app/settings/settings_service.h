#pragma once

#include "engine/tunnel_mode.h"
#include "settings/app_theme_mode.h"
#include "settings/session_history_store.h"
#include "settings/session_record.h"
#include "util/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane::platform {
class PreferencesStore;
}

namespace solvane::settings {

// The user's persisted preferences, kept in memory for synchronous reads. Setters
// write through to the preferences store and then emit changed(); views listen to it.
class SettingsService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kLanguageKey = "settings_language";
    static constexpr const char *kThemeKey = "settings_theme";
    static constexpr const char *kAutoConnectKey = "settings_auto_connect";
    static constexpr const char *kKillSwitchKey = "settings_kill_switch";
    static constexpr const char *kNotificationsKey = "settings_notifications";
    static constexpr const char *kCrashReportKey = "settings_crash_report";
    static constexpr const char *kFavoriteNodesKey = "settings_favorite_nodes";
    static constexpr const char *kLastUsedNodeKey = "settings_last_used_node";
    static constexpr const char *kRouteModeKey = "settings_route_mode";
    static constexpr const char *kTunnelModeKey = "settings_tunnel_mode";
    // Where earlier versions kept the connection history; now moved to a file of its own.
    static constexpr const char *kConnectionHistoryKey = SessionHistoryStore::kStoredHistoryKey;

    static SettingsService &instance();

    const std::optional<QString> &language() const { return m_language; }
    AppThemeMode themeMode() const { return m_themeMode; }
    std::optional<bool> autoConnect() const { return m_autoConnect; }
    std::optional<bool> killSwitch() const { return m_killSwitch; }
    std::optional<bool> notificationsEnabled() const { return m_notificationsEnabled; }
    std::optional<bool> crashReportsEnabled() const { return m_crashReportsEnabled; }
    // Absent or true: crash records are written.
    bool crashReportsAllowed() const { return m_crashReportsEnabled.value_or(true); }
    // Names of the favourite nodes in the order they were marked; nodes of the same name share the mark.
    const QStringList &favoriteNodes() const { return m_favoriteNodes; }
    bool isFavoriteNode(const QString &name) const { return m_favoriteNodes.contains(name); }
    const std::optional<QString> &lastUsedNode() const { return m_lastUsedNode; }
    const QString &routeMode() const { return m_routeMode; }
    std::optional<engine::TunnelMode> tunnelMode() const { return m_tunnelMode; }
    // The finished connection sessions, newest first; empty until the history
    // has been loaded, which a change of the history is told by.
    QList<settings::SessionRecord> sessionHistory() const;

    engine::TunnelMode tunnelModeOrDefault() const { return m_tunnelMode.value_or(engine::TunnelMode::systemProxy); }
    bool isGlobalRouteMode() const { return m_routeMode == QLatin1String("global"); }

    // Opens the store (again) and reads every setting; throws when the store
    // cannot be opened. The connection history, in a file of its own, is read
    // once, in a worker; listeners are told when it is there.
    QCoro::Task<> loadSettings();
    // Reads every key into its field, without notifying, and starts the
    // history's first load.
    void readAllSettings();
    // Waits until the connection history has been loaded.
    QCoro::Task<> loadSessionHistory();

    QCoro::Task<> setThemeMode(AppThemeMode mode);
    QCoro::Task<> setThemeModeByName(QString name);
    QCoro::Task<> setRouteMode(QString mode);
    QCoro::Task<> setNotificationsEnabled(bool enabled);
    QCoro::Task<> setTunnelMode(engine::TunnelMode mode);
    QCoro::Task<> setLanguage(QString code);
    // Remembers the node used last; listeners are not told.
    QCoro::Task<> setLastUsedNode(QString name);
    // Marks the name as a favourite (at the end) or unmarks it, stores the whole list, notifies.
    QCoro::Task<> toggleFavoriteNode(QString name);
    // Stores names as the favourites, in order, duplicates dropped; listeners are not told.
    QCoro::Task<> saveFavoriteNodes(QStringList names);

    // The record goes first; the oldest beyond the history's limit are dropped.
    // The history's file is written in a worker; a failed write throws.
    QCoro::Task<> addSession(settings::SessionRecord record);
    // index: a position of sessionHistory(); out of range does nothing.
    QCoro::Task<> deleteSession(int index);
    // The first record equal to record; nothing when there is none (already
    // deleted). A view whose rows may lag behind the history names the record
    // this way: the history changes at once, the view once the file is written.
    QCoro::Task<> deleteSession(settings::SessionRecord record);
    QCoro::Task<> clearSessionHistory();

    engine::TunnelMode readTunnelMode() const;
    std::optional<QStringList> readFavoriteNodes() const;

Q_SIGNALS:
    void changed();

private:
    SettingsService() = default;
    platform::PreferencesStore &store();
    SessionHistoryStore &historyStore();

    std::optional<QString> m_language;
    AppThemeMode m_themeMode = AppThemeMode::dark;
    std::optional<bool> m_autoConnect;
    std::optional<bool> m_killSwitch;
    std::optional<bool> m_notificationsEnabled;
    std::optional<bool> m_crashReportsEnabled;
    QStringList m_favoriteNodes;
    std::optional<QString> m_lastUsedNode;
    QString m_routeMode = QStringLiteral("rule");
    std::optional<engine::TunnelMode> m_tunnelMode;
    // The history of the file beside the preferences file; a new data folder
    // (as tests and benchmarks make) is a new start of the history.
    std::unique_ptr<SessionHistoryStore> m_history;
    platform::PreferencesStore *m_preferences = nullptr;
};

} // namespace solvane::settings
