#pragma once

// The free mode over real parts: the stand-in core's test-hooks build on
// loopback ports, the fake networksetup on PATH, the loopback subscription
// server, the settings' history and the manual clock for every wait.

#include "connection/free_mode_controller.h"
#include "connection/free_mode_subscriptions.h"
#include "connection/latency_test.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "engine/rust_ffi_bindings.h"
#include "engine/user_subscription_service.h"
#include "engine/vexcore_library.h"
#include "platform/system_proxy_backend.h"
#include "support/fake_system_commands.h"
#include "support/fake_user_sub_panel.h"
#include "support/subscription_server.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QList>
#include <QPair>

#include <memory>

namespace solvane::test {

// The core build with test hooks (halt, refuse the next start).
const VexcoreLibrary &coreHooks();

class FreeModeTest : public IsolatedEnvironment {
protected:
    using Service = FakeSystemCommands::Service;
    using Notice = QPair<connection::FreeModeNoticeKind, QString>;

    void SetUp() override;
    void TearDown() override;

    // Runs a task to its end, moving the manual clock on while it waits.
    void run(QCoro::Task<> &&task);
    template<typename T>
    void run(QCoro::Task<T> &&task)
    {
        run([](QCoro::Task<T> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task)));
    }
    // Lets the event loop and the clock run until pred holds.
    bool runUntil(const std::function<bool()> &pred);
    void advance(std::chrono::milliseconds by);

    static engine::UserSubscriptionService &service() { return engine::UserSubscriptionService::instance(); }
    // A subscription at path of the loopback server, added through the free mode.
    void addSubscription(const QString &path, const QByteArray &body, const QString &name = {});
    QStringList noticeTexts() const;

    static engine::ProxyNode trojanNode(const QString &name, const QString &server = QStringLiteral("192.0.2.10"),
                                        int port = 443);
    // A trojan share link to a loopback port.
    static QByteArray trojanLink(const QString &name, quint16 port);

    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    FakeUserSubPanel panel;
    FakeSystemCommands fake;
    platform::NetworksetupBackend networksetup{QStringLiteral("networksetup")};
    SubscriptionServer subscriptionServer;
    engine::RustFfiBindings bindings;
    std::unique_ptr<engine::RustCore> core;
    std::unique_ptr<engine::ProxyCoreService> coreService;
    std::unique_ptr<connection::LatencyTest> latency;
    std::unique_ptr<connection::FreeModeController> controller;
    connection::FreeModeSubscriptions *subscriptions = nullptr;
    QList<Notice> notices;

    // The user's own SOCKS proxy, which every disconnect must give back.
    const Service userWifi{QStringLiteral("Wi-Fi"), true, QStringLiteral("10.0.0.2"), 1080};

private:
    static void forgetServices();
};

} // namespace solvane::test
