#pragma once

#include "net/resilient_http_client.h"
#include "panel/middleware_endpoints.h"
#include "support/fake_panel.h"
#include "support/secure_test_env.h"

#include <QStringList>

#include <memory>

namespace solvane::test {

// Entry points set by the test, with the outcomes the query client reported.
class TestEndpoints : public panel::MiddlewareEndpoints {
public:
    QString defaultApiBaseUrl() const override { return defaultApi; }
    QString currentMiddlewareUrl() const override { return current; }
    QStringList healthyNodeUrls() const override { return healthy; }
    QStringList unhealthyNodeUrls() const override { return unhealthy; }
    QStringList defaultMiddlewareUrls() const override { return defaults; }
    void initMiddleware() override {}
    void markNodeSuccess(const QString &url) override { successes << url; }
    void markNodeFailure(const QString &url) override { failures << url; }

    QString defaultApi;
    QString current;
    QStringList healthy;
    QStringList unhealthy;
    QStringList defaults;
    QStringList successes;
    QStringList failures;
};

// A fresh "process" of the service layer against a fake panel with three
// entry points: keys, query client and transport start afresh, the transport
// trusts the fake's test CA and gives up after short limits, a device id and a
// client key pair are stored (the pair is made once per test program).
//
// Entry points at start: the default API base URL and the only candidate is
// node 0 over HTTPS.
class PanelEnvironment : public SecureEnvironment {
protected:
    static constexpr int kNodes = 3;
    // Short enough for time-out cases, long enough for a loaded CI machine.
    static constexpr std::chrono::milliseconds kTransportLimit{1500};

    void SetUp() override;
    void TearDown() override;

    // "http" or "https" base URL of a node.
    QString node(int index, const QString &scheme = QStringLiteral("https")) const;
    // Starts the service layer anew, as a new process would (storage kept).
    static void restartProcess();
    // Stores the client key pair made once for the test program.
    static void storeClientKeyPair();
    // Forces a node's requests onto the raw path: its client-path requests are reset.
    void forceRawPath(int nodeIndex);

    FakePanel panel{kNodes};
    TestEndpoints endpoints;
    std::unique_ptr<net::ResilientHttpClient> transport;
};

} // namespace solvane::test
