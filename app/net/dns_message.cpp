/*
 * Turns a host name into a DNS question datagram and pulls the IPv4 addresses out of a reply.
 * Building appends big-endian fields to a byte array; parsing moves one cursor forward over the
 * header, the question and then the answer records. No state is kept between calls. The query id
 * is written here but not compared on the way back: queryDnsServer does that before it hands a
 * reply over.
 */
#include "net/dns_message.h"

namespace solvane::net {
namespace {

constexpr int kHeaderSize = 12;
constexpr int kMaxLabelLength = 63;
constexpr int kMaxNameLength = 255;
constexpr quint16 kTypeA = 1;
constexpr quint16 kClassIn = 1;
constexpr quint16 kRecursionDesired = 0x0100;
constexpr int kFixedAnswerFields = 10; // type, class, time to live, data length

void appendUint16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

// Points into the caller's byte array without copying it, so that array must outlive the reader
// and stay unchanged. skip and skipName check the bounds and report failure; uint16At, readUint16
// and current do not, so remaining() has to be checked before them.
class Reader {
public:
    explicit Reader(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData()))
        , m_size(data.size())
    {
    }

    qsizetype remaining() const { return m_size - m_pos; }
    bool skip(qsizetype count)
    {
        if (count > remaining())
            return false;
        m_pos += count;
        return true;
    }
    quint16 uint16At(qsizetype offset) const { return quint16(m_data[offset] << 8 | m_data[offset + 1]); }
    quint16 readUint16()
    {
        const quint16 value = uint16At(m_pos);
        m_pos += 2;
        return value;
    }
    const uchar *current() const { return m_data + m_pos; }

    // A name ends at a zero byte or after a two-byte compression pointer; any
    // other byte is the length of a label to step over.
    bool skipName()
    {
        // Each turn consumes a byte or returns, so the loop ends. A pointer is stepped over and
        // not followed, so one that points at itself cannot hang it.
        for (;;) {
            if (remaining() < 1)
                return false;
            const uchar length = m_data[m_pos];
            if (length == 0)
                return skip(1);
            if ((length & 0xC0) == 0xC0)
                return skip(2);
            if (!skip(1) || !skip(length))
                return false;
        }
    }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray buildDnsQuery(const QString &host, quint16 id)
{
    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1); // the root label is written anyway
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return {};

    QByteArray query;
    appendUint16(query, id);
    appendUint16(query, kRecursionDesired);
    appendUint16(query, 1); // questions
    appendUint16(query, 0); // answers
    appendUint16(query, 0); // authority records
    appendUint16(query, 0); // additional records
    // The name "ab.cd" is written as 2 a b 2 c d 0. A leading or doubled dot gives an empty label,
    // which rejects the whole query.
    for (const QString &label : name.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > kMaxLabelLength)
            return {};
        query.append(char(label.size()));
        for (QChar c : label) {
            if (c.unicode() == 0 || c.unicode() > 0x7F)
                return {};
            query.append(char(c.unicode()));
        }
    }
    query.append('\0');
    appendUint16(query, kTypeA);
    appendUint16(query, kClassIn);
    return query;
}

QStringList parseDnsARecords(const QByteArray &reply)
{
    if (reply.size() < kHeaderSize)
        return {};
    Reader reader(reply);
    const int responseCode = uchar(reply.at(3)) & 0x0F;
    const int answerCount = reader.uint16At(6);
    if (responseCode != 0 || answerCount == 0)
        return {};

    QStringList addresses;
    reader.skip(kHeaderSize);
    if (!reader.skipName() || !reader.skip(4)) // the question's type and class
        return addresses;

    for (int i = 0; i < answerCount && reader.remaining() > 0; ++i) {
        // The ten fixed bytes are checked together here, so the reads of 2, 6 and 2 bytes below
        // need no check of their own.
        if (!reader.skipName() || reader.remaining() < kFixedAnswerFields)
            break;
        const quint16 type = reader.readUint16();
        reader.skip(6); // class and time to live
        const quint16 dataLength = reader.readUint16();
        if (dataLength > reader.remaining())
            break;
        // Other record types, such as an alias, are passed over by their data length, so A records
        // behind them are still found.
        if (type == kTypeA && dataLength == 4) {
            const uchar *bytes = reader.current();
            const QString address = QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
            if (!addresses.contains(address))
                addresses.append(address);
        }
        reader.skip(dataLength);
    }
    return addresses;
}

} // namespace solvane::net
