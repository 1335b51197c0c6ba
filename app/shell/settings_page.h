#pragma once

#include "engine/tunnel_mode.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace solvane::ui {
class FadeSlideIn;
}

namespace solvane::shell {
class ChoiceChip;
class ToggleSwitch;

// What a shell gives its settings page.
struct SettingsPageInputs {
    bool embedded = true;          // no header row of its own
    bool freeMode = false;         // no account entries, plain page background
    bool hideNotifications = false;
    QString language = QStringLiteral("auto");
    QString theme = QStringLiteral("dark");
    std::optional<engine::TunnelMode> tunnelMode;
    bool notificationsEnabled = true;
    std::function<void(QString)> onLanguageChanged;
    std::function<void(QString)> onThemeChanged;
    std::function<void(engine::TunnelMode)> onTunnelModeChanged; // optional
    std::function<void(bool)> onNotificationsChanged;
    std::function<void()> onChangePassword; // optional
    std::function<void()> onDeleteAccount;  // optional
};

// The language, theme, connection-mode and notification choices, the
// provider's links and the account actions. The page shows a change at once
// and reports it to its shell, which stores it.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kLanguageCodes[] = {"auto", "en", "zh", "zh_TW", "ja", "ko"};
    static constexpr const char *kThemeNames[] = {"dark", "light", "system"};
    // The TUN choice is shown but cannot be chosen on the desktop.
    static constexpr qreal kDisabledChoiceOpacity = 0.55;

    // One item of the page and when it enters.
    struct Entry {
        QString name;
        std::chrono::milliseconds delay;
        ui::FadeSlideIn *item;
    };

    explicit SettingsPage(SettingsPageInputs inputs, QWidget *parent = nullptr);

    // A shell's rebuild: changed language, theme or tunnel-mode inputs replace
    // the page's own choices; the notifications input is not taken over again.
    void setInputs(SettingsPageInputs inputs);

    const QString &language() const { return m_language; }
    const QString &theme() const { return m_theme; }
    engine::TunnelMode tunnelMode() const { return m_tunnelMode; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    const QList<Entry> &entries() const { return m_entries; }
    const Entry *entry(const QString &name) const;
    const QList<ChoiceChip *> &languageChips() const { return m_languageChips; }
    const QList<ChoiceChip *> &themeChips() const { return m_themeChips; }
    ChoiceChip *systemProxyChip() const { return m_systemProxyChip; }
    ChoiceChip *tunChip() const { return m_tunChip; }
    ToggleSwitch *notificationsSwitch() const { return m_notificationsSwitch; }

private:
    void build();
    void populate();
    void add(const QString &name, std::chrono::milliseconds delay, QWidget *item);
    QWidget *languageCard();
    QWidget *themeCard();
    QWidget *connectionModeCard();
    QWidget *notificationsCard();
    void addLinkCards();
    void onSettingsServiceChanged();
    void chooseLanguage(const QString &code);
    void chooseTheme(const QString &name);
    void chooseSystemProxy();
    void refreshChoices();

    SettingsPageInputs m_inputs;
    QString m_language;
    QString m_theme;
    engine::TunnelMode m_tunnelMode = engine::TunnelMode::systemProxy;
    bool m_notificationsEnabled = true;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    bool m_builtLight = false;
    QLabel *m_headerTitle = nullptr;
    QList<Entry> m_entries;
    QList<ChoiceChip *> m_languageChips;
    QList<ChoiceChip *> m_themeChips;
    ChoiceChip *m_systemProxyChip = nullptr;
    ChoiceChip *m_tunChip = nullptr;
    ToggleSwitch *m_notificationsSwitch = nullptr;
};

} // namespace solvane::shell
