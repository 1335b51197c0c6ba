#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace solvane::platform {

// One entry of the tray's context menu; the tray reports a click by id.
struct TrayMenuItem {
    int id = 0;
    QString key;   // empty for a separator
    QString label;
    bool isSeparator = false;
};

// What the tray reports to its listeners.
struct TrayEvent {
    enum class Kind { iconMouseDown, iconMouseUp, iconRightMouseDown, iconRightMouseUp, menuItemClick };
    Kind kind = Kind::iconMouseDown;
    int itemId = 0; // menuItemClick only
};

class TrayListener {
public:
    virtual ~TrayListener() = default;
    virtual void onTrayEvent(const TrayEvent &event) = 0;
};

// The tray icon of the desktop: icon, tooltip and context menu, and the
// presses and menu clicks it reports to its listeners in registration order.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;

    // Whether the desktop has a tray that can show the icon.
    virtual bool isAvailable() const = 0;
    // Empty when the icon was set (it is then shown); the reason otherwise.
    virtual QString setIcon(const QString &path) = 0;
    // Takes the icon off the desktop until the next setIcon.
    virtual void hideIcon() = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem> &items) = 0;
    virtual void popUpContextMenu() = 0;

    void addListener(TrayListener *listener);
    void removeListener(TrayListener *listener);
    int listenerCount() const { return int(m_listeners.size()); }

    static TrayBackend &instance();
    // Installs a backend (not owned); nullptr restores the desktop's.
    static void setInstance(TrayBackend *backend);

protected:
    void dispatchTrayEvent(const TrayEvent &event);

private:
    QList<TrayListener *> m_listeners;
};

// The desktop's tray through QSystemTrayIcon: a left press is the icon press,
// a right press the menu.
class QtTrayBackend : public QObject, public TrayBackend {
    Q_OBJECT
public:
    QtTrayBackend();
    ~QtTrayBackend() override;

    bool isAvailable() const override;
    QString setIcon(const QString &path) override;
    void hideIcon() override;
    void setToolTip(const QString &text) override;
    void setContextMenu(const QList<TrayMenuItem> &items) override;
    void popUpContextMenu() override;

private:
    QSystemTrayIcon &icon();

    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace solvane::platform
