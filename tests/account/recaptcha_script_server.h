/*
 * Runs a small HTTP server on a loopback port and answers requests from within the Qt event loop.
 * Each connection's bytes are gathered until the header ends; then the request target is recorded,
 * one reply is written and the connection is closed. The script is built from the answer field at
 * the moment of the request, so a test sets that field before its page loads the script.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace solvane::test {

// A loopback stand-in for the reCAPTCHA service: it serves "/recaptcha/api.js"
// with a grecaptcha whose execute answers as the test chose, and records the
// requested paths.
class RecaptchaScriptServer : public QObject {
public:
    enum class Answer { token, blank, rejection, silence };

    RecaptchaScriptServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several queued connections, so the loop runs
            // until the queue returns null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Without a port argument the system picks a free one, which origin() reads back.
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

    Answer answer = Answer::token;
    QStringList requests;

private:
    QByteArray script() const
    {
        QByteArray execute;
        switch (answer) {
        case Answer::token:
            // Key "k" with action "login" resolves to "tok-k-login", so a test can check that both
            // values arrived.
            execute = "return Promise.resolve('tok-' + key + '-' + options.action);";
            break;
        case Answer::blank:
            execute = "return Promise.resolve('   ');";
            break;
        case Answer::rejection:
            execute = "return Promise.reject('boom');";
            break;
        case Answer::silence:
            execute = "return new Promise(function () {});";
            break;
        }
        return "window.grecaptcha = { ready: function (callback) { callback(); },"
               " execute: function (key, options) { " +
               execute + " } };";
    }

    void serve(QTcpSocket *socket)
    {
        // The header may arrive in pieces, so each connection keeps its own buffer until the blank
        // line is there.
        m_pending[socket] += socket->readAll();
        const QByteArray request = m_pending.value(socket);
        if (!request.contains("\r\n\r\n"))
            return;
        m_pending.remove(socket);
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        const QString target = line.size() > 1 ? QString::fromUtf8(line.at(1)) : QString();
        requests << target;
        // A prefix match, because the script address may carry a query string.
        const bool isScript = target.startsWith(QStringLiteral("/recaptcha/api.js"));
        const QByteArray body = isScript ? script() : QByteArray("not found");
        QByteArray reply = isScript ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
        reply += "Content-Type: application/javascript\r\nCache-Control: no-store\r\nConnection: close\r\n";
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace solvane::test
