/*
 * Builds a complete free mode around each test and lets the test wait by moving a manual clock.
 * SetUp first installs the process-wide replacements (clock, panel client, system proxy) and then
 * builds the engine, the service and the controller, each handed objects made before it; TearDown
 * takes them apart from the top down. Tasks given to run go through runUntil, which steps the
 * clock, while addSubscription leaves the clock still.
 */
#include "connection/free_mode_fixture.h"

#include "l10n/app_locale.h"
#include "panel/panel_data_cache.h"
#include "security/api_config.h"
#include "security/secure_storage.h"
#include "settings/settings_service.h"
#include "shell/engine_wiring.h"

#include <QUrl>

using namespace std::chrono_literals;

namespace solvane::test {

const VexcoreLibrary &coreHooks()
{
    static const VexcoreLibrary library(variantLibraryPath("test_hooks"));
    return library;
}

void FreeModeTest::SetUp()
{
    IsolatedEnvironment::SetUp();
    l10n::setAppLocale(QLocale(QLocale::English));
    platform::Clock::setInstance(&clock);
    panel::ActionClient::setInstance(&panel);
    // Drops what an earlier test left in the singletons before the objects below ask for them.
    forgetServices();
    fake.setServices({userWifi});
    platform::SystemProxyBackend::setInstance(&networksetup);

    ASSERT_TRUE(bindings.initializeFrom(QString::fromStdString(variantLibraryPath("test_hooks"))));
    core = std::make_unique<engine::RustCore>(bindings);
    coreService = std::make_unique<engine::ProxyCoreService>(*core, engine::StatsPollTiming::instance());
    shell::wireEngine(*core, *coreService);
    runTask(settings::SettingsService::instance().loadSettings());
    latency = std::make_unique<connection::LatencyTest>(bindings);
    controller = std::make_unique<connection::FreeModeController>(*coreService, service(),
                                                                  settings::SettingsService::instance());
    subscriptions = new connection::FreeModeSubscriptions(*controller, *latency);
    // The connection belongs to the controller object, so notices still arrive after a test
    // releases the unique_ptr to a screen.
    QObject::connect(controller.get(), &connection::FreeModeController::noticeRaised,
                     [this](connection::FreeModeNoticeKind kind, const QString &text) { notices.append({kind, text}); });
}

void FreeModeTest::TearDown()
{
    controller.reset();
    // core is null here when SetUp was skipped or stopped early, as TearDown runs even then. The
    // disconnect comes before the service and the core go.
    if (core && core->isConnected())
        run(core->disconnect());
    coreService.reset();
    core.reset();
    // The library outlives the test, so a failure armed but not used up is cleared for the next
    // one.
    coreHooks().symbol<void (*)(std::int32_t)>("vex_test_fail_next_begin")(0);
    forgetServices();
    platform::SystemProxyBackend::setInstance(nullptr);
    panel::ActionClient::setInstance(nullptr);
    platform::Clock::setInstance(nullptr);
    IsolatedEnvironment::TearDown();
}

void FreeModeTest::forgetServices()
{
    engine::UserSubscriptionService::resetInstance();
    panel::PanelDataCache::resetInstance();
    security::SecureStorage::resetInstance();
    security::ApiConfig::resetSharedState();
}

void FreeModeTest::run(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    bool done = false;
    // Writes to the locals error and done, so the wait must finish before they leave scope.
    auto runner = detail::capture(std::move(task), error, done);
    ASSERT_TRUE(runUntil([&] { return done; }));
    if (error)
        std::rethrow_exception(error);
}

bool FreeModeTest::runUntil(const std::function<bool()> &pred)
{
    return waitUntil(
        [&] {
            // Asked before the clock moves, so a condition that already holds costs no time.
            if (pred())
                return true;
            clock.advance(100ms);
            return pred();
        },
        60s);
}

void FreeModeTest::advance(std::chrono::milliseconds by)
{
    // Small steps let events run between timers; 250ms takes three steps and so moves the clock
    // 300ms.
    for (auto passed = 0ms; passed < by; passed += 100ms) {
        clock.advance(100ms);
        QCoreApplication::processEvents();
    }
}

void FreeModeTest::addSubscription(const QString &path, const QByteArray &body, const QString &name)
{
    subscriptionServer.setReply(path, {200, body});
    // No clock wait in it: the download's time limit must not run out while it is served.
    runTask(subscriptions->addUserSubscription(subscriptionServer.url(path), name));
}

QStringList FreeModeTest::noticeTexts() const
{
    QStringList texts;
    for (const Notice &notice : notices)
        texts << notice.second;
    return texts;
}

engine::ProxyNode FreeModeTest::trojanNode(const QString &name, const QString &server, int port)
{
    engine::ProxyNode node;
    node.name = name;
    node.server = server;
    node.port = port;
    node.protocol = QStringLiteral("trojan");
    node.credential = QStringLiteral("password");
    return node;
}

QByteArray FreeModeTest::trojanLink(const QString &name, quint16 port)
{
    // The name goes in last: a later arg would take the "%20" of an encoded space for a place
    // marker.
    return QStringLiteral("trojan://password@127.0.0.1:%1#%2")
        .arg(port)
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(name)))
        .toUtf8();
}

} // namespace solvane::test
