/*
 * Checks host lookup and the single DNS query beneath it against a fake server on the loopback.
 * Timeout and cache tests replace the process clock with a manual one and follow a fixed order:
 * start the lookup without waiting, wait until its query has reached the server, advance the
 * clock, then wait for the outcome. Advancing earlier could move the time before the query's own
 * wait has begun. Waiting for events still uses real time.
 */
#include "net/name_resolver.h"

#include "net/dns_udp_query.h"
#include "support/test_env.h"

#include "support/dns_fake_server.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace solvane::net {
namespace {

using namespace std::chrono_literals;
using test::FakeDnsServer;
using test::runTask;
using test::waitUntil;

using Outcome = std::shared_ptr<std::optional<QStringList>>;

// Both parameters are taken by value, so the coroutine keeps the lookup and the result slot alive
// for as long as it runs.
QCoro::Task<> collectInto(QCoro::Task<QStringList> task, Outcome outcome)
{
    *outcome = co_await task;
}

// Starts a lookup without waiting for it, so a test can move a manual clock.
Outcome start(QCoro::Task<QStringList> task)
{
    // An unset optional means the lookup is still running; a set but empty list means it ended
    // without an address.
    auto outcome = std::make_shared<std::optional<QStringList>>();
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its task object.
    collectInto(std::move(task), outcome);
    return outcome;
}

// Lets datagrams that are already on their way arrive and be handled.
void settleDatagrams() { waitUntil([] { return false; }, 100ms); }

class NameResolverTest : public ::testing::Test {
protected:
    NameResolver resolverFor(QStringList servers)
    {
        // The server list is copied into the callback, and queries go to the fake server's port
        // instead of the usual DNS port.
        return NameResolver([servers] { return servers; }, dns.port());
    }

    FakeDnsServer dns;
};

// The clock is process-wide, so it is installed before the test body creates a resolver and
// removed before the member it points to is destroyed.
class NameResolverManualClockTest : public NameResolverTest {
protected:
    void SetUp() override { platform::Clock::setInstance(&clock); }
    void TearDown() override { platform::Clock::setInstance(nullptr); }

    platform::ManualClock clock;
};

TEST_F(NameResolverTest, IpLiteralsAreTheirOwnAnswer)
{
    NameResolver resolver = resolverFor({QStringLiteral("127.0.0.1")});
    for (const QString &host : {QStringLiteral("10.0.0.1"), QStringLiteral("::1"), QStringLiteral("999.1.1.1")})
        EXPECT_EQ(runTask(resolver.resolveHost(host)), QStringList{host});
    // A file address has no host, so there is nothing to look up.
    EXPECT_TRUE(runTask(resolver.resolveUriHost(QUrl(QStringLiteral("file:///tmp/x")))).isEmpty());
    EXPECT_TRUE(dns.queries().isEmpty());
}

TEST(NameResolverLiterals, FourDottedShortNumbersOrAnAddressAreLiterals)
{
    // Four groups of one to three digits are enough, with no check that a number is at most 255.
    // An empty group, a fifth group, a fourth digit or a letter makes the text a name, unless it
    // is an IPv6 address.
    const std::pair<const char *, bool> cases[] = {
        {"1.2.3.4", true},    {"999.1.1.1", true}, {"::1", true},        {"fe80::1", true},
        {"1.2.3.x", false},   {"1.2.3.4.5", false}, {"1..3.4", false},   {"1234.1.1.1", false},
        {"1.2.3.4a", false},  {"a.b.c.d", false},   {"example.com", false}, {"", false},
    };
    for (const auto &[host, literal] : cases)
        EXPECT_EQ(NameResolver::isIpLiteral(QString::fromLatin1(host)), literal) << host;
}

TEST_F(NameResolverManualClockTest, AnswersAreKeptFor120Seconds)
{
    dns.answerNames({{QStringLiteral("api.solvane.test"), {QStringLiteral("127.0.0.1")}}});
    NameResolver resolver = resolverFor({QStringLiteral("127.0.0.1")});

    EXPECT_EQ(runTask(resolver.resolveUriHost(QUrl(QStringLiteral("https://api.solvane.test/x")))),
              QStringList{QStringLiteral("127.0.0.1")});
    // At 119 seconds the answer still comes from the cache, so the server has seen one query.
    clock.advance(119s);
    EXPECT_EQ(runTask(resolver.resolveHost(QStringLiteral("api.solvane.test"))), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(dns.queries().size(), 1);
    // 119 s plus 1001 ms is 120.001 s, just past the lifetime, so the next lookup must ask again.
    clock.advance(1001ms);
    EXPECT_EQ(runTask(resolver.resolveHost(QStringLiteral("api.solvane.test"))), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(dns.queries().size(), 2);
}

TEST_F(NameResolverManualClockTest, NameErrorFromOneServerMovesToTheNext)
{
    int asked = 0;
    dns.setResponder([&asked](const QByteArray &query) -> QList<FakeDnsServer::Reply> {
        // Both server entries lead to the same fake server, so only the order of the queries tells
        // them apart: the first gets response code 3, a name error, and the second gets an
        // address.
        if (++asked == 1)
            return {{FakeDnsServer::replyTo(query, {}, 3)}};
        return {{FakeDnsServer::replyTo(query, {FakeDnsServer::aRecord(QStringLiteral("127.0.0.1"))})}};
    });
    NameResolver resolver = resolverFor({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")});
    Outcome outcome = start(resolver.resolveHost(QStringLiteral("api.solvane.test")));
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    // Gives the name error time to be handled; otherwise the check below could pass merely because
    // the reply had not arrived yet.
    settleDatagrams();
    // The name error gives no address, so the first query waits out its time.
    EXPECT_FALSE(outcome->has_value());
    clock.advance(kDnsQueryTimeout);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(asked, 2);
}

TEST_F(NameResolverTest, ServersThatAreNotIpv4AddressesAreSkipped)
{
    dns.answerNames({{QStringLiteral("api.solvane.test"), {QStringLiteral("127.0.0.1")}}});
    NameResolver resolver = resolverFor({QStringLiteral("dns.example"), QStringLiteral("::1"), QStringLiteral("127.0.0.1")});
    EXPECT_EQ(runTask(resolver.resolveHost(QStringLiteral("api.solvane.test"))), QStringList{QStringLiteral("127.0.0.1")});
    // One query in all shows that the two unusable entries were passed over without asking anyone.
    EXPECT_EQ(dns.queries().size(), 1);
}

TEST_F(NameResolverTest, WithoutServersThePlatformLookupAnswersIpv4First)
{
    NameResolver resolver = resolverFor({});
    const QStringList addresses = runTask(resolver.resolveHost(QStringLiteral("localhost")));
    ASSERT_FALSE(addresses.isEmpty());
    EXPECT_EQ(addresses.first(), QStringLiteral("127.0.0.1"));
    bool seenIpv6 = false;
    for (const QString &address : addresses) {
        const bool ipv6 = QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol;
        EXPECT_FALSE(seenIpv6 && !ipv6) << "IPv4 after IPv6: " << address.toStdString();
        seenIpv6 = seenIpv6 || ipv6;
    }
    QStringList unique = addresses;
    // removeDuplicates returns how many entries it took out, so 0 means each address was listed
    // once.
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

struct ForeignReplyCase {
    const char *name;
    std::function<QList<FakeDnsServer::Reply>(const QByteArray &query)> replies;
    // Empty means that none of the datagrams may be accepted and the query has to run into its
    // timeout.
    QStringList expected;
};

class DnsQueryForeignReplies : public NameResolverManualClockTest,
                               public ::testing::WithParamInterface<ForeignReplyCase> {};

TEST_P(DnsQueryForeignReplies, OnlyTheServersOwnAnswerCounts)
{
    dns.setResponder(GetParam().replies);
    // Asks the server directly, without a resolver, so neither the cache nor a second server can
    // supply the answer.
    Outcome outcome = start(queryDnsServer(QStringLiteral("api.solvane.test"), QStringLiteral("127.0.0.1"), dns.port()));
    ASSERT_TRUE(waitUntil([&] { return dns.queries().size() == 1; }));
    // When silence is expected, the datagrams are first given time to arrive and be rejected, and
    // only then does the clock move. When an address is expected the clock stands still, so the
    // answer cannot depend on a timeout.
    if (GetParam().expected.isEmpty()) {
        settleDatagrams();
        clock.advance(kDnsQueryTimeout);
    }
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, GetParam().expected);
}

QByteArray withOtherId(QByteArray reply)
{
    // The first byte of a DNS message belongs to its ID. XOR with a nonzero value always changes
    // it, so the reply can never match the query by chance.
    reply[0] = char(reply[0] ^ 0x5A);
    return reply;
}

QByteArray goodReply(const QByteArray &query, const char *address)
{
    return FakeDnsServer::replyTo(query, {FakeDnsServer::aRecord(QString::fromLatin1(address))});
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, DnsQueryForeignReplies,
    ::testing::Values(
        ForeignReplyCase{"OtherPortThenSilence",
                         [](const QByteArray &q) -> QList<FakeDnsServer::Reply> { return {{goodReply(q, "10.6.6.6"), true}}; },
                         {}},
        ForeignReplyCase{"OtherIdAndEmptyReplyThenSilence",
                         [](const QByteArray &q) -> QList<FakeDnsServer::Reply> {
                             // The second datagram has the right ID but no address record, and it
                             // must not end the wait either.
                             return {{withOtherId(goodReply(q, "10.6.6.6"))}, {FakeDnsServer::replyTo(q, {})}};
                         },
                         {}},
        ForeignReplyCase{"ForeignRepliesThenTheRealOne",
                         [](const QByteArray &q) -> QList<FakeDnsServer::Reply> {
                             // The foreign replies are sent first, so taking whatever comes first
                             // would fail. Their different addresses show which check let one
                             // through.
                             return {{goodReply(q, "10.6.6.6"), true},
                                     {withOtherId(goodReply(q, "10.6.6.7"))},
                                     {goodReply(q, "127.0.0.1")}};
                         },
                         {QStringLiteral("127.0.0.1")}}),
    [](const ::testing::TestParamInfo<ForeignReplyCase> &info) { return std::string(info.param.name); });

TEST_F(NameResolverManualClockTest, ResolutionPastTheLimitGivesNothingButIsCachedLater)
{
    test::LogCapture log;
    // Four silent servers: the limit passes while the fourth is still asked.
    NameResolver resolver = resolverFor(QStringList(4, QStringLiteral("127.0.0.1")));
    Outcome outcome = start(resolver.resolveHost(QStringLiteral("localhost")));
    ASSERT_TRUE(waitUntil([&] { return dns.queries().size() == 1; }));

    // The caller gets an empty list at the limit, but the lookup itself is not cancelled and goes
    // on in the background.
    clock.advance(NameResolver::kResolveLimit);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE((*outcome)->isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("[NameResolver] Resolve timeout for localhost")));

    // The fourth server stays silent too; the platform lookup then fills the cache.
    ASSERT_TRUE(waitUntil([&] { return dns.queries().size() == 4; }));
    // Ends the wait for the last server, after which only the platform lookup is left.
    clock.advance(kDnsQueryTimeout);
    ASSERT_TRUE(waitUntil([&] { return resolver.cachedAddresses(QStringLiteral("localhost")).has_value(); }));
    EXPECT_EQ(runTask(resolver.resolveHost(QStringLiteral("localhost"))).first(), QStringLiteral("127.0.0.1"));
    // Still four queries, so the second lookup was answered from the cache.
    EXPECT_EQ(dns.queries().size(), 4);
}

} // namespace
} // namespace solvane::net
