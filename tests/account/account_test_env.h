#pragma once

#include "account/device_fingerprint.h"
#include "account/device_manager.h"
#include "panel/device_id_source.h"
#include "panel/panel_data_cache.h"
#include "support/fake_device_facts.h"
#include "support/query_test_env.h"

namespace solvane::test {

// The account services against the fake panel, with fake device facts and a
// fresh device manager, fingerprint and data cache per test.
class AccountEnvironment : public PanelEnvironment {
protected:
    static constexpr const char *kQueryPath = "/api/v2/query";

    void SetUp() override
    {
        PanelEnvironment::SetUp();
        resetAccountServices();
    }
    void TearDown() override
    {
        resetAccountServices();
        panel::installDeviceIdSource({});
        PanelEnvironment::TearDown();
    }

    static void resetAccountServices()
    {
        account::DeviceManager::resetInstance();
        account::DeviceFingerprint::resetInstance();
        panel::PanelDataCache::resetInstance();
    }

    account::DeviceManager &manager() { return account::DeviceManager::instance(); }

    // The queries the fake received for one action, oldest first.
    util::Json actionRequests(const char *action)
    {
        util::Json found = util::Json::array();
        for (const util::Json &request : panel.requests(QString::fromLatin1(kQueryPath))) {
            if (request["action"] == action)
                found.push_back(request);
        }
        return found;
    }
    util::Json lastParams(const char *action)
    {
        const util::Json found = actionRequests(action);
        return found.empty() ? util::Json() : found.back()["envelope"]["p"];
    }
    // The action's next answer, in its decrypted form.
    void replyOnce(const char *action, util::Json reply)
    {
        panel.addRule({{"match", {{"path", kQueryPath}, {"action", action}}}, {"reply", std::move(reply)}, {"times", 1}},
                      true);
    }
    void gatewayOnce(const char *action, int code)
    {
        panel.addRule({{"match", {{"path", kQueryPath}, {"action", action}}},
                       {"gateway", {{"code", code}, {"message", "gateway says no"}}},
                       {"times", 1}},
                      true);
    }

    FakeDeviceFacts facts;
};

} // namespace solvane::test
