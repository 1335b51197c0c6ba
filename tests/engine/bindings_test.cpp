// Finding, loading and calling the native core library, and preparing its runtime.

#include "engine/core_library_locator.h"
#include "engine/rust_core.h"
#include "engine/rust_ffi_bindings.h"
#include "engine/vexcore_library.h"
#include "support/node_servers.h"
#include "support/test_env.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace solvane::engine {
namespace {

using test::standInLibraryPath;
using test::variantLibraryPath;

// A bundle laid out as Contents/MacOS (the program), Contents/Frameworks and
// Contents/Resources, with the application library in its own folder.
class BundleLayout {
public:
    BundleLayout()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("Contents/MacOS"));
        QDir(m_root.path()).mkpath(QStringLiteral("Contents/Frameworks/App.framework"));
    }

    QString path(const QString &relative) const { return m_root.path() + QLatin1Char('/') + relative; }
    CoreLibraryLocations locations() const
    {
        return {path(QStringLiteral("Contents/MacOS")), path(QStringLiteral("Contents/Frameworks/App.framework"))};
    }
    QString placeLibrary(const QString &folder) const
    {
        QDir().mkpath(path(folder));
        const QString file = path(folder) + QLatin1Char('/') + coreLibraryFileName();
        QFile::copy(QString::fromStdString(standInLibraryPath()), file);
        return QDir::cleanPath(file);
    }

private:
    QTemporaryDir m_root;
};

TEST(FindCoreLibrary, SearchesTheBundleAndTheProgramFolderOnly)
{
    struct Case {
        const char *name;
        QStringList folders;         // where copies are placed
        const char *expectedFolder;  // nullptr: nothing found
    };
    const Case cases[] = {
        {"bundle copy wins over the one beside the program",
         {QStringLiteral("Contents/MacOS"), QStringLiteral("Contents/Frameworks")}, "Contents/Frameworks"},
        {"assets inside the application library",
         {QStringLiteral("Contents/MacOS"), QStringLiteral("Contents/Frameworks/App.framework/Resources/assets/bin")},
         "Contents/Frameworks/App.framework/Resources/assets/bin"},
        {"beside the program", {QStringLiteral("Contents/MacOS")}, "Contents/MacOS"},
        {"not in the working directory", {QStringLiteral("cwd"), QStringLiteral("cwd/assets/bin")}, nullptr},
    };
    const QString savedCwd = QDir::currentPath();
    for (const Case &c : cases) {
        BundleLayout bundle;
        for (const QString &folder : c.folders)
            bundle.placeLibrary(folder);
        QDir::setCurrent(bundle.path(QStringLiteral("cwd")));
        const auto found = findCoreLibrary(bundle.locations());
        QDir::setCurrent(savedCwd);
        if (!c.expectedFolder) {
            EXPECT_FALSE(found.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(*found, QDir::cleanPath(bundle.path(QString::fromLatin1(c.expectedFolder)) + QLatin1Char('/')
                                          + coreLibraryFileName()))
            << c.name;
    }
}

TEST(FindCoreLibrary, IgnoresUnknownProgramLocations)
{
    // A relative or empty location would resolve against the working directory.
    const QString savedCwd = QDir::currentPath();
    BundleLayout bundle;
    bundle.placeLibrary(QStringLiteral("cwd"));
    QDir::setCurrent(bundle.path(QStringLiteral("cwd")));
    EXPECT_FALSE(findCoreLibrary({QString(), QString()}).has_value());
    EXPECT_FALSE(findCoreLibrary({QStringLiteral("."), QStringLiteral(".")}).has_value());
    QDir::setCurrent(savedCwd);
}

class CoreDataDirectory : public test::IsolatedEnvironment {};

TEST_F(CoreDataDirectory, PrefersTheAssetsFoldersAndFallsBackToApplicationSupport)
{
    BundleLayout bundle;
    EXPECT_EQ(coreDataDirectory(bundle.locations()), platform::Paths::appSupportDir() + QStringLiteral("/core"));
    QDir().mkpath(bundle.path(QStringLiteral("Contents/Resources/assets/bin")));
    EXPECT_EQ(coreDataDirectory(bundle.locations()), bundle.path(QStringLiteral("Contents/Resources/assets/bin")));
    QDir().mkpath(bundle.path(QStringLiteral("Contents/Frameworks/App.framework/Resources/assets/bin")));
    EXPECT_EQ(coreDataDirectory(bundle.locations()),
              bundle.path(QStringLiteral("Contents/Frameworks/App.framework/Resources/assets/bin")));
}

TEST(RustFfiBindings, EveryCallBeforeLoadingRaisesTheStateError)
{
    RustFfiBindings bindings({QString(), QString()});
    const std::function<void()> calls[] = {
        [&] { bindings.init(QStringLiteral("/tmp")); },
        [&] { bindings.start(QStringLiteral("{}")); },
        [&] { bindings.stop(); },
        [&] { bindings.isCoreRunning(); },
        [&] { bindings.uploadedBytes(); },
        [&] { bindings.downloadedBytes(); },
        [&] { bindings.coreVersion(); },
        [&] { bindings.readAccessLogText(); },
        [&] { bindings.skeinSubscribe(QStringLiteral("{}")); },
        [&] { bindings.skeinStatus(); },
    };
    for (const auto &call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error raised";
        } catch (const FfiNotInitializedError &error) {
            EXPECT_STREQ(error.what(), "RustFfiBindings not initialized. Call initialize() first.");
        }
    }
    EXPECT_FALSE(bindings.initialize());
    EXPECT_FALSE(bindings.initializeFrom(QStringLiteral("/nonexistent/libvexcore.so")));
    EXPECT_FALSE(bindings.isLoaded());
}

TEST(RustFfiBindings, FindsTheLibraryBesideTheProgramAndBindsEveryExport)
{
    RustFfiBindings bindings;
    ASSERT_TRUE(bindings.initialize());
    EXPECT_EQ(bindings.libraryPath(), QString::fromStdString(standInLibraryPath()));
    EXPECT_TRUE(bindings.hasSkein());
    EXPECT_TRUE(bindings.hasTunStop());
    EXPECT_FALSE(bindings.coreVersion().isEmpty());
    EXPECT_NE(bindings.coreVersion(), QStringLiteral("unknown"));
    EXPECT_EQ(bindings.skeinSubscribe(QStringLiteral("{\"plan\":\"a\"}")), 0);
    ASSERT_TRUE(bindings.skeinStatus().has_value());
    EXPECT_TRUE(bindings.skeinStatus()->is_object());
    // Loaded once: another file is not looked at.
    EXPECT_TRUE(bindings.initializeFrom(QStringLiteral("/nonexistent/libvexcore.so")));
}

TEST(RustFfiBindings, PassesTextsBothWaysAndReadsTheCounters)
{
    RustFfiBindings bindings;
    ASSERT_TRUE(bindings.initialize());
    test::LoopbackHttpServer server;
    const auto node = test::NodeServer::shadowsocks(QStringLiteral("aes-128-gcm"), QStringLiteral("secret"));
    ASSERT_TRUE(node->running());
    const std::uint16_t socks = test::unusedLoopbackPort();
    ASSERT_EQ(bindings.start(QString::fromStdString(
                  test::compactConfig(socks, test::unusedLoopbackPort(), "[]", test::shadowsocksOutbound(node->port())))),
              0);
    EXPECT_TRUE(bindings.isCoreRunning());
    // A destination with non-ASCII text survives the trip into the access log and back.
    test::SocketFd fd = test::connectLoopback(socks);
    test::socksConnect(fd.get(), "bücher.invalid", 80);
    test::httpGetViaSocks(socks, "127.0.0.1", server.port(), "/");
    EXPECT_GT(bindings.uploadedBytes(), 0);
    EXPECT_GT(bindings.downloadedBytes(), 0);
    const auto log = bindings.readAccessLogText();
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(log->contains(QStringLiteral("bücher.invalid:80")));
    EXPECT_EQ(bindings.stop(), 0);
    EXPECT_FALSE(bindings.isCoreRunning());
    EXPECT_NE(bindings.start(QStringLiteral("{\"I\":")), 0);
}

TEST(RustFfiBindings, EdgeCasesOfTheInterface)
{
    struct Case {
        const char *variant;
        std::function<void(RustFfiBindings &, bool loaded)> check;
    };
    const Case cases[] = {
        {"without_last_error", [](RustFfiBindings &b, bool loaded) {
             EXPECT_FALSE(loaded);
             EXPECT_FALSE(b.isLoaded());
             EXPECT_THROW(b.stop(), FfiNotInitializedError);
         }},
        {"without_skein_switch", [](RustFfiBindings &b, bool loaded) {
             ASSERT_TRUE(loaded);
             EXPECT_FALSE(b.hasSkein());
             EXPECT_EQ(b.skeinSubscribe(QStringLiteral("{}")), RustFfiBindings::kSkeinUnavailable);
             EXPECT_FALSE(b.skeinStatus().has_value());
         }},
        {"state_two", [](RustFfiBindings &b, bool loaded) {
             ASSERT_TRUE(loaded);
             ASSERT_EQ(b.start(QString::fromStdString(
                           test::compactConfig(test::unusedLoopbackPort(), test::unusedLoopbackPort()))),
                       0);
             EXPECT_FALSE(b.isCoreRunning());
             b.stop();
         }},
        {"null_version", [](RustFfiBindings &b, bool loaded) {
             ASSERT_TRUE(loaded);
             EXPECT_EQ(b.coreVersion(), QStringLiteral("unknown"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        RustFfiBindings bindings({QString(), QString()});
        const bool loaded = bindings.initializeFrom(QString::fromStdString(variantLibraryPath(c.variant)));
        c.check(bindings, loaded);
    }
}

class EnsureCoreReady : public test::IsolatedEnvironment {};

TEST_F(EnsureCoreReady, FailsWithTheLoadTextWhenNoLibraryIsFound)
{
    BundleLayout bundle;
    RustFfiBindings bindings(bundle.locations());
    RustCore core(bindings);
    EXPECT_FALSE(core.ensureCoreReady());
    EXPECT_EQ(core.lastError(), QStringLiteral("Failed to load Rust core library"));
    EXPECT_FALSE(core.isRuntimeReady());
}

TEST_F(EnsureCoreReady, FailsWithTheRuntimeTextWhenSetUpFails)
{
    BundleLayout bundle;
    bundle.placeLibrary(QStringLiteral("Contents/Frameworks"));
    // A file where the core wants its log folder.
    const QString data = bundle.path(QStringLiteral("Contents/Resources/assets/bin"));
    QDir().mkpath(data);
    QFile blocker(data + QStringLiteral("/logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    RustFfiBindings bindings(bundle.locations());
    RustCore core(bindings);
    EXPECT_FALSE(core.ensureCoreReady());
    EXPECT_EQ(core.lastError(), QStringLiteral("Rust runtime initialization failed"));
    EXPECT_FALSE(core.isRuntimeReady());
}

TEST_F(EnsureCoreReady, PreparesTheRuntimeOnceAndRemembersTheLogFile)
{
    BundleLayout bundle;
    bundle.placeLibrary(QStringLiteral("Contents/MacOS"));
    RustFfiBindings bindings(bundle.locations());
    RustCore core(bindings);
    ASSERT_TRUE(core.ensureCoreReady());
    const QString expectedLog = platform::Paths::appSupportDir() + QStringLiteral("/core/logs/vexcore.log");
    EXPECT_EQ(core.coreLogPath(), expectedLog);
    EXPECT_TRUE(QFile::exists(expectedLog));
    EXPECT_TRUE(core.isRuntimeReady());
    QFile::remove(bundle.path(QStringLiteral("Contents/MacOS/") + coreLibraryFileName()));
    EXPECT_TRUE(core.ensureCoreReady());
}

} // namespace
} // namespace solvane::engine
