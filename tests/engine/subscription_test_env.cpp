/*
 * Builds and clears away the surroundings of the subscription tests: a clock that moves only by
 * hand, a fake panel client and service singletons without state. Set-up installs clock and panel
 * first and then resets the singletons; tear-down goes the other way round. Tests also call the
 * reset midway, to see what survives in storage.
 */
#include "subscription_test_env.h"

#include "engine/subscription_node_service.h"
#include "engine/user_subscription_service.h"
#include "panel/panel_data_cache.h"
#include "security/api_config.h"
#include "security/secure_storage.h"

#include <QDateTime>

namespace solvane::test {

void SubscriptionTest::SetUp()
{
    IsolatedEnvironment::SetUp();
    clock = std::make_unique<platform::ManualClock>(QDateTime::currentMSecsSinceEpoch());
    platform::Clock::setInstance(clock.get());
    panel::ActionClient::setInstance(&panel);
    restartProcess();
}

void SubscriptionTest::TearDown()
{
    restartProcess();
    // The globals hold raw pointers into this fixture, so they are cleared before it is destroyed.
    panel::ActionClient::setInstance(nullptr);
    platform::Clock::setInstance(nullptr);
    IsolatedEnvironment::TearDown();
}

void SubscriptionTest::restartProcess()
{
    engine::SubscriptionNodeService::resetInstance();
    engine::UserSubscriptionService::resetInstance();
    panel::PanelDataCache::resetInstance();
    security::SecureStorage::resetInstance();
    security::ApiConfig::resetSharedState();
}

QStringList nodeNames(const QList<engine::ProxyNode> &nodes)
{
    QStringList names;
    for (const engine::ProxyNode &node : nodes)
        names << node.name;
    return names;
}

QStringList idsOf(const QList<engine::UserSubscription> &records)
{
    QStringList ids;
    for (const engine::UserSubscription &record : records)
        ids << record.id;
    return ids;
}

} // namespace solvane::test
