// Which hosts of outside addresses lead to this computer or its network, and
// which addresses a browser may be sent to.
#include "net/local_host.h"

#include <gtest/gtest.h>

namespace solvane::net {
namespace {

TEST(LocalHostTest, LoopbackAndLocalNetworkHosts)
{
    struct Case {
        const char *host; // as QUrl::host gives it
        bool loopback;
        bool local;
    };
    const Case cases[] = {
        {"localhost", true, true},
        {"LOCALHOST", true, true},
        {"localhost.", true, true},
        {"app.localhost", true, true},
        {"127.0.0.1", true, true},
        {"127.255.0.9", true, true},
        {"::1", true, true},
        {"::ffff:127.0.0.1", true, true},
        {"0.0.0.0", false, true},
        {"::", false, true},
        {"10.1.2.3", false, true},
        {"172.16.0.1", false, true},
        {"172.31.255.255", false, true},
        {"192.168.0.5", false, true},
        {"169.254.169.254", false, true},
        {"fe80::1", false, true},
        {"fd00::1", false, true},
        {"::ffff:10.0.0.1", false, true},
        {"172.32.0.1", false, false},
        {"172.15.0.1", false, false},
        {"8.8.8.8", false, false},
        {"2001:db8::1", false, false},
        {"example.com", false, false},
        {"10.example.com", false, false},
        {"localhost.example.com", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(LocalHost::isLoopback(QString::fromLatin1(c.host)), c.loopback);
        EXPECT_EQ(LocalHost::isLocalNetwork(QString::fromLatin1(c.host)), c.local);
    }
}

TEST(LocalHostTest, SecureWebAddressesAreHttpsOrPlainHttpToThisComputer)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://dl.example/a.dmg", true},
        {"HTTPS://dl.example/", true},
        {"http://dl.example/a.zip", false},
        {"http://127.0.0.1:18480/a", true},
        {"http://localhost./a", true},
        {"http://[::1]/a", true},
        {"http://192.168.1.1/a", false},
        {"https:///no-host", false},
        {"ftp://dl.example/a", false},
        {"file:///etc/passwd", false},
    };
    // Strict parsing keeps QUrl from repairing a malformed address before it is judged.
    for (const auto &[url, secure] : cases)
        EXPECT_EQ(LocalHost::isSecureWebAddress(QUrl(QString::fromLatin1(url), QUrl::StrictMode)), secure) << url;
}

} // namespace
} // namespace solvane::net
