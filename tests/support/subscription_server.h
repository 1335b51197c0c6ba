/*
 * Answers HTTP requests on a loopback port with canned replies and records each request. One
 * acceptor thread takes connections and starts a thread for each, which reads up to the end of the
 * headers, parses them, waits while the path is held, sends one reply and closes. The test thread
 * steers this through setReply, hold and release and watches it through waiting and requests, all
 * under one mutex. Paths are compared as whole strings, query included.
 */
#pragma once

// A subscription server on 127.0.0.1 for the subscription tests and the stall
// benchmark. It serves from its own threads, so its work never shows up as a
// pause of the Qt event loop under test.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace solvane::test {

class SubscriptionServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    struct Request {
        QString path;
        QMap<QString, QString> headers; // names in lower case
    };

    SubscriptionServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // sin_port stays 0 from the zero-initialised struct, so the system picks a free port;
        // getsockname then writes the chosen one back into address.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            throw std::runtime_error("subscription server could not listen");
        }
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    // Sets the flag and wakes held requests, which are then answered rather than left waiting. The
    // acceptor is joined first because it alone adds to m_connections; after that the list cannot
    // grow while it is walked.
    ~SubscriptionServer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_acceptor.join();
        for (std::thread &connection : m_connections)
            connection.join();
        ::close(m_listener);
    }

    SubscriptionServer(const SubscriptionServer &) = delete;
    SubscriptionServer &operator=(const SubscriptionServer &) = delete;

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    void setReply(const QString &path, Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_replies[path] = std::move(reply);
    }

    // Requests for path are answered only after release(path).
    void hold(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_held.append(path);
    }
    void release(const QString &path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.removeAll(path);
        }
        m_changed.notify_all();
    }
    // How many requests for path are waiting for release.
    int waiting(const QString &path) const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting.count(path);
    }

    QList<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int requestCount(const QString &path) const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const Request &request : m_requests)
            count += request.path == path ? 1 : 0;
        return count;
    }

private:
    void acceptLoop()
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
            }
            pollfd entry{m_listener, POLLIN, 0};
            // The 20 ms limit makes the loop look at m_stopping regularly even when nobody
            // connects; a timeout or an error just goes round again.
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection >= 0)
                m_connections.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection)
    {
        QByteArray received;
        char buffer[16384];
        while (!received.contains("\r\n\r\n")) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            received.append(buffer, count);
        }
        const Request request = parse(received);
        // This stands when no reply has been set for the path.
        Reply reply{404, "not found"};
        {
            std::unique_lock lock(m_mutex);
            // Recorded before the wait, so requestCount already includes a held request.
            m_requests.append(request);
            m_waiting.append(request.path);
            // The wait gives up the mutex while it blocks, so waiting() can see the entry; a path
            // that is not held passes without unlocking and never shows up there. The reply is
            // looked up only afterwards, so setReply during a hold still takes effect.
            m_changed.wait(lock, [&] { return m_stopping || !m_held.contains(request.path); });
            m_waiting.removeOne(request.path);
            if (m_replies.contains(request.path))
                reply = m_replies.value(request.path);
        }
        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\nContent-Type: text/plain; charset=utf-8\r\n"
                           "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a client
            // that has gone into an error return instead of a SIGPIPE that would end the test
            // program.
            const ssize_t count = ::send(connection, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += count;
        }
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }

    static Request parse(const QByteArray &received)
    {
        Request request;
        const QList<QByteArray> lines = received.left(received.indexOf("\r\n\r\n")).split('\n');
        if (lines.isEmpty())
            return request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Only the first colon splits, so "Host: local:80" gives host and local:80. A line
            // with no colon or an empty name is skipped, and a repeated header keeps its last
            // value.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(QString::fromUtf8(lines[i].left(colon)).toLower(),
                                       QString::fromUtf8(lines[i].mid(colon + 1).trimmed()));
        }
        return request;
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections; // touched by the acceptor thread only, then joined

    // Guards the stop flag, the replies, the holds and the request lists; mutable so that the
    // const readers can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    QMap<QString, Reply> m_replies;
    QStringList m_held;
    QStringList m_waiting;
    QList<Request> m_requests;
};

} // namespace solvane::test
