/*
 * Answers DNS queries over UDP with hand-built packets. Each arriving query is recorded and passed
 * to the responder, whose replies go back to the sender from the main socket or the second one.
 * The static helpers read a question name and put together replies and records; answerNames
 * combines them into a responder that works from a table.
 */
#include "support/dns_fake_server.h"

#include <QHostAddress>
#include <QNetworkDatagram>

namespace solvane::test {
namespace {

// High byte first, as DNS wants: 0x8180 goes out as 81 80.
void appendUint16(QByteArray &out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

QByteArray recordTail(int type, const QByteArray &data)
{
    QByteArray tail;
    appendUint16(tail, type);
    appendUint16(tail, 1);     // class IN
    // The length is given because the bytes begin with zeros, and a plain C string would end right
    // there.
    tail.append("\0\0\x0e\x10", 4); // time to live 3600
    appendUint16(tail, int(data.size()));
    return tail + data;
}

QByteArray ipv4Bytes(const QString &address)
{
    const quint32 value = QHostAddress(address).toIPv4Address();
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// The two top bits mark a compression pointer, and the rest is offset 12, where the question name
// starts right after the header.
const QByteArray kPointerToQuestion("\xC0\x0C", 2);

} // namespace

FakeDnsServer::FakeDnsServer()
{
    // Port 0 lets the system pick a free port for each socket, so tests can run side by side.
    m_socket.bind(QHostAddress::LocalHost, 0);
    m_otherSocket.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] { readQueries(); });
}

void FakeDnsServer::readQueries()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // Recorded before the responder is looked at, so unanswered queries are counted too.
        m_queries.append(datagram.data());
        if (!m_responder)
            continue;
        for (const Reply &reply : m_responder(datagram.data())) {
            QUdpSocket &from = reply.fromOtherPort ? m_otherSocket : m_socket;
            from.writeDatagram(reply.datagram, datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    }
}

void FakeDnsServer::answerNames(const QHash<QString, QStringList> &table)
{
    setResponder([table](const QByteArray &query) -> QList<Reply> {
        const auto found = table.constFind(questionName(query));
        // An unknown name gets code 3, no such name. A name listed with no addresses gets code 0
        // and no records.
        if (found == table.constEnd())
            return {{replyTo(query, {}, 3)}};
        QList<QByteArray> records;
        for (const QString &address : *found)
            records.append(aRecord(address));
        return {{replyTo(query, records)}};
    });
}

QString FakeDnsServer::questionName(const QByteArray &query)
{
    QStringList labels;
    for (qsizetype pos = 12; pos < query.size() && query[pos] != 0;) {
        const int length = uchar(query[pos]);
        labels.append(QString::fromLatin1(query.mid(pos + 1, length)));
        pos += 1 + length;
    }
    return labels.join(QLatin1Char('.'));
}

QByteArray FakeDnsServer::replyTo(const QByteArray &query, const QList<QByteArray> &records, int responseCode)
{
    qsizetype questionEnd = 12;
    while (questionEnd < query.size() && query[questionEnd] != 0)
        questionEnd += 1 + uchar(query[questionEnd]);
    // Steps over the closing zero, then the type and class of two bytes each. For a.b the name's
    // zero is at 16, so the question ends at 21 and takes 9 bytes.
    questionEnd += 1 + 4;

    QByteArray reply = query.left(2);
    // The flags mark a response with recursion desired and available; the code fills the low bits,
    // so 3 gives 0x8183.
    appendUint16(reply, 0x8180 | responseCode);
    appendUint16(reply, 1);
    appendUint16(reply, int(records.size()));
    appendUint16(reply, 0);
    appendUint16(reply, 0);
    reply += query.mid(12, questionEnd - 12);
    for (const QByteArray &record : records)
        reply += record;
    return reply;
}

QByteArray FakeDnsServer::aRecord(const QString &address) { return kPointerToQuestion + recordTail(1, ipv4Bytes(address)); }

QByteArray FakeDnsServer::cnameRecord(const QString &target)
{
    QByteArray name;
    for (const QString &label : target.split(QLatin1Char('.'))) {
        name.append(char(label.size()));
        name.append(label.toLatin1());
    }
    name.append('\0');
    return kPointerToQuestion + recordTail(5, name);
}

QByteArray FakeDnsServer::aRecordWithLabelsAndPointer(const QString &firstLabel, const QString &address)
{
    QByteArray name;
    name.append(char(firstLabel.size()));
    name.append(firstLabel.toLatin1());
    name += kPointerToQuestion;
    return name + recordTail(1, ipv4Bytes(address));
}

} // namespace solvane::test
