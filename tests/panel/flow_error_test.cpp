// The flow error formatter fed by real failures of the transport, the query
// gateway and the panel, over entry points with distinct host names.
#include "support/query_test_env.h"
#include "support/dns_fake_server.h"

#include "net/name_resolver.h"
#include "panel/action_client.h"
#include "panel/encrypted_http_exception.h"
#include "panel/flow_error_formatter.h"
#include "panel/middleware_manager.h"
#include "panel/panel_api.h"
#include "panel/session_key_exchange.h"
#include "panel/tern_v2_core_api.h"

#include <gtest/gtest.h>

#include <functional>

namespace solvane::test {
namespace {

using panel::FormattedError;
using panel::formatFlowError;
using panel::MiddlewareEntryPoints;
using panel::MiddlewareManager;

// The index is shared with the panel's nodes: entry 0 is mw1.test on the port of node 0, and so
// on. The formatter's aliases count from one, so the same entry appears as mw#1.
const QStringList kHosts{QStringLiteral("mw1.test"), QStringLiteral("mw2.test"), QStringLiteral("mw3.test")};

class FlowErrorTest : public PanelEnvironment {
protected:
    // The order matters: names must resolve before an entry point is used, and entry points must
    // exist before the key is registered. Registering the key here, before any failure is
    // scripted, leaves the later failures to the calls under test.
    void SetUp() override
    {
        PanelEnvironment::SetUp();
        // Each name maps to the loopback address, so only the port in the URL decides which node
        // is reached.
        QHash<QString, QStringList> names;
        for (const QString &host : kHosts)
            names.insert(host, {QStringLiteral("127.0.0.1")});
        dns.answerNames(names);
        resolver = std::make_unique<net::NameResolver>([] { return QStringList{QStringLiteral("127.0.0.1")}; }, dns.port());
        net::NameResolver::setInstance(resolver.get());
        panel::MiddlewareEndpoints::setInstance(&MiddlewareManager::endpoints());
        useEntryPoints(QStringLiteral("http"), 3);
        // The session key is registered once, over plain HTTP at mw#1.
        ASSERT_FALSE(runTask(panel::SessionKeyExchange::instance().getSessionKey()).isEmpty());
    }

    // Clears the global pointers while the objects behind them still exist, since the fixture's
    // members are destroyed only after TearDown has returned.
    void TearDown() override
    {
        MiddlewareManager::setInstance(nullptr);
        net::NameResolver::setInstance(nullptr);
        PanelEnvironment::TearDown();
    }

    // "<scheme>://mwN.test:<port of node N-1>"
    QString entry(int index, const QString &scheme) const
    {
        const QUrl base(node(index, scheme));
        return QStringLiteral("%1://%2:%3").arg(scheme, kHosts[index]).arg(base.port());
    }

public:
    // The default API base URL is mw#1, the built-in fallback mw#2, and a
    // learned node mw#3 (learned nodes must be https, so only then).
    // Queries try mw1, mw3, mw2.
    void useEntryPoints(const QString &scheme, int count)
    {
        auto next = std::make_unique<MiddlewareManager>(
            MiddlewareEntryPoints{entry(0, scheme), count > 1 ? entry(1, scheme) : QString()});
        next->addDefaultNode();
        // With http and a count of 3, no third entry is added, so callers that pass 3 get mw1 and
        // mw2 only. That is why the connection reset case ends at mw#2.
        if (count > 2 && scheme == QLatin1String("https")) {
            EXPECT_TRUE(next->addMiddlewareNode(entry(2, scheme)));
        }
        // The global pointer moves to the new manager first. The assignment below destroys the
        // previous one, which must no longer be the current instance by then.
        MiddlewareManager::setInstance(next.get());
        manager = std::move(next);
    }

protected:

public:
    // Scripts of the failure cases.
    void onQueries(util::Json rule)
    {
        // Only the path is set inside the match, so conditions the caller supplied, such as via,
        // stay in force. A rule without a match gets one created here.
        rule["match"]["path"] = "/api/v2/query";
        panel.addRule(std::move(rule));
    }

    // Every HTTPS entry point drops connections before the TLS handshake.
    void dropTls()
    {
        for (int index = 0; index < kNodes; ++index)
            panel.command({{"cmd", "set_tls"}, {"node", index}, {"drop", true}});
        // The entry points are rebuilt as https because the default ones use plain http and would
        // never reach the TLS listeners. This also adds mw3, which http does not allow.
        useEntryPoints(QStringLiteral("https"), 3);
    }

protected:

    // The failure of a sign-in action (or of the account read), formatted.
    FormattedError failureOf(const QString &scene, bool prefix, bool accountRead)
    {
        // The exception is formatted inside the handler, where std::current_exception still refers
        // to it, so the formatter sees the type that was really thrown.
        try {
            if (accountRead)
                runTask(panel::constructTernV2CoreApi().getUserInfo());
            else
                runTask(panel::callAction(QStringLiteral("auth.login"), util::Json{{"email", "user@fake.example"}}));
        } catch (...) {
            return formatFlowError(std::current_exception(), scene, prefix);
        }
        // ADD_FAILURE is used because the fatal ASSERT macros need a function returning void. The
        // empty result that follows then fails the caller's checks as well.
        ADD_FAILURE() << "the call did not fail";
        return {};
    }

    FakeDnsServer dns;
    std::unique_ptr<net::NameResolver> resolver;
    std::unique_ptr<MiddlewareManager> manager;
};

// One row of the failure table: arrange scripts the panel, scene, prefix and accountRead go to
// failureOf, and the remaining fields are what the formatter should give.
struct RealFailure {
    const char *name;
    std::function<void(FlowErrorTest &)> arrange;
    const char *scene;
    bool prefix;
    bool accountRead;
    QString message;
    QStringList details; // the lines before "详情: "
    QString detail;      // the "详情: " line's text; not checked when empty
};

TEST_F(FlowErrorTest, RealFailuresBecomeMessagesWithoutAddresses)
{
    // Refusals by the panel or gateway keep their own text and name no entry point, while
    // transport and HTTP status failures get a general message plus an entry line. For a 503 the
    // details name mw#1 and the detail line reads HTTP 503 (POST mw#1).
    const RealFailure failures[] = {
        {"panel refusal", [](FlowErrorTest &t) { t.onQueries({{"reply", {{"c", 401}, {"m", "邮箱或密码错误"}}}}); },
         "登录", false, false, QStringLiteral("邮箱或密码错误"), {"场景: 登录", "错误类型: EncryptedHttpException"},
         QStringLiteral("邮箱或密码错误")},
        {"account read refusal", [](FlowErrorTest &t) { t.onQueries({{"reply", {{"c", 401}, {"m", ""}}}}); },
         "桌面扫码登录", false, true, QStringLiteral("请求失败，请稍后重试"), {"场景: 桌面扫码登录", "错误类型: CoreApiException"},
         QStringLiteral("未知错误")},
        {"gateway code", [](FlowErrorTest &t) { t.onQueries({{"gateway", {{"code", 2003}, {"message", "slow down"}}}}); },
         "发送验证码", true, false, QStringLiteral("错误: 请求过于频繁: slow down"),
         {"场景: 发送验证码", "错误类型: EncryptedHttpException"}, QStringLiteral("请求过于频繁: slow down")},
        {"device kicked", [](FlowErrorTest &t) { t.onQueries({{"gateway", {{"code", 3002}, {"message", "设备已下线"}}}}); },
         "登录", false, false, QStringLiteral("设备已下线"), {"场景: 登录", "错误类型: DeviceKickedException"},
         QStringLiteral("设备已下线")},
        {"status 503", [](FlowErrorTest &t) { t.onQueries({{"status", 503}}); }, "登录", false, false,
         QStringLiteral("中间件连接异常：服务暂不可用，已尝试备用入口"), {"场景: 登录", "入口: mw#1", "错误类型: HttpError"},
         QStringLiteral("HTTP 503 (POST mw#1)")},
        {"status 403", [](FlowErrorTest &t) { t.onQueries({{"status", 403}}); }, "注册", false, false,
         QStringLiteral("中间件连接异常：服务拒绝访问，请稍后重试"), {"场景: 注册", "入口: mw#1", "错误类型: HttpError"},
         QStringLiteral("HTTP 403 (POST mw#1)")},
        {"status 404 over the raw path",
         [](FlowErrorTest &t) {
             // The first rule cuts requests that arrive via the client, which sends the call on to
             // the raw path. Only the second rule can match there, so the 404 comes back as a
             // result and is reported as an EncryptedHttpException instead of an HttpError.
             t.onQueries({{"match", {{"via", "client"}}}, {"reset", true}});
             t.onQueries({{"status", 404}});
         },
         "重置密码", false, false, QStringLiteral("HTTP 404"), {"场景: 重置密码", "错误类型: EncryptedHttpException"},
         QStringLiteral("HTTP 404")},
        {"connection reset", [](FlowErrorTest &t) { t.onQueries({{"reset", true}}); }, "登录", false, false,
         QStringLiteral("中间件连接异常：连接被对端重置，已尝试备用入口"),
         {"场景: 登录", "入口: mw#2", "错误类型: TransportException"}, QString()},
        {"tls handshake", [](FlowErrorTest &t) { t.dropTls(); }, "登录", false, false,
         QStringLiteral("中间件连接异常：TLS 握手失败，已尝试备用入口"), {"场景: 登录", "入口: mw#2", "错误类型: HttpError"},
         QString()},
        {"time-out",
         [](FlowErrorTest &t) {
             // With a single entry point there is no fallback to try, so the time-out is reported
             // for mw#1 and not mw#2.
             t.useEntryPoints(QStringLiteral("http"), 1);
             t.onQueries({{"hang", 10}});
         },
         "登录", false, false, QStringLiteral("中间件连接异常：连接超时，已尝试备用入口"),
         {"场景: 登录", "入口: mw#1", "错误类型: TransportException"}, QString()},
    };
    for (const RealFailure &failure : failures) {
        SCOPED_TRACE(failure.name);
        // Rules and entry points are reset before each row, because a row may leave unlimited
        // rules behind or replace the manager, as the time-out row does.
        panel.clearRules();
        useEntryPoints(QStringLiteral("http"), 3);
        failure.arrange(*this);
        const FormattedError formatted = failureOf(QString::fromUtf8(failure.scene), failure.prefix, failure.accountRead);
        // A server that closes before the handshake is seen either as a cut-off
        // handshake or, when the close overtakes the client's hello, as a reset.
        if (QByteArray(failure.name) == "tls handshake" && formatted.message != failure.message)
            EXPECT_EQ(formatted.message, QStringLiteral("中间件连接异常：连接被对端重置，已尝试备用入口"));
        else
            EXPECT_EQ(formatted.message, failure.message);
        // The last line of the details is the free text. It is taken off so that the lines before
        // it can be compared exactly, including their order and number.
        QStringList lines = formatted.details.split(QLatin1Char('\n'));
        ASSERT_FALSE(lines.isEmpty());
        const QString detail = lines.takeLast();
        EXPECT_EQ(lines, failure.details);
        EXPECT_TRUE(detail.startsWith(QStringLiteral("详情: "))) << detail.toStdString();
        // Rows with an empty detail come from failures worded by the network layer, so only the
        // line's label is checked for them.
        if (!failure.detail.isEmpty()) {
            EXPECT_EQ(detail, QStringLiteral("详情: ") + failure.detail);
        }
        // Checked for every row, including those whose detail text is not compared, so an address
        // in a network error string would still be caught.
        for (const QString &host : kHosts)
            EXPECT_FALSE(formatted.details.contains(host)) << formatted.details.toStdString();
        EXPECT_FALSE(formatted.details.contains(QLatin1String("127.0.0.1"))) << formatted.details.toStdString();
    }
}

TEST_F(FlowErrorTest, AddressesInAnyTextAreAliasedOrRedacted)
{
    // Makes mw3.test a known host even though SetUp used http. Without this entry the bare name in
    // the text would have no mw#3 alias to map to.
    manager->addMiddlewareNode(QStringLiteral("https://mw3.test:8443"));
    const QString text = QStringLiteral("Failed: GET %1/api/v1/x?y=1, then https://other.example/path and "
                                        "(https://bare.example) so mw3.test refused")
                             .arg(entry(0, QStringLiteral("http")));
    const FormattedError formatted = formatFlowError(std::make_exception_ptr(std::runtime_error(text.toStdString())),
                                                     QStringLiteral("  "));
    // A known entry point is replaced with its port, giving mw#1/api/v1/x?y=1. An unknown URL
    // keeps its path as [redacted]/path, and one without a path becomes [redacted-url]. The blank
    // scene produces no scene line, and the entry line names mw#1 although mw#3 also occurs.
    EXPECT_EQ(formatted.details.toStdString(), "入口: mw#1\n错误类型: runtime_error\n详情: Failed: GET mw#1/api/v1/x?y=1, "
                                               "then [redacted]/path and ([redacted-url]) so mw#3 refused");
    EXPECT_EQ(formatted.message, QStringLiteral("中间件连接异常：请求失败，已尝试备用入口"));

    // Covers empty text, a recognised DNS failure, ordinary text and a typed exception without
    // text. Ordinary text passes through with runs of whitespace, line breaks included, reduced to
    // single spaces.
    const std::pair<std::exception_ptr, QString> plain[] = {
        {std::make_exception_ptr(std::runtime_error("")), QStringLiteral("操作失败，请稍后重试")},
        {std::make_exception_ptr(std::runtime_error("  Upstream DNS broken ")), QStringLiteral("中间件连接异常：域名解析失败，已尝试备用入口")},
        {std::make_exception_ptr(std::runtime_error("quota   exceeded\n today")), QStringLiteral("quota exceeded today")},
        {std::make_exception_ptr(panel::CoreApiException(QString())), QStringLiteral("请求失败，请稍后重试")},
    };
    for (const auto &[error, message] : plain)
        EXPECT_EQ(formatFlowError(error, QStringLiteral("登录")).message, message);
    // An empty exception text still yields a detail line, filled with the text for an unknown
    // error.
    EXPECT_TRUE(formatFlowError(plain[0].first, QString()).details.endsWith(QStringLiteral("详情: 未知错误")));
}

} // namespace
} // namespace solvane::test
