// The QR sign-in panel on the login page: opening, polling every 2 s on the
// test's clock, closing, refreshing and taking over a confirmed session.
#include "qr_login_env.h"

#include "account/qr_login_card.h"
#include "account/qr_login_panel.h"
#include "net/http_worker_pool.h"
#include "panel/flow_error_formatter.h"
#include "panel/panel_api.h"
#include "panel/panel_data_cache.h"
#include "security/api_config.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "ui/pressable_area.h"
#include "ui/qr_code_view.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

namespace solvane::test {
namespace {

using account::QrLoginPanel;
using util::Json;

// Owns one panel at a time and records what its hooks report, so tests can count sign-ins and
// closings and compare the diagnostics.
class QrLoginPanelTest : public QrLoginEnvironment {
protected:
    void TearDown() override
    {
        // The panel goes first, because the base TearDown removes the clock and resets the airport
        // service it works with.
        qrPanel.reset();
        QrLoginEnvironment::TearDown();
    }

    // Showing the panel is what starts the first session, so generating() is already true when
    // this returns. The reference is good until the next call replaces the panel.
    QrLoginPanel &open()
    {
        account::QrLoginPanelHooks hooks;
        hooks.onLoginSuccess = [this] { ++successes; };
        hooks.onClose = [this] { ++closes; };
        hooks.onDiagnostics = [this](const QString &details) { diagnostics = details; };
        qrPanel = std::make_unique<QrLoginPanel>(hooks, account::DesktopQrSources::processWide());
        qrPanel->resize(420, 560);
        qrPanel->show();
        return *qrPanel;
    }
    bool waitForSession()
    {
        // Generating also ends when the init request fails, so the session is checked as well.
        // False means a timeout or a failed init.
        return waitUntil([this] { return !qrPanel->generating(); }) && qrPanel->session().has_value();
    }
    // One poll period on the test's clock, then until the status request was answered.
    void tick()
    {
        const size_t before = qrRequests("status").size();
        clock.advance(QrLoginPanel::kPollPeriod);
        // A panel that has stopped sends nothing and there is no reply to wait for. The count
        // catches a request that went out although polling has ended since.
        if (qrPanel->polling() || qrRequests("status").size() > before)
            settle();
    }
    // Lets every reply on its way reach the panel.
    void settle()
    {
        // A reply handled in processEvents may start further work on the pool, so one round is not
        // enough. waitForDone has no time limit here, so tests that hold back a reply release it
        // before they call this.
        for (int round = 0; round < 20; ++round) {
            net::networkWorkers().waitForDone();
            QCoreApplication::processEvents();
        }
    }
    std::string errorText() const { return qrPanel->qrError().value_or(QString()).toStdString(); }
    // The phone signs in and confirms the shown code.
    void confirmOnPhone()
    {
        // The phone is played by this same process, so its sign-in leaves a session token in the
        // store that the panel writes to later. A session has to be shown before this is called.
        runTask(panel::panelApi().apiLogin(kEmail, kPassword));
        runTask(panel::panelApi().apiConfirmDesktop(qrPanel->session()->sid, airportId()));
    }

    std::unique_ptr<QrLoginPanel> qrPanel;
    int successes = 0;
    int closes = 0;
    QString diagnostics;
};

TEST_F(QrLoginPanelTest, ShowsTheCodeAndPollsUntilConfirmed)
{
    // The panel is given no lifetime here, so the 180 seconds in the label below are the value
    // used when the reply names none.
    qrOptions({{"expires_in_seconds", nullptr}});
    open();
    // Checked before the event loop runs again, so the init reply cannot have reached the panel
    // yet.
    EXPECT_TRUE(qrPanel->generating());
    EXPECT_TRUE(qrPanel->card()->showsSpinner());
    EXPECT_FALSE(qrPanel->refreshButton()->isEnabled());
    ASSERT_TRUE(waitForSession());
    EXPECT_TRUE(qrPanel->card()->showsCode());
    EXPECT_EQ(qrPanel->card()->codeView()->text(), qrPanel->session()->qrContent);
    EXPECT_EQ(qrPanel->expiryLabel()->text().toStdString(), "二维码有效期约 180 秒");
    EXPECT_TRUE(qrPanel->refreshButton()->isEnabled());

    tick();
    tick();
    // Two periods give exactly two requests, so nothing is sent at the moment the code appears.
    EXPECT_EQ(qrRequests("status").size(), 2u);
    EXPECT_TRUE(qrPanel->polling());

    // An earlier sign-in of this computer: it goes with the QR sign-in.
    confirmOnPhone();
    // Read after the phone's sign-in, so this is the phone's own token. The comparison below shows
    // that the token of the confirmed session took its place.
    const std::optional<QString> earlierToken = security::ApiConfig().readSessionToken();
    tick();
    // tick waits for the status reply only; taking over the session goes on after it and needs its
    // own wait.
    ASSERT_TRUE(waitUntil([this] { return successes > 0; }));
    const Json confirmed = qrSessions()[util::toStd(qrPanel->session()->sid)];
    const std::optional<QString> token = security::ApiConfig().readSessionToken();
    ASSERT_TRUE(token);
    EXPECT_NE(token, earlierToken);
    EXPECT_EQ(util::toStd(*token), confirmed["session_token"]);
    EXPECT_EQ(manager().userId(), QString(kEmail)) << "no uuid: the e-mail";
    EXPECT_EQ(security::readSecure(security::secure_keys::kUserId), QString(kEmail));
    ASSERT_TRUE(panel::PanelDataCache::instance().userInfo());
    EXPECT_EQ(*panel::PanelDataCache::instance().userInfo(), confirmed["user_info"]);

    const size_t polls = qrRequests("status").size();
    tick();
    tick();
    EXPECT_EQ(qrRequests("status").size(), polls) << "no polling after the confirmation";
    EXPECT_EQ(successes, 1);
    EXPECT_FALSE(qrPanel->completing());
}

TEST_F(QrLoginPanelTest, StatusOutcomesStopOrKeepPolling)
{
    struct Case {
        const char *label;
        Json data; // the scripted status reply, or a null for a 503
        std::string error;
        bool stillPolling;
    };
    // " Confirmed " has spaces and a capital on purpose: it has to be recognised as confirmed and
    // then fail for want of a token, not end up as an unknown status. The unknown status is quoted
    // in its message.
    const Case cases[] = {
        {"pending", {{"status", "pending"}}, "", true},
        {"expired", {{"status", "expired"}}, "二维码已过期，请刷新后重试", false},
        {"not found", {{"status", "not_found"}}, "桌面登录会话不存在，请重新生成二维码", false},
        {"confirmed without token", {{"status", " Confirmed "}}, "桌面登录响应缺少会话信息", false},
        {"unknown", {{"status", "scanned"}}, "未知的桌面登录状态: scanned", false},
        {"service down", nullptr, "查询桌面登录状态失败，服务暂时不可用，请稍后重试", false},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts a new session on the same panel, which has to clear the error of the
        // case before and poll again after it had stopped.
        qrPanel->startDesktopQrLogin();
        ASSERT_TRUE(waitForSession());
        if (c.data.is_null())
            qrReplyOnce("status", 503, "down");
        else
            scriptStatuses(Json::array({c.data}));
        tick();
        EXPECT_EQ(errorText(), c.error);
        EXPECT_EQ(qrPanel->errorLabel()->isVisibleTo(qrPanel.get()), !c.error.empty());
        EXPECT_EQ(qrPanel->polling(), c.stillPolling);
        const size_t polls = qrRequests("status").size();
        tick();
        // A pending session sends one more request in the next period; a session that ended in an
        // error sends none.
        EXPECT_EQ(qrRequests("status").size(), polls + (c.stillPolling ? 1 : 0));
    }
    EXPECT_EQ(successes, 0);
}

TEST_F(QrLoginPanelTest, AnInitFailureShowsItsMessage)
{
    // The HTTP status is 200 and the failure lies in the body's code. The reply serves once, so
    // the refresh below reaches the panel's normal answer.
    qrReplyOnce("init", 200, R"({"code": 1})");
    open();
    ASSERT_TRUE(waitUntil([this] { return !qrPanel->generating(); }));
    EXPECT_EQ(errorText(), "桌面登录接口返回错误: 1");
    EXPECT_TRUE(qrPanel->card()->isVisible());
    EXPECT_FALSE(qrPanel->session());
    EXPECT_FALSE(qrPanel->polling());

    // Refresh tries again.
    qrPanel->refreshButton()->activate();
    ASSERT_TRUE(waitForSession());
    EXPECT_EQ(errorText(), "");
    EXPECT_TRUE(qrPanel->polling());
}

TEST_F(QrLoginPanelTest, AReplyForAReplacedSessionIsIgnored)
{
    open();
    ASSERT_TRUE(waitForSession());
    const QString first = qrPanel->session()->sid;
    // Holds back one status reply only, so the polls of the second session are answered as usual.
    panel.addRule({{"match", {{"qr", "status"}}}, {"hold", true}, {"times", 1}}, true);
    // The clock is moved directly because tick would settle, and that would wait for the reply
    // being held.
    clock.advance(QrLoginPanel::kPollPeriod);
    ASSERT_TRUE(waitUntil([this] { return qrRequests("status").size() == 1; }));

    qrPanel->refreshButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return !qrPanel->generating(); }));
    // With the same sid the late reply would be valid and the test would show nothing.
    ASSERT_NE(qrPanel->session()->sid, first);
    // The held reply for the first session now says "expired".
    scriptStatuses(Json::array({{{"status", "expired"}}}));
    panel.release();
    settle();
    EXPECT_EQ(errorText(), "");
    EXPECT_TRUE(qrPanel->polling());
    tick();
    EXPECT_EQ(qrRequests("status").back()["raw_path"],
              "/api/v2/qr-login/desktop-status/" + util::toStd(qrPanel->session()->sid));
}

TEST_F(QrLoginPanelTest, ClosingDuringInitLeavesNoPolling)
{
    panel.addRule({{"match", {{"qr", "init"}}}, {"hold", true}, {"times", 1}}, true);
    open();
    // The request has to be on its way before the panel closes, or there would be no late init
    // reply to ignore.
    ASSERT_TRUE(waitUntil([this] { return qrRequests("init").size() == 1; }));
    qrPanel->backButton()->activate();
    EXPECT_FALSE(qrPanel->isOpen());
    EXPECT_FALSE(qrPanel->generating());
    ASSERT_TRUE(waitUntil([this] { return closes == 1; }));

    panel.release();
    settle();
    EXPECT_FALSE(qrPanel->session());
    EXPECT_FALSE(qrPanel->polling());
    // Ten seconds are five poll periods, enough for a timer left running to show itself.
    clock.advance(std::chrono::seconds(10));
    settle();
    EXPECT_TRUE(qrRequests("status").empty());
    EXPECT_EQ(closes, 1);

    // Shown again, it opens a new session.
    qrPanel->hide();
    qrPanel->show();
    ASSERT_TRUE(waitForSession());
    // One request is the held one from before the closing, the other belongs to the new session.
    EXPECT_EQ(qrRequests("init").size(), 2u);
}

TEST_F(QrLoginPanelTest, ASessionOfAnotherAirportIsRefusedAndTheTokensAreGone)
{
    open();
    ASSERT_TRUE(waitForSession());
    confirmOnPhone();
    ASSERT_TRUE(security::ApiConfig().readSessionToken());

    // The client moved to another airport meanwhile.
    security::writeSecure(security::secure_keys::kRuntimeAirportId, QStringLiteral("AIRPORT_OTHER"));
    panel::airportService().restoreRuntimeAirport();
    tick();
    // completing() is also false before the takeover begins, so the error has to be there too.
    ASSERT_TRUE(waitUntil([this] { return !qrPanel->completing() && qrPanel->qrError(); }));

    // The expected text comes from the formatter itself, so the test checks that the panel passes
    // the message and details on and does not fix their wording.
    const panel::FormattedError formatted = panel::formatFlowError(
        std::make_exception_ptr(std::runtime_error("当前客户端不支持跨机场桌面登录")), QStringLiteral("桌面扫码登录"));
    EXPECT_EQ(errorText(), "桌面扫码登录失败：" + formatted.message.toStdString());
    EXPECT_EQ(diagnostics, formatted.details);
    EXPECT_FALSE(security::ApiConfig().readSessionToken()) << "the earlier token is gone";
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(qrPanel->polling());
}

TEST_F(QrLoginPanelTest, ThePaintedCodeReadsAsTheSessionContent)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (scripts/install-deps.sh)";
    open();
    ASSERT_TRUE(waitForSession());
    const QString file = root() + QStringLiteral("/qr.png");
    ASSERT_TRUE(qrPanel->card()->grab().save(file));

    QProcess scan;
    // --raw leaves out the name of the code type before the content and -q drops the summary. The
    // line break at the end is trimmed below.
    scan.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    ASSERT_TRUE(scan.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(scan.readAllStandardOutput()).trimmed(), qrPanel->session()->qrContent);
    // A scan reads the same text at any error correction level, so the modules are compared to fix
    // the level at low.
    EXPECT_EQ(qrPanel->card()->codeView()->modules(),
              ui::encodeQrModules(qrPanel->session()->qrContent, ui::QrCodeView::Level::low));
}

} // namespace
} // namespace solvane::test
