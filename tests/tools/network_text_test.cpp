// The tools' pure rules, one table each: addresses, labels, ping output,
// ports, ping hosts, permission refusals and the Wi-Fi score.
#include "l10n/app_locale.h"
#include "tools/network_text.h"

#include "iputils_output.h"

#include <gtest/gtest.h>

namespace solvane::tools {
namespace {

class NetworkTextTest : public ::testing::Test {
protected:
    // The expected labels and ratings are English, so the language must not depend on the machine.
    void SetUp() override { l10n::setAppLocale(QLocale(QLocale::English)); }
};

TEST_F(NetworkTextTest, PrivateAddressesAreKnownByTheirPrefixOnly)
{
    struct Case {
        const char *address;
        bool isPrivate;
    };
    const Case cases[] = {
        {"10.1.2.3", true},        {"192.168.0.1", true}, {"172.16.0.1", true},  {"172.31.255.255", true},
        {"10.abc", true}, // only the prefix is looked at
        {"172.15.0.1", false},     {"172.32.0.1", false}, {"100.64.0.1", false}, {"172.16.1", false},
        {"172.x.0.1", false}, // a part that is no number counts as 0
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPrivateIPv4(QString::fromLatin1(c.address)), c.isPrivate) << c.address;
}

TEST_F(NetworkTextTest, NetworkTypesAreLabelledOnceInListOrder)
{
    using T = ConnectionType;
    struct Case {
        QList<T> types;
        const char *expected;
    };
    // A repeated type is named once, at its first place. A single none anywhere in the list
    // overrides the rest, so Wi-Fi together with none is "Not detected".
    const Case cases[] = {
        {{T::wifi, T::vpn}, "Wi-Fi, VPN"},
        {{T::wifi, T::wifi}, "Wi-Fi"},
        {{T::ethernet, T::bluetooth, T::mobile, T::other}, "Ethernet, Bluetooth Network, Mobile Network, Other"},
        {{}, "Not detected"},
        {{T::wifi, T::none}, "Not detected"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describeNetworkTypes(c.types), QString::fromLatin1(c.expected)) << c.expected;
}

TEST_F(NetworkTextTest, LocalAddressesLeaveOutLoopbackAndLinkLocalAndSortAsText)
{
    const QList<QHostAddress> found{QHostAddress(QStringLiteral("9.0.0.1")), QHostAddress(QStringLiteral("127.0.0.1")),
                                    QHostAddress(QStringLiteral("10.0.0.2")), QHostAddress(QStringLiteral("169.254.3.4")),
                                    QHostAddress(QStringLiteral("9.0.0.1")), QHostAddress(QStringLiteral("::1"))};
    EXPECT_EQ(localIPv4Addresses(found), (QStringList{QStringLiteral("10.0.0.2"), QStringLiteral("9.0.0.1")}));
}

TEST_F(NetworkTextTest, PingLatencyComesFromAReplyOrAnAverageLine)
{
    struct Case {
        const char *output;
        std::optional<QString> latency;
    };
    // The wordings of several systems and languages, in either case. The value is given back with
    // one space before "ms" however it was written, and "<1ms" counts as 1. Where a line has
    // minimum, maximum and average, the average is taken: the second number in
    // 0.055/0.073/0.090/0.012.
    const Case cases[] = {
        {"64 bytes from 1.1.1.1: icmp_seq=1 ttl=57 time=14.2 ms", QStringLiteral("14.2 ms")},
        {"Reply from 10.0.0.1: bytes=32 time<1ms TTL=64", QStringLiteral("1 ms")},
        {"REPLY TIME=7 ms", QStringLiteral("7 ms")},
        {"来自 1.1.1.1 的回复: 字节=32 时间=5ms TTL=57", QStringLiteral("5 ms")},
        {"Minimum = 10ms, Maximum = 14ms, Average = 12ms", QStringLiteral("12 ms")},
        {"平均 = 9ms", QStringLiteral("9 ms")},
        {"4 packets transmitted, 0 received, 100% packet loss", std::nullopt},
        {"", std::nullopt},
        // The summary alone: its average.
        {"rtt min/avg/max/mdev = 0.055/0.073/0.090/0.012 ms", QStringLiteral("0.073 ms")},
        {"round-trip min/avg/max/stddev = 9.1/10.5/12.0/1.2 ms", QStringLiteral("10.5 ms")},
    };
    // Read as UTF-8, since some rows hold Chinese text.
    for (const Case &c : cases)
        EXPECT_EQ(parsePingLatency(QString::fromUtf8(c.output)), c.latency) << c.output;
}

TEST_F(NetworkTextTest, PingLatencyNeverComesFromTheRunsLength)
{
    struct Case {
        const char *label;
        QString output;
        std::optional<QString> latency;
    };
    // The tally writes "time 3067ms" with a space where a reply has "=" or "<", and the length of
    // the run must not be taken for a latency, in capitals either. With both replies and a summary
    // present the first reply wins: 0.076 ms, not the average of 0.073 ms.
    const Case cases[] = {
        {"every echo answered by an error", QString::fromLatin1(test_output::kIputilsUnreachable), std::nullopt},
        // Echoes lost without an error message: the tally has no "+N errors".
        {"every echo lost", QStringLiteral("PING 192.0.2.9 (192.0.2.9) 56(84) bytes of data.\n\n"
                                           "--- 192.0.2.9 ping statistics ---\n"
                                           "4 packets transmitted, 0 received, 100% packet loss, time 3067ms\n"),
         std::nullopt},
        {"the tally in capitals", QStringLiteral("4 PACKETS TRANSMITTED, 0 RECEIVED, 100% PACKET LOSS, TIME 3067MS"),
         std::nullopt},
        {"loopback: the first reply", QString::fromLatin1(test_output::kIputilsLoopback), QStringLiteral("0.076 ms")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsePingLatency(c.output), c.latency) << c.label;
}

TEST_F(NetworkTextTest, TcpingPortIsDecimalOrHexadecimalWithinRange)
{
    struct Case {
        const char *text;
        std::optional<int> port;
    };
    // 0x1BB is 256 + 11 * 16 + 11 = 443. Spaces around the number and a plus sign are accepted,
    // spaces inside it are not. 1 and 65535 are the outermost ports, with 0 and 65536 refused just
    // beyond them. The number of twenty-three digits must be refused too, not wrapped into some
    // valid port.
    const Case cases[] = {
        {"443", 443},      {" 443 ", 443},        {"65535", 65535},   {"1", 1},
        {"010", 10}, // never octal
        {"0x1BB", 443},    {"0X1bb", 443},        {"+80", 80},        {"-80", std::nullopt},
        {"0", std::nullopt}, {"65536", std::nullopt}, {"", std::nullopt}, {"http", std::nullopt},
        {"44 3", std::nullopt}, {"443.0", std::nullopt}, {"0x", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tcpingPort(QString::fromLatin1(c.text)), c.port) << c.text;
}

TEST_F(NetworkTextTest, PingHostIsAnAddressOrAHostNameNeverAnOption)
{
    struct Case {
        const char *host;
        bool accepted;
    };
    // The host is handed to ping as an argument, where a leading dash would make it an option;
    // "-c9.example" is therefore refused although a host name may contain each of its characters.
    // The row "host\n" guards against a pattern whose end anchor also matches before a final
    // newline.
    const Case cases[] = {
        {"1.1.1.1", true}, {"::1", true},         {"example.com", true}, {"my_host-01.lan", true},
        {"-f", false},     {"a b", false},        {"", false},           {"host\tname", false},
        {"host\n", false}, {"-c9.example", false}, {"a;b", false},        {"ex%ample", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPingHost(QString::fromLatin1(c.host)), c.accepted) << c.host;
}

TEST_F(NetworkTextTest, PermissionRefusalsAreRecognised)
{
    struct Case {
        const char *output;
        bool refused;
    };
    // Matched without regard to case, in the wordings of different systems. These decide whether a
    // failed DNS flush shows the administrator tip, so a service that was not found must not
    // match: more rights would not help there.
    const Case cases[] = {
        {"Operation not permitted", true},
        {"killall: PERMISSION DENIED", true},
        {"Access is denied.", true},
        {"The requested operation requires elevation.", true},
        {"Please run as administrator", true},
        {"Failed to flush caches: Access denied", true},
        {"Interactive authentication required.", true},
        {"Failed to flush caches: Unit dbus-org.freedesktop.resolve1.service not found.", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPermissionError(QString::fromLatin1(c.output)), c.refused) << c.output;
}

TEST_F(NetworkTextTest, WifiRiskScoreAndRating)
{
    struct Case {
        bool dns;
        bool publicAddress;
        QStringList local;
        int score;
        const char *rating;
    };
    // Each score starts from 100 and loses 40 without DNS, 20 without a public address and 30 when
    // there are local addresses but none is private. One private address is enough, so the third
    // row loses only 20. The last row would come to 100 - 40 - 20 - 30 = 10, but the score does
    // not go below 30.
    const Case cases[] = {
        {true, true, {QStringLiteral("192.168.1.5")}, 100, "Low Risk"},
        {true, true, {QStringLiteral("100.64.0.2")}, 70, "Medium Risk"},
        {true, false, {QStringLiteral("10.0.0.3"), QStringLiteral("100.64.0.2")}, 80, "Medium Risk"},
        {false, true, {}, 60, "High Risk"},
        {false, false, {}, 40, "High Risk"},
        {false, false, {QStringLiteral("8.8.8.8")}, 30, "High Risk"},
    };
    for (const Case &c : cases) {
        const int score = wifiRiskScore(c.dns, c.publicAddress, c.local);
        EXPECT_EQ(score, c.score) << c.local.join(',').toStdString();
        // The rating is taken from the score just computed. The rows place 70 and 80 in the medium
        // range and 60 already in the high one.
        EXPECT_EQ(wifiRiskRating(score), QString::fromLatin1(c.rating)) << score;
    }
}

} // namespace
} // namespace solvane::tools
