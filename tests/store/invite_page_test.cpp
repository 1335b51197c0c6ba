// The invite tab: how an `invite.info` answer is read, the invite link, the
// ten-minute cache on the test clock, a new code and sharing.
#include "store_test_env.h"

#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "panel/json_record_reader.h"
#include "panel/panel_data_cache.h"
#include "store/invite_data.h"
#include "store/invite_page.h"
#include "store/invite_qr_dialog.h"
#include "ui/dialog_route.h"
#include "ui/load_state_view.h"
#include "ui/qr_code_view.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>

#include <chrono>
#include <memory>
#include <vector>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;
using util::Json;

// Two table tests feed sample answers and domains to the parsing and link functions; the page
// tests host a real invite page in a window and drive it by taps against a fake panel. SetUp gives
// the panel service a domain, installs a manual clock and collects toast texts, so a test can
// count requests, move time on and check what was announced. Each page test calls open(), which
// returns once the first load has ended. A reply queued with replyOnce has to be in place before
// the step that sends the request.
const QString kInviteDomain = QStringLiteral("https://panel.fake.example/");
// The domain ends in a slash and the link has a single one before the #, so the page tests also
// cover the dropping of a trailing slash.
const QString kFakeLink = QStringLiteral("https://panel.fake.example/#/auth/register?code=INV1");

TEST(InviteData, NormalisesAnInviteInfoAnswer)
{
    struct Case {
        const char *label;
        Json answer;
        std::optional<Json> expected; // none: the read fails
    };
    // Where two names give the same figure, count beats invite_num (3 over 9) and commission beats
    // payback_sum (12 over 1.5). The first entry of codes, whether an object, a string or a
    // number, beats the top-level code, which is used when codes is empty or no list. Missing
    // figures become zero, and stat does not fill them in: [3,1200,...] still gives 0.
    const Case cases[] = {
        {"the fake panel's shape", Json::parse(R"({"codes":[{"code":"INV1","status":0}],"stat":[3,1200,0,10,200]})"),
         Json::parse(R"({"invite_num":0,"payback_sum":0.0,"code":"INV1"})")},
        {"count and commission win", Json::parse(R"({"count":3,"invite_num":9,"commission":12,"payback_sum":1.5})"),
         Json::parse(R"({"invite_num":3,"payback_sum":12.0,"code":""})")},
        {"the other names", Json::parse(R"({"invite_num":2,"payback_sum":1.5,"code":"X"})"),
         Json::parse(R"({"invite_num":2,"payback_sum":1.5,"code":"X"})")},
        {"first of two codes over code", Json::parse(R"({"codes":["A","B"],"code":"C"})"),
         Json::parse(R"({"invite_num":0,"payback_sum":0.0,"code":"A"})")},
        {"empty codes", Json::parse(R"({"codes":[],"code":"C"})"),
         Json::parse(R"({"invite_num":0,"payback_sum":0.0,"code":"C"})")},
        {"codes not a list", Json::parse(R"({"codes":"A","code":"C"})"),
         Json::parse(R"({"invite_num":0,"payback_sum":0.0,"code":"C"})")},
        {"a numeric code", Json::parse(R"({"codes":[123]})"),
         Json::parse(R"({"invite_num":0,"payback_sum":0.0,"code":"123"})")},
        {"count as text", Json::parse(R"({"count":"3"})"), std::nullopt},
        {"count as a real", Json::parse(R"({"invite_num":1.0})"), std::nullopt},
        {"commission as text", Json::parse(R"({"commission":"12"})"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Figures are not converted from text, and a count must be a JSON integer: "3", 1.0 as a
        // count and "12" all throw.
        if (!c.expected) {
            EXPECT_THROW(store::normaliseInviteData(c.answer), panel::RecordReadError);
            continue;
        }
        const Json normalised = store::normaliseInviteData(c.answer);
        EXPECT_EQ(normalised, *c.expected);
        // JSON numbers compare by value, so an integer 12 would equal the expected 12.0 above; the
        // stored type needs a check of its own.
        EXPECT_TRUE(normalised["payback_sum"].is_number_float());
    }
}

TEST(InviteData, BuildsTheLinkFromTheDomain)
{
    struct Case {
        const char *base;
        const char *code;
        const char *link;
    };
    const Case cases[] = {
        {"https://p.example", "AB", "https://p.example/#/auth/register?code=AB"},
        {"https://p.example/", "AB", "https://p.example/#/auth/register?code=AB"},
        {"https://p.example//", "AB", "https://p.example//#/auth/register?code=AB"},
        {"  p.example \n", "AB", "p.example/#/auth/register?code=AB"},
        {"", "AB", ""},
        {"   ", "AB", ""},
        {"https://p.example", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(store::buildInviteLink(c.base, c.code).toStdString(), c.link) << c.base << "|" << c.code;
}

class InvitePageTest : public StoreEnvironment {
protected:
    void SetUp() override
    {
        StoreEnvironment::SetUp();
        // In place before a test makes its page, so that cache ages and toast timing run on the
        // manual clock from the start.
        restartClock();
        panel::AirportConfig config;
        config.inviteDomain = kInviteDomain;
        panel::airportService().setConfig(config);
        // The window is the context object, so Qt drops this connection when the window is
        // destroyed.
        QObject::connect(&ui::ToastMessenger::of(window.get()), &ui::ToastMessenger::toastShown, window.get(),
                         [this](const QString &text) { toasts << text; });
    }
    // The environment is taken down while the manual clock is still installed. The clock instance
    // is let go last, because the clocks die with the fixture and a later test must not reach one
    // of them.
    void TearDown() override
    {
        StoreEnvironment::TearDown();
        panel::AirportService::resetInstance();
        platform::Clock::setInstance(nullptr);
    }

    // Waits for loading to end, which a failed load does too, so callers check state() for the
    // outcome. A function that returns a value cannot use ASSERT_, so a timeout is recorded as a
    // failure and the page is still returned.
    store::InvitePageNew *open()
    {
        auto *page = host(new store::InvitePageNew);
        EXPECT_TRUE(waitUntil([&] { return !page->state().loading; }));
        return page;
    }
    int infoRequests() { return int(paramsOf("invite.info").size()); }
    // Toasts wait for each other on the test clock.
    bool waitForToasts(int count)
    {
        // The manual clock does not move by itself, so a poll that finds too few toasts advances
        // it by 50 ms. The size is read again afterwards, as the advance may have released the
        // next toast. The count is a total since the list was last cleared, not a number of new
        // toasts.
        return waitUntil([&] {
            if (toasts.size() < count)
                clock->advance(50ms);
            return toasts.size() >= count;
        });
    }

    // Replies are checked against the present, so the test clock starts now,
    // and again after it was moved on.
    void restartClock()
    {
        // Earlier clocks stay alive for the timers made on them.
        clocks.push_back(std::make_unique<platform::ManualClock>(QDateTime::currentMSecsSinceEpoch()));
        // The vector holds pointers, so its growth does not move the clocks, and timers made on an
        // earlier one keep a valid clock.
        clock = clocks.back().get();
        platform::Clock::setInstance(clock);
    }

    std::vector<std::unique_ptr<platform::ManualClock>> clocks;
    platform::ManualClock *clock = nullptr;
    // Texts in the order they were shown, since SetUp or the last clear().
    QStringList toasts;
};

TEST_F(InvitePageTest, ShowsTheCodeWithItsLinkAndCopiesIt)
{
    auto *page = open();
    const auto &texts = l10n::appL10n();
    EXPECT_EQ(page->state().inviteCode.toStdString(), "INV1");
    EXPECT_EQ(page->state().inviteLink, kFakeLink);
    EXPECT_TRUE(showsText(page, QStringLiteral("INV1")));
    // Nobody invited yet: no rate under the count; pending is always zero.
    EXPECT_FALSE(showsText(page, texts.conversionRate() + QStringLiteral(" 68%")));
    // The earnings and the pending amount both read ¥0, hence two matches.
    EXPECT_EQ(visibleTexts(page).count(QStringLiteral("¥0")), 2);
    const QList<ui::QrCodeView *> previews = page->body()->findChildren<ui::QrCodeView *>();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0]->text(), kFakeLink);

    ASSERT_TRUE(tap(page, QStringLiteral("Copy invite code")));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "INV1");
    ASSERT_TRUE(tap(page, QStringLiteral("Share invite link")));
    ui::DialogRoute *route = awaitDialog();
    ASSERT_NE(route, nullptr);
    auto *dialog = qobject_cast<store::InviteQrDialog *>(route->body());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->qrCode()->text(), kFakeLink);
    ASSERT_TRUE(tap(dialog, texts.copyLink()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kFakeLink);
    // The second toast is held back until the first has had its time, so the clock has to be moved
    // on. Two equal texts show that both copies were announced.
    ASSERT_TRUE(waitForToasts(2));
    EXPECT_EQ(toasts, (QStringList{texts.copiedToClipboard(), texts.copiedToClipboard()}));
    // Nothing here closes the dialog: copying the link does, and the route may take a moment to
    // go.
    EXPECT_TRUE(waitUntil([&] { return ui::DialogRoute::topmost(window.get()) == nullptr; }));
}

TEST_F(InvitePageTest, FiguresOfTheAnswerAndNoLinkWithoutADomain)
{
    // Throws away the domain set in SetUp, so the page has a code but no link to build.
    panel::AirportService::resetInstance();
    // A count of 1 is enough to show the rate, 12.5 is shown as ¥13, and A is taken from codes
    // although code says C.
    replyOnce("invite.info", {{"c", 0}, {"d", {{"count", 1}, {"commission", 12.5}, {"codes", {"A", "B"}}, {"code", "C"}}}});
    auto *page = open();
    const auto &texts = l10n::appL10n();
    EXPECT_TRUE(showsText(page, texts.conversionRate() + QStringLiteral(" 68%")));
    EXPECT_TRUE(showsText(page, QStringLiteral("¥13")));
    EXPECT_TRUE(showsText(page, QStringLiteral("A")));
    EXPECT_EQ(page->state().inviteLink.toStdString(), "");
    EXPECT_TRUE(page->body()->findChildren<ui::QrCodeView *>().isEmpty());
    // Without a link, sharing copies the code.
    ASSERT_TRUE(tap(page, QStringLiteral("Share invite link")));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "A");
    EXPECT_EQ(ui::DialogRoute::topmost(window.get()), nullptr);

    // Earnings round to whole units; an empty code shows dashes and shares nothing.
    panel::PanelDataCache::instance().clearInviteCache();
    // The cache had to be cleared first: within ten minutes of the first load, refresh() would ask
    // nothing and this reply would stay unused.
    replyOnce("invite.info", {{"c", 0}, {"d", {{"commission", 12.4}, {"code", ""}}}});
    page->refresh();
    // Loading alone could still be false from the first load; the empty code shows that the new
    // answer has arrived.
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading && page->state().inviteCode.isEmpty(); }));
    EXPECT_TRUE(showsText(page, QStringLiteral("¥12")));
    EXPECT_TRUE(showsText(page, QStringLiteral("----")));
    EXPECT_FALSE(tap(page, QStringLiteral("Copy invite code")));
    // The clipboard still holds "A" from the earlier share. Once it is cleared, empty text
    // afterwards shows that sharing wrote no code.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(tap(page, QStringLiteral("Share invite link")));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "");
}

TEST_F(InvitePageTest, KeepsItsCacheForTenMinutes)
{
    auto *page = open();
    ASSERT_EQ(infoRequests(), 1);
    // One second short of the limit; the 601 s used further down is one second past it, so the two
    // steps enclose 600 s.
    clock->advance(599s);
    page->refresh();
    // Gives a request that refresh() might have queued the chance to go out before the count is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(infoRequests(), 1) << "within 600 s nothing is asked";
    EXPECT_FALSE(page->state().loading);

    // Older than ten minutes (stored in the past, as replies must carry the present time).
    panel::PanelDataCache::resetInstance();
    restartClock();
    // An entry is dated by the clock installed when it is stored. This one runs 601 s behind and
    // is installed just for the store call, so once the present clock is back the entry is 601 s
    // old. It lives on the stack and must not stay installed.
    platform::ManualClock past(clock->nowMs() - 601'000);
    platform::Clock::setInstance(&past);
    panel::PanelDataCache::instance().cacheInviteData(
        Json::parse(R"({"invite_num":4,"payback_sum":2.0,"code":"OLD"})"));
    platform::Clock::setInstance(clock);
    replyOnce("invite.info", {{"c", 500}, {"m", "邀请信息失败"}});
    // Has to exist before the page is made, since that page's failed load is what it must catch.
    LogCapture log;
    // Made without open(), which would wait and so hide a spinner. The page shows the old entry at
    // once and asks again behind it; the failure then goes to the log and leaves state().error
    // unset.
    auto *stale = host(new store::InvitePageNew);
    EXPECT_FALSE(stale->state().loading) << "cached data is shown at once";
    ASSERT_TRUE(waitUntil([&] { return infoRequests() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return log.contains("[InvitePageNew] Load error: EncryptedHttpException(500): 邀请信息失败"); }));
    EXPECT_FALSE(stale->state().error.has_value());
    EXPECT_TRUE(showsText(stale, QStringLiteral("OLD")));
}

TEST_F(InvitePageTest, WithoutCacheAFailureShowsTheErrorView)
{
    replyOnce("invite.info", {{"c", 500}, {"m", "邀请信息失败"}});
    auto *page = open();
    // With nothing cached, the error view takes the place of the whole body, so the cast is also
    // the check that it is shown.
    auto *failed = qobject_cast<ui::LoadStateView *>(page->body());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text().toStdString(), "EncryptedHttpException(500): 邀请信息失败");
    EXPECT_EQ(failed->retryButton()->label().toStdString(), "Retry");
    // Just one failing reply was queued, so the retry gets the panel's usual answer with INV1.
    failed->retryButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading && page->state().inviteCode == "INV1"; }));
    EXPECT_FALSE(page->state().error.has_value());
}

// Calls back whenever a new body is put into the page.
class BodyWatch : public QObject {
public:
    BodyWatch(QWidget *page, std::function<void()> onBody)
        : m_onBody(std::move(onBody))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt sends this event for any child object, not just a body, so the callback must cope
        // with extra calls.
        if (event->type() == QEvent::ChildAdded)
            m_onBody();
        // False passes the event on, so the page behaves as it would unwatched.
        return false;
    }

private:
    std::function<void()> m_onBody;
};

TEST_F(InvitePageTest, GenerateReloadsThroughTheSpinnerThenConfirms)
{
    auto *page = open();
    const auto &texts = l10n::appL10n();
    // Once true it stays true. The watch that sets it is made after open(), so the spinner of the
    // first load does not count.
    bool spinnerSeen = false;
    QString codeAtToast;
    // Records the code at the moment of the toast; a look afterwards could not tell whether the
    // toast or the reload came first.
    QObject::connect(&ui::ToastMessenger::of(window.get()), &ui::ToastMessenger::toastShown, page,
                     [&](const QString &) { codeAtToast = page->state().inviteCode; });
    // Every body the page puts up, however briefly it stays.
    BodyWatch watch(page, [&] { spinnerSeen = spinnerSeen || page->state().loading; });
    ASSERT_TRUE(tap(page, QStringLiteral("Generate new invite code")));
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_TRUE(spinnerSeen);
    EXPECT_EQ(toasts, QStringList{texts.inviteCodeGenerated()});
    EXPECT_EQ(codeAtToast.toStdString(), "INV2") << "the toast follows the reload";
    EXPECT_TRUE(showsText(page, QStringLiteral("INV2")));
    // One request from open() and one from the reload. The clock has not moved on, so the first
    // answer was still fresh, yet it was not used in place of asking.
    EXPECT_EQ(infoRequests(), 2);

    toasts.clear();
    // This answer reports success but carries an empty object, and it counts as a failure with the
    // plain text. The refusal further down adds the exception's text after a colon.
    replyOnce("invite.generate", {{"c", 0}, {"d", Json::object()}});
    page->regenerate();
    ASSERT_TRUE(waitForToasts(1));
    replyOnce("invite.generate", {{"c", 500}, {"m", "生成太频繁"}});
    page->regenerate();
    ASSERT_TRUE(waitForToasts(2));
    EXPECT_EQ(toasts, (QStringList{texts.generationFailed(),
                                   texts.generationFailed() + ": EncryptedHttpException(500): 生成太频繁"}));
    EXPECT_EQ(page->state().inviteCode.toStdString(), "INV2") << "a failure keeps what is shown";
    // Still two, so neither failure set off a reload.
    EXPECT_EQ(infoRequests(), 2);
}

} // namespace
} // namespace solvane::test
