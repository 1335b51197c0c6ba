#pragma once

#include "engine/proxy_node.h"
#include "engine/user_subscription.h"
#include "panel/action_client.h"
#include "platform/clock.h"
#include "support/test_env.h"

#include "support/subscription_server.h"

#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace solvane::test {

// The panel's "user.sub" action as the test answers it.
class FakeUserSubPanel : public panel::ActionClient {
public:
    QCoro::Task<util::Json> callAction(QString action, util::Json params) override;

    QStringList actions;
    // How long the answer takes on the test's clock.
    std::chrono::milliseconds delay{0};
    // Answers the action, or throws (service::EncryptedHttpException).
    std::function<util::Json()> answer = [] { return util::Json::object(); };
};

// A fresh "process" of the subscription services: temp preferences, secure
// storage, panel cache and services started afresh; a manual clock at the real
// time; a fake panel; a loopback subscription server.
class SubscriptionTest : public IsolatedEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;
    // Forgets every in-memory state, as a restart of the program would.
    static void restartProcess();

    std::unique_ptr<platform::ManualClock> clock;
    FakeUserSubPanel panel;
    SubscriptionServer server;
};

QStringList nodeNames(const QList<engine::ProxyNode> &nodes);
QStringList idsOf(const QList<engine::UserSubscription> &records);

} // namespace solvane::test
