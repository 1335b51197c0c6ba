/*
 * Ties the signed-in shell's parts together and turns their signals into one changed() for the
 * view. start() hooks up the core, tray, window and settings, then loads settings and rules first
 * and nodes, user data and other pages after them. The settings handlers save a value, wait, and
 * then announce the result. Since most of this work suspends, the code resumes by checking that
 * the session still exists and is not disposed. dispose() sets that flag, shuts the connection
 * down and undoes the hooks that start() applied; the destructor calls it as well.
 */
#include "shell/shell_session.h"

#include "connection/connection_controller.h"
#include "connection/home_page_binding.h"
#include "connection/node_list_controller.h"
#include "diagnostics/error_hooks.h"
#include "engine/routing_rules.h"
#include "panel/airport_service.h"
#include "settings/settings_service.h"
#include "shell/external_links.h"
#include "shell/shell_navigator.h"
#include "shell/shell_user_data.h"
#include "ui/theme_access.h"
#include "util/logger.h"
#include "util/settled_task.h"

#include <QPointer>
#include <QTimer>

namespace solvane::shell {
namespace {

const QString kShellSessionTag = QStringLiteral("RootShellNew");

// Hooks are optional, and calling an empty std::function would throw.
void call(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

// Runs a task nobody waits for; a failure is only logged.
void runLogged(QCoro::Task<> task, const QString &what)
{
    // Task and label go in as parameters because a coroutine keeps its parameters in its own
    // frame. Captures would belong to the temporary lambda, which is gone once the coroutine first
    // suspends and this statement ends.
    diagnostics::runDetached([](QCoro::Task<> inner, QString label) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            util::logLine(kShellSessionTag, label + QStringLiteral(" failed: ") + diagnostics::describeException(std::current_exception()));
        }
    }(std::move(task), what));
}

} // namespace

// The order of the members matters: the node list takes the connection, and the home binding takes
// both by reference. The five objects are children of the session, so Qt deletes them after the
// destructor's body has run.
ShellSession::ShellSession(ShellHooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_settings(settings::SettingsService::instance())
    , m_connection(new connection::ConnectionController(this))
    , m_nodeList(new connection::NodeListController(*m_connection, connection::LatencyTest::instance(), this))
    , m_home(new connection::HomePageBinding(*m_connection, *m_nodeList, m_settings, this))
    , m_navigator(new ShellNavigator(this))
    , m_userData(new ShellUserData(this))
{
    connect(m_connection, &connection::ConnectionController::stateChanged, this, &ShellSession::changed);
    // Nodes fetched by the connection go straight into the list, whose own changed() then reaches
    // the view.
    connect(m_connection, &connection::ConnectionController::nodesFetched, m_nodeList,
            &connection::NodeListController::setNodes);
    connect(m_nodeList, &connection::NodeListController::changed, this, &ShellSession::changed);
    connect(m_nodeList, &connection::NodeListController::toastRequested, this, &ShellSession::toastRequested);
    connect(m_navigator, &ShellNavigator::changed, this, &ShellSession::changed);
    connect(m_navigator, &ShellNavigator::userDataReloadRequested, this,
            [this] { runLogged(m_userData->loadUserData(), QStringLiteral("Reloading user data")); });
    connect(m_userData, &ShellUserData::changed, this, &ShellSession::changed);
}

// Runs while the child objects still exist, since QObject deletes them later, in its own
// destructor.
ShellSession::~ShellSession() { dispose(); }

connection::TrafficHolder &ShellSession::homeTraffic() const { return m_home->traffic(); }

void ShellSession::start()
{
    // A second start would connect the handlers and set up the tray twice.
    if (m_started)
        return;
    m_started = true;
    m_configSubscription = connect(&panel::airportService(), &panel::AirportService::configChanged, this,
                                   &ShellSession::onAirportConfigChanged);
    // The controller follows the core's connection state from its creation on.
    runLogged(m_connection->syncWithCore(), QStringLiteral("Core sync"));
    if (m_hooks.setUpTray) {
        // The tray keeps this callback and may still call it when the controller is gone.
        QPointer<connection::ConnectionController> controller(m_connection);
        m_hooks.setUpTray([controller] {
            if (controller)
                diagnostics::runDetached(controller->toggleConnection());
        });
    }
    // Not awaited: the window and tray hooks below need not wait for the data.
    runLogged(preloadShellData(), QStringLiteral("Preload"));
    if (m_hooks.checkForUpdateAtStart)
        m_hooks.checkForUpdateAtStart(updateCheckOwner());
    call(m_hooks.addWindowListener);
    call(m_hooks.preventWindowClose);
    // The tray's texts follow the language from now on.
    call(m_hooks.refreshTrayTexts);
    connect(&m_settings, &settings::SettingsService::changed, this, [this] {
        if (!m_disposed)
            call(m_hooks.refreshTrayTexts);
    });
}

void ShellSession::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so that a signal or resumed coroutine it sets off already sees a
    // disposed session.
    m_disposed = true;
    // Stops the traffic poll and the core-state subscription, clears the
    // sample and disconnects the core; the session is not recorded.
    m_connection->dispose();
    disconnect(m_configSubscription);
    // A session that never started has applied no hooks, so there are none to undo.
    if (!m_started)
        return;
    call(m_hooks.removeWindowListener);
    call(m_hooks.allowWindowClose);
    call(m_hooks.removeTray);
}

UpdateCheckOwner ShellSession::updateCheckOwner()
{
    QPointer<ShellSession> self(this);
    // The owner is null when the parent is not a widget. The check lets an update result that
    // arrives late find out whether the view may still be used.
    return {qobject_cast<QWidget *>(parent()), [self] { return self && !self->m_disposed; }};
}

void ShellSession::checkForUpdateManually()
{
    if (m_hooks.checkForUpdateManually && !m_disposed)
        m_hooks.checkForUpdateManually(updateCheckOwner());
}

void ShellSession::onAirportConfigChanged()
{
    if (m_disposed)
        return;
    refreshRulesInBackground();
    Q_EMIT changed();
    // After the rebuild, so that a new brand name reaches the tray.
    QTimer::singleShot(0, this, [this] {
        // The session can be disposed between queuing the timer and the event loop running it.
        if (!m_disposed)
            call(m_hooks.refreshTrayTexts);
    });
}

void ShellSession::refreshRulesInBackground()
{
    // The wrapper gives runLogged() a Task<> and touches no member, so the refresh may go on after
    // the session is deleted.
    runLogged([]() -> QCoro::Task<> { co_await engine::RoutingRules::instance().refreshRoutingRules(true); }(),
              QStringLiteral("Routing rules refresh"));
}

QCoro::Task<> ShellSession::reloadSettingsAndRules()
{
    QPointer<ShellSession> self(this);
    co_await m_settings.loadSettings();
    // The order of the test matters: m_disposed is a member and may be read only once self shows
    // that the object still exists.
    if (!self || m_disposed)
        co_return;
    m_connection->setRouteMode(m_settings.isGlobalRouteMode() ? engine::RouteMode::global : engine::RouteMode::rule);
    engine::RoutingRules::instance().ensureRulesCacheLoaded();
    refreshRulesInBackground();
    Q_EMIT changed();
}

QCoro::Task<> ShellSession::preloadShellData()
{
    QPointer<ShellSession> self(this);
    // Settings and route mode are in place before the loads below begin.
    co_await reloadSettingsAndRules();
    if (!self || m_disposed)
        co_return;
    std::exception_ptr failure;
    // QCoro tasks start when created, so the three loads overlap instead of queuing. failure lives
    // in this frame, which is why all three are awaited before it is read: one failed load does
    // not cut the others short, and the error still reaches the caller.
    auto nodes = util::settle(m_nodeList->loadNodes(), failure);
    auto user = util::settle(m_userData->loadUserData(), failure);
    auto pages = util::settle(m_userData->preloadOtherPages(), failure);
    co_await std::move(nodes);
    co_await std::move(user);
    co_await std::move(pages);
    if (failure)
        std::rethrow_exception(failure);
}

HomeInputs ShellSession::homeInputs()
{
    HomeInputs inputs;
    inputs.connection = m_home->connectionView();
    inputs.nodeList = m_home->nodeListView();
    inputs.actions = m_home->actions();

    const AccountFigures &figures = m_userData->figures();
    HomeAccountSummary &summary = inputs.summary;
    // Until the user info has arrived the email keeps its default, and a missing plan name becomes
    // an empty string.
    if (figures.userInfo)
        summary.email = figures.userInfo->email;
    summary.planName = figures.planName.value_or(QString());
    summary.balance = figures.balance;
    summary.expiryDate = figures.expiryDate;
    summary.totalGb = figures.totalGb;
    summary.usedGb = figures.usedGb;

    QPointer<ShellNavigator> navigator(m_navigator);
    inputs.onOpenHistory = [navigator] {
        if (navigator)
            navigator->openConnectionHistory();
    };
    return inputs;
}

QCoro::Task<> ShellSession::onLanguageChanged(QString code)
{
    QPointer<ShellSession> self(this);
    co_await m_settings.setLanguage(code);
    if (self && !m_disposed)
        Q_EMIT toastRequested(ui::ToastType::success, QStringLiteral("Language set to: ") + code);
}

QCoro::Task<> ShellSession::onThemeChanged(QString name)
{
    QPointer<ShellSession> self(this);
    co_await m_settings.setThemeModeByName(name);
    if (self && !m_disposed)
        Q_EMIT changed();
}

QCoro::Task<> ShellSession::onTunnelModeChanged(engine::TunnelMode mode)
{
    // Choosing the current mode again must not drop and rebuild a running connection.
    if (mode == m_settings.tunnelModeOrDefault())
        co_return;
    QPointer<ShellSession> self(this);
    co_await m_settings.setTunnelMode(mode);
    if (!self || m_disposed)
        co_return;
    Q_EMIT changed();
    // Saving the mode does not move a live connection, so the current node is connected again. The
    // node is held as a copy, which stays valid while connectNode() is under way. When
    // disconnected, the mode is just saved.
    const std::optional<engine::ProxyNode> node = m_connection->currentNode();
    if (node && m_connection->isConnected())
        co_await m_connection->connectNode(*node);
}

QCoro::Task<> ShellSession::onNotificationsChanged(bool enabled) { co_await m_settings.setNotificationsEnabled(enabled); }

QCoro::Task<> ShellSession::toggleThemeFromSidebar()
{
    QPointer<ShellSession> self(this);
    // Decided by the theme now shown: light goes to dark, dark goes to light.
    co_await m_settings.setThemeMode(ui::isLightTheme() ? settings::AppThemeMode::dark : settings::AppThemeMode::light);
    if (self && !m_disposed)
        Q_EMIT changed();
}

std::optional<QString> ShellSession::brandingLink(BrandingLink which)
{
    const auto &config = panel::airportService().config();
    if (!config || !config->branding)
        return std::nullopt;
    const panel::AirportBranding &branding = *config->branding;
    // Binds to the chosen field without copying it; the value must not be used once the config is
    // replaced.
    const std::optional<QString> &value = which == BrandingLink::help    ? branding.helpUrl
                                          : which == BrandingLink::terms ? branding.termsUrl
                                                                         : branding.privacyUrl;
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->trimmed();
}

QCoro::Task<> ShellSession::openBrandingLink(BrandingLink which)
{
    const std::optional<QString> url = brandingLink(which);
    if (!url) {
        // Follows the order of BrandingLink, whose value is the index: terms is 1 and logs
        // "terms_url not configured by middleware".
        static const char *const kKeys[] = {"help_url", "terms_url", "privacy_url"};
        util::logLine(kShellSessionTag, QLatin1String(kKeys[int(which)]) + QStringLiteral(" not configured by middleware"));
        co_return;
    }
    co_await openSafeExternalUrl(*url);
}

} // namespace solvane::shell
