#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUdpSocket>

#include <functional>

namespace solvane::test {

// A DNS server on 127.0.0.1 (UDP, a free port) for resolver tests. A responder
// decides the replies to each query; by default it answers nothing.
class FakeDnsServer {
public:
    struct Reply {
        QByteArray datagram;
        bool fromOtherPort = false; // sent from a second socket, as a spoofer would
    };
    using Responder = std::function<QList<Reply>(const QByteArray &query)>;

    FakeDnsServer();

    quint16 port() const { return m_socket.localPort(); }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Answers every query for a name in the table with its A records.
    void answerNames(const QHash<QString, QStringList> &table);
    const QList<QByteArray> &queries() const { return m_queries; }

    // The question name of a query, dotted.
    static QString questionName(const QByteArray &query);
    // A reply to query: its id and question, the given response code and records.
    static QByteArray replyTo(const QByteArray &query, const QList<QByteArray> &records, int responseCode = 0);
    // An answer record whose name is a pointer to the question name.
    static QByteArray aRecord(const QString &address);
    static QByteArray cnameRecord(const QString &target);
    // An A record whose name is written as labels that end in a pointer.
    static QByteArray aRecordWithLabelsAndPointer(const QString &firstLabel, const QString &address);

private:
    void readQueries();

    QUdpSocket m_socket;
    QUdpSocket m_otherSocket;
    Responder m_responder;
    QList<QByteArray> m_queries;
};

} // namespace solvane::test
