// The start-up gate against the fake panel on a manual clock: which screen the
// start-up check ends on, the splash's frames and minimum time, logout on a
// kick, and login links with their toasts and dialogs. The three screens are
// stand-ins here; the real program's screens are checked under Xvfb.
#include "account/account_test_env.h"

#include "account/security_startup.h"
#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "panel/panel_api.h"
#include "panel/session_key_exchange.h"
#include "platform/deep_link_source.h"
#include "security/api_config.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "shell/auth_gate.h"
#include "ui/dialog_route.h"
#include "ui/dialogs.h"
#include "ui/first_frame_gate.h"
#include "ui/gradient_button.h"
#include "ui/toast.h"

#include <QLabel>

namespace solvane::test {
namespace {

using shell::AuthGate;
using Screen = shell::AuthGate::Screen;
using namespace std::chrono_literals;

const QString kAirport = QString::fromLatin1(panel::AirportService::kDefaultAirportId);
const std::string kEmail = "user@fake.example";

// A copy of a toast at the moment it was shown, since a test may look for it after another one has
// replaced it.
struct Toast {
    QString message;
    ui::ToastType type;
};

// Puts a gate between a fake panel, a clock moved by hand and a link source the tests feed. Tests
// create the gate, paint frames and advance the clock, then read its screen, the recorded toasts,
// the log and the requests the panel received.
class AuthGateTest : public AccountEnvironment {
protected:
    // The base comes first, and the clock is installed before the singletons are reset, so that
    // whatever they create afterwards sees the manual time.
    void SetUp() override
    {
        AccountEnvironment::SetUp();
        platform::Clock::setInstance(&clock);
        account::SecurityStartup::resetInstance();
        panel::AirportService::resetInstance();
        platform::DeepLinkSource::setInstance(&links);
        ui::preserveSplash();
    }
    void TearDown() override
    {
        // The gate goes first, while the clock, the link source and the toast list it reports to
        // still exist. Only then are the global pointers to those members cleared.
        gate.reset();
        panel.release();
        ui::removeNativeSplash();
        platform::DeepLinkSource::setInstance(nullptr);
        account::SecurityStartup::resetInstance();
        panel::AirportService::resetInstance();
        platform::Clock::setInstance(nullptr);
        AccountEnvironment::TearDown();
    }

    // Builds one factory per screen, in the order free mode, login, shell. Swapping two would show
    // the wrong label for a screen. Each label has the gate as its Qt parent, so the gate owns it.
    static AuthGate::ScreenFactory standInScreens()
    {
        const auto named = [](const char *name) {
            return [name](AuthGate &gate) -> QWidget * {
                auto *screen = new QLabel(QString::fromLatin1(name), &gate);
                screen->setObjectName(QString::fromLatin1(name));
                return screen;
            };
        };
        return {named("freeMode"), named("login"), named("shell")};
    }

    void createGate()
    {
        gate = std::make_unique<AuthGate>(standInScreens(), account::QuickLoginHandler());
        gate->resize(800, 600);
        gate->show();
        // The gate is also the context object, so the connection ends with it. A case that creates
        // a new gate connects again and adds to the same list.
        QObject::connect(&ui::ToastMessenger::of(gate.get()), &ui::ToastMessenger::toastShown, gate.get(),
                         [this](const QString &message) {
                             // The signal carries only the text, so the type is read from the
                             // messenger's current toast while the signal is being handled.
                             toasts.push_back({message, ui::ToastMessenger::of(gate.get()).current()->type()});
                         });
    }
    // Reports frames directly to the frame gate, so a test decides how many have been drawn
    // without depending on real painting.
    void paintFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            ui::FirstFrameGate::instance().notifyFramePainted();
    }
    // Creates the gate, lets the splash's minimum time pass at once, and runs the check to its end.
    void startGate()
    {
        createGate();
        // The splash's time is over before the frames arrive, so once the last frame has started
        // the check, the gate waits for nothing but the check's own work.
        clock.advance(AuthGate::kMinimumSplash);
        paintFrames(AuthGate::kFramesBeforeRelease);
        // A failed assertion in a helper returns from the helper alone, and the test goes on. The
        // log is added to the message to show how far the check got.
        ASSERT_TRUE(waitUntil([&] { return !gate->isChecking(); }, 20s)) << log.lines().join('\n').toStdString();
    }

    // Stores a token locally without asking the panel, which suits a session left over from an
    // earlier run. signIn() goes through the login request instead and gets its session from the
    // panel.
    void storeToken(const QString &token) { security::ApiConfig().saveSessionToken(token); }
    void signIn() { runTask(panel::panelApi().apiLogin(QString::fromStdString(kEmail), "secret-password")); }
    QString issueToken()
    {
        return util::fromStd(panel.command({{"cmd", "issue_login_token"}, {"email", kEmail}})["token"]);
    }
    // Values are joined without percent-encoding, so a token passed here must not contain
    // characters with a meaning in a query, such as & or #.
    static QString loginLink(const QString &token, const QString &route = "login")
    {
        return "ravozad://" + route + "?airport=" + kAirport + "&token=" + token;
    }
    void freeModeBootstrap()
    {
        panel.setBootstrap({{"airport_id", util::toStd(kAirport)}, {"airport_name", "Free"}, {"panel_type", "free"},
                            {"invite_domain", "https://panel.fake.example"}, {"api_domains", util::Json::array()}});
    }

    ui::DialogRoute *openDialog() const { return ui::DialogRoute::topmost(gate->window()); }
    // Null when no dialog is open and also when the topmost one is of another kind, so it can
    // serve directly as a wait condition.
    ui::ConfirmDialog *openConfirm() const
    {
        ui::DialogRoute *route = openDialog();
        return route ? qobject_cast<ui::ConfirmDialog *>(route->body()) : nullptr;
    }
    // Needs an open confirmation, as the pointer is used unchecked. The result is title and
    // message joined by a bar; button texts are not part of it.
    QString dialogTexts() const
    {
        QStringList texts;
        for (const QLabel *label : openConfirm()->findChildren<QLabel *>())
            texts << label->text();
        return texts.join('|');
    }
    // Delivers a link and waits until the gate has handled it or asks about it.
    void deliver(const QString &link)
    {
        links.deliver(link);
        // Lets the gate take up the link before the wait begins. Otherwise the gate might not be
        // processing yet, and the wait would end at once with nothing handled.
        QCoreApplication::processEvents();
        waitUntil([&] { return !gate->isProcessingLink() || openConfirm(); });
    }
    void answer(bool confirm)
    {
        ASSERT_TRUE(openConfirm());
        if (confirm)
            openConfirm()->confirmButton()->activate();
        else
            openDialog()->close();
        ASSERT_TRUE(waitUntil([&] { return !gate->isProcessingLink(); }));
    }
    // Searches all toasts recorded so far, so an earlier toast with the same text and type also
    // satisfies it. A test that cares about repeats compares the size of the list.
    bool waitForToast(const QString &message, ui::ToastType type)
    {
        return waitUntil([&] {
            return std::any_of(toasts.begin(), toasts.end(),
                               [&](const Toast &t) { return t.message == message && t.type == type; });
        });
    }

    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    platform::ManualDeepLinkSource links;
    LogCapture log;
    std::unique_ptr<AuthGate> gate;
    std::vector<Toast> toasts;
};

TEST_F(AuthGateTest, TheStartupCheckEndsOnTheScreenTheSessionCallsFor)
{
    // One start-up and its outcome. The two request flags mean that the panel recorded such a
    // request, so an attempt that never reached it counts as false. The log lines are matched as
    // substrings.
    struct Case {
        const char *label;
        std::function<void()> arrange;
        Screen screen;
        bool tokenKept;
        bool userInfoAsked;
        bool deviceRegistered;
        QStringList logLines;
    };
    const QString token = QStringLiteral("sess_stored");
    const util::Json userInfoMatch = {{"path", kQueryPath}, {"action", "user.info"}};
    // The token goes only when the panel itself rejects it. A reset, a refused connection or a 503
    // says nothing about the session, so the gate keeps the token and shows the shell. With the
    // connection refused, both requests fail before the panel sees them, hence the two false
    // flags. Free mode keeps the token too, but asks nothing about it.
    const Case cases[] = {
        {"valid token", [] {}, Screen::shell, true, true, true, {"[AuthGate] Device registered successfully"}},
        {"connection reset", [&] { panel.addRule({{"match", userInfoMatch}, {"reset", true}}); },
         Screen::shell, true, true, true, {"[AuthGate] Network unreachable, trusting local token"}},
        // The device registration is tried, and fails as the check did.
        {"connection refused", [this] { endpoints.current = QStringLiteral("https://127.0.0.1:1"); }, Screen::shell,
         true, false, false,
         {"[AuthGate] Network unreachable, trusting local token", "[AuthGate] Device registration "}},
        {"service answers 503", [&] { panel.addRule({{"match", userInfoMatch}, {"status", 503}}); },
         Screen::shell, true, true, true, {"[AuthGate] HTTP exception, trusting local token"}},
        {"token rejected",
         [this] { replyOnce("user.info", {{"c", 401}, {"m", "未登录或登录已过期"}}); },
         Screen::login, false, true, false, {"[AuthGate] Token validation failed: 未登录或登录已过期"}},
        {"free panel", [this] { freeModeBootstrap(); }, Screen::freeMode, true, false, false,
         {"[AuthGate] Free mode (Driftmoor), skipping auth"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The old gate goes before the state beneath it is rebuilt. Rules, requests, bootstrap,
        // endpoint, singletons and caches are all reset, since each may have been changed by the
        // row before, as the endpoint is by the refused connection.
        gate.reset();
        panel.clearRules();
        panel.clearRequests();
        panel.setBootstrap(nullptr);
        endpoints.current = node(0);
        restartProcess();
        storeClientKeyPair();
        account::SecurityStartup::resetInstance();
        panel::AirportService::resetInstance();
        panel::airportService().clearAirportCache();
        account::DeviceManager::resetInstance();
        security::writeSecure(security::secure_keys::kIosServiceId, QStringLiteral("user-7"));
        storeToken(token);
        // Runs after the resets, which would otherwise wipe out the rule, endpoint or bootstrap it
        // sets up.
        c.arrange();
        // The log is shared by all rows. Only lines after this mark count, or the first row's
        // registration message could satisfy a later row.
        const qsizetype mark = log.lines().size();

        startGate();
        EXPECT_EQ(gate->screen(), c.screen);
        ASSERT_TRUE(gate->screenWidget());
        EXPECT_EQ(gate->screenWidget()->isVisible(), true);
        // The token is looked up through the configuration and directly in secure storage, so a
        // rejected one has to be gone from both.
        EXPECT_EQ(security::ApiConfig().readSessionToken().has_value(), c.tokenKept);
        EXPECT_EQ(security::readSecure(security::secure_keys::kSessionToken).has_value(), c.tokenKept);
        EXPECT_EQ(!actionRequests("user.info").empty(), c.userInfoAsked);
        EXPECT_EQ(!actionRequests("device.register").empty(), c.deviceRegistered);
        const QStringList caseLines = log.lines().mid(mark);
        for (const QString &line : c.logLines)
            EXPECT_FALSE(caseLines.filter(line).isEmpty()) << line.toStdString();
    }
}

TEST_F(AuthGateTest, NothingStartsBeforeTheThirdFrameAndTheSplashStaysAtLeastItsMinimum)
{
    createGate();
    EXPECT_EQ(gate->screen(), Screen::splash);
    // One frame short of the number needed. Even ten seconds on the clock must not start the
    // security phase or release the held frame, because the start depends on frames and not on
    // time.
    paintFrames(2);
    clock.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.contains("[Security] Phase 1"));
    EXPECT_TRUE(ui::FirstFrameGate::instance().isHeld());
    EXPECT_TRUE(log.contains("[AuthGate] Frame 2 rendered"));

    gate.reset();
    createGate();
    paintFrames(3);
    EXPECT_FALSE(ui::FirstFrameGate::instance().isHeld());
    EXPECT_TRUE(log.contains("[AuthGate] Removing native splash after 3 frames"));
    // No token: the check's own work ends at once, the splash waits for its time.
    ASSERT_TRUE(waitUntil([&] { return log.contains("[AuthGate] v2 mode: no session token"); }, 20s));
    // Lets the finished check reach its wait for the splash before the clock moves.
    QCoreApplication::processEvents();
    // One millisecond short of the minimum the splash is still up; the next millisecond ends it.
    // This pins the limit as inclusive.
    clock.advance(AuthGate::kMinimumSplash - 1ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gate->isChecking());
    EXPECT_EQ(gate->screen(), Screen::splash);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !gate->isChecking(); }));
    EXPECT_EQ(gate->screen(), Screen::login);
    EXPECT_TRUE(actionRequests("user.info").empty());
}

TEST_F(AuthGateTest, AFailedSecurityStartIsLoggedAndTheGateGoesOn)
{
    // Replaces the start-up steps with one that fails and one that still sets up the airport,
    // which the gate goes on with afterwards.
    account::SecurityStartup::instance().setParallelSteps({
        []() -> QCoro::Task<> {
            // The unreachable co_return below makes this lambda a coroutine. Without it the
            // exception would leave the call itself instead of being held in the task until it is
            // awaited.
            throw std::runtime_error("no storage");
            co_return;
        },
        []() -> QCoro::Task<> { co_await panel::airportService().initializeAirport(); },
    });
    startGate();
    EXPECT_TRUE(log.contains("[AuthGate] Security initialization failed: 安全模块初始化失败: no storage"));
    EXPECT_EQ(gate->screen(), Screen::login);
}

TEST_F(AuthGateTest, TokenLinksAskFirstAndSignIn)
{
    startGate();
    ASSERT_EQ(gate->screen(), Screen::login);

    // Not one of the scheme's routes: nothing at all.
    deliver("ravozad://other?airport=" + kAirport);
    // The first link has the right scheme but an unknown route, the second a known route but the
    // wrong scheme. Each has to be dropped without a toast, which the count of one further down
    // confirms.
    deliver("https://login?airport=" + kAirport + "&token=x");
    // An empty airport: the error toast, nothing asked or sent.
    deliver("ravozad://login?airport=&token=abc");
    EXPECT_TRUE(waitForToast("无效的链接", ui::ToastType::error));
    EXPECT_FALSE(openDialog());
    EXPECT_EQ(toasts.size(), 1u);

    // The path form, dismissed: nothing is sent.
    const QString first = issueToken();
    // Without the two slashes, "login" is the path of the URL and not its host. Both forms have to
    // lead to the same question.
    deliver("ravozad:login?airport=" + kAirport + "&token=" + first);
    ASSERT_TRUE(openConfirm());
    EXPECT_EQ(dialogTexts().toStdString(), "确认登录|是否使用此登录链接登录？");
    EXPECT_EQ(openConfirm()->confirmButton()->label().toStdString(), "确认");
    EXPECT_EQ(openConfirm()->cancelButton()->label().toStdString(), "取消");
    // Refusing sends no request, so the panel has not used up this token, and the same one can
    // sign in further down.
    answer(false);
    EXPECT_TRUE(actionRequests("auth.token_login").empty());
    EXPECT_EQ(gate->screen(), Screen::login);

    // An expired token.
    replyOnce("auth.token_login", {{"c", 2001}, {"m", "expired"}});
    // The token's text does not matter here: the scripted reply with code 2001 decides, and the
    // gate turns it into its own wording, not the panel's "expired".
    deliver(loginLink("expired-token"));
    answer(true);
    EXPECT_TRUE(waitForToast("QR 码已过期，请重新获取", ui::ToastType::error));
    EXPECT_EQ(gate->screen(), Screen::login);

    // Upper-case route, confirmed: signed in, and the device registered.
    const QString link = "ravozad://LOGIN?airport=" + kAirport + "&token=" + first;
    deliver(link);
    answer(true);
    EXPECT_TRUE(waitForToast(QString::fromStdString("登录成功：" + kEmail), ui::ToastType::success));
    EXPECT_EQ(gate->screen(), Screen::shell);
    EXPECT_TRUE(security::ApiConfig().readSessionToken().has_value());
    EXPECT_TRUE(waitUntil([&] { return !actionRequests("device.register").empty(); }));
    EXPECT_FALSE(panel::SessionKeyExchange::instance().pendingQrToken()) << "the link's token is not kept";

    // The same link again: ignored without a word.
    const std::size_t toastsBefore = toasts.size();
    // Counts taken before the two links that follow. The repeated one must add nothing and the new
    // one exactly one toast, so the total grows by one and the login requests not at all.
    const std::size_t loginsBefore = actionRequests("auth.token_login").size();
    deliver(link);
    QCoreApplication::processEvents();
    EXPECT_FALSE(openDialog());
    // Another token link while signed in: told, nothing sent.
    deliver(loginLink(issueToken()));
    EXPECT_TRUE(waitForToast("当前已登录，请先退出当前账号后再使用扫码登录", ui::ToastType::info));
    EXPECT_EQ(toasts.size(), toastsBefore + 1);
    EXPECT_EQ(actionRequests("auth.token_login").size(), loginsBefore);
    EXPECT_FALSE(log.contains(first)) << "a link's token never reaches the log";
}

TEST_F(AuthGateTest, ASignInWhileATokenLinkAsksKeepsThatSession)
{
    startGate();
    ASSERT_EQ(gate->screen(), Screen::login);
    // The question stays open while the session changes beneath it.
    deliver(loginLink(issueToken()));
    ASSERT_TRUE(openConfirm());

    // Meanwhile the user signs in another way, as a QR login does.
    signIn();
    // Takes the route a login screen uses to report success, so the gate moves to the shell with
    // the dialog still waiting.
    runTask(gate->onLoginSuccess());
    const std::optional<QString> session = security::ApiConfig().readSessionToken();
    ASSERT_TRUE(session.has_value());
    // Confirming now must not send the token. The session is looked at again after the answer,
    // because the check made when the link arrived is out of date by then.
    answer(true);
    EXPECT_TRUE(waitForToast("当前已登录，请先退出当前账号后再使用扫码登录", ui::ToastType::info));
    EXPECT_TRUE(actionRequests("auth.token_login").empty());
    EXPECT_EQ(security::ApiConfig().readSessionToken(), session);
    EXPECT_EQ(gate->screen(), Screen::shell);
}

TEST_F(AuthGateTest, ARejectedStoredSessionTakesItsUserIdAlong)
{
    const std::string signedInUuid = "a3f1c2d4-0000-4000-8000-000000000001";
    storeToken(QStringLiteral("sess_of_the_previous_account"));
    // A user id left by the earlier account. If it outlived the rejected session, the next
    // registration would carry it.
    security::writeSecure(security::secure_keys::kUserId, QStringLiteral("previous-account"));
    replyOnce("user.info", {{"c", 401}, {"m", "未登录或登录已过期"}});
    startGate();
    ASSERT_EQ(gate->screen(), Screen::login);
    // The id has to be gone from storage and from the device manager, which could otherwise go on
    // using a copy in memory.
    EXPECT_FALSE(security::readSecure(security::secure_keys::kUserId).has_value());
    EXPECT_FALSE(manager().userId().has_value());

    // The next sign-in registers this computer for the account that signed in.
    signIn();
    runTask(gate->onLoginSuccess());
    ASSERT_TRUE(waitUntil([&] { return !actionRequests("device.register").empty(); }));
    // The rejected start registered nothing, so the first request is the one after the sign-in. It
    // has to carry the new account's id, which is also the one stored afterwards.
    EXPECT_EQ(actionRequests("device.register")[0]["envelope"]["p"]["user_id"], signedInUuid);
    EXPECT_EQ(security::readSecure(security::secure_keys::kUserId), QString::fromStdString(signedInUuid));
}

TEST_F(AuthGateTest, OfTwoLinksDuringTheSplashOnlyTheLaterIsHandledOnce)
{
    createGate();
    const QString earlier = issueToken();
    const QString later = issueToken();
    // No frame has been painted yet, so the check has not begun and both links have to wait. The
    // later one replaces the earlier one.
    links.deliver(loginLink(earlier));
    links.deliver(loginLink(later));
    clock.advance(AuthGate::kMinimumSplash);
    paintFrames(3);
    // The question appears only after the check has ended, so the wait covers both conditions.
    ASSERT_TRUE(waitUntil([&] { return !gate->isChecking() && openConfirm(); }, 20s));
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return gate->screen() == Screen::shell; }));
    const util::Json logins = actionRequests("auth.token_login");
    // One request with the later token shows that the earlier link was dropped and the later one
    // was not handled twice.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["envelope"]["p"]["token"], util::toStd(later));
}

TEST_F(AuthGateTest, DesktopConfirmationAsksWithTheLabelAndNeedsASession)
{
    startGate();
    // The name decodes to <b>Office</b>, markup chosen to show how the dialog treats text that
    // comes from a link.
    const QString link = "ravozad://confirm-desktop?airport=" + kAirport + "&sid=S-1&name=%3Cb%3EOffice%3C%2Fb%3E";
    deliver(link);
    EXPECT_TRUE(waitForToast("请先登录手机端账号后再确认桌面登录", ui::ToastType::info));
    EXPECT_FALSE(openDialog());

    signIn();
    runTask(gate->onLoginSuccess());
    ASSERT_EQ(gate->screen(), Screen::shell);
    // The same link as before the sign-in. Having been turned away for lack of a session, it must
    // not count as already handled.
    deliver(link);
    ASSERT_TRUE(openConfirm());
    EXPECT_EQ(dialogTexts().toStdString(), "确认桌面端登录|是否允许当前已登录账号在 <b>Office</b> 上完成登录？");
    // Plain text format makes Qt show the tags as characters. With automatic detection the name
    // from the link could be rendered as rich text.
    for (const QLabel *label : openConfirm()->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    answer(false);
    EXPECT_TRUE(actionRequests("auth.confirm_desktop").empty());

    // The added parameter puts the platform before the name, joined by a dot, and also makes this
    // a different link from the one just dismissed.
    deliver(link + "&platform=macos");
    EXPECT_TRUE(dialogTexts().contains("在 macos · <b>Office</b> 上完成登录"));
    answer(true);
    EXPECT_TRUE(waitForToast("桌面端登录已确认", ui::ToastType::success));
    // The panel's own list holds the sid once, so the refused question confirmed nothing and the
    // accepted one did so a single time.
    EXPECT_EQ(panel.command({{"cmd", "confirmed_desktops"}})["sids"], util::Json({"S-1"}));
}

TEST_F(AuthGateTest, AKickLogsOutWithAWarning)
{
    // The toast is expected in English here, unlike the Chinese texts in the other tests, so the
    // locale is set before anything is shown.
    l10n::setAppLocale(QLocale(QLocale::English));
    // Signing in before the gate exists gives the start-up check a session the panel accepts, so
    // it ends on the shell with the device registered.
    signIn();
    security::writeSecure(security::secure_keys::kIosServiceId, QStringLiteral("user-7"));
    startGate();
    ASSERT_EQ(gate->screen(), Screen::shell);
    ASSERT_TRUE(manager().isRegistered());

    panel.command({{"cmd", "set_heartbeat_replies"}, {"replies", {{{"c", 3002}, {"m", "kicked"}}}}});
    // Sends the heartbeat directly, so the scripted kick arrives without waiting for a timer.
    runTask(manager().sendHeartbeat());
    EXPECT_TRUE(waitForToast("Your account has been logged in on another device. You have been logged out.",
                             ui::ToastType::warning));
    ASSERT_TRUE(waitUntil([&] { return gate->screen() == Screen::login; }));
    // One kick leads to exactly one logout request, and both the session token and the
    // registration are gone afterwards.
    EXPECT_EQ(actionRequests("auth.logout").size(), 1u);
    EXPECT_FALSE(security::ApiConfig().readSessionToken());
    EXPECT_FALSE(manager().isRegistered());
    EXPECT_TRUE(log.contains("[AuthGate] Device kicked, logging out..."));
}

} // namespace
} // namespace solvane::test
