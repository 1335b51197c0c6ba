// The hand-over between launches: a later launch's link or show request
// reaches the running instance; anything else sent to its socket is dropped.
#include "platform/link_hand_over.h"
#include "platform/paths.h"
#include "platform/url_scheme_registration.h"
#include "support/test_env.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace solvane::platform {
namespace {

using test::waitUntil;

class LinkHandOverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString name() const { return dir.path() + "/hand-over.sock"; }

    QTemporaryDir dir;
};

TEST_F(LinkHandOverTest, LinksAndShowRequestsReachTheRunningInstance)
{
    LinkHandOver running(QStringLiteral("ravozad://login?airport=A&token=T"));
    ASSERT_TRUE(running.listen(name()));
    EXPECT_EQ(running.initialLink(), QStringLiteral("ravozad://login?airport=A&token=T"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(name()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may connect";

    QStringList received;
    int shows = 0;
    QObject::connect(&running, &DeepLinkSource::linkReceived, [&](const QString &link) { received << link; });
    QObject::connect(&running, &DeepLinkSource::showRequested, [&] { ++shows; });

    EXPECT_TRUE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(QStringLiteral("ravozad://login?x=1"))));
    EXPECT_TRUE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1 && shows == 1; }));
    EXPECT_EQ(received, QStringList{"ravozad://login?x=1"});

    // Untrusted input: too long, unknown, or a link with a line break.
    const QByteArray tooLong = "link ravozad://login?t=" + QByteArray(LinkHandOver::kMaxMessageBytes, 'a');
    for (const QByteArray &message :
         {tooLong, QByteArray("open ravozad://login"), QByteArray("link ravozad://a\nb"), QByteArray("link "),
          QByteArray("shows")}) {
        QLocalSocket socket;
        socket.connectToServer(name());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(message);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
    EXPECT_FALSE(LinkHandOver::handOver(name(), tooLong)) << "the sender refuses it too";
    // The last one is marked by a show request that follows it.
    EXPECT_TRUE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return shows == 2; }));
    EXPECT_EQ(received.size(), 1);
}

TEST_F(LinkHandOverTest, OneInstancePerNameAndAStaleSocketIsTakenOver)
{
    EXPECT_FALSE(LinkHandOver::handOver(name(), "show")) << "nobody runs yet";
    {
        LinkHandOver first(std::nullopt);
        ASSERT_TRUE(first.listen(name()));
        LinkHandOver second(std::nullopt);
        EXPECT_FALSE(second.listen(name()));
    }
    // A socket file left behind by an instance that ended without closing it.
    QFile stale(name());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    LinkHandOver next(std::nullopt);
    EXPECT_TRUE(next.listen(name()));
}

TEST_F(LinkHandOverTest, TheNameFollowsTheDataFolder)
{
    Paths::overrideRoot(dir.path() + "/one");
    const QString one = LinkHandOver::serverName();
    Paths::overrideRoot(dir.path() + "/two");
    const QString two = LinkHandOver::serverName();
    Paths::overrideRoot(QString());
    EXPECT_NE(one, two);
    EXPECT_TRUE(one.endsWith(".sock"));

    EXPECT_EQ(linkFromArguments({"--flag", "RAVOZAD://login?a=1", "ravozad://x"}, "ravozad"),
              QStringLiteral("RAVOZAD://login?a=1"));
    EXPECT_EQ(linkFromArguments({"https://x"}, "ravozad"), std::nullopt);
}

TEST(UrlSchemeRegistrationTest, TheDesktopEntryOpensLinksWithThisProgram)
{
    const QString entry = UrlSchemeRegistration::desktopEntry("/opt/So lvane/bin/Solvane", "ravozad");
    EXPECT_TRUE(entry.contains("Exec=\"/opt/So lvane/bin/Solvane\" %u\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/ravozad;\n"));
    EXPECT_EQ(UrlSchemeRegistration::quotedExecArgument("/a\"b$c"), "\"/a\\\\\"b\\\\$c\"");
    EXPECT_EQ(UrlSchemeRegistration::desktopEntry("/usr/bin/Solvane", "ravozad").section('\n', 3, 3), "Exec=/usr/bin/Solvane %u");
}

} // namespace
} // namespace solvane::platform
