/*
 * Runs the Python peer as a child process and talks to it over its standard streams: listen()
 * writes one JSON command per line, and the output carries control lines mixed with JSON log
 * entries. readAvailable() sorts that output into two lists, which waitForLine() and connections()
 * search. The one object behind instance() serves the whole test program, so the log keeps the
 * entries of earlier tests and is filtered by listener id.
 */
#include "http_test_peer.h"

#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

// Limits each wait for a control line too, not only the start of the process.
constexpr int kStartLimitMs = 30'000;
constexpr int kWaitLimitMs = 10'000;

// Returns a reference so that instance() can set the pointer. Null means never started, which lets
// stopIfStarted() avoid starting a peer just to stop it.
HttpTestPeer *&startedPeer()
{
    static HttpTestPeer *peer = nullptr;
    return peer;
}

// Stops the peer while the application object still exists.
class PeerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { HttpTestPeer::stopIfStarted(); }
};

// Only the registration matters: it happens before main() runs the tests, and gtest takes
// ownership of the object.
[[maybe_unused]] const auto *const kPeerEnvironment = ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

} // namespace

HttpTestPeer &HttpTestPeer::instance()
{
    if (!startedPeer())
        startedPeer() = new HttpTestPeer; // stopped by the environment, kept to the end
    return *startedPeer();
}

void HttpTestPeer::stopIfStarted()
{
    if (HttpTestPeer *peer = startedPeer()) {
        // Closing its input asks the peer to end; it is killed if it still runs after two seconds.
        // The pointer stays set, so instance() would hand out the stopped peer afterwards.
        peer->m_process.closeWriteChannel();
        if (!peer->m_process.waitForFinished(2'000)) {
            peer->m_process.kill();
            peer->m_process.waitForFinished(2'000);
        }
    }
}

HttpTestPeer::HttpTestPeer()
{
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments({fixturePath(QStringLiteral("http_test_peer.py")), QStringLiteral("--certdir"), m_dir.path(),
                            QStringLiteral("--make-ca")});
    // Only standard output is parsed, so the peer's error messages go straight to the test
    // program's own error stream.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(kStartLimitMs))
        ADD_FAILURE() << "the HTTP test peer did not start";
    waitForLine("READY");
}

void HttpTestPeer::readAvailable()
{
    m_buffer += m_process.readAllStandardOutput();
    // A read may end in the middle of a line; that rest stays in the buffer until its newline
    // arrives.
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (line.startsWith('{'))
            m_log.append(QJsonDocument::fromJson(line).object());
        else if (!line.isEmpty())
            m_controlLines.append(line);
    }
}

QByteArray HttpTestPeer::waitForLine(const QByteArray &prefix)
{
    // Lines already received are searched before the deadline and the process state are tested, so
    // they count even when time is up. The match is taken out of the list and cannot answer a
    // later wait; other lines stay for theirs.
    QDeadlineTimer deadline(kStartLimitMs);
    for (;;) {
        readAvailable();
        for (qsizetype i = 0; i < m_controlLines.size(); ++i) {
            if (m_controlLines[i].startsWith(prefix))
                return m_controlLines.takeAt(i);
        }
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            ADD_FAILURE() << "the HTTP test peer did not say " << prefix.constData();
            return {};
        }
        m_process.waitForReadyRead(100);
    }
}

HttpTestPeer::Listener HttpTestPeer::listen(const QJsonArray &script, const QString &tlsCertificate)
{
    const int id = ++m_nextId;
    QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("script"), script}};
    if (!tlsCertificate.isEmpty())
        command.insert(QStringLiteral("tls"), tlsCertificate);
    // The compact form has no line breaks, so the newline added here is the only one and ends the
    // command.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    m_process.waitForBytesWritten(kWaitLimitMs);
    // The space after the number keeps listener 1 from taking the line of listener 12.
    const QByteArray line = waitForLine("LISTEN " + QByteArray::number(id) + ' ');
    // The port is the fourth field. If the line never came, the field is empty and the port is 0,
    // with the failure already recorded by waitForLine().
    return Listener{id, quint16(line.split(' ').value(3).toUInt())};
}

QList<QJsonObject> HttpTestPeer::connections(int listenerId)
{
    readAvailable();
    QList<QJsonObject> found;
    for (const QJsonObject &entry : std::as_const(m_log)) {
        if (entry.value(QStringLiteral("listener")).toInt() == listenerId)
            found.append(entry);
    }
    return found;
}

// Running out of time is no failure here: the caller gets what was logged, which may be fewer or
// more than count, and has to check the size.
QList<QJsonObject> HttpTestPeer::waitForConnections(int listenerId, int count)
{
    QDeadlineTimer deadline(kWaitLimitMs);
    while (connections(listenerId).size() < count && !deadline.hasExpired())
        m_process.waitForReadyRead(50);
    return connections(listenerId);
}

// The keys in these actions are a contract with the Python script, so they must change on both
// sides together.
QJsonObject replyWith(const QString &bytes) { return {{QStringLiteral("reply"), bytes}}; }
QJsonObject replyInTwoParts(const QString &first, double pauseSeconds, const QString &rest)
{
    return {{QStringLiteral("reply"), first}, {QStringLiteral("pause"), pauseSeconds}, {QStringLiteral("then"), rest}};
}
QJsonObject resetConnection() { return {{QStringLiteral("reset"), true}}; }
QJsonObject hangConnection() { return {{QStringLiteral("hang"), true}}; }
QJsonObject closeConnection() { return {{QStringLiteral("close"), true}}; }

// An entry without a request gives an empty string, which the TLS tests read as proof that nothing
// was sent.
QString loggedRequest(const QJsonObject &connection) { return connection.value(QStringLiteral("request")).toString(); }

} // namespace solvane::test
