/*
 * Builds the whole chain under the home page afresh for each test and takes it down again in
 * reverse. SetUp installs the replacements before it creates the core, the core service, the
 * controllers and the binding, each of which is built on the ones before. A test then calls
 * setNodes and showPage; the page starts from the binding's current views and is attached to it
 * for later changes. Work that waits on the clock goes through start and finish, with the test
 * moving the clock in between.
 */
#pragma once

// The home page over the real connection control: the stand-in core on
// loopback ports, the fake networksetup on PATH, the account's nodes from a
// fake panel action, the settings store, and the manual clock for every wait.

#include "connection/connection_controller.h"
#include "connection/home_page.h"
#include "connection/home_page_binding.h"
#include "connection/node_list_controller.h"
#include "engine/proxy_core_service.h"
#include "engine/rust_core.h"
#include "engine/rust_ffi_bindings.h"
#include "engine/stats_poll_timing.h"
#include "engine/subscription_node_service.h"
#include "l10n/app_locale.h"
#include "panel/panel_data_cache.h"
#include "platform/system_proxy_backend.h"
#include "security/api_config.h"
#include "security/secure_storage.h"
#include "shell/engine_wiring.h"
#include "support/fake_system_commands.h"
#include "support/fake_user_sub_panel.h"
#include "support/ui_test_support.h"
#include "ui/theme_provider.h"

#include <QDateTime>

#include <memory>

namespace solvane::connection::test_rig {

// The server lies in a range reserved for documentation, so no real host stands behind these
// nodes.
inline engine::ProxyNode trojanNode(const QString &name, const QString &protocol = QStringLiteral("trojan"))
{
    engine::ProxyNode node;
    node.name = name;
    node.server = QStringLiteral("192.0.2.10");
    node.port = 443;
    node.protocol = protocol;
    node.credential = QStringLiteral("password");
    return node;
}

// A coroutine started by a test and left running while the clock moves.
struct Running {
    // The wrapper coroutine writes done and error through references, so a Running must stay at
    // one address until it ends; that is why start returns it on the heap.
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> runner;
};

class HomePageRig : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        l10n::setAppLocale(QLocale(QLocale::English));
        platform::Clock::setInstance(&clock);
        panel::ActionClient::setInstance(&panel);
        // Drops the shared instances, so that a service used by an earlier test cannot carry its
        // cached state into this one.
        forgetServices();
        fake.setServices({{QStringLiteral("Wi-Fi"), false, QString(), 0}});
        platform::SystemProxyBackend::setInstance(&networksetup);
        core = std::make_unique<engine::RustCore>(bindings);
        coreService = std::make_unique<engine::ProxyCoreService>(*core, engine::StatsPollTiming::instance());
        shell::wireEngine(*core, *coreService);
        controller = std::make_unique<ConnectionController>(*coreService, settings(),
                                                            engine::SubscriptionNodeService::instance());
        nodeList = std::make_unique<NodeListController>(*controller);
        binding = std::make_unique<HomePageBinding>(*controller, *nodeList, settings());
    }

    void TearDown() override
    {
        page.reset();
        binding.reset();
        nodeList.reset();
        controller.reset();
        // A core left connected is shut down while its service still exists. The controllers are
        // gone by then, so this talks to the core directly.
        if (core->isConnected())
            runToEnd(core->disconnect());
        coreService.reset();
        core.reset();
        forgetServices();
        ui::ThemeProvider::instance().resetForTesting();
        platform::SystemProxyBackend::setInstance(nullptr);
        panel::ActionClient::setInstance(nullptr);
        UiTest::TearDown();
    }

    static void forgetServices()
    {
        engine::SubscriptionNodeService::resetInstance();
        panel::PanelDataCache::resetInstance();
        security::SecureStorage::resetInstance();
        security::ApiConfig::resetSharedState();
    }

    static settings::SettingsService &settings() { return settings::SettingsService::instance(); }

    // The page in a shown window of the given size, fed by the binding.
    void showPage(QSize size = {1000, 720}, HomeAccountSummary summary = {})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        page = std::make_unique<HomePage>(binding->connectionView(), binding->nodeListView(), summary,
                                          binding->actions(), binding->traffic(), [this] { ++historyOpened; });
        page->setParent(window.get());
        page->setGeometry(window->rect());
        // The constructor received only the views of that moment; attaching is what lets later
        // changes reach the page.
        binding->attach(page.get());
        window->show();
        // Lets the show and layout events run, so that visibility and sizes can be checked right
        // after this call.
        QApplication::processEvents();
    }

    void setNodes(const engine::NodeList &nodes)
    {
        nodeList->setNodes(nodes);
        // The first node becomes the current one, as if chosen; an empty list clears the choice.
        controller->setCurrentNode(nodes.isEmpty() ? std::nullopt : std::optional(nodes.first()));
    }

    std::unique_ptr<Running> start(QCoro::Task<> task)
    {
        auto running = std::make_unique<Running>();
        running->runner = test::detail::capture(std::move(task), running->error, running->done);
        return running;
    }
    void finish(Running &running)
    {
        // The limit is in real time, for the core's own work. Nothing here advances the manual
        // clock, so a task waiting on it must be released by the test first.
        ASSERT_TRUE(test::waitUntil([&] { return running.done; }, std::chrono::seconds(30)));
        if (running.error)
            std::rethrow_exception(running.error);
    }
    template<typename T>
    void runToEnd(QCoro::Task<T> &&task)
    {
        // Wraps a task of any result type as one without a result. The inner task is a parameter,
        // not a capture: parameters live in the coroutine frame, while the lambda itself is gone
        // after this line.
        auto running = start([](QCoro::Task<T> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task)));
        finish(*running);
    }

    platform::ManualClock clock{QDateTime::currentMSecsSinceEpoch()};
    test::FakeUserSubPanel panel;
    test::FakeSystemCommands fake;
    platform::NetworksetupBackend networksetup{QStringLiteral("networksetup")};
    engine::RustFfiBindings bindings;
    std::unique_ptr<engine::RustCore> core;
    std::unique_ptr<engine::ProxyCoreService> coreService;
    std::unique_ptr<ConnectionController> controller;
    std::unique_ptr<NodeListController> nodeList;
    std::unique_ptr<HomePageBinding> binding;
    // The window is destroyed after the page, which it does not own.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<HomePage> page;
    // Raised by the callback given to the page, so a test can tell that the history was asked for.
    int historyOpened = 0;
};

} // namespace solvane::connection::test_rig
