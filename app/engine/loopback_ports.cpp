#include "engine/loopback_ports.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace solvane::engine {
namespace {

class Socket {
public:
    // Close-on-exec keeps a child process from inheriting the descriptor and so holding on to a
    // tested port.
    Socket()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool canListenOn(int port)
{
    Socket socket;
    if (socket.fd() < 0)
        return false;
    // The core binds with address reuse; test the port the way it will be used.
    int on = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopback(port);
    return ::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::listen(socket.fd(), 1) == 0;
}

} // namespace

int firstCorePort()
{
#ifdef SOLVANE_SERVICE_OVERRIDES
    // Read once, at the first call; later changes to the variable have no effect. A value that is
    // unset, not a number or outside 21080 to 32000 gives kFirstLocalPort.
    static const int first = [] {
        bool ok = false;
        const int port = qEnvironmentVariableIntValue("SOLVANE_TEST_FIRST_CORE_PORT", &ok);
        return ok && port >= kFirstLocalPort && port <= kLastTestFirstPort ? port : kFirstLocalPort;
    }();
    return first;
#else
    return kFirstLocalPort;
#endif
}

int findFreePort(int start)
{
    for (int port = start; port < kLocalPortLimit; ++port) {
        if (canListenOn(port))
            return port;
    }
    return start;
}

bool probeLoopbackPort(int port, std::chrono::milliseconds timeout)
{
    Socket socket;
    if (socket.fd() < 0)
        return false;
    ::fcntl(socket.fd(), F_SETFL, ::fcntl(socket.fd(), F_GETFL) | O_NONBLOCK);
    const sockaddr_in address = loopback(port);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    // The non-blocking connect leaves the waiting to poll, which bounds it by timeout; a negative
    // timeout would wait without end.
    pollfd wait{socket.fd(), POLLOUT, 0};
    if (::poll(&wait, 1, static_cast<int>(timeout.count())) != 1)
        return false;
    // poll also returns 1 when the attempt has failed, so the pending socket error decides: 0 once
    // connected, ECONNREFUSED when nobody listens.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
    return error == 0;
}

} // namespace solvane::engine
