// The desktop side of the QR login against the fake panel: requests, reply
// reading and the messages every failure turns into.
#include "qr_login_env.h"

#include "net/http_error.h"

namespace solvane::test {
namespace {

using account::DesktopQrLoginApi;
using account::DesktopQrLoginError;
using account::DesktopQrLoginStatusKind;
using account::DesktopQrSession;
using account::DesktopQrSources;
using util::Json;

// A test that needs other sources copies the process-wide set, replaces one function in the copy
// and builds its own API from it, which leaves the shared set and the api member as they are.
class DesktopQrLoginApiTest : public QrLoginEnvironment {
protected:
    // The message of the failure of call, or "" when it succeeded.
    template<typename T>
    std::string failureOf(QCoro::Task<T> &&call)
    {
        // An exception of another type comes back as marked text instead of ending the test, so
        // the comparison at the caller fails and shows what was thrown.
        try {
            runTask(std::move(call));
        } catch (const DesktopQrLoginError &error) {
            return util::toStd(error.message());
        } catch (const std::exception &error) {
            return std::string("not a DesktopQrLoginError: ") + error.what();
        }
        return {};
    }
    DesktopQrSources sourcesWithBase(QString base)
    {
        DesktopQrSources sources = DesktopQrSources::processWide();
        // The lambda holds its own copy of base, since it is called long after this function has
        // returned.
        sources.baseUrl = [base] { return base; };
        return sources;
    }

    DesktopQrLoginApi api;
};

TEST_F(DesktopQrLoginApiTest, InitSendsTheDeviceAndReadsTheSession)
{
    // A null expiry stands for a reply without a usable one and gives the default of 180 seconds.
    // The spaces put around the airport number below must be gone from both the session and the
    // request.
    qrOptions({{"expires_in_seconds", nullptr}});
    const DesktopQrSession session = runTask(api.initDesktopQr(" " + airportId() + " "));
    EXPECT_EQ(session.expiresInSeconds, 180) << "no expiry in the reply";
    EXPECT_EQ(session.airportId, airportId());
    EXPECT_EQ(session.baseUrl, node(0));
    ASSERT_TRUE(qrSessions().contains(util::toStd(session.sid)));
    EXPECT_TRUE(session.qrContent.startsWith("ravozad://confirm-desktop?sid="));

    const Json init = qrRequests("init").back();
    EXPECT_EQ(init["method"], "POST");
    EXPECT_EQ(init["headers"]["content-type"], "application/json");
    // The whole body is compared, so a field too many fails the test as surely as a missing one.
    // The device name is asked from the manager, as it is not fixed here.
    EXPECT_EQ(init["body"], Json({{"airport_id", util::toStd(airportId())},
                                  {"device_id", "device-under-test"},
                                  {"device_name", util::toStd(runTask(manager().getDeviceName()))},
                                  {"platform", "macos"}}));

    // A bare reply object (no code, no data) is read as a whole; the expiry is truncated.
    qrOptions({{"wrap", false}, {"expires_in_seconds", 90.9}});
    EXPECT_EQ(runTask(api.initDesktopQr(airportId())).expiresInSeconds, 90);

    // A blank device name goes out as "Mac".
    DesktopQrSources unnamed = DesktopQrSources::processWide();
    // Two spaces rather than an empty text, so the name has to be trimmed before it is judged
    // blank.
    unnamed.deviceName = []() -> QCoro::Task<QString> { co_return QStringLiteral("  "); };
    DesktopQrLoginApi anonymous(unnamed);
    runTask(anonymous.initDesktopQr(airportId()));
    EXPECT_EQ(qrRequests("init").back()["body"]["device_name"], "Mac");
}

TEST_F(DesktopQrLoginApiTest, InitFailuresBecomeTheirMessages)
{
    struct Case {
        const char *label;
        int status;
        std::string body;
        std::string message;
    };
    // A code other than 0 yields the server's message, or a text with the code when the message is
    // missing or blank: 7 with "  " ends in "7". A body that is not JSON gets the general retry
    // text even with status 200, as does a 404, while 502 and 503 say that the service is
    // unavailable. The last 200 case has no code, so it is read as a bare reply and fails on its
    // blank content.
    const Case cases[] = {
        {"code 1 without message", 200, R"({"code": 1})", "桌面登录接口返回错误: 1"},
        {"code with message", 200, R"({"code": 7, "message": "配额不足"})", "配额不足"},
        {"blank message", 200, R"({"code": 7, "message": "  "})", "桌面登录接口返回错误: 7"},
        {"an array", 200, "[1, 2]", "桌面登录接口返回格式错误"},
        {"not JSON", 200, "<html>busy</html>", "生成登录二维码失败，请稍后重试"},
        {"no sid", 200, R"({"code": 0, "data": {"qr_content": "q"}})", "桌面二维码初始化响应无效"},
        {"blank content", 200, R"({"sid": "s", "qr_content": " "})", "桌面二维码初始化响应无效"},
        {"503", 503, "down", "生成登录二维码失败，服务暂时不可用，请稍后重试"},
        {"502", 502, "down", "生成登录二维码失败，服务暂时不可用，请稍后重试"},
        {"404", 404, "gone", "生成登录二维码失败，请稍后重试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Serves one request, so the cases cannot see each other's replies.
        qrReplyOnce("init", c.status, c.body);
        EXPECT_EQ(failureOf(api.initDesktopQr(airportId())), c.message);
    }

    // Refused at the connection on both paths: the network hint.
    panel.addRule({{"match", {{"qr", "init"}}}, {"reset", true}}, true);
    EXPECT_EQ(failureOf(api.initDesktopQr(airportId())), "生成登录二维码失败，请检查网络连接后重试");
    // The refusing rule has no "times" and would go on answering init requests until removed.
    panel.clearRules();
}

TEST_F(DesktopQrLoginApiTest, NothingIsSentWithoutAirportDeviceOrSecureNode)
{
    struct Case {
        const char *label;
        QString base;
        QString airport;
        std::string message;
    };
    // One input is wrong in each case and the other is good, so the message can come from that
    // input alone.
    const Case cases[] = {
        {"blank airport", node(0), QStringLiteral(" "), "机场编号不能为空"},
        {"no node", QStringLiteral("  "), airportId(), "中间件未配置，无法生成二维码"},
        {"plain http to a remote host", QStringLiteral("http://panel.example"), airportId(),
         "中间件未配置，无法生成二维码"},
        {"not a URL", QStringLiteral("panel"), airportId(), "中间件未配置，无法生成二维码"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DesktopQrLoginApi guarded(sourcesWithBase(c.base));
        EXPECT_EQ(failureOf(guarded.initDesktopQr(c.airport)), c.message);
    }
    DesktopQrSources noDevice = DesktopQrSources::processWide();
    noDevice.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral(" "); };
    DesktopQrLoginApi withoutDevice(noDevice);
    EXPECT_EQ(failureOf(withoutDevice.initDesktopQr(airportId())), "设备编号获取失败");
    // One look at the end covers all the calls above, because the panel keeps its requests for the
    // whole test. It has to come before the loopback call, which does send one.
    EXPECT_TRUE(qrRequests("init").empty());

    // Plain http is fine on loopback.
    DesktopQrLoginApi loopback(sourcesWithBase(node(0, "http")));
    EXPECT_EQ(runTask(loopback.initDesktopQr(airportId())).baseUrl, node(0, "http"));
}

TEST_F(DesktopQrLoginApiTest, StatusRepliesMapToKinds)
{
    const DesktopQrSession session = runTask(api.initDesktopQr(airportId()));
    struct Case {
        const char *label;
        Json data;
        std::optional<DesktopQrLoginStatusKind> kind;
        std::string message;
    };
    // The status is trimmed and put in lower case before it is matched, so " Confirmed " is
    // accepted and " Scanned " appears as "scanned" in the error. A missing status is treated as
    // an empty one, which leaves nothing after the colon. A case without a kind expects a failure
    // with the given message.
    const Case cases[] = {
        {"pending", {{"status", "pending"}}, DesktopQrLoginStatusKind::pending, ""},
        {"confirmed, spaced and capitalised", {{"status", " Confirmed "}, {"session_token", "tok"}},
         DesktopQrLoginStatusKind::confirmed, ""},
        {"expired", {{"status", "EXPIRED"}}, DesktopQrLoginStatusKind::expired, ""},
        {"not found", {{"status", "not_found"}}, DesktopQrLoginStatusKind::notFound, ""},
        {"unknown", {{"status", " Scanned "}}, std::nullopt, "未知的桌面登录状态: scanned"},
        {"no status", Json::object(), std::nullopt, "未知的桌面登录状态: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces what the panel answers to the next query; the one session made above serves all
        // the cases.
        scriptStatuses(Json::array({c.data}));
        if (c.kind) {
            EXPECT_EQ(runTask(api.queryDesktopQrStatus(session)).kind, *c.kind);
        } else {
            EXPECT_EQ(failureOf(api.queryDesktopQrStatus(session)), c.message);
        }
    }
    scriptStatuses(Json::array({{{"status", "confirmed"}, {"session_token", "tok"}, {"user_info", {{"uuid", "u-1"}}}}}));
    const account::DesktopQrStatus confirmed = runTask(api.queryDesktopQrStatus(session));
    EXPECT_EQ(confirmed.sessionToken, "tok");
    EXPECT_EQ(confirmed.userInfo, Json({{"uuid", "u-1"}}));
    // A confirmed reply may lack its token or carry a user_info that is not an object. Neither is
    // an error at this level: they are read as an empty text and an empty object, and the caller
    // has to check them.
    scriptStatuses(Json::array({{{"status", "confirmed"}, {"user_info", "nobody"}}}));
    const account::DesktopQrStatus bare = runTask(api.queryDesktopQrStatus(session));
    EXPECT_EQ(bare.sessionToken, "");
    EXPECT_EQ(bare.userInfo, Json::object());

    // The same 503 as for init, but the message now names the status query as the step that
    // failed.
    qrReplyOnce("status", 503, "down");
    EXPECT_EQ(failureOf(api.queryDesktopQrStatus(session)), "查询桌面登录状态失败，服务暂时不可用，请稍后重试");
    // A copy with nothing but the sid changed, so the refusal cannot come from another field.
    DesktopQrSession blank = session;
    blank.sid = QStringLiteral(" ");
    EXPECT_EQ(failureOf(api.queryDesktopQrStatus(blank)), "桌面登录会话无效");
}

// The sid comes from the server and goes into the path of the status request. Unescaped,
// "a/../x?y#z" would be split at the slashes, ".." would climb a level, "?" would begin a query
// and "#" would cut off the rest.
TEST_F(DesktopQrLoginApiTest, TheSidStaysOnePathSegment)
{
    qrOptions({{"sid", "a/../x?y#z"}});
    const DesktopQrSession session = runTask(api.initDesktopQr(airportId()));
    // The session keeps the sid as received; the escaping belongs to the URL alone.
    EXPECT_EQ(session.sid, "a/../x?y#z");
    EXPECT_EQ(runTask(api.queryDesktopQrStatus(session)).kind, DesktopQrLoginStatusKind::pending)
        << "the panel found the session under the whole sid";
    // "/" becomes %2F, "?" becomes %3F and "#" becomes %23, while dots need no escaping and stay.
    // The raw path is compared because a decoded one would look the same with or without the
    // escapes.
    EXPECT_EQ(qrRequests("status").back()["raw_path"], "/api/v2/qr-login/desktop-status/a%2F..%2Fx%3Fy%23z");
}

// Needs no panel: describeQrError turns a caught exception and the name of the step into the error
// to show.
TEST(DesktopQrErrorText, OtherFailuresNameTheStep)
{
    const QString prefix = QStringLiteral("查询桌面登录状态失败");
    struct Case {
        const char *label;
        std::exception_ptr error;
        std::string message;
    };
    // An error that already has its message passes through without the prefix. A transport failure
    // is known by its type and gives the network hint. A plain exception is judged by its text:
    // "Bad Status Code: 502" counts as unavailable, while the text with HTTP 500 falls to the
    // general retry message.
    const Case cases[] = {
        {"known", std::make_exception_ptr(DesktopQrLoginError("原样")), "原样"},
        {"raw socket", std::make_exception_ptr(net::TransportException(net::HttpErrorKind::ConnectFailed, "GET",
                                                                     QUrl("https://h/x"), 111, "refused")),
         "查询桌面登录状态失败，请检查网络连接后重试"},
        {"status code text", std::make_exception_ptr(std::runtime_error("Bad Status Code: 502")),
         "查询桌面登录状态失败，服务暂时不可用，请稍后重试"},
        {"other", std::make_exception_ptr(std::runtime_error("HTTP 500 (GET https://h)")),
         "查询桌面登录状态失败，请稍后重试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(util::toStd(account::describeQrError(c.error, prefix).message()), c.message);
    }
    // The text carries the type's name as well as the value's, joined by a dot.
    EXPECT_EQ(account::desktopQrStatusKindText(DesktopQrLoginStatusKind::notFound).toStdString(),
              "DesktopQrLoginStatusKind.notFound");
}

} // namespace
} // namespace solvane::test
