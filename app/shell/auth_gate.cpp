/*
 * Decides which screen fills the window: the splash, the login page, the free-mode page or the
 * signed-in shell. Once enough frames are painted, the start-up check sets up security, verifies
 * the stored session and registers the device; its result goes into m_checking and m_loggedIn,
 * from which build() picks the screen. Login, logout, a kick and a configuration reload change the
 * same two flags and call build() again. Login links arriving during a check wait in
 * m_pendingLink, and later ones run one at a time after the user agrees. Tasks may outlive the
 * gate, so they look at a QPointer after waiting before they touch it.
 */
#include "shell/auth_gate.h"

#include "account/device_manager.h"
#include "account/login_page.h"
#include "account/quick_login_link.h"
#include "account/security_startup.h"
#include "account/token_check_failure.h"
#include "connection/driftmoor.h"
#include "diagnostics/breadcrumb_log.h"
#include "engine/subscription_node_service.h"
#include "l10n/app_locale.h"
#include "net/http_time_limit.h"
#include "panel/airport_service.h"
#include "panel/panel_data_cache.h"
#include "panel/tern_v2_core_api.h"
#include "platform/clock.h"
#include "platform/deep_link_source.h"
#include "platform/freed_memory.h"
#include "security/api_config.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "shell/free_mode_pages.h"
#include "shell/root_shell_new.h"
#include "ui/dialogs.h"
#include "ui/first_frame_gate.h"
#include "ui/splash_screen.h"
#include "ui/toast.h"
#include "util/logger.h"

#include <QStackedLayout>

#include <qcoro/qcorosignal.h>
#include <QTimer>

namespace solvane::shell {
namespace {

const QString kAuthGateTag = QStringLiteral("AuthGate");
const QString kFreeModeName = QStringLiteral("Driftmoor");

bool isFreePanel() { return panel::airportService().currentPanelType() == panel::PanelType::free; }

// Used for elapsed times, which a change of the system's date must not disturb.
qint64 monotonicNow() { return platform::Clock::instance().monotonicMs(); }

// Starts a task nobody waits for; a failure is logged under prefix.
void startDetached(QCoro::Task<> task, QString prefix = {})
{
    // Captures nothing and takes task and prefix as parameters: these live in the coroutine, while
    // the lambda is gone as soon as startDetached() returns. A capture would dangle after the
    // first wait.
    auto guarded = [](QCoro::Task<> inner, QString logPrefix) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            // Without a prefix the failure is dropped silently, so a caller that wants a trace
            // must pass one.
            if (!logPrefix.isEmpty())
                util::logLine(kAuthGateTag, logPrefix + account::errorText(std::current_exception()));
        }
    };
    // Letting go of the task does not stop it; the coroutine runs on to its end.
    [[maybe_unused]] auto detached = guarded(std::move(task), std::move(prefix));
}

AuthGate::ScreenFactory realScreens()
{
    AuthGate::ScreenFactory screens;
    screens.freeMode = [](AuthGate &gate) -> QWidget * {
        // The screens' callbacks hold the gate weakly, since a task started by a screen may call
        // back after the gate has gone.
        QPointer<AuthGate> guard(&gate);
        return new connection::Driftmoor(
            freeModeTabs(),
            [guard]() -> QCoro::Task<> {
                if (guard)
                    co_await guard->reloadConfigAndRecheck();
            },
            &gate);
    };
    screens.login = [](AuthGate &gate) -> QWidget * {
        QPointer<AuthGate> guard(&gate);
        account::LoginPageInputs inputs;
        inputs.onLoginSuccess = [guard] {
            if (guard)
                startDetached(guard->onLoginSuccess());
        };
        inputs.onLoginLink = [guard](QString link) {
            if (guard)
                startDetached(guard->handleQuickLoginLink(std::move(link)));
        };
        return new account::LoginPage(std::move(inputs), &gate);
    };
    screens.shell = [](AuthGate &gate) -> QWidget * {
        QPointer<AuthGate> guard(&gate);
        return new shell::RootShellNew(
            [guard]() -> QCoro::Task<> {
                if (guard)
                    co_await guard->logout();
            },
            [guard]() -> QCoro::Task<> {
                if (guard)
                    co_await guard->reloadConfigAndRecheck();
            },
            false, &gate);
    };
    return screens;
}

} // namespace

AuthGate::AuthGate(QWidget *parent)
    : AuthGate(realScreens(), account::QuickLoginHandler(), parent)
{
}

AuthGate::AuthGate(ScreenFactory screens, account::QuickLoginHandler links, QWidget *parent)
    : QWidget(parent)
    , m_screens(std::move(screens))
    , m_links(std::move(links))
    , m_stack(new QStackedLayout(this))
    , m_splash(new ui::SplashScreen(this))
    , m_createdAtMs(monotonicNow())
{
    setObjectName(QStringLiteral("authGate"));
    m_stack->addWidget(m_splash);

    QPointer<AuthGate> self(this);
    // Set on the application-wide device manager and not taken back, so it may run after the
    // gate's end; then the event is only logged.
    account::DeviceManager::instance().onKicked = [self] {
        if (self)
            self->onDeviceKicked();
        else
            diagnostics::logStateEvent(QStringLiteral("device_kicked"));
    };
    // The initial link once the gate is set up.
    QTimer::singleShot(0, this, &AuthGate::handleInitialLink);
    // Connected from the start: a link that comes before the check is done is kept by
    // handleIncomingLink(), not lost.
    m_linkSubscription = connect(&platform::DeepLinkSource::instance(), &platform::DeepLinkSource::linkReceived, this,
                                 [this](const QString &link) { startDetached(handleIncomingLink(link)); });
    util::logLine(kAuthGateTag, QStringLiteral("initState called"));
    // Nothing else here starts the check: it waits for painted frames, so the splash is on screen
    // before the work begins.
    connect(&ui::FirstFrameGate::instance(), &ui::FirstFrameGate::framePainted, this, &AuthGate::onFramePainted);
}

AuthGate::~AuthGate()
{
    // The kick callback stays installed; it finds the gate gone.
    disconnect(m_linkSubscription);
    // Done here rather than left to the deletion of child widgets, so that a signed-in shell still
    // gets its disposeShell().
    disposeScreen();
}

void AuthGate::handleInitialLink()
{
    // Covers reading the link only; what fails later, inside the task, is logged by
    // startDetached() under the same text.
    try {
        if (const std::optional<QString> link = platform::DeepLinkSource::instance().initialLink())
            startDetached(handleIncomingLink(*link), QStringLiteral("Initial quick login link failed: "));
    } catch (...) {
        util::logLine(kAuthGateTag, QStringLiteral("Initial quick login link failed: ") + account::errorText(std::current_exception()));
    }
}

void AuthGate::onFramePainted()
{
    // The count stops at the limit, so later frames neither remove the splash again nor start a
    // second check.
    if (m_frames >= kFramesBeforeRelease)
        return;
    ++m_frames;
    util::logLine(kAuthGateTag, QStringLiteral("Frame %1 rendered, elapsed=%2ms").arg(m_frames).arg(monotonicNow() - m_createdAtMs));
    // An idle window may paint nothing more, and the count would then stand still with the check
    // never started.
    if (m_frames < kFramesBeforeRelease) {
        // Ask for the next frame.
        window()->update();
        return;
    }
    util::logLine(kAuthGateTag, QStringLiteral("Removing native splash after %1 frames").arg(m_frames));
    ui::removeNativeSplash();
    startDetached(runStartupCheck());
}

void AuthGate::retranslate() { build(); }

void AuthGate::build()
{
    // The order matters: a running check hides everything else, and the free panel comes before
    // the login test, so it never shows the login page.
    Screen wanted = Screen::shell;
    if (m_checking)
        wanted = Screen::splash;
    else if (isFreePanel())
        wanted = Screen::freeMode;
    else if (!m_loggedIn)
        wanted = Screen::login;
    // A screen that still fits is kept with its state, so build() may be called after any change.
    // The splash is a permanent widget and leaves m_screenWidget null, hence its own case.
    if (wanted == m_screen && (wanted == Screen::splash || m_screenWidget))
        return;
    // The old screen goes before the new one is made, so a leaving shell disconnects the core
    // before its successor exists.
    disposeScreen();
    m_screen = wanted;
    if (wanted == Screen::splash) {
        m_stack->setCurrentWidget(m_splash);
    } else {
        m_screenWidget = makeScreen(wanted);
        m_stack->addWidget(m_screenWidget);
        m_stack->setCurrentWidget(m_screenWidget);
    }
    Q_EMIT screenChanged(wanted);
}

QWidget *AuthGate::makeScreen(Screen screen)
{
    switch (screen) {
    case Screen::freeMode:
        return m_screens.freeMode(*this);
    case Screen::login:
        return m_screens.login(*this);
    case Screen::shell:
    case Screen::splash:
        break;
    }
    // The splash never comes this way, as build() shows m_splash itself; only the shell is left.
    return m_screens.shell(*this);
}

void AuthGate::disposeScreen()
{
    if (!m_screenWidget)
        return;
    QWidget *old = m_screenWidget;
    // Cleared before the shell is disposed of, so a call that comes back here meanwhile finds
    // nothing to do.
    m_screenWidget = nullptr;
    // Disposing the signed-in shell disconnects the core.
    if (auto *signedIn = qobject_cast<shell::RootShellNew *>(old))
        signedIn->disposeShell();
    m_stack->removeWidget(old);
    old->hide();
    // Not deleted at once: the call may come from the screen's own callback, such as a logout from
    // the shell, whose code is still running.
    old->deleteLater();
}

QCoro::Task<> AuthGate::runStartupCheck()
{
    QPointer<AuthGate> self(this);
    QCoro::Task<account::SecurityInitResult> security = account::initializeSecurity();
    const account::SecurityInitResult result = co_await std::move(security);
    // A failed set-up is logged and does not end the start; the session is looked at all the same.
    if (result.success)
        util::logLine(kAuthGateTag, QStringLiteral("Security initialized successfully"));
    else
        util::logLine(kAuthGateTag, QStringLiteral("Security initialization failed: ") + result.error.value_or(QString()));
    // The gate may have been destroyed during the wait. The same test follows the later waits,
    // before any member is used.
    if (!self)
        co_return;

    security::ApiConfig tokens;
    tokens.migrateAuthData();

    bool signedIn = false;
    if (isFreePanel()) {
        util::logLine(kAuthGateTag, QStringLiteral("Free mode (") + kFreeModeName + QStringLiteral("), skipping auth"));
        // Free mode counts as signed in without any token. The flag also decides about links
        // later: a token login is refused, as for any signed-in user.
        signedIn = true;
    } else {
        const std::optional<QString> token = tokens.readSessionToken();
        if (token && !token->isEmpty()) {
            util::logLine(kAuthGateTag, QStringLiteral("v2 mode: verifying session token online"));
            QCoro::Task<bool> check = validateSessionToken();
            signedIn = co_await std::move(check);
            if (!self)
                co_return;
        } else {
            util::logLine(kAuthGateTag, QStringLiteral("v2 mode: no session token"));
        }
    }

    // Counted from the gate's creation, not from this check: a first start that took 300 ms waits
    // for the rest of the minimum, while a recheck long afterwards adds no wait.
    const qint64 elapsed = monotonicNow() - m_createdAtMs;
    if (elapsed < kMinimumSplash.count()) {
        QCoro::Task<> rest = platform::Clock::instance().sleep(std::chrono::milliseconds(kMinimumSplash.count() - elapsed));
        co_await std::move(rest);
        if (!self)
            co_return;
    }

    if (signedIn && !isFreePanel()) {
        // Awaited while the splash is still up, so the shell appears after the registration was
        // tried. A failure is logged inside and leaves the user signed in.
        QCoro::Task<> registration = registerDeviceAfterLogin();
        co_await std::move(registration);
        if (!self)
            co_return;
    }

    // Both flags are set before build(), which reads them; from here on new links are handled at
    // once instead of being kept.
    m_loggedIn = signedIn;
    m_checking = false;
    build();
    Q_EMIT startupCheckFinished();
    platform::returnFreedMemory();

    if (m_pendingLink && !m_pendingLink->isEmpty()) {
        // Taken out before it is handled, so that a later check does not run it again. It waits
        // for the screen because its questions and toasts appear over it.
        const QString link = *m_pendingLink;
        m_pendingLink.reset();
        QCoro::Task<> handling = handleQuickLoginLink(link);
        co_await std::move(handling);
    }
}

// Answers whether the stored session may be used. Only a rejection ends it; a timeout or a network
// or HTTP failure says nothing certain about the token, so a user who is offline stays signed in.
QCoro::Task<bool> AuthGate::validateSessionToken()
{
    // Carried out of the handler because C++ allows no co_await inside a catch block, and the
    // rejection path below has to wait.
    std::exception_ptr failure;
    try {
        panel::TernV2CoreApi api;
        QCoro::Task<std::optional<panel::UserInfo>> limited = net::awaitWithin(api.getUserInfo(), kTokenCheckLimit);
        const std::optional<panel::UserInfo> user = co_await std::move(limited);
        if (user)
            co_return true;
        // No value means the time limit passed before an answer came.
        util::logLine(kAuthGateTag, QStringLiteral("getUserInfo timeout, trusting local token"));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    switch (account::classifyTokenCheckFailure(failure)) {
    case account::TokenCheckFailure::networkUnreachable:
        util::logLine(kAuthGateTag, QStringLiteral("Network unreachable, trusting local token"));
        co_return true;
    case account::TokenCheckFailure::httpException:
        util::logLine(kAuthGateTag, QStringLiteral("HTTP exception, trusting local token"));
        co_return true;
    case account::TokenCheckFailure::rejected:
        // Only a rejected token goes on to the clearing below.
        break;
    }
    util::logLine(kAuthGateTag, QStringLiteral("Token validation failed: ") + account::errorText(failure));
    security::ApiConfig().clearAuthTokens();
    // The stored user id belonged to the rejected session; kept, it would
    // register this computer under that account at the next sign-in.
    try {
        QCoro::Task<> forget = account::DeviceManager::instance().unregisterLocally();
        // A failure here is logged and changes nothing in the answer: the tokens are already
        // cleared.
        co_await std::move(forget);
    } catch (...) {
        util::logLine(kAuthGateTag, QStringLiteral("Device unregister failed after token rejection: ")
                                + account::errorText(std::current_exception()));
    }
    co_return false;
}

// Looks for a user id in three places: the one the device manager remembers, then the account's
// uuid or else its email from the server, then secure storage when that request fails. Without an
// id nothing is registered. Errors end in the log, so callers need no handler.
QCoro::Task<> AuthGate::registerDeviceAfterLogin()
{
    try {
        account::DeviceManager &devices = account::DeviceManager::instance();
        QString userId = devices.userId().value_or(QString());
        // The server is asked only when no id is remembered, which spares a request on an ordinary
        // start.
        if (userId.isEmpty()) {
            try {
                panel::TernV2CoreApi api;
                QCoro::Task<panel::UserInfo> request = api.getUserInfo();
                const panel::UserInfo user = co_await std::move(request);
                userId = user.uuid.value_or(user.email);
            } catch (...) {
                util::logLine(kAuthGateTag, QStringLiteral("Failed to get user info for device registration: ")
                                        + account::errorText(std::current_exception()));
                // Reached only when the request threw; a server answer without a usable id does
                // not lead here.
                userId = security::readSecure(security::secure_keys::kIosServiceId).value_or(QString());
            }
        }
        if (userId.isEmpty()) {
            util::logLine(kAuthGateTag, QStringLiteral("No userId available for device registration"));
            co_return;
        }
        QCoro::Task<account::DeviceRegisterResult> registration = account::DeviceManager::instance().registerDevice(userId);
        const account::DeviceRegisterResult result = co_await std::move(registration);
        // The outcome is only logged: even an exceeded device limit does not sign the user out
        // here.
        if (result.success)
            util::logLine(kAuthGateTag, QStringLiteral("Device registered successfully"));
        else if (result.error == account::DeviceRegisterError::limitExceeded)
            util::logLine(kAuthGateTag, QStringLiteral("Device limit exceeded: ") + result.message.value_or(QString()));
        else
            util::logLine(kAuthGateTag, QStringLiteral("Device registration failed: ") + result.message.value_or(QString()));
    } catch (...) {
        util::logLine(kAuthGateTag, QStringLiteral("Device registration error: ") + account::errorText(std::current_exception()));
    }
}

QCoro::Task<> AuthGate::onLoginSuccess()
{
    diagnostics::logUserAction(QStringLiteral("login_success"));
    m_loggedIn = true;
    build();
    // Not awaited, unlike at start-up: the shell is already showing and need not wait for the
    // registration.
    startDetached(registerDeviceAfterLogin());
    co_return;
}

// Signs out step by step. The device and the server are told while the tokens are still stored,
// and a failure of either is logged, so that logging out works offline too.
QCoro::Task<> AuthGate::logout()
{
    QPointer<AuthGate> self(this);
    diagnostics::logUserAction(QStringLiteral("logout"));
    try {
        QCoro::Task<> unregister = account::DeviceManager::instance().unregisterLocally();
        co_await std::move(unregister);
    } catch (...) {
        util::logLine(kAuthGateTag, QStringLiteral("Device unregister failed during logout: ") + account::errorText(std::current_exception()));
    }
    try {
        QCoro::Task<> serverLogout = panel::panelApi().apiLogout();
        co_await std::move(serverLogout);
    } catch (...) {
        util::logLine(kAuthGateTag, QStringLiteral("Server logout failed, clearing local session: ")
                                + account::errorText(std::current_exception()));
    }
    // Stands before the test of self, so the stored session and the caches are cleared even when
    // the gate has gone meanwhile.
    security::ApiConfig().clearAuthTokens();
    panel::PanelDataCache::instance().clearPanelCache();
    engine::SubscriptionNodeService::instance().clearNodeCache();
    if (!self)
        co_return;
    m_loggedIn = false;
    // The flag alone decides: the shell is disposed of and the login page follows, or the
    // free-mode page on a free panel.
    build();
}

void AuthGate::onDeviceKicked()
{
    diagnostics::logStateEvent(QStringLiteral("device_kicked"));
    util::logLine(kAuthGateTag, QStringLiteral("Device kicked, logging out..."));
    QPointer<AuthGate> self(this);
    // After the next frame, so the toast lands on the window as it is now.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const l10n::AppLocalizations &texts = l10n::appL10n();
        ui::showWarningToast(self, texts.deviceKickedMessage());
    });
    // Runs at once up to its first wait, whereas the toast above is queued for the event loop.
    startDetached(logout(), QStringLiteral("Logout after kick failed: "));
}

QCoro::Task<> AuthGate::reloadConfigAndRecheck()
{
    QPointer<AuthGate> self(this);
    QCoro::Task<> reload = panel::airportService().reloadConfig();
    // The present screen stays up during the reload, and an error leaves from here with it still
    // in place, as m_checking is not set yet.
    co_await std::move(reload);
    if (!self)
        co_return;
    m_checking = true;
    // Shows the splash and disposes of the current screen, often the one that asked for the
    // reload; the check then builds whatever the new configuration calls for.
    build();
    QCoro::Task<> check = runStartupCheck();
    co_await std::move(check);
}

QCoro::Task<> AuthGate::handleIncomingLink(QString link)
{
    if (!m_checking) {
        QCoro::Task<> handling = handleQuickLoginLink(std::move(link));
        co_await std::move(handling);
        co_return;
    }
    // One place only: when several links arrive during a check, the last one is kept and the
    // earlier ones are dropped.
    m_pendingLink = std::move(link);
}

QCoro::Task<> AuthGate::handleQuickLoginLink(QString link)
{
    // Refuses a link while another is in progress, the link that last succeeded, and text that is
    // no quick login link. A declined or failed link is not remembered, so it may be opened again.
    // linkSettled() is sent for refused links too, so a listener is not left waiting.
    if (m_processingLink || (m_lastLink && *m_lastLink == link) || !account::isQuickLoginLinkText(link)) {
        Q_EMIT linkSettled();
        co_return;
    }
    QPointer<AuthGate> self(this);
    // Set before the first wait, so a second link arriving while the question is open is turned
    // away.
    m_processingLink = true;
    QCoro::Task<> flow = runLinkFlow(std::move(link));
    co_await std::move(flow);
    if (!self)
        co_return;
    // Reached after a failed login as well, because runLinkFlow() turns standard exceptions into
    // toasts instead of passing them on.
    m_processingLink = false;
    Q_EMIT linkSettled();
}

QCoro::Task<> AuthGate::runLinkFlow(QString link)
{
    QPointer<AuthGate> self(this);
    try {
        // Parsed first to learn the kind; an error in the link itself ends in the handlers below
        // like any later one.
        const account::QuickLoginLink parsed = account::parseQuickLoginLinkOrThrow(link);
        if (parsed.kind == account::QuickLoginKind::tokenLogin) {
            QCoro::Task<> flow = runTokenLogin(std::move(link));
            co_await std::move(flow);
        } else {
            QCoro::Task<> flow = runDesktopConfirm(std::move(link));
            co_await std::move(flow);
        }
    } catch (const account::QuickLoginError &error) {
        // This error's text is shown as it stands, while the general handler puts a heading before
        // it.
        if (self)
            ui::showErrorToast(self, error.message());
    } catch (const std::exception &error) {
        if (self)
            ui::showErrorToast(self, QStringLiteral("登录失败：") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> AuthGate::runTokenLogin(QString link)
{
    QPointer<AuthGate> self(this);
    // Holds this directly, so it may be called only where the gate is known to exist: at the
    // start, and after the test of self.
    const auto refuseWhileSignedIn = [this] {
        if (m_loggedIn)
            ui::showInfoToast(this, QStringLiteral("当前已登录，请先退出当前账号后再使用扫码登录"));
        return m_loggedIn;
    };
    if (refuseWhileSignedIn())
        co_return;
    // A web page can open a link of this scheme at any time: nobody is
    // signed in without saying so here.
    QCoro::Task<std::optional<bool>> asking = askToConfirm(QStringLiteral("确认登录"),
                                                           QStringLiteral("是否使用此登录链接登录？"));
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Anything but a clear yes ends the flow: both false and a dialog closed without an answer
    // differ from true.
    if (!self || confirmed != true)
        co_return;
    // The user may have signed in another way (a QR login) while the question
    // was up; that session stays.
    if (refuseWhileSignedIn())
        co_return;
    QCoro::Task<QString> login = m_links.loginWithToken(link);
    const QString email = co_await std::move(login);
    if (!self)
        co_return;
    // Remembered only once the login went through, so the same link delivered twice is used once.
    m_lastLink = link;
    QCoro::Task<> success = onLoginSuccess();
    co_await std::move(success);
    if (!self)
        co_return;
    // Shown after onLoginSuccess() has built the next screen, so the toast appears over that one.
    ui::showSuccessToast(this, email.isEmpty() ? QStringLiteral("登录成功") : QStringLiteral("登录成功：") + email);
}

QCoro::Task<> AuthGate::runDesktopConfirm(QString link)
{
    QPointer<AuthGate> self(this);
    // The reverse of a token login: here the current session vouches for another device, so there
    // must be one.
    if (!m_loggedIn) {
        ui::showInfoToast(this, QStringLiteral("请先登录手机端账号后再确认桌面登录"));
        co_return;
    }
    const account::QuickLoginLink parsed = account::parseQuickLoginLinkOrThrow(link);
    QStringList parts;
    // Empty parts are left out, so no stray separator appears: "Windows" and "Office" give
    // "Windows · Office", a name alone gives just the name, and with neither the question is asked
    // without a device.
    for (const QString &part : {parsed.platform, parsed.name}) {
        if (!part.isEmpty())
            parts << part;
    }
    const QString label = parts.join(QStringLiteral(" · "));
    const QString text = label.isEmpty() ? QStringLiteral("是否允许当前已登录账号在桌面端完成登录？")
                                         : QStringLiteral("是否允许当前已登录账号在 ") + label + QStringLiteral(" 上完成登录？");
    QCoro::Task<std::optional<bool>> asking = askToConfirm(QStringLiteral("确认桌面端登录"), text);
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!self || confirmed != true)
        co_return;
    QCoro::Task<> confirming = m_links.confirmDesktopLogin(link);
    co_await std::move(confirming);
    if (!self)
        co_return;
    // From now on handleQuickLoginLink() ignores this link; a refused or failed confirmation never
    // gets this far.
    m_lastLink = link;
    ui::showSuccessToast(this, QStringLiteral("桌面端登录已确认"));
}

// Answers true or false for a choice, and no value when no dialog could be shown or it closed
// without a result. Callers must tell these apart from true, not just test whether there is a
// value.
QCoro::Task<std::optional<bool>> AuthGate::askToConfirm(QString title, QString text)
{
    ui::ConfirmDialog::Texts texts{std::move(title), std::move(text), QStringLiteral("确认"), QStringLiteral("取消")};
    QPointer<ui::DialogRoute> route = ui::ConfirmDialog::show(this, texts);
    if (!route)
        co_return std::nullopt;
    // Suspends this task until the dialog closes, with the event loop running on; the gate may end
    // meanwhile, so callers test it again afterwards.
    const QVariant result = co_await qCoro(route.data(), &ui::DialogRoute::closed);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace solvane::shell
