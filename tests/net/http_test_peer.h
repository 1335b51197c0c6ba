#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace solvane::test {

// The scripted TCP/TLS peer of tests/fixtures/http_test_peer.py: one process
// for the whole test program, started on first use, which first makes a fresh
// test CA with server certificates ("server" for api.solvane.test, localhost
// and 127.0.0.1; "wrong-host" for other.solvane.test; "stranger" from an
// untrusted CA).
class HttpTestPeer {
public:
    static HttpTestPeer &instance();
    static void stopIfStarted();

    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certificateFile(const QString &stem) const { return m_dir.filePath(stem + QStringLiteral(".pem")); }

    struct Listener {
        int id = 0;
        quint16 port = 0;
    };
    // A new listener on 127.0.0.1 that serves its connections by the script;
    // tlsCertificate names the certificate to serve TLS with (none: plain TCP).
    Listener listen(const QJsonArray &script, const QString &tlsCertificate = {});

    // The log lines of a listener's connections so far, in order.
    QList<QJsonObject> connections(int listenerId);
    // Waits (up to 10 s) until the listener logged count connections.
    QList<QJsonObject> waitForConnections(int listenerId, int count);

private:
    HttpTestPeer();
    void readAvailable();
    QByteArray waitForLine(const QByteArray &prefix);

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_buffer;
    QList<QByteArray> m_controlLines;
    QList<QJsonObject> m_log;
    int m_nextId = 0;
};

// Script actions of the peer.
QJsonObject replyWith(const QString &bytes);
// Sends first, waits pauseSeconds, then sends rest.
QJsonObject replyInTwoParts(const QString &first, double pauseSeconds, const QString &rest);
QJsonObject resetConnection();
QJsonObject hangConnection();
QJsonObject closeConnection();

// The request head and body the peer received on a logged connection.
QString loggedRequest(const QJsonObject &connection);

} // namespace solvane::test
