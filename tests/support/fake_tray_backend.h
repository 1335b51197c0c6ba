#pragma once

#include "platform/tray_backend.h"

#include <QStringList>

namespace solvane::test {

// A tray that records what it was given and lets a test press the icon and
// click menu items by id, as the desktop would.
class FakeTrayBackend : public platform::TrayBackend {
public:
    bool isAvailable() const override { return m_available; }
    QString setIcon(const QString &path) override
    {
        m_iconPaths << path;
        m_iconShown = m_iconError.isEmpty();
        return m_iconError;
    }
    void hideIcon() override { m_iconShown = false; }
    void setToolTip(const QString &text) override { m_toolTip = text; }
    void setContextMenu(const QList<platform::TrayMenuItem> &items) override { m_menu = items; }
    void popUpContextMenu() override { ++m_menuPopUps; }

    void setAvailable(bool available) { m_available = available; }
    // The answer of setIcon from now on; empty means success.
    void failSettingIcon(const QString &reason) { m_iconError = reason; }

    const QStringList &iconPaths() const { return m_iconPaths; }
    // An icon is on the desktop: set and not hidden since.
    bool isIconShown() const { return m_iconShown; }
    const QString &toolTip() const { return m_toolTip; }
    const QList<platform::TrayMenuItem> &menu() const { return m_menu; }
    int menuPopUps() const { return m_menuPopUps; }
    // The labels of the menu, separators as "-".
    QStringList menuLabels() const
    {
        QStringList labels;
        for (const auto &item : m_menu)
            labels << (item.isSeparator ? QStringLiteral("-") : item.label);
        return labels;
    }
    // The id of the current menu's item with key; 0 when there is none.
    int idOf(const QString &key) const
    {
        for (const auto &item : m_menu) {
            if (item.key == key)
                return item.id;
        }
        return 0;
    }

    void press(platform::TrayEvent::Kind kind) { dispatchTrayEvent({kind}); }
    void clickItem(int id) { dispatchTrayEvent({platform::TrayEvent::Kind::menuItemClick, id}); }

private:
    bool m_available = true;
    QString m_iconError;
    QStringList m_iconPaths;
    bool m_iconShown = false;
    QString m_toolTip;
    QList<platform::TrayMenuItem> m_menu;
    int m_menuPopUps = 0;
};

} // namespace solvane::test
