#pragma once

#include "engine/proxy_node.h"
#include "engine/user_subscription.h"
#include "platform/clock.h"
#include "support/fake_user_sub_panel.h"
#include "support/test_env.h"

#include "support/subscription_server.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace solvane::test {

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
