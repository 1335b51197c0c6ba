// The panel facade through the real query client and the fake panel's store.
#include "support/query_test_env.h"

#include "net/http_error.h"
#include "panel/encrypted_http_exception.h"
#include "panel/json_record_reader.h"
#include "panel/notice_service.h"
#include "panel/panel_api.h"
#include "panel/tern_v2_core_api.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

using namespace panel;
using util::Json;

class PanelApiTest : public PanelEnvironment {
protected:
    // The parameters the fake received with the last query of an action.
    Json lastParams(const char *action)
    {
        Json found;
        for (const Json &request : panel.requests(QStringLiteral("/api/v2/query"))) {
            if (request["action"] == action)
                found = request["envelope"]["p"];
        }
        return found;
    }

    // The action's next answer, decrypted form.
    void replyOnce(const char *action, Json reply)
    {
        panel.addRule({{"match", {{"path", "/api/v2/query"}, {"action", action}}}, {"reply", std::move(reply)}, {"times", 1}});
    }
};

TEST_F(PanelApiTest, AccountReadsGiveTheirRecords)
{
    TernV2CoreApi api = constructTernV2CoreApi();
    const UserInfo user = runTask(api.getUserInfo());
    EXPECT_EQ(user.email, "user@fake.example");
    EXPECT_EQ(user.total, 107374182400);
    EXPECT_EQ(user.expires, 1893456000);
    EXPECT_EQ(user.balance, 1250);
    EXPECT_EQ(user.uuid, "a3f1c2d4-0000-4000-8000-000000000001");

    const SubscriptionInfo info = runTask(api.fetchSubscriptionInfo());
    EXPECT_EQ(info.upload, 1073741824);
    EXPECT_EQ(info.download, 5368709120);
    EXPECT_EQ(info.planName, "Pro");
    EXPECT_EQ(info.skeinConfig, R"({"version":1,"profile":"fake"})");

    // A user map without "u" is read from the data itself.
    replyOnce("user.info", {{"c", 0}, {"d", {{"email", "flat@fake.example"}}}});
    EXPECT_EQ(runTask(api.getUserInfo()).email, "flat@fake.example");
    replyOnce("user.info", {{"c", 0}, {"d", {{"u", "text"}}}});
    EXPECT_THROW(runTask(api.getUserInfo()), RecordReadError);
}

TEST_F(PanelApiTest, OnlyTheOptionalSubscriptionMetadataMayFail)
{
    TernV2CoreApi api = constructTernV2CoreApi();
    replyOnce("user.sub", {{"c", 500}, {"m", "sub down"}});
    LogCapture log;
    const SubscriptionInfo info = runTask(api.fetchSubscriptionInfo());
    EXPECT_EQ(info.planName, "Pro");
    EXPECT_FALSE(info.skeinConfig);
    EXPECT_TRUE(log.contains(
        QStringLiteral("[TernV2CoreApi] Optional subscription metadata fetch failed: EncryptedHttpException(500): sub down")));

    // Refusals of the panel become CoreApiException; transport failures stay what they are.
    replyOnce("user.info", {{"c", 401}, {"m", "未登录"}});
    try {
        runTask(api.fetchSubscriptionInfo());
        ADD_FAILURE() << "no failure";
    } catch (const CoreApiException &error) {
        EXPECT_EQ(error.message(), "未登录");
        EXPECT_STREQ(error.what(), "未登录");
    }
    panel.addRule({{"match", {{"path", "/api/v2/query"}}}, {"status", 502}, {"times", 2}});
    EXPECT_THROW(runTask(api.getUserInfo()), net::HttpError);
}

TEST_F(PanelApiTest, StoreActionsSendTheirParametersAndReadTheirAnswers)
{
    PanelApi &api = panelApi();
    const QList<Json> plans = runTask(api.fetchPlans());
    ASSERT_EQ(plans.size(), 2);
    const Plan pro = planFromJson(plans[1]);
    EXPECT_EQ(pro.monthPrice, 1990);
    EXPECT_EQ(pro.quarterPrice, 5490);
    EXPECT_EQ(pro.onetimePrice, 29900);
    EXPECT_EQ(pro.transferEnable, 500);

    const QString tradeNo = runTask(api.createOrder(2, QStringLiteral("month_price"), QString()));
    EXPECT_EQ(tradeNo, "T101");
    EXPECT_EQ(lastParams("plan.order"), (Json{{"pid", 2}, {"period", "month_price"}}));
    runTask(api.createOrder(1, QStringLiteral("year_price"), QStringLiteral("SAVE10")));
    EXPECT_EQ(lastParams("plan.order"), (Json{{"pid", 1}, {"period", "year_price"}, {"coupon", "SAVE10"}}));

    EXPECT_EQ(runTask(api.checkCoupon(QStringLiteral("SAVE10"), 2))["value"], 10);
    EXPECT_EQ(lastParams("coupon.check"), (Json{{"code", "SAVE10"}, {"pid", 2}}));
    try {
        runTask(api.checkCoupon(QStringLiteral("BAD"), 2));
        ADD_FAILURE() << "no failure";
    } catch (const EncryptedHttpException &error) {
        EXPECT_EQ(error.message(), "优惠券无效");
    }

    EXPECT_EQ(runTask(api.payOrder(tradeNo, 1)), "https://pay.fake.example/checkout/T101?method=1");
    EXPECT_EQ(lastParams("plan.pay"), (Json{{"oid", "T101"}, {"mid", 1}}));
    EXPECT_EQ(runTask(api.payOrder(tradeNo, -1)), "");
    EXPECT_EQ(runTask(api.fetchPaymentMethods()).size(), 2);

    runTask(api.cancelOrder(tradeNo));
    EXPECT_EQ(lastParams("order.cancel"), (Json{{"oid", "T101"}}));
    const QList<Json> orders = runTask(api.requestOrders());
    ASSERT_EQ(orders.size(), 4);
    EXPECT_EQ(orders[0]["trade_no"], "T1");
    EXPECT_EQ(orders[0]["status"], 3);
    EXPECT_EQ(orders[0]["plan"], (Json{{"name", "Basic"}}));
    EXPECT_EQ(orders[2]["trade_no"], "T101");
    EXPECT_EQ(orders[2]["status"], 2);

    EXPECT_THROW(runTask(api.changePassword(QStringLiteral("wrong"), QStringLiteral("new"))), EncryptedHttpException);
    runTask(api.changePassword(QStringLiteral("old-password"), QStringLiteral("new-password")));
    EXPECT_EQ(lastParams("user.change_pwd"), (Json{{"old_password", "old-password"}, {"new_password", "new-password"}}));
}

TEST_F(PanelApiTest, InviteAndAnswersThatBreakTheReadingRules)
{
    PanelApi &api = panelApi();
    EXPECT_EQ(runTask(api.requestInviteInfo())["codes"][0]["code"], "INV1");
    EXPECT_EQ(runTask(api.generateInviteCode()), "INV2");
    replyOnce("invite.generate", {{"c", 0}, {"d", {{"code", 5}}}});
    EXPECT_THROW(runTask(api.generateInviteCode()), RecordReadError);
    replyOnce("invite.generate", {{"c", 0}, {"d", Json::object()}});
    EXPECT_EQ(runTask(api.generateInviteCode()), "");

    replyOnce("plan.list", {{"c", 0}, {"d", {{"items", {{{"id", 1}}, "plan"}}}}});
    EXPECT_THROW(runTask(api.fetchPlans()), RecordReadError);
    replyOnce("order.list", {{"c", 0}, {"d", {{"items", nullptr}}}});
    EXPECT_TRUE(runTask(api.requestOrders()).isEmpty());
}

TEST_F(PanelApiTest, NoticesNeverFailTheirPage)
{
    const QList<Notice> notices = runTask(NoticeService::instance().fetchNotices());
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].title, "Welcome");
    EXPECT_EQ(notices[0].createdAt->toSecsSinceEpoch(), 1714550400);
    EXPECT_EQ(notices[1].createdAt->toSecsSinceEpoch(), 1714636800);

    panel.command({{"cmd", "set_store"},
                   {"field", "notices"},
                   {"value", {{{"id", 1}, {"title", "ok"}}, {{"id", "2"}, {"title", "bad id"}}}}});
    EXPECT_TRUE(runTask(NoticeService::instance().fetchNotices()).isEmpty());
    replyOnce("notice.list", {{"c", 500}, {"m", "down"}});
    EXPECT_TRUE(runTask(NoticeService::instance().fetchNotices()).isEmpty());
}

} // namespace
} // namespace solvane::test
