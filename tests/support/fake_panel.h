#pragma once

#include "util/json.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace solvane::test {

// Runs tests/fixtures/fake_panel.py (the provider's service on loopback) for
// the life of the object. Each node is one entry point with an HTTP and an
// HTTPS port; the HTTPS ports present a certificate of a CA made at start-up
// (caFile()). Control calls block until the fake has answered.
class FakePanel {
public:
    explicit FakePanel(int nodes = 1);
    ~FakePanel();
    FakePanel(const FakePanel &) = delete;
    FakePanel &operator=(const FakePanel &) = delete;

    // Starts the script and waits for its ready line; false (see error()) when
    // it did not come up.
    bool start();
    void stop();
    bool running() const;
    const QString &error() const { return m_error; }

    int nodeCount() const { return int(m_nodes.size()); }
    // "http://127.0.0.1:<port>" and "https://127.0.0.1:<port>" of one node.
    QString httpUrl(int node = 0) const;
    QString httpsUrl(int node = 0) const;
    QString caFile() const { return m_caFile; }

    // One control command; answers the fake's reply object. Throws
    // std::runtime_error when the fake does not answer or refuses it.
    util::Json command(const util::Json &command);

    // A scripted behaviour; the first rule that matches a request applies.
    void addRule(util::Json rule, bool first = false);
    void clearRules();
    // Every request received so far, oldest first; with a path only those.
    util::Json requests();
    util::Json requests(const QString &path);
    void clearRequests();
    void setBootstrap(util::Json data);
    void revokeKeys();
    // Lets every request held by a "hold" rule go on.
    void release();
    // Registered session keys: key id -> lower-case hex of the key.
    util::Json keys();

private:
    struct Node {
        int httpPort = 0;
        int httpsPort = 0;
    };

    QByteArray readLine(int limitMs);

    int m_nodeCount;
    QTemporaryDir m_certDir;
    std::unique_ptr<QProcess> m_process;
    std::vector<Node> m_nodes;
    QString m_caFile;
    QString m_error;
};

} // namespace solvane::test
