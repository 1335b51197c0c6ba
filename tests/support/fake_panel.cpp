/*
 * Runs the fake panel as a Python child process and steers it over its standard streams. Start
 * waits for a ready line that names the ports and the certificate file; after that each command is
 * one line of JSON written to the child and answered by one line. The calls block, so a command
 * has taken effect once it returns. Stopping forgets the nodes, so the addresses are good only
 * between start and stop.
 */
#include "support/fake_panel.h"

#include "support/test_env.h"

#include <QElapsedTimer>

#include <stdexcept>

namespace solvane::test {
namespace {

constexpr const char *kPython = "/usr/bin/python3";
constexpr const char *kReadyPrefix = "FAKE_PANEL_READY ";
constexpr int kStartLimitMs = 20000;
constexpr int kCommandLimitMs = 10000;
constexpr int kStopLimitMs = 5000;

} // namespace

FakePanel::FakePanel(int nodes)
    : m_nodeCount(nodes)
{
}

FakePanel::~FakePanel() { stop(); }

// Returns false with the reason in m_error on failure, and leaves no process behind. A second call
// stops the running panel first and starts a new one.
bool FakePanel::start()
{
    stop();
    if (!m_certDir.isValid()) {
        m_error = QStringLiteral("no temporary directory for the certificates");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Its diagnostics (tracebacks, and request lines with --verbose) show up in
    // the test's own output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{fixturePath(QStringLiteral("fake_panel.py")),
                          QStringLiteral("--cert-dir"), m_certDir.path(),
                          QStringLiteral("--nodes"), QString::number(m_nodeCount)};
    if (qEnvironmentVariableIsSet("SOLVANE_FAKE_PANEL_VERBOSE"))
        arguments << QStringLiteral("--verbose");
    m_process->start(QString::fromLatin1(kPython), arguments);
    if (!m_process->waitForStarted(kStartLimitMs)) {
        m_error = QStringLiteral("fake panel did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }

    const QByteArray line = readLine(kStartLimitMs);
    if (!line.startsWith(kReadyPrefix)) {
        m_error = QStringLiteral("fake panel gave no ready line: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    // What follows the prefix must be a JSON object with nodes, for example {"nodes": [{"http":
    // 8001, "https": 8002}], "ca_file": "ca.pem"}. A port that is absent is stored as 0.
    const auto ready = util::parseJson(line.mid(int(qstrlen(kReadyPrefix))).toStdString());
    if (!ready || !ready->is_object() || !ready->contains("nodes")) {
        m_error = QStringLiteral("unreadable ready line: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    m_nodes.clear();
    for (const auto &node : (*ready)["nodes"])
        m_nodes.push_back({node.value("http", 0), node.value("https", 0)});
    m_caFile = QString::fromStdString(ready->value("ca_file", std::string()));
    return true;
}

// Does nothing without a process, so it may be called repeatedly, as the destructor and start do.
void FakePanel::stop()
{
    if (!m_process)
        return;
    // End of its control input makes the fake shut down on its own.
    m_process->closeWriteChannel();
    // A child that has not left within five seconds is killed, and the second wait collects it
    // before the object is destroyed.
    if (!m_process->waitForFinished(kStopLimitMs)) {
        m_process->kill();
        m_process->waitForFinished(kStopLimitMs);
    }
    m_process.reset();
    m_nodes.clear();
}

bool FakePanel::running() const { return m_process && m_process->state() == QProcess::Running; }

QString FakePanel::httpUrl(int node) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_nodes.at(size_t(node)).httpPort);
}

QString FakePanel::httpsUrl(int node) const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_nodes.at(size_t(node)).httpsPort);
}

// Returns one line without surrounding white space, or nothing when the time is up or the child
// has ended.
QByteArray FakePanel::readLine(int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process->canReadLine()) {
        // The limit covers the whole line, not each wait: with 10000 ms allowed and 4000 gone, the
        // next wait gets 6000. Output without a line end only leads to another round.
        const qint64 left = limitMs - timer.elapsed();
        if (left <= 0 || m_process->state() != QProcess::Running)
            return {};
        m_process->waitForReadyRead(int(left));
    }
    return m_process->readLine().trimmed();
}

// Throws when the panel is not running, when no JSON object comes back in time, and when the reply
// lacks a true "ok". Callers can thus use the returned reply without checking it.
util::Json FakePanel::command(const util::Json &command)
{
    if (!running())
        throw std::runtime_error("fake panel is not running");
    m_process->write(QByteArray::fromStdString(command.dump() + "\n"));
    m_process->waitForBytesWritten(kCommandLimitMs);
    const QByteArray line = readLine(kCommandLimitMs);
    const auto reply = util::parseJson(line.toStdString());
    if (!reply || !reply->is_object())
        throw std::runtime_error("fake panel did not answer " + command.dump());
    if (!reply->value("ok", false))
        throw std::runtime_error("fake panel refused " + command.dump() + ": " + reply->dump());
    return *reply;
}

// With first set, the rule is to go before the existing ones, which is how a one-time reply
// overrides a standing one.
void FakePanel::addRule(util::Json rule, bool first)
{
    command({{"cmd", "add_rule"}, {"rule", std::move(rule)}, {"first", first}});
}

void FakePanel::clearRules() { command({{"cmd", "clear_rules"}}); }

util::Json FakePanel::requests() { return command({{"cmd", "requests"}})["requests"]; }

// Fetches the whole log and filters it here, keeping the order. The path must match exactly; no
// match gives an empty array.
util::Json FakePanel::requests(const QString &path)
{
    util::Json matching = util::Json::array();
    for (auto &request : requests()) {
        if (request.value("path", std::string()) == path.toStdString())
            matching.push_back(std::move(request));
    }
    return matching;
}

void FakePanel::clearRequests() { command({{"cmd", "clear_requests"}}); }

void FakePanel::setBootstrap(util::Json data) { command({{"cmd", "set_bootstrap"}, {"data", std::move(data)}}); }

void FakePanel::revokeKeys() { command({{"cmd", "revoke_keys"}}); }

void FakePanel::release() { command({{"cmd", "release"}}); }

util::Json FakePanel::keys() { return command({{"cmd", "keys"}})["keys"]; }

} // namespace solvane::test
