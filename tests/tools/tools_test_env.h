#pragma once

#include "platform/clock.h"
#include "support/dns_fake_server.h"
#include "support/test_env.h"
#include "tools/host_lookup.h"
#include "tools/network_probe.h"
#include "tools/network_tools_state.h"
#include "tools/tool_dependencies.h"

#include <QJsonObject>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>

namespace solvane::test {

// A resolver that asks the fake DNS server on loopback and reports what it
// answers as it is: repeats kept, a name error as "Host not found", silence
// as no answer at all.
class LoopbackDnsLookup : public tools::HostLookup {
public:
    explicit LoopbackDnsLookup(quint16 port)
        : m_port(port)
    {
    }
    QCoro::Task<QStringList> lookup(QString host) override;

private:
    quint16 m_port;
};

// Interfaces as a test sets them; failOnAsk makes every call throw.
class ScriptedNetworkProbe : public tools::NetworkProbe {
public:
    QList<tools::ConnectionType> types{tools::ConnectionType::wifi};
    QList<QHostAddress> addresses;
    bool failOnAsk = false;

    QList<tools::ConnectionType> connectionTypes() override;
    QList<QHostAddress> interfaceIPv4Addresses() override;
};

// PATH replaced by the given folders while it lives.
class PathOverride {
public:
    explicit PathOverride(const QStringList &folders);
    ~PathOverride();
    PathOverride(const PathOverride &) = delete;
    PathOverride &operator=(const PathOverride &) = delete;

private:
    QByteArray m_saved;
};

// The HTTP test peer's CA trusted by the platform HTTP client while it lives.
class TrustedTestCa {
public:
    TrustedTestCa();
    ~TrustedTestCa();
    TrustedTestCa(const TrustedTestCa &) = delete;
    TrustedTestCa &operator=(const TrustedTestCa &) = delete;

private:
    QSslConfiguration m_saved;
};

// A reply script of the HTTP test peer that sends head, then chunk `times`
// times, every `every` seconds.
QJsonObject replyDripping(const QString &head, const QString &chunk, double everySeconds, int times);
// An HTTP/1.1 reply with a body.
QString httpReply(int status, const QByteArray &body, const QString &reason = QStringLiteral("OK"));

// Where a render of the page is kept for a reviewer: the build tree's screenshots folder.
QString screenshotPath(const QString &name);

// Whether a process of this id is still alive.
bool processAlive(qint64 pid);

// The tools' tests: English texts, a manual clock, the fake DNS server and a
// scripted probe wired into a set of dependencies with loopback targets.
class ToolsTest : public IsolatedEnvironment {
protected:
    static constexpr std::chrono::milliseconds kClockStep{10};

    void SetUp() override;
    void TearDown() override;

    // Dependencies over the fakes; limits as the product has them.
    tools::ToolDependencies dependencies();

    // Runs the task while moving the clock on in steps, so that waits on the
    // application clock pass; gives up after the real-time limit.
    void runAdvancing(QCoro::Task<> &&task, std::chrono::milliseconds step = kClockStep);
    // Starts a run of the state and leaves it going.
    void start(QCoro::Task<> &&task);
    // Moves the clock on in steps until pred holds.
    bool advanceUntil(const std::function<bool()> &pred, std::chrono::milliseconds step = kClockStep);

    platform::ManualClock clock;
    FakeDnsServer dns;
    std::shared_ptr<ScriptedNetworkProbe> probe = std::make_shared<ScriptedNetworkProbe>();
    std::vector<QCoro::Task<>> started;
};

// The same, with the HTTP test peer's CA trusted for the echo and download peers.
class HttpsToolsTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        m_trust = std::make_unique<TrustedTestCa>();
    }
    void TearDown() override
    {
        m_trust.reset();
        ToolsTest::TearDown();
    }

private:
    std::unique_ptr<TrustedTestCa> m_trust;
};

} // namespace solvane::test
