/*
 * Keeps the preferences in fields for synchronous reads and writes each change through to the
 * preferences store. A start goes through loadSettings(), which fetches the store and fills the
 * fields; the setters then update the field first, the store next, and mostly end with changed(),
 * so a listener already reads the new value. The connection history takes another path:
 * historyStore() creates a SessionHistoryStore for the current data folder on demand, and the
 * session methods wait for it before they notify.
 */
#include "settings/settings_service.h"

#include "platform/preferences_store.h"
#include "util/logger.h"

namespace solvane::settings {
namespace {

const QString kSettingsServiceTag = QStringLiteral("SettingsService");

QString key(const char *name) { return QString::fromLatin1(name); }

engine::TunnelMode tunnelModeFromText(const std::optional<QString> &text)
{
    // An absent value equals no text, so it reads as the system proxy, as does any text other than
    // "tun".
    return text == QLatin1String("tun") ? engine::TunnelMode::tun : engine::TunnelMode::systemProxy;
}

} // namespace

SettingsService &SettingsService::instance()
{
    static SettingsService *service = new SettingsService; // lives for the whole run
    return *service;
}

platform::PreferencesStore &SettingsService::store()
{
    // Fetched on first use, so a setter called before loadSettings() finds a store too.
    if (!m_preferences)
        m_preferences = &platform::PreferencesStore::instance();
    return *m_preferences;
}

QCoro::Task<> SettingsService::loadSettings()
{
    // Asked for anew rather than through store(), which would keep answering the pointer it
    // already holds.
    m_preferences = &platform::PreferencesStore::instance();
    readAllSettings();
    co_return;
}

void SettingsService::readAllSettings()
{
    platform::PreferencesStore &prefs = store();
    m_language = prefs.getString(key(kLanguageKey));
    m_themeMode = themeModeFromName(prefs.getString(key(kThemeKey)).value_or(QStringLiteral("dark")));
    m_autoConnect = prefs.getBool(key(kAutoConnectKey));
    m_killSwitch = prefs.getBool(key(kKillSwitchKey));
    m_notificationsEnabled = prefs.getBool(key(kNotificationsKey));
    m_crashReportsEnabled = prefs.getBool(key(kCrashReportKey));
    m_favoriteNodes = prefs.getStringList(key(kFavoriteNodesKey)).value_or(QStringList());
    // Keeps the first of equal names, so the order of marking stays.
    m_favoriteNodes.removeDuplicates();
    m_lastUsedNode = prefs.getString(key(kLastUsedNodeKey));
    m_routeMode = prefs.getString(key(kRouteModeKey)).value_or(QStringLiteral("rule"));
    m_tunnelMode = readTunnelMode();
    // Called for its effect: it creates the history's store and starts the read.
    historyStore();
}

SessionHistoryStore &SettingsService::historyStore()
{
    // Worked out at each call, so a changed data folder is noticed here and gets a store of its
    // own.
    const QString path = SessionHistoryStore::defaultPath();
    if (m_history && m_history->path() == path)
        return *m_history;
    if (m_history)
        m_history.release()->deleteLater(); // its tasks may still be waiting
    m_history = std::make_unique<SessionHistoryStore>(path);
    // The handler asks the store that sent the signal, not m_history, which may hold a newer one
    // by then.
    const SessionHistoryStore *created = m_history.get();
    connect(created, &SessionHistoryStore::loaded, this, [this, created] {
        // An empty history looks the same as one not loaded yet, so there is nothing to tell.
        if (!created->history().isEmpty())
            Q_EMIT changed();
    });
    // Read in the background: the history is not needed to show the window.
    [[maybe_unused]] QCoro::Task<> reading = m_history->load();
    return *m_history;
}

QList<SessionRecord> SettingsService::sessionHistory() const
{
    return m_history ? m_history->history().records() : QList<SessionRecord>();
}

QCoro::Task<> SettingsService::loadSessionHistory()
{
    co_await historyStore().load();
}

QCoro::Task<> SettingsService::setThemeMode(AppThemeMode mode)
{
    // Compared with the field, not the stored value: choosing dark while no theme is stored writes
    // nothing, as the field already holds dark.
    if (mode == m_themeMode)
        co_return;
    m_themeMode = mode;
    store().setString(key(kThemeKey), themeModeName(mode));
    util::logLine(kSettingsServiceTag, QStringLiteral("Theme set to: ") + themeModeText(mode));
    Q_EMIT changed();
}

QCoro::Task<> SettingsService::setThemeModeByName(QString name)
{
    co_await setThemeMode(themeModeFromName(name));
}

QCoro::Task<> SettingsService::setRouteMode(QString mode)
{
    if (mode == m_routeMode)
        co_return;
    m_routeMode = mode;
    store().setString(key(kRouteModeKey), mode);
    Q_EMIT changed();
}

QCoro::Task<> SettingsService::setNotificationsEnabled(bool enabled)
{
    // Written and announced even when the value is the same; an absent setting and a stored one
    // differ.
    m_notificationsEnabled = enabled;
    store().setBool(key(kNotificationsKey), enabled);
    util::logLine(kSettingsServiceTag, QStringLiteral("Notifications set to: ") + (enabled ? u"true"_qs : u"false"_qs));
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> SettingsService::setTunnelMode(engine::TunnelMode mode)
{
    // An unset mode counts as the system proxy, so choosing that one then stores nothing.
    if (mode == tunnelModeOrDefault())
        co_return;
    m_tunnelMode = mode;
    store().setString(key(kTunnelModeKey),
                      mode == engine::TunnelMode::tun ? QStringLiteral("tun") : QStringLiteral("system_proxy"));
    Q_EMIT changed();
}

QCoro::Task<> SettingsService::setLanguage(QString code)
{
    // "auto" is never stored: following the system is expressed by the missing key, which reads
    // back as no language.
    if (code == QLatin1String("auto")) {
        m_language.reset();
        store().remove(key(kLanguageKey));
        util::logLine(kSettingsServiceTag, QStringLiteral("Language set to: auto (follow system)"));
    } else {
        m_language = code;
        store().setString(key(kLanguageKey), code);
        util::logLine(kSettingsServiceTag, QStringLiteral("Language set to: ") + code);
    }
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> SettingsService::addSession(settings::SessionRecord record)
{
    // The notification comes after the write has finished, not when the record enters the history.
    co_await historyStore().add(std::move(record));
    Q_EMIT changed();
}

QCoro::Task<> SettingsService::deleteSession(int index)
{
    // Awaited apart from the condition: GCC 12 may end the awaited task too early there.
    const bool removed = co_await historyStore().remove(index);
    if (removed)
        Q_EMIT changed();
}

QCoro::Task<> SettingsService::deleteSession(settings::SessionRecord record)
{
    const bool removed = co_await historyStore().remove(std::move(record));
    if (removed)
        Q_EMIT changed();
}

QCoro::Task<> SettingsService::clearSessionHistory()
{
    co_await historyStore().clear();
    Q_EMIT changed();
}

QCoro::Task<> SettingsService::setLastUsedNode(QString name)
{
    m_lastUsedNode = name;
    store().setString(key(kLastUsedNodeKey), name);
    co_return;
}

QCoro::Task<> SettingsService::toggleFavoriteNode(QString name)
{
    // Works on a copy; saveFavoriteNodes() sets the field and the store together. With [a, b],
    // toggling a gives [b], and toggling it again gives [b, a].
    QStringList favourites = m_favoriteNodes;
    if (!favourites.removeOne(name))
        favourites.append(name);
    co_await saveFavoriteNodes(std::move(favourites));
    Q_EMIT changed();
}

QCoro::Task<> SettingsService::saveFavoriteNodes(QStringList names)
{
    names.removeDuplicates();
    m_favoriteNodes = names;
    store().setStringList(key(kFavoriteNodesKey), names);
    co_return;
}

engine::TunnelMode SettingsService::readTunnelMode() const
{
    // Does not open the store as store() would; until one is there, the default is the answer.
    if (!m_preferences)
        return engine::TunnelMode::systemProxy;
    return tunnelModeFromText(m_preferences->getString(key(kTunnelModeKey)));
}

std::optional<QStringList> SettingsService::readFavoriteNodes() const
{
    if (!m_preferences)
        return std::nullopt;
    return m_preferences->getStringList(key(kFavoriteNodesKey));
}

} // namespace solvane::settings
