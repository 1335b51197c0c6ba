// The hand-over between launches: a later launch's link or show request
// reaches the running instance; anything else sent to its socket is dropped.
#include "platform/clock.h"
#include "platform/link_hand_over.h"
#include "platform/paths.h"
#include "platform/url_scheme_registration.h"
#include "support/scoped_env.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace solvane::platform {
namespace {

using test::waitUntil;

// Gives each test its own folder and socket name, and collects what the running instance delivers
// through its two signals.
class LinkHandOverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString name() const { return dir.path() + "/hand-over.sock"; }
    // Keeps what the running instance delivers.
    void record(LinkHandOver &running)
    {
        // The lambdas write to the fixture. The running instance is a local of the test body, so
        // it and its connections are gone before these members are.
        QObject::connect(&running, &DeepLinkSource::linkReceived, [this](const QString &link) { received << link; });
        QObject::connect(&running, &DeepLinkSource::showRequested, [this] { ++shows; });
    }

    QTemporaryDir dir;
    QStringList received;
    int shows = 0;
};

TEST_F(LinkHandOverTest, LinksAndShowRequestsReachTheRunningInstance)
{
    // The link of the first launch is kept as the initial link and not signalled, so the list of
    // received links below holds only what came through the socket.
    LinkHandOver running(QStringLiteral("ravozad://login?airport=A&token=T"));
    ASSERT_TRUE(running.listen(name()));
    EXPECT_EQ(running.initialLink(), QStringLiteral("ravozad://login?airport=A&token=T"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(name()).constData(), &info), 0);
    // The mask keeps the group and other bits: 0600 gives 0, while 0644 would leave 044.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may connect";

    record(running);

    EXPECT_TRUE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(QStringLiteral("ravozad://login?x=1"))));
    // Without a link the message is a plain show request, which must raise the counter and leave
    // the links alone.
    EXPECT_TRUE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1 && shows == 1; }));
    EXPECT_EQ(received, QStringList{"ravozad://login?x=1"});

    // Untrusted input: too long, unknown, or a link with a line break.
    const QByteArray tooLong = "link ravozad://login?t=" + QByteArray(LinkHandOver::kMaxMessageBytes, 'a');
    // These go straight to a socket, because handOver() refuses the overlong one before it is sent
    // and the listener's own check would stay untested.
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
    // Still the one link from the start, so nothing from the loop was delivered.
    EXPECT_EQ(received.size(), 1);
}

TEST_F(LinkHandOverTest, OneInstancePerNameAndAStaleSocketIsTakenOver)
{
    EXPECT_FALSE(LinkHandOver::handOver(name(), "show")) << "nobody runs yet";
    {
        LinkHandOver first(std::nullopt);
        ASSERT_TRUE(first.listen(name()));
        LinkHandOver second(std::nullopt);
        // The first instance is still listening here, so the name is taken. Both end with the
        // block, which leaves the name free for the next step.
        EXPECT_FALSE(second.listen(name()));
    }
    // A socket file left behind by an instance that ended without closing it.
    QFile stale(name());
    // An ordinary file at the socket's path is enough to stand in the way. The new instance has to
    // replace it, as nobody answers behind it.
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
    // The root is shared by the whole process, so the override is dropped before later tests run.
    Paths::overrideRoot(QString());
    EXPECT_NE(one, two);
    EXPECT_TRUE(one.endsWith(".sock"));

    // The scheme is compared without regard to case, the first match wins and the link comes back
    // as it was typed. The flag before it is skipped.
    EXPECT_EQ(linkFromArguments({"--flag", "RAVOZAD://login?a=1", "ravozad://x"}, "ravozad"),
              QStringLiteral("RAVOZAD://login?a=1"));
    EXPECT_EQ(linkFromArguments({"https://x"}, "ravozad"), std::nullopt);
}

constexpr uid_t kNobodyUid = 65534;

TEST_F(LinkHandOverTest, TheSocketNeverLiesInAFolderOtherUsersShare)
{
    Paths::overrideRoot(dir.path() + "/data");
    // The folder used whenever the runtime location is refused. It depends on the root, so it is
    // computed after the override.
    const QString privateFallback = QDir(Paths::appSupportDir()).absolutePath() + "/hand-over";
    struct Case {
        const char *label;
        const char *folder;       // below dir; nullptr: the runtime location is unknown
        QFile::Permissions mode;  // of that folder
        bool used;                // the socket lies in it
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const Case cases[] = {
        {"no runtime folder (Qt found none)", nullptr, {}, false},
        {"a shared temporary folder", "shared", owner | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther, false},
        {"a folder others may read", "readable", owner | QFile::ReadGroup | QFile::ExeGroup, false},
        {"the user's private runtime folder", "runtime", owner, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QString folder;
        if (c.folder) {
            folder = dir.path() + "/" + c.folder;
            ASSERT_TRUE(QDir().mkpath(folder));
            // The mode is set in a separate step because the one mkpath() gives depends on the
            // process's umask.
            ASSERT_TRUE(QFile::setPermissions(folder, c.mode));
        }
        // For the case without a folder the argument stays empty, which has to lead to the
        // fallback and not to an empty name.
        const QString name = LinkHandOver::serverNameIn(folder);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(QFileInfo(name).absolutePath(), c.used ? folder : privateFallback);
        // This holds for the fallback as well, so serverNameIn() must leave behind a folder that
        // exists and is closed to others.
        EXPECT_TRUE(LinkHandOver::isPrivateFolder(QFileInfo(name).absolutePath()));
    }
    // A link to a private folder is no private folder: it can be changed under us.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + "/runtime").constData(),
                        QFile::encodeName(dir.path() + "/link").constData()), 0);
    // The same target was accepted in the last case of the table, so the link alone makes the
    // difference.
    EXPECT_EQ(QFileInfo(LinkHandOver::serverNameIn(dir.path() + "/link")).absolutePath(), privateFallback);

    // The probe: no XDG_RUNTIME_DIR, and $TMPDIR/runtime-<user> taken by another user.
    if (::getuid() == 0) {
        // Both variables get their old values back at the end of the block.
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        const test::ScopedEnv temp("TMPDIR", QFile::encodeName(dir.path()));
        // For root this is the runtime-<user> folder that Qt looks for below the temporary folder.
        const QString taken = dir.path() + "/runtime-root";
        ASSERT_TRUE(QDir().mkpath(taken));
        // Giving a folder to another user needs root, hence the condition around this block.
        ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), kNobodyUid, kNobodyUid), 0);
        const QString name = LinkHandOver::serverName();
        EXPECT_EQ(QFileInfo(name).absolutePath(), privateFallback) << name.toStdString();
        EXPECT_NE(QFileInfo(name).absolutePath(), QDir::tempPath());
    }
    Paths::overrideRoot(QString());
}

TEST_F(LinkHandOverTest, NeitherEndTalksToAnotherUsersProcess)
{
    LinkHandOver running(std::nullopt);
    ASSERT_TRUE(running.listen(name()));
    record(running);

    // The sender finds the listener is not the user it expects, and sends nothing.
    EXPECT_FALSE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(QStringLiteral("ravozad://login?token=T1")),
                                        ::getuid() + 1));
    // The listener hears only its own user: it closes the connection unread.
    running.acceptOnlyUser(::getuid() + 1);
    {
        QLocalSocket sender;
        sender.connectToServer(name());
        ASSERT_TRUE(sender.waitForConnected(1000));
        sender.write(LinkHandOver::messageFor(QStringLiteral("ravozad://login?token=T2")));
        sender.flush();
        // The sender does not close the socket itself, so reaching this state means that the
        // listener did.
        EXPECT_TRUE(waitUntil([&] { return sender.state() == QLocalSocket::UnconnectedState; }));
    }
    running.acceptOnlyUser(::getuid());
    // The show request comes after both refused links. Once it has arrived, a link that had
    // slipped through would already be in the list.
    EXPECT_TRUE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return shows == 1; }));
    EXPECT_TRUE(received.isEmpty());
}

// The probe itself: a listener that another user started where the socket
// would be receives nothing, the token least of all.
TEST_F(LinkHandOverTest, AListenerOfAnotherUserIsSentNothing)
{
    if (::getuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run a listener as another user";
    // A temporary folder is open to its owner only, but the listener below runs as another user
    // and has to create its socket in it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    // It prints "ready" once it listens, so the test does not connect too early. It then reads to
    // the end of the connection and prints every byte it got. Waiting 20 s for a connection and 5
    // s for data stays within the 30 s the test allows.
    const char *listener = R"(
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(1)
print("ready", flush=True)
server.settimeout(20)
connection, _ = server.accept()
connection.settimeout(5)
data = b""
try:
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
except OSError:
    pass
print("received:" + repr(data), flush=True)
)";
    QProcess other;
    other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", listener,
                            name()});
    ASSERT_TRUE(other.waitForStarted(5000));
    // An early exit also ends the wait, and the error output in the next check then tells why.
    ASSERT_TRUE(waitUntil([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; }));
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("ready")) << other.readAllStandardError().toStdString();

    EXPECT_FALSE(LinkHandOver::handOver(name(), LinkHandOver::messageFor(QStringLiteral("ravozad://login?token=SECRET"))));
    ASSERT_TRUE(other.waitForFinished(30000));
    const QByteArray heard = other.readAllStandardOutput();
    // The line is printed only after a connection was accepted. It therefore shows that the sender
    // did connect, looked at the peer and left without writing.
    EXPECT_EQ(heard.trimmed(), QByteArray("received:b''"));
    EXPECT_FALSE(heard.contains("SECRET"));
}

TEST_F(LinkHandOverTest, OnlyAMessageItsSenderEndedIsDelivered)
{
    ManualClock clock;
    // Installed before the instance exists, so the time limits of its connections run on this
    // clock and pass only when the test advances it.
    Clock::setInstance(&clock);
    LinkHandOver running(std::nullopt);
    ASSERT_TRUE(running.listen(name()));
    record(running);

    struct Case {
        const char *label;
        QByteArray message;
        bool senderCloses; // false: the sender stays until the limit cuts it off
        bool delivered;
    };
    // The line break marks the end of a message. Without it neither the time limit nor a closed
    // connection delivers what has arrived, so a token cut short is not used. With it the sender
    // may stay connected. Text after the break spoils the whole message, so T5 gives neither a
    // link nor a show request.
    const Case cases[] = {
        {"still open at the limit", "link ravozad://login?airport=A&token=0123456789", false, false},
        {"closed before its end", "link ravozad://login?airport=A&token=01234", true, false},
        {"ended, the sender still there", "link ravozad://login?token=T3\n", false, true},
        {"ended and closed", "link ravozad://login?token=T4\n", true, true},
        {"more after its end", "link ravozad://login?token=T5\nshow\n", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QLocalSocket socket;
        socket.connectToServer(name());
        ASSERT_TRUE(socket.waitForConnected(1000));
        // The timer count makes the server's state visible: one while it holds the connection,
        // none when it has finished with it.
        ASSERT_TRUE(waitUntil([&] { return clock.activeTimerCount() == 1; })) << "the server took the connection";
        socket.write(c.message);
        ASSERT_TRUE(socket.waitForBytesWritten(1000));
        if (c.senderCloses) {
            socket.disconnectFromServer();
        } else if (!c.delivered) {
            // The bytes reach the server before its limit passes.
            waitUntil([] { return false; }, std::chrono::milliseconds(200));
            clock.advance(LinkHandOver::kMessageLimit);
        }
        ASSERT_TRUE(waitUntil([&] { return clock.activeTimerCount() == 0; })) << "the server is done with it";
        EXPECT_EQ(received.size(), c.delivered ? 1 : 0);
        // The expected count is per case, so each one starts with an empty list.
        received.clear();
    }
    EXPECT_EQ(shows, 0);
    // The clock is a local object and must not stay installed after the test.
    Clock::setInstance(nullptr);
}

TEST(UrlSchemeRegistrationTest, TheDesktopEntryOpensLinksWithThisProgram)
{
    const QString entry = UrlSchemeRegistration::desktopEntry("/opt/So lvane/bin/Solvane", "ravozad");
    // The space in the path calls for quotes. The %u that receives the link stays outside them, as
    // a field code is not allowed within a quoted argument.
    EXPECT_TRUE(entry.contains("Exec=\"/opt/So lvane/bin/Solvane\" %u\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/ravozad;\n"));
    // Two layers of escaping apply: quoting puts a backslash before the quote and the dollar sign,
    // and the entry's string format doubles that backslash. So /a"b$c gets two backslashes before
    // each of the two characters.
    EXPECT_EQ(UrlSchemeRegistration::quotedExecArgument("/a\"b$c"), "\"/a\\\\\"b\\\\$c\"");
    // A path without special characters stays unquoted. Index 3 is the fourth line of the entry.
    EXPECT_EQ(UrlSchemeRegistration::desktopEntry("/usr/bin/Solvane", "ravozad").section('\n', 3, 3), "Exec=/usr/bin/Solvane %u");
}

} // namespace
} // namespace solvane::platform
