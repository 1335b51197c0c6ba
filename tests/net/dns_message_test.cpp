/*
 * Checks the DNS wire format in both directions: buildDnsQuery() against exact bytes, and
 * parseDnsARecords() against whole and damaged datagrams. Most parser cases take a reply made by
 * FakeDnsServer and some then cut or patch it. The rule behind them is that the parser reports no
 * error: addresses read before the damage are kept, and a reply with nothing usable gives an empty
 * list.
 */
#include "net/dns_message.h"

#include "support/dns_fake_server.h"

#include <gtest/gtest.h>

namespace solvane::net {
namespace {

using test::FakeDnsServer;

TEST(DnsMessage, QueryHasTheFixedLayout)
{
    const QByteArray query = buildDnsQuery(QStringLiteral("api.example.com"), 0xBEEF);
    // The header is the id with its high byte first, the flags with recursion desired, one
    // question and three zero counts. The labels take 1+3, 1+7 and 1+3 bytes, which makes the 16.
    // Each length escape is a separate literal because a, e and c are hex digits and would be read
    // as part of it.
    const QByteArray expected = QByteArray::fromHex("beef" "0100" "0001" "0000" "0000" "0000")
        + QByteArray("\x03" "api" "\x07" "example" "\x03" "com", 16) + QByteArray(1, '\0')
        + QByteArray::fromHex("0001" "0001");
    EXPECT_EQ(query.toHex(), expected.toHex());
    // A trailing root dot names the same host.
    EXPECT_EQ(buildDnsQuery(QStringLiteral("api.example.com."), 0xBEEF), query);
}

TEST(DnsMessage, NamesThatCannotBeWrittenGiveNoQuery)
{
    // Each name breaks the format in its own way: no name, an empty label, a label of 64 bytes
    // where 63 is the limit, a letter outside ASCII, and the root alone.
    for (const QString &host : {QString(), QStringLiteral("a..b"), QString(64, QLatin1Char('x')) + QStringLiteral(".com"),
                                QStringLiteral("bücher.example"), QStringLiteral(".")}) {
        EXPECT_TRUE(buildDnsQuery(host, 1).isEmpty()) << host.toStdString();
    }
}

struct ReplyCase {
    // Ends up in the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    QByteArray reply;
    QStringList addresses;
};

class DnsReplyParsing : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DnsReplyParsing, GivesTheAddressesItCanRead)
{
    EXPECT_EQ(parseDnsARecords(GetParam().reply), GetParam().addresses);
}

QByteArray query() { return buildDnsQuery(QStringLiteral("sub.example.com"), 0x1234); }

QByteArray withAnswerCount(QByteArray reply, int count)
{
    // Bytes 6 and 7 of the header are the answer count, high byte first, so 40 becomes 00 28. The
    // records stay untouched, which lets count and content disagree.
    reply[6] = char(count >> 8);
    reply[7] = char(count & 0xFF);
    return reply;
}

// Some cases rest on byte counts. ShorterThanHeader has 8 of the 12 header bytes. Chopping 2 bytes
// leaves the second record half an address. In LabelPastTheEnd, 3f announces 63 bytes and one
// follows. The question's name takes 4+8+4+1 = 17 bytes, so left(12 + 17) ends right after it and
// only two of the four bytes for type and class are put back. In OddLengthARecord, c00c points to
// offset 12, the question's name, and the length 5 leads to the next record.
INSTANTIATE_TEST_SUITE_P(
    Replies, DnsReplyParsing,
    ::testing::Values(
        ReplyCase{"OneRecord", FakeDnsServer::replyTo(query(), {FakeDnsServer::aRecord("10.1.2.3")}), {"10.1.2.3"}},
        ReplyCase{"CnameThenTwoRecords",
                  FakeDnsServer::replyTo(query(), {FakeDnsServer::cnameRecord("edge.example.net"),
                                                   FakeDnsServer::aRecord("10.0.0.1"), FakeDnsServer::aRecord("10.0.0.2")}),
                  {"10.0.0.1", "10.0.0.2"}},
        ReplyCase{"SameRecordTwice",
                  FakeDnsServer::replyTo(query(), {FakeDnsServer::aRecord("10.0.0.9"), FakeDnsServer::aRecord("10.0.0.9")}),
                  {"10.0.0.9"}},
        ReplyCase{"LabelsEndingInPointer",
                  FakeDnsServer::replyTo(query(), {FakeDnsServer::aRecordWithLabelsAndPointer("www", "192.0.2.7"),
                                                   FakeDnsServer::aRecord("192.0.2.8")}),
                  {"192.0.2.7", "192.0.2.8"}},
        ReplyCase{"NameError", FakeDnsServer::replyTo(query(), {FakeDnsServer::aRecord("10.1.2.3")}, 3), {}},
        ReplyCase{"NoAnswers", FakeDnsServer::replyTo(query(), {}), {}},
        ReplyCase{"ShorterThanHeader", QByteArray::fromHex("1234818000010001"), {}},
        // A record whose data length runs past the end: the earlier record stays.
        ReplyCase{"TruncatedSecondRecord",
                  FakeDnsServer::replyTo(query(), {FakeDnsServer::aRecord("10.0.0.1"), FakeDnsServer::aRecord("10.0.0.2")})
                      .chopped(2),
                  {"10.0.0.1"}},
        // More answers announced than present.
        ReplyCase{"OverstatedAnswerCount",
                  withAnswerCount(FakeDnsServer::replyTo(query(), {FakeDnsServer::aRecord("10.0.0.1")}), 40),
                  {"10.0.0.1"}},
        // A label length that points past the end of the datagram.
        ReplyCase{"LabelPastTheEnd", QByteArray::fromHex("123481800001000100000000" "3f61"), {}},
        ReplyCase{"QuestionWithoutTypeAndClass",
                  withAnswerCount(FakeDnsServer::replyTo(query(), {}), 1).left(12 + 17) + QByteArray::fromHex("0001"),
                  {}},
        // An A record with a data length other than 4 is skipped by its length.
        ReplyCase{"OddLengthARecord",
                  FakeDnsServer::replyTo(query(), {QByteArray::fromHex("c00c" "0001" "0001" "00000e10" "0005" "0102030405"),
                                                   FakeDnsServer::aRecord("10.0.0.3")}),
                  {"10.0.0.3"}}),
    [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace solvane::net
