/*
 * Sends one DNS query over its own UDP socket and suspends until a usable reply arrives or the
 * timer fires. The notifier's handler drains waiting datagrams through readAnswer and stores the
 * result; both it and the timer end the wait through the same signal, and whatever answer holds
 * then is returned. The objects involved live in the coroutine's frame, so the handlers may refer
 * to them until the wait is over.
 */
#include "net/dns_udp_query.h"

#include "net/dns_message.h"
#include "net/http_time_limit.h"
#include "platform/clock.h"

#include <QRandomGenerator>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace solvane::net {
namespace {

constexpr int kMaxDatagram = 65'536;

class UdpSocket {
public:
    UdpSocket()
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
    }
    ~UdpSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    int fd() const { return m_fd; }

    bool bindAnyPort() const
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        // Port 0 lets the system pick a free port.
        local.sin_port = 0;
        return ::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
    }

private:
    int m_fd;
};

// The addresses of the first acceptable datagram waiting on the socket, or an
// empty list when none of the waiting datagrams is one.
QStringList readAnswer(int fd, const sockaddr_in &server, quint16 id)
{
    // Larger than a UDP payload can be, so no reply is cut short.
    QByteArray buffer(kMaxDatagram, Qt::Uninitialized);
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), 0,
                                            reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (received < 0)
            return {}; // drained (EAGAIN) or failed; wait for the next datagram or the timer
        if (fromLength < socklen_t(sizeof from) || from.sin_family != AF_INET
            || from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port) {
            continue;
        }
        const QByteArray reply = buffer.left(received);
        // The size test comes first because the id is read from bytes 0 and 1, high byte first.
        if (reply.size() < 2 || quint16(uchar(reply[0]) << 8 | uchar(reply[1])) != id)
            continue;
        // A matching reply without addresses does not end the wait; a later datagram may still
        // bring some.
        const QStringList addresses = parseDnsARecords(reply);
        if (!addresses.isEmpty())
            return addresses;
    }
}

} // namespace

QCoro::Task<QStringList> queryDnsServer(QString host, QString server, quint16 port)
{
    sockaddr_in serverAddress{};
    serverAddress.sin_family = AF_INET;
    serverAddress.sin_port = htons(port);
    if (::inet_pton(AF_INET, server.toLatin1().constData(), &serverAddress.sin_addr) != 1)
        co_return QStringList{};

    const auto id = quint16(QRandomGenerator::system()->generate() & 0xFFFF);
    const QByteArray query = buildDnsQuery(host, id);
    if (query.isEmpty())
        co_return QStringList{};

    UdpSocket socket;
    if (socket.fd() < 0 || !socket.bindAnyPort())
        co_return QStringList{};
    const ssize_t sent = ::sendto(socket.fd(), query.constData(), size_t(query.size()), 0,
                                  reinterpret_cast<const sockaddr *>(&serverAddress), sizeof serverAddress);
    if (sent != query.size())
        co_return QStringList{};

    QStringList answer;
    WaitSettledSignal settled;
    // Declared after the socket, so it is destroyed first and does not watch a closed descriptor.
    QSocketNotifier notifier(socket.fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &settled, [&] {
        answer = readAnswer(socket.fd(), serverAddress, id);
        if (answer.isEmpty())
            return;
        // Stops further datagrams from replacing the answer or queuing a second settle.
        notifier.setEnabled(false);
        // Settle from the event loop, not from inside the notifier's own signal.
        QMetaObject::invokeMethod(&settled, &WaitSettledSignal::settled, Qt::QueuedConnection);
    });

    std::unique_ptr<platform::Timer> timer = platform::Clock::instance().createTimer();
    QObject::connect(timer.get(), &platform::Timer::timeout, &settled, &WaitSettledSignal::settled);
    timer->start(kDnsQueryTimeout, false);

    // Control has not returned to the event loop since the handlers were connected, so a reply or
    // timeout delivered by the loop cannot have been missed. A timeout leaves answer empty unless
    // a reply was stored just before it.
    co_await qCoro(&settled, &WaitSettledSignal::settled);
    co_return answer;
}

} // namespace solvane::net
