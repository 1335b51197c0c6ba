/*
 * Assembles the free-mode screen and ties its parts together. The constructor builds the tabs,
 * routes controller notices to toasts, takes the controller over and only then starts it. Later
 * tab changes, by tap or by call, go through setTabIndex(), which keeps the page stack and the tab
 * strip on the same index. Destruction disposes of the controller before the child widgets go.
 */
#include "connection/driftmoor.h"

#include "connection/connection_history_page.h"
#include "connection/free_connect_tab.h"
#include "connection/free_mode_bottom_bar.h"
#include "connection/free_mode_controller.h"
#include "connection/free_mode_subscriptions.h"
#include "connection/free_subscription_flows.h"
#include "diagnostics/error_hooks.h"
#include "ui/animated_background.h"
#include "ui/toast.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace solvane::connection {
namespace {

constexpr int kBarSideMargin = 16;
constexpr int kBarLift = 8;

// A tab whose builder was left empty stays blank.
QWidget *pageOrBlank(QWidget *page) { return page ? page : new QWidget; }

ui::ToastType toastType(FreeModeNoticeKind kind)
{
    switch (kind) {
    case FreeModeNoticeKind::success:
        return ui::ToastType::success;
    case FreeModeNoticeKind::warning:
        return ui::ToastType::warning;
    case FreeModeNoticeKind::error:
        break;
    }
    // Errors leave the switch and end here, as would a value outside the enum.
    return ui::ToastType::error;
}

} // namespace

Driftmoor::Driftmoor(FreeModeController *controller, FreeModeTabs tabs, ReloadAction reload, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_subscriptions(new FreeModeSubscriptions(*controller))
    , m_reload(std::move(reload))
{
    // buildBody() hands out references to the controller and the subscriptions, so both must be
    // set in the initialiser list.
    auto *background = new ui::AnimatedBackground(buildBody(tabs));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);
    // Connected before init(), so a notice raised during start-up is shown too.
    connect(m_controller, &FreeModeController::noticeRaised, this,
            [this](FreeModeNoticeKind kind, const QString &message) { ui::showToast(this, message, toastType(kind)); });
    // Taken over last, so the views that use it are deleted before it.
    m_controller->setParent(this);
    m_controller->init();
}

Driftmoor::Driftmoor(FreeModeTabs tabs, ReloadAction reload, QWidget *parent)
    : Driftmoor(new FreeModeController, std::move(tabs), std::move(reload), parent)
{
}

// Runs while the tabs still exist; the QWidget base destructor deletes the children afterwards.
Driftmoor::~Driftmoor() { m_controller->dispose(); }

QWidget *Driftmoor::buildBody(const FreeModeTabs &tabs)
{
    FreeConnectTab::Actions actions;
    actions.addSubscription = [this] { diagnostics::runDetached(addSubscriptionFromDialog(this, *m_subscriptions)); };
    actions.manageSubscriptions = [this] { diagnostics::runDetached(showSubscriptionManager(this, *m_subscriptions)); };
    m_connectTab = new FreeConnectTab(*m_controller, *m_subscriptions, actions);

    m_bodies = new QStackedWidget;
    // The order of these four calls must match the Tab enum, since its values serve as stack
    // indexes.
    m_bodies->addWidget(pageOrBlank(tabs.tools ? tabs.tools(m_bodies) : nullptr));
    m_bodies->addWidget(m_connectTab);
    m_bodies->addWidget(new ConnectionHistoryPage);
    m_bodies->addWidget(pageOrBlank(tabs.settings ? tabs.settings(*m_controller, m_bodies) : nullptr));
    m_tabs = new FreeModeTabStrip([this](int index) { setTabIndex(index); });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_bodies, 1);
    auto *bar = new QVBoxLayout;
    bar->setContentsMargins(kBarSideMargin, 0, kBarSideMargin, kBarLift);
    bar->addWidget(makeFreeModeBottomBar(m_tabs));
    column->addLayout(bar);
    // Needs both the stack and the strip, so it comes after they are created.
    setTabIndex(toolsTab);
    return body;
}

int Driftmoor::tabIndex() const { return m_bodies->currentIndex(); }

void Driftmoor::setTabIndex(int index)
{
    m_bodies->setCurrentIndex(index);
    // The strip does not call its tap callback from here, so a tap cannot loop back into this
    // method.
    m_tabs->setCurrentIndex(index);
}

QWidget *Driftmoor::tabBody(int index) const { return m_bodies->widget(index); }

} // namespace solvane::connection
