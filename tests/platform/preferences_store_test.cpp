/*
 * Writes preferences, opens the file again and compares, and does the same with files that cannot
 * be read as a store. Some tests open a store on a path of their own, others use the process-wide
 * one; setting its instance to null makes the next use read the file afresh. The hook for
 * unreadable files is also process-wide, so tests that install one remove it before the list it
 * captures goes away.
 */
#include "platform/paths.h"
#include "platform/preferences_store.h"
#include "support/test_env.h"
#include "util/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <limits>

using namespace solvane;
using solvane::platform::PreferencesStore;

class PreferencesStoreTest : public test::IsolatedEnvironment {};

TEST_F(PreferencesStoreTest, KeepsTypesAcrossReopen)
{
    {
        // This store is closed with the block, so the values below can only come from the file.
        auto store = PreferencesStore::open(platform::Paths::preferencesFile());
        store->setBool("flag", true);
        // Text that looks like a boolean must come back as a string and not turn into one.
        store->setString("text", "true");
        store->setInt("number", 42);
        store->setStringList("list", {"a", "b"});
    }
    auto store = PreferencesStore::open(platform::Paths::preferencesFile());
    EXPECT_EQ(store->getBool("flag"), true);
    EXPECT_EQ(store->getString("text"), QString("true"));
    EXPECT_EQ(store->getInt("number"), 42);
    EXPECT_EQ(store->getStringList("list"), QStringList({"a", "b"}));
}

TEST_F(PreferencesStoreTest, WrongTypeReadsAsAbsent)
{
    // Each key holds a type its name does not suggest. The getters return nothing instead of
    // converting, just as they do for a key that was never set.
    preferences().setString("flag", "yes");
    preferences().setBool("text", false);
    EXPECT_FALSE(preferences().getBool("flag").has_value());
    EXPECT_FALSE(preferences().getString("text").has_value());
    EXPECT_FALSE(preferences().getStringList("flag").has_value());
    EXPECT_FALSE(preferences().getInt("missing").has_value());
}

TEST_F(PreferencesStoreTest, FileIsOwnerOnly)
{
    // The write makes sure that there is a file whose mode can be checked.
    preferences().setString("k", "v");
    const auto permissions = QFileInfo(platform::Paths::preferencesFile()).permissions();
    EXPECT_TRUE(permissions & QFile::ReadOwner);
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened from comparing equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opens the store in a worker so that an open which blocks fails the test
// instead of hanging it: a writer on the FIFO releases the blocked reader.
std::unique_ptr<PreferencesStore> openWithoutHanging(const QString &path)
{
    // The async policy forces a thread of its own. A deferred call would run only in get() and
    // block the test after all.
    auto opening = std::async(std::launch::async, [path] { return PreferencesStore::open(path); });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "opening the store blocked";
        // Without O_NONBLOCK this open could hang too, if no reader has the FIFO open.
        const int writer = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    // get() waits for the worker without a limit, so a blocked reader has to be released before
    // this line.
    return opening.get();
}

} // namespace

TEST_F(PreferencesStoreTest, UnreadableFileIsSetAsideAndNeverOverwritten)
{
    using MakeFile = std::function<void(const QString &path)>;
    const auto withBytes = [](QByteArray bytes) -> MakeFile {
        // The bytes are copied into the returned function, as it runs long after withBytes() has
        // returned.
        return [bytes](const QString &path) { writeFile(path, bytes); };
    };
    struct Case {
        const char *label;
        MakeFile make;
        bool regular;
    };
    // The content begins with a zero byte, so it is passed on with an explicit length. A plain C
    // string would end at once; the 1 taken off leaves out the terminator.
    static constexpr char kBinary[] = "\x00\xff\xfe binary";
    const std::vector<Case> cases{
        {"truncated", withBytes(R"({"session_token": "tok", "theme_mode": "li)"), true},
        {"garbage", withBytes(QByteArray(kBinary, sizeof kBinary - 1)), true},
        {"JSON that is no object", withBytes(R"(["session_token"])"), true},
        {"FIFO", [](const QString &path) { ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0644), 0); }, false},
    };
    QStringList reports;
    PreferencesStore::setUnreadableFileHook([&reports](const QString &report) { reports.append(report); });
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        reports.clear();
        const QString dir = root() + "/" + test.label;
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = dir + "/preferences.json";
        test.make(path);
        // Read before the store touches the file. A FIFO is left out because reading it would wait
        // for a writer.
        const QByteArray before = test.regular ? readFile(path) : QByteArray();
        test::LogCapture log;

        auto store = openWithoutHanging(path);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->keys().isEmpty());
        // The System filter is needed for the FIFO, which Qt does not list among ordinary entries.
        const QStringList aside = QDir(dir).entryList({"preferences.json.unreadable-*"}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1) << "set aside next to the store";
        const QString asidePath = dir + "/" + aside.first();
        struct stat asideStat {};
        // lstat looks at the entry itself without opening it, so it works on the FIFO as well.
        ASSERT_EQ(::lstat(asidePath.toLocal8Bit().constData(), &asideStat), 0);
        // The mode is tightened whatever it was before: the FIFO is created with 0644 and must end
        // as 0600.
        EXPECT_EQ(asideStat.st_mode & 07777, 0600u);
        EXPECT_EQ(S_ISREG(asideStat.st_mode), test.regular);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.first().contains(aside.first())) << reports.first().toStdString();
        EXPECT_TRUE(log.contains("[Preferences] ")) << log.lines().join('\n').toStdString();

        // This write creates the new file. The bytes set aside must survive it, since they may be
        // all that is left of the user's settings.
        store->setString("theme_mode", "dark");
        if (test.regular) {
            EXPECT_EQ(readFile(asidePath), before);
        }
        auto reopened = PreferencesStore::open(path);
        // Only the new key is there; nothing was salvaged from the damaged file.
        EXPECT_EQ(reopened->keys(), QStringList({"theme_mode"}));
        EXPECT_EQ(reports.size(), 1) << "a readable store is not reported";
    }
    PreferencesStore::setUnreadableFileHook({});
}

TEST_F(PreferencesStoreTest, UnreadableProcessStoreIsReportedOnceTheHookIsInstalled)
{
    // The process-wide store opens before start-up installs the hook; the
    // report waits for it instead of being lost.
    PreferencesStore::setInstance(nullptr);
    const QByteArray unreadable = R"({"session_token": "tok",)";
    writeFile(platform::Paths::preferencesFile(), unreadable);
    // The first use after the reset opens the unreadable file while no hook is installed.
    preferences().setBool("flag", true);
    EXPECT_EQ(preferences().keys(), QStringList({"flag"}));

    QStringList reports;
    PreferencesStore::setUnreadableFileHook([&reports](const QString &report) { reports.append(report); });
    // Removed at once: installing the hook must already have delivered the waiting report, and
    // removing it must not deliver another.
    PreferencesStore::setUnreadableFileHook({});
    ASSERT_EQ(reports.size(), 1);
    const QStringList aside =
        QDir(QFileInfo(platform::Paths::preferencesFile()).path()).entryList({"preferences.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(reports.first().contains(aside.first()));
    EXPECT_EQ(readFile(QFileInfo(platform::Paths::preferencesFile()).path() + "/" + aside.first()), unreadable);
}

TEST_F(PreferencesStoreTest, AbsentFileIsAnEmptyStore)
{
    // The folder does not exist either. A first start like this is no damage, so nothing is
    // reported or set aside.
    const QString path = root() + "/fresh/preferences.json";
    QStringList reports;
    PreferencesStore::setUnreadableFileHook([&reports](const QString &report) { reports.append(report); });
    auto store = PreferencesStore::open(path);
    PreferencesStore::setUnreadableFileHook({});
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(QDir(root() + "/fresh").entryList({"*.unreadable-*"}), QStringList());
}

TEST_F(PreferencesStoreTest, IntegersKeepTheirValueWhenAnotherKeyIsWritten)
{
    struct Case {
        const char *key;
        const char *text;
        std::optional<qint64> asInt;
    };
    // The values lie around the limits of a signed 64-bit integer. One above the maximum, getInt()
    // returns nothing, yet the digits must survive in the file. A detour through double would
    // already turn 9223372036854775807 into 9223372036854775808.
    const std::vector<Case> cases{
        {"uint64_max", "18446744073709551615", std::nullopt},
        {"above_int64", "9223372036854775808", std::nullopt},
        {"int64_max", "9223372036854775807", std::numeric_limits<qint64>::max()},
        {"int64_min", "-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"negative", "-42", -42},
        {"zero", "0", 0},
    };
    QByteArray file = "{";
    for (const Case &test : cases)
        file += QByteArray("\"") + test.key + "\": " + test.text + ",";
    file += R"("other": "before"})";
    // The old instance goes before the file is written, so that the next use loads these numbers.
    PreferencesStore::setInstance(nullptr);
    writeFile(platform::Paths::preferencesFile(), file);

    // Changing one key writes the whole file again, and that is where untouched numbers could lose
    // digits.
    preferences().setString("other", "after");
    const auto written = util::parseJson(readFile(platform::Paths::preferencesFile()).toStdString());
    ASSERT_TRUE(written && written->is_object());
    for (const Case &test : cases) {
        SCOPED_TRACE(test.key);
        ASSERT_TRUE(written->contains(test.key));
        // Compares the digits as text, which also covers values that do not fit the getter's type.
        EXPECT_EQ((*written)[test.key].dump(), test.text);
        EXPECT_EQ(preferences().getInt(test.key), test.asInt);
    }
    EXPECT_EQ((*written)["other"], "after");
}

TEST_F(PreferencesStoreTest, RemoveDeletesKey)
{
    preferences().setString("k", "v");
    preferences().remove("k");
    EXPECT_FALSE(preferences().contains("k"));
}
