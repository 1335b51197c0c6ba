// The DNS lookup card: the real resolver for localhost, and the fake DNS
// server on loopback for repeats, a name error and silence.
#include "support/dns_fake_server.h"
#include "tools_test_env.h"

#include <QRegularExpression>

namespace solvane::tools {
namespace {

using namespace std::chrono_literals;

// Each lookup gets its own page state, so no result can carry over from an earlier one within the
// same test.
class DnsLookupTest : public test::ToolsTest {
protected:
    // The clock moves only when the server stays silent.
    QString lookUp(ToolDependencies dependencies, const QString &domain, bool silent = false)
    {
        NetworkToolsPageState state(std::move(dependencies));
        state.setDomainInput(domain);
        start(state.runDnsLookup());
        const auto done = [&] { return !state.isRunning(Tool::dnsLookup); };
        // While the clock stands still an answered lookup takes 0 ms; a silent server needs it
        // moved to reach the time limit.
        EXPECT_TRUE(silent ? advanceUntil(done) : test::waitUntil(done));
        return state.result(Tool::dnsLookup);
    }
};

TEST_F(DnsLookupTest, LocalhostThroughTheSystemResolver)
{
    ToolDependencies system = dependencies();
    system.lookup = HostLookup::system();
    NetworkToolsPageState state(system);
    // The spaces have to be trimmed, as the expected text starts with the bare name.
    state.setDomainInput(QStringLiteral(" localhost "));
    start(state.runDnsLookup());
    ASSERT_TRUE(test::waitUntil([&] { return !state.isRunning(Tool::dnsLookup); }));
    // Machines differ in whether localhost resolves to IPv4, IPv6 or both, so either loopback
    // address will do, with others beside it. The elapsed time may be any number.
    static const QRegularExpression expected(
        QStringLiteral("^Domain: localhost\nResult: [^\n]*(127\\.0\\.0\\.1|::1)[^\n]*\nElapsed: \\d+ ms$"));
    EXPECT_TRUE(expected.match(state.result(Tool::dnsLookup)).hasMatch()) << state.result(Tool::dnsLookup).toStdString();
}

TEST_F(DnsLookupTest, RepeatedAddressesAreListedOnceInTheOrderReturned)
{
    dns.answerNames({{QStringLiteral("twice.test"),
                      {QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.9")}}});
    EXPECT_EQ(lookUp(dependencies(), QStringLiteral("twice.test")),
              QStringLiteral("Domain: twice.test\nResult: 10.0.0.9, 10.0.0.1\nElapsed: 0 ms"));
}

TEST_F(DnsLookupTest, ANameErrorAndSilenceAreReportedAsFailures)
{
    // A reply with code 3 is a name error and fails at once. An empty list sends nothing, so
    // silent.test ends only at the 5000 ms limit.
    dns.setResponder([](const QByteArray &query) -> QList<test::FakeDnsServer::Reply> {
        if (test::FakeDnsServer::questionName(query) == QLatin1String("missing.test"))
            return {{test::FakeDnsServer::replyTo(query, {}, 3)}};
        return {};
    });
    EXPECT_EQ(lookUp(dependencies(), QStringLiteral("missing.test")), QStringLiteral("DNS lookup failed: Host not found"));
    EXPECT_EQ(lookUp(dependencies(), QStringLiteral("silent.test"), true),
              QStringLiteral("DNS lookup failed: Lookup of silent.test timed out after 5000 ms"));
}

TEST_F(DnsLookupTest, ABlankDomainOnlySaysSo)
{
    NetworkToolsPageState state(dependencies());
    state.setDomainInput(QStringLiteral("   "));
    test::runTask(state.runDnsLookup());
    EXPECT_FALSE(state.isRunning(Tool::dnsLookup));
    EXPECT_EQ(state.result(Tool::dnsLookup), QStringLiteral("Please enter a domain"));
    // A blank domain has to be caught before the resolver is asked.
    EXPECT_TRUE(dns.queries().isEmpty());
}

} // namespace
} // namespace solvane::tools
