#pragma once

#include "panel/action_client.h"
#include "panel/middleware_endpoints.h"
#include "platform/clock.h"
#include "support/fake_panel.h"
#include "support/secure_test_env.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace solvane::test {

// Panel actions answered by the test, with the calls it received.
class RecordingActionClient : public panel::ActionClient {
public:
    QCoro::Task<util::Json> callAction(QString action, util::Json params) override;

    std::vector<std::pair<QString, util::Json>> calls;
    std::function<util::Json(const QString &action, const util::Json &params)> answer;
};

// Entry points with a default API base URL set by the test and nothing else.
class FixedEndpoints : public panel::BuiltInEndpoints {
public:
    QString defaultApiBaseUrl() const override { return defaultApi; }
    QString defaultApi;
};

// A fresh "process" of the service layer against a fake panel with three
// entry points reached over plain HTTP on loopback, a manual clock that
// starts at the real time (timers and limits move only with advance()), and
// a recording panel-action client. The default API base URL is node 0.
class MiddlewareEnvironment : public SecureEnvironment {
protected:
    static constexpr int kNodes = 3;

    void SetUp() override;
    void TearDown() override;

    QString node(int index) const { return panel.httpUrl(index); }
    // How a node's "/api/v2/health" answers from now on.
    void setHealth(int nodeIndex, const char *state, double seconds = 0);
    // Requests the fake received on a path, for one node or all.
    int requestCount(const QString &path, int nodeIndex = -1);
    // Starts the service layer anew, as a new process would (storage kept).
    static void restartProcess();

    // Moves the manual clock; due timers fire.
    void advance(std::chrono::milliseconds by) { clock->advance(by); }

    std::unique_ptr<platform::ManualClock> clock;
    FakePanel panel{kNodes};
    FixedEndpoints endpoints;
    RecordingActionClient actions;
};

} // namespace solvane::test

namespace solvane::test {

// A copy of the node whose field equals value; a test failure and a default
// node when there is none.
template<typename Node>
Node nodeWith(const QList<Node> &nodes, QString Node::*field, const QString &value)
{
    for (const Node &node : nodes) {
        if (node.*field == value)
            return node;
    }
    ADD_FAILURE() << "no node " << value.toStdString();
    return Node{};
}

// A task left running in the background; done() tells whether it finished.
class BackgroundTask {
public:
    explicit BackgroundTask(QCoro::Task<> task);
    template<typename T>
    explicit BackgroundTask(QCoro::Task<T> task)
        : BackgroundTask(dropResult(std::move(task)))
    {
    }
    bool done() const { return *m_done; }
    // Spins the event loop until it finished; false after the limit.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    static QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<bool> done);
    template<typename T>
    static QCoro::Task<> dropResult(QCoro::Task<T> task)
    {
        co_await std::move(task);
    }

    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
    QCoro::Task<> m_watcher;
};

} // namespace solvane::test
