/*
 * Joins the sidebar, title bar and page area to one ShellSession. Input goes to the session or its
 * navigator; their state comes back through the session's changed signal, or that of the settings
 * service, to rebuild(), which hands fresh inputs to the sidebar, the updatable tabs and an open
 * settings page. Tab pages are built once and then updated in place, while a sub page is built
 * when the navigator's choice changes.
 */
#include "shell/root_shell_new.h"

#include "connection/connection_controller.h"
#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "panel/panel_api.h"
#include "settings/settings_service.h"
#include "shell/shell_content.h"
#include "shell/shell_navigator.h"
#include "shell/shell_session.h"
#include "shell/shell_sidebar.h"
#include "shell/shell_title_bar.h"
#include "shell/shell_user_data.h"
#include "ui/animated_background.h"
#include "ui/own_title_bar.h"
#include "ui/toast.h"
#include "ui/window_controls.h"
#include "ui/window_title_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace solvane::shell {
namespace {


} // namespace

// The title bar and the content start without a parent; adding them to the column's layout gives
// them one.
RootShellNew::RootShellNew(AsyncAction onLogout, AsyncAction onReloadConfig, bool, QWidget *parent, ShellHooks hooks)
    : QWidget(parent)
    , m_onLogout(std::move(onLogout))
    , m_onReloadConfig(std::move(onReloadConfig))
    , m_session(new ShellSession(std::move(hooks), this))
    , m_sidebar(new ShellSidebar(this))
    , m_titleBar(new ShellTitleBar)
    , m_content(new ShellContent)
{
    setObjectName(QStringLiteral("rootShellNew"));
    new ui::OwnTitleBar(this);
    m_titleBar->controlsSlot()->addWidget(new ui::WindowControls);
    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addWidget(m_content, 1);
    // Toasts stay clear of the sidebar's status, version line and buttons.
    ui::setToastArea(m_content);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    row->addWidget(new ui::AnimatedBackground(main, ui::AnimatedBackground::kDefaultDuration), 1);

    // The tabs come before rebuild(), which calls the update functions stored here; calling an
    // empty std::function would throw.
    buildTabs();
    ShellNavigator &navigator = m_session->navigator();
    // With this shell as context, Qt drops the connection when the shell is destroyed, so the
    // captured navigator is not reached after that.
    connect(m_sidebar, &ShellSidebar::tabChosen, this, [&navigator](int index) { diagnostics::runDetached(navigator.switchTab(index)); });
    connect(m_sidebar, &ShellSidebar::themeToggleRequested, this,
            [this] { diagnostics::runDetached(m_session->toggleThemeFromSidebar()); });
    connect(m_content, &ShellContent::backRequested, &navigator, &ShellNavigator::closeSubPage);
    connect(m_session, &ShellSession::changed, this, &RootShellNew::rebuild);
    connect(m_session, &ShellSession::toastRequested, this,
            [this](ui::ToastType type, const QString &text) { ui::showToast(this, text, type); });
    connect(&settings::SettingsService::instance(), &settings::SettingsService::changed, this, &RootShellNew::rebuild);
    // The first fill does not wait for a signal: the widgets show the session's state before
    // start() can change it.
    rebuild();
    m_session->start();
}

// The session is a child object, deleted only after this body has run, so it is still whole when
// disposed here.
RootShellNew::~RootShellNew() { disposeShell(); }

void RootShellNew::disposeShell() { m_session->dispose(); }

void RootShellNew::buildTabs()
{
    // Of each TabPage, the widget goes into the content and the update function is kept, so later
    // rebuilds change the page instead of creating it again.
    TabPage<HomeInputs> home = createHomePage(m_session->homeInputs(), m_session->homeTraffic(), m_content);
    TabPage<SubscriptionPageInputs> subscription = createSubscriptionPage(subscriptionInputs(), m_content);
    TabPage<ProfilePageInputs> profile = createProfilePage(profileInputs(), m_content);
    m_updateHome = home.update;
    m_updateSubscription = subscription.update;
    m_updateProfile = profile.update;
    // The order of these calls gives the tab numbers, counted from 0: home 0, subscription 1,
    // invite 2, announcements 3, profile 4. A new tab put in between shifts the later ones, and
    // with them the number used in profileInputs().
    m_content->addTab(home.widget);
    m_content->addTab(subscription.widget);
    m_content->addTab(createInvitePage(m_content));
    m_content->addTab(createAnnouncementPage(m_content));
    m_content->addTab(profile.widget);
}

QString RootShellNew::appName() const { return panel::currentAppName(); }

void RootShellNew::rebuild()
{
    // The settings service is not tied to this session, so its signal can still arrive after
    // disposeShell().
    if (m_session->isDisposed())
        return;
    const ShellNavigator &navigator = m_session->navigator();
    const connection::ConnectionController &connection = m_session->connection();
    m_sidebar->setState({navigator.currentTab(), connection.status(), connection.isBusy(), appName()});
    m_updateHome(m_session->homeInputs());
    m_updateSubscription(subscriptionInputs());
    m_updateProfile(profileInputs());
    // The sub page is settled first, because it updates m_shownSubPage, which decides below
    // whether a tab is shown at all.
    rebuildSubPage();
    if (m_shownSubPage == SubPage::none)
        m_content->showTab(navigator.currentTab());
    m_content->fade(navigator.switchingTab());
}

void RootShellNew::rebuildSubPage()
{
    const ShellNavigator &navigator = m_session->navigator();
    const SubPage wanted = navigator.subPage();
    // An unchanged sub page is kept as it is, so a rebuild does not throw away what the user is
    // doing there; only the settings page takes new inputs.
    if (wanted == m_shownSubPage) {
        if (SettingsPage *page = settingsPage())
            page->setInputs(settingsInputs());
        return;
    }
    // Recorded before the page is built, so a rebuild() started during the building does not build
    // it a second time.
    m_shownSubPage = wanted;
    if (wanted == SubPage::none) {
        m_content->closeSubPage();
        return;
    }
    const SubPageView view = buildSubPage(wanted);
    m_content->showSubPage(view.widget, view.title);
}

SubPageView RootShellNew::buildSubPage(SubPage page)
{
    // The callbacks below outlive this call, so they copy this pointer.
    ShellNavigator *navigator = &m_session->navigator();
    switch (page) {
    case SubPage::none:
        return {};
    case SubPage::deviceManagement:
        return createDeviceManagementPage(m_content);
    case SubPage::orderHistory:
        return createOrderHistoryPage(m_content);
    case SubPage::accountSettings:
        // The title is a function, so its text is taken in the language in force when it is
        // called.
        return {new SettingsPage(settingsInputs(), m_content), [] { return l10n::appL10n().accountSettings(); }};
    case SubPage::tools:
        return createNetworkToolsPage(m_content);
    case SubPage::checkout:
        // Without a chosen plan the sub page stays empty, header included.
        if (!navigator->selectedPlan())
            return {};
        return createCheckoutPage(*navigator->selectedPlan(), [navigator] { navigator->finishCheckout(); }, m_content);
    case SubPage::planStore:
        return createPlanStorePage([navigator](panel::Plan plan) { navigator->openCheckout(std::move(plan)); },
                                   m_content);
    case SubPage::connectionHistory:
        return createConnectionHistoryPage(m_content);
    }
    return {};
}

// The cast gives null when the open sub page is of another type, so callers must test the result.
SettingsPage *RootShellNew::settingsPage() const { return qobject_cast<SettingsPage *>(m_content->subPage()); }

SubscriptionPageInputs RootShellNew::subscriptionInputs()
{
    const AccountFigures &figures = m_session->userData().figures();
    ShellNavigator *navigator = &m_session->navigator();
    // These fields are filled by position: the total comes before the used amount.
    return {[navigator] { navigator->openPlanStore(); }, figures.planName, figures.expiryDate, figures.totalGb,
            figures.usedGb};
}

ProfilePageInputs RootShellNew::profileInputs()
{
    const AccountFigures &figures = m_session->userData().figures();
    ShellNavigator *navigator = &m_session->navigator();
    ShellSession *session = m_session;
    // Gives an empty function when the branding has no such link, so the inputs themselves tell
    // which links exist. This is decided anew each time the inputs are made.
    auto link = [session](ShellSession::BrandingLink which) -> std::function<void()> {
        if (!ShellSession::brandingLink(which))
            return {};
        return [session, which] { diagnostics::runDetached(session->openBrandingLink(which)); };
    };
    ProfilePageInputs inputs;
    inputs.onOpenDevices = [navigator] { navigator->openDeviceManagement(); };
    inputs.onOpenOrders = [navigator] { navigator->openOrderHistory(); };
    inputs.onOpenSettings = [navigator] { navigator->openSettings(); };
    // Tab 3 is the announcement page, by its place in buildTabs().
    inputs.onOpenAnnouncements = [navigator] { diagnostics::runDetached(navigator->switchTab(3)); };
    inputs.onOpenTools = [navigator] { navigator->openTools(); };
    inputs.onOpenHelp = link(ShellSession::BrandingLink::help);
    inputs.onOpenTerms = link(ShellSession::BrandingLink::terms);
    inputs.onOpenPrivacy = link(ShellSession::BrandingLink::privacy);
    if (m_session->hooks().checkForUpdateManually)
        inputs.onCheckForUpdate = [session] { session->checkForUpdateManually(); };
    AsyncAction logout = m_onLogout;
    // Unlike the links above, this callback is set even without a logout action; calling it then
    // does nothing. The action is captured by value, so the callback does not reach back into the
    // shell for it.
    inputs.onLogout = [logout] {
        if (logout)
            diagnostics::runDetached(logout());
    };
    if (figures.userInfo)
        inputs.email = figures.userInfo->email;
    inputs.planName = figures.planName;
    inputs.balance = figures.balance;
    inputs.expiryDate = figures.expiryDate;
    return inputs;
}

SettingsPageInputs RootShellNew::settingsInputs()
{
    const settings::SettingsService &settings = settings::SettingsService::instance();
    ShellSession *session = m_session;
    SettingsPageInputs inputs;
    // An embedded SettingsPage leaves out its own header, back button and filled background.
    inputs.embedded = true;
    inputs.freeMode = false;
    inputs.hideNotifications = false;
    // No stored language means that the system decides, which the page offers as its "auto"
    // choice.
    inputs.language = settings.language().value_or(QStringLiteral("auto"));
    inputs.theme = settings::themeModeName(settings.themeMode());
    inputs.tunnelMode = settings.tunnelModeOrDefault();
    // A setting never stored counts as switched on.
    inputs.notificationsEnabled = settings.notificationsEnabled().value_or(true);
    inputs.onLanguageChanged = [session](QString code) { diagnostics::runDetached(session->onLanguageChanged(code)); };
    inputs.onThemeChanged = [session](QString name) { diagnostics::runDetached(session->onThemeChanged(name)); };
    inputs.onTunnelModeChanged = [session](engine::TunnelMode mode) { diagnostics::runDetached(session->onTunnelModeChanged(mode)); };
    inputs.onNotificationsChanged = [session](bool on) { diagnostics::runDetached(session->onNotificationsChanged(on)); };
    // The dialogs are given the shell rather than the settings page, which goes away when the sub
    // page changes.
    QWidget *self = this;
    // Without this capability the callback stays empty, and SettingsPage then leaves out its
    // password card.
    if (panel::panelApi().hasCapability(QStringLiteral("change_pwd")))
        inputs.onChangePassword = [self] { showChangePasswordDialog(self); };
    inputs.onDeleteAccount = [self] { showDeleteAccountDialog(self); };
    return inputs;
}

} // namespace solvane::shell
