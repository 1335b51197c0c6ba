// The clean-up of stale temporary files: only old "*_*.tmp" regular files
// directly in the application's own temporary folder go, and a link is never
// followed.
#include "account/temp_file_cleaner.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utime.h>

#include <unistd.h>

namespace solvane::test {
namespace {

using namespace std::chrono_literals;

class TempFileCleanerTest : public IsolatedEnvironment {
protected:
    void SetUp() override
    {
        IsolatedEnvironment::SetUp();
        // File ages are set against this clock, so the cleaner has to read the same one.
        platform::Clock::setInstance(&clock);
        ASSERT_TRUE(outside.isValid());
    }
    void TearDown() override
    {
        // Cleared before the fixture and its clock are destroyed.
        platform::Clock::setInstance(nullptr);
        IsolatedEnvironment::TearDown();
    }

    // A file with content, last changed `age` before the clock's now.
    static void writeFile(const QString &path, const QByteArray &content, std::chrono::hours age,
                          const platform::ManualClock &clock)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closed before the times are set, because a write that is flushed at closing would make
        // the file look new again.
        file.close();
        // The age is turned into seconds: 25 h are 90000 s, taken from the clock's seconds.
        const time_t when = time_t(clock.nowMs() / 1000 - std::chrono::seconds(age).count());
        const struct utimbuf times{when, when};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }

    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    // A folder apart from the application's own, for files that no clean-up may change.
    QTemporaryDir outside;
};

TEST_F(TempFileCleanerTest, OnlyOldNamedRegularFilesOfItsOwnFolderGo)
{
    const QString dir = platform::Paths::appTempDir();
    // Guards the test itself: if the application used the shared folder directly, the check on the
    // shared file below would prove nothing.
    EXPECT_NE(QDir(dir).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(dir.startsWith(root())) << "the application's own folder";
    const QByteArray secret("outside content");
    const QString outsideFile = outside.path() + "/victim_a.tmp";
    writeFile(outsideFile, secret, 48h, clock);

    struct Case {
        const char *name;
        std::chrono::hours age;
        bool deleted;
    };
    // The ages 23 h and 25 h enclose the limit. The other survivors are old enough and differ from
    // a match by name alone.
    const Case cases[] = {
        {"a_b.tmp", 25h, true},
        {"empty_file.tmp", 30h, true},
        {"ab.tmp", 25h, false},    // no underscore
        {"a_b.txt", 25h, false},   // another ending
        {"a_b.tmp.bak", 25h, false},
        {"young_one.tmp", 23h, false},
    };
    for (const Case &c : cases)
        writeFile(dir + "/" + c.name, QByteArray(c.name) == "empty_file.tmp" ? QByteArray() : QByteArray("x"), c.age, clock);
    // The folder's own name fits the pattern too, and so does the old file in it. Neither makes
    // the cleaner enter it.
    ASSERT_TRUE(QDir(dir).mkpath("sub_dir.tmp"));
    writeFile(dir + "/sub_dir.tmp/inner_file.tmp", "inner", 48h, clock);
    // A link named like a stale file, pointing at another program's file.
    const QString link = dir + "/link_to.tmp";
    // The link's target is 48 h old and also has a matching name, so a cleaner that followed links
    // would take it for stale.
    ASSERT_EQ(::symlink(QFile::encodeName(outsideFile).constData(), QFile::encodeName(link).constData()), 0);
    // The system's shared folder is not looked at.
    const QString shared = QDir::tempPath() + "/solvane_cleaner_test_" + QString::number(::getpid()) + ".tmp";
    // Old and named to fit the pattern, so only its folder keeps it. The process id keeps test
    // runs that overlap from sharing the name.
    writeFile(shared, "shared", 48h, clock);

    runTask(account::TempFileCleaner::instance().cleanupTempFiles());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(dir + "/" + c.name), !c.deleted);
    }
    EXPECT_TRUE(QFileInfo::exists(dir + "/sub_dir.tmp/inner_file.tmp"));
    // Asks about the link itself, since exists() would follow it and answer for the target.
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "a link is not one of the application's files";
    QFile target(outsideFile);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), secret) << "the link's target is untouched";
    EXPECT_TRUE(QFileInfo::exists(shared));
    // This folder is outside the fixture's own, so the test removes its file itself.
    QFile::remove(shared);
}

TEST_F(TempFileCleanerTest, SecureDeleteRemovesTheFileButNeverFollowsALink)
{
    const QString dir = platform::Paths::appTempDir();
    const QString file = dir + "/plain_file.tmp";
    // The age is zero: deleting by name does not ask how old the file is, unlike the clean-up.
    writeFile(file, QByteArray(100'000, 'z'), 0h, clock);
    runTask(account::TempFileCleaner::instance().secureDeleteFile(file));
    EXPECT_FALSE(QFileInfo::exists(file));

    const QString target = outside.path() + "/kept";
    writeFile(target, "kept", 0h, clock);
    const QString link = dir + "/another_link.tmp";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    runTask(account::TempFileCleaner::instance().secureDeleteFile(link));
    // Checks the target alone. Whether the link's own name stays is left open here.
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));

    // A missing file is no failure.
    runTask(account::TempFileCleaner::instance().secureDeleteFile(dir + "/missing_file.tmp"));
}

// The probe: a hard link in the application's folder to a file outside it.
// The link's name goes; the file it shares keeps every byte.
TEST_F(TempFileCleanerTest, AHardLinkLosesItsNameButTheFileItSharesIsNotOverwritten)
{
    const QString dir = platform::Paths::appTempDir();
    struct Case {
        const char *label;
        const char *name;
        bool throughCleanUp; // else secureDeleteFile on the name
    };
    const Case cases[] = {
        {"stale, found by the clean-up", "hard_link.tmp", true},
        {"deleted by name", "another_hard_link.tmp", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray secret("another program's content");
        const QString victim = outside.path() + "/" + c.name + ".victim";
        // A hard link shares the file's times, so the 48 h set here make the link stale for the
        // clean-up as well.
        writeFile(victim, secret, 48h, clock);
        const QString link = dir + "/" + c.name;
        // Both names now stand for the same data. Overwriting through the application's name
        // before removing it would destroy the other program's content.
        ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()), 0);

        if (c.throughCleanUp)
            runTask(account::TempFileCleaner::instance().cleanupTempFiles());
        else
            runTask(account::TempFileCleaner::instance().secureDeleteFile(link));

        // Unlike the symbolic link above, this name is a regular file and does go. Removing it
        // takes away one name and leaves the data to the other.
        EXPECT_FALSE(QFileInfo::exists(link)) << "the application's name is removed";
        QFile target(victim);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), secret);
    }
}

} // namespace
} // namespace solvane::test
