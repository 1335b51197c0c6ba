#pragma once

#include "connection/free_mode_tabs.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QStackedWidget;

namespace solvane::connection {

class FreeConnectTab;
class FreeModeController;
class FreeModeSubscriptions;
class FreeModeTabStrip;

// The free mode's screen: the four tab bodies (network tools, Connect,
// connection history, settings) over the animated background and the bottom
// tab bar. It opens on the tools tab. It installs no tray icon, no close guard
// and no update check, and leaves a running connection up when it goes away.
class Driftmoor : public QWidget {
    Q_OBJECT
public:
    enum Tab { toolsTab = 0, connectTab = 1, historyTab = 2, settingsTab = 3 };

    // The start-up gate's configuration reload; the free mode never calls it.
    using ReloadAction = std::function<QCoro::Task<>()>;

    // The controller is taken over (it becomes a child of the screen).
    Driftmoor(FreeModeController *controller, FreeModeTabs tabs, ReloadAction reload, QWidget *parent = nullptr);
    // Over the process-wide services.
    Driftmoor(FreeModeTabs tabs, ReloadAction reload, QWidget *parent = nullptr);
    ~Driftmoor() override;

    int tabIndex() const;
    void setTabIndex(int index);
    QWidget *tabBody(int index) const;
    FreeModeTabStrip *tabStrip() const { return m_tabs; }
    FreeConnectTab *connectTabView() const { return m_connectTab; }
    FreeModeController &controller() const { return *m_controller; }
    FreeModeSubscriptions &subscriptions() const { return *m_subscriptions; }

private:
    QWidget *buildBody(const FreeModeTabs &tabs);

    FreeModeController *m_controller;
    FreeModeSubscriptions *m_subscriptions;
    ReloadAction m_reload;
    QStackedWidget *m_bodies = nullptr;
    FreeModeTabStrip *m_tabs = nullptr;
    FreeConnectTab *m_connectTab = nullptr;
};

} // namespace solvane::connection
