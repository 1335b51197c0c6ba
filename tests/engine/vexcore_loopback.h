#pragma once

// Loopback peers and blocking clients for the core's tests and benchmarks.
// Header-only so that a benchmark program can use it as well.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace solvane::test {

// An owned socket descriptor.
class SocketFd {
public:
    SocketFd() = default;
    explicit SocketFd(int fd)
        : m_fd(fd)
    {
    }
    SocketFd(SocketFd &&other) noexcept
        : m_fd(other.release())
    {
    }
    SocketFd &operator=(SocketFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    ~SocketFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

inline constexpr int kLoopbackIoTimeoutSeconds = 10;

inline void setIoTimeouts(int fd)
{
    timeval limit{kLoopbackIoTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// address: "127.0.0.1" or "::1".
inline SocketFd connectLoopback(std::uint16_t port, const std::string &address = "127.0.0.1")
{
    const bool v6 = address.find(':') != std::string::npos;
    SocketFd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
    if (!fd.valid())
        return fd;
    setIoTimeouts(fd.get());
    int result = -1;
    if (v6) {
        sockaddr_in6 target{};
        target.sin6_family = AF_INET6;
        target.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &target.sin6_addr);
        result = ::connect(fd.get(), reinterpret_cast<sockaddr *>(&target), sizeof target);
    } else {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
        result = ::connect(fd.get(), reinterpret_cast<sockaddr *>(&target), sizeof target);
    }
    if (result != 0)
        fd.reset();
    return fd;
}

inline bool sendAll(int fd, const void *data, std::size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

inline bool sendAll(int fd, const std::string &text) { return sendAll(fd, text.data(), text.size()); }

inline bool readExact(int fd, void *data, std::size_t size)
{
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// size bytes of a fixed pseudo-random sequence: chunk boundaries of a
// framing never line up with anything in them.
inline std::string randomBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Sends bytes on fd from a second thread while reading as many back, so
// that both directions of a relay are busy together.
struct EchoRun {
    bool allSent = false;
    bool allReceived = false;
    std::string received;
};

inline EchoRun sendWhileReadingTheEcho(int fd, const std::string &bytes)
{
    EchoRun run;
    std::thread sender([&] { run.allSent = sendAll(fd, bytes); });
    run.received.resize(bytes.size());
    run.allReceived = readExact(fd, run.received.data(), bytes.size());
    sender.join();
    return run;
}

// Everything until the peer closes (or the I/O limit passes).
inline std::string readToEnd(int fd)
{
    std::string result;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        result.append(buffer, static_cast<std::size_t>(got));
    }
    return result;
}

// Reads up to and including the blank line that ends a response head.
inline std::string readHead(int fd)
{
    std::string head;
    char c = 0;
    while (head.size() < 65536 && ::recv(fd, &c, 1, 0) == 1) {
        head.push_back(c);
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
            break;
    }
    return head;
}

// The SOCKS5 greeting and CONNECT request; answers the reply code (0 = success)
// or -1 when the exchange broke off. host: IPv4 or IPv6 literal, or a domain.
inline int socksConnect(int fd, const std::string &host, std::uint16_t port)
{
    const unsigned char greeting[] = {5, 1, 0};
    unsigned char choice[2] = {};
    if (!sendAll(fd, greeting, sizeof greeting) || !readExact(fd, choice, 2) || choice[0] != 5 || choice[1] != 0)
        return -1;
    // Version, CONNECT, reserved, then the address and the port.
    unsigned char request[4 + 1 + 255 + 2] = {5, 1, 0};
    std::size_t size = 3;
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        request[size++] = 1;
        std::memcpy(request + size, &v4, 4);
        size += 4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        request[size++] = 4;
        std::memcpy(request + size, &v6, 16);
        size += 16;
    } else {
        if (host.size() > 255)
            return -1;
        request[size++] = 3;
        request[size++] = static_cast<unsigned char>(host.size());
        std::memcpy(request + size, host.data(), host.size());
        size += host.size();
    }
    request[size++] = static_cast<unsigned char>(port >> 8);
    request[size++] = static_cast<unsigned char>(port & 0xFF);
    unsigned char reply[4] = {};
    if (!sendAll(fd, request, size) || !readExact(fd, reply, 4) || reply[0] != 5)
        return -1;
    const std::size_t addressSize = reply[3] == 4 ? 16 : 4;
    unsigned char rest[18] = {};
    if (!readExact(fd, rest, addressSize + 2))
        return -1;
    return reply[1];
}

inline std::string plainGet(const std::string &path, const std::string &hostHeader)
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n";
}

// GET path from host:port through the SOCKS port; the whole response, or "".
inline std::string httpGetViaSocks(std::uint16_t socksPort, const std::string &host, std::uint16_t port,
                                   const std::string &path)
{
    SocketFd fd = connectLoopback(socksPort);
    if (!fd.valid() || socksConnect(fd.get(), host, port) != 0)
        return {};
    if (!sendAll(fd.get(), plainGet(path, host + ":" + std::to_string(port))))
        return {};
    return readToEnd(fd.get());
}

// GET of an absolute URL through the HTTP port; the whole response, or "".
inline std::string httpGetViaHttpProxy(std::uint16_t httpPort, const std::string &url)
{
    SocketFd fd = connectLoopback(httpPort);
    if (!fd.valid())
        return {};
    const std::string request = "GET " + url + " HTTP/1.1\r\nHost: ignored.invalid\r\nProxy-Connection: keep-alive\r\n\r\n";
    if (!sendAll(fd.get(), request))
        return {};
    return readToEnd(fd.get());
}

// A small HTTP server on a loopback address, one connection at a time.
// "GET /bytes/N" answers N bytes; any other request a short greeting. It
// keeps the heads of the requests it saw.
class LoopbackHttpServer {
public:
    static constexpr const char *kGreeting = "hello from loopback";

    explicit LoopbackHttpServer(const std::string &address = "127.0.0.1")
    {
        const bool v6 = address.find(':') != std::string::npos;
        m_listener = SocketFd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
        int on = 1;
        ::setsockopt(m_listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage storage{};
        socklen_t size = 0;
        if (v6) {
            auto *bind6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            bind6->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address.c_str(), &bind6->sin6_addr);
            size = sizeof(sockaddr_in6);
        } else {
            auto *bind4 = reinterpret_cast<sockaddr_in *>(&storage);
            bind4->sin_family = AF_INET;
            ::inet_pton(AF_INET, address.c_str(), &bind4->sin_addr);
            size = sizeof(sockaddr_in);
        }
        if (::bind(m_listener.get(), reinterpret_cast<sockaddr *>(&storage), size) != 0
            || ::listen(m_listener.get(), 64) != 0) {
            m_listener.reset();
            return;
        }
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr *>(&storage), &size);
        m_port = v6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port)
                    : ntohs(reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    std::uint16_t port() const { return m_port; }
    bool listening() const { return m_listener.valid(); }

    std::vector<std::string> requestHeads() const
    {
        std::lock_guard lock(m_mutex);
        return m_heads;
    }

private:
    static constexpr int kPollMs = 50;

    void serve()
    {
        while (!m_stopping) {
            pollfd wait{m_listener.get(), POLLIN, 0};
            if (::poll(&wait, 1, kPollMs) <= 0)
                continue;
            SocketFd client(::accept(m_listener.get(), nullptr, nullptr));
            if (client.valid())
                answer(client.get());
        }
    }

    void answer(int fd)
    {
        setIoTimeouts(fd);
        const std::string head = readHead(fd);
        {
            std::lock_guard lock(m_mutex);
            m_heads.push_back(head);
        }
        const auto pathStart = head.find(' ');
        const auto pathEnd = head.find(' ', pathStart + 1);
        const std::string path = pathStart == std::string::npos ? std::string()
                                                                : head.substr(pathStart + 1, pathEnd - pathStart - 1);
        std::size_t bodySize = std::strlen(kGreeting);
        const bool bulk = path.rfind("/bytes/", 0) == 0;
        if (bulk)
            bodySize = std::stoull(path.substr(7));
        const std::string responseHead = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodySize)
            + "\r\nConnection: close\r\n\r\n";
        if (!sendAll(fd, responseHead))
            return;
        if (!bulk) {
            sendAll(fd, kGreeting, bodySize);
            return;
        }
        // Not a static: a server kept in a static can still be sending while
        // the program's statics are destroyed at exit.
        const std::string chunk(64 * 1024, 'x');
        while (bodySize > 0) {
            const std::size_t part = std::min(bodySize, chunk.size());
            if (!sendAll(fd, chunk.data(), part))
                return;
            bodySize -= part;
        }
    }

    SocketFd m_listener;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    std::thread m_thread;
};

// Binds listener to a free IPv4 loopback port and listens; answers the port,
// or 0 (and resets listener) when that fails.
inline std::uint16_t listenOnLoopback(SocketFd &listener)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(listener.get(), 16) != 0) {
        listener.reset();
        return 0;
    }
    ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &size);
    return ntohs(address.sin_port);
}

// A loopback listener with a thread that hands each connection, one at a
// time, to serve.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(int fd)> serve)
        : m_serve(std::move(serve))
        , m_listener(::socket(AF_INET, SOCK_STREAM, 0))
    {
        m_port = listenOnLoopback(m_listener);
        if (m_port == 0)
            return;
        m_thread = std::thread([this] {
            while (!m_stopping) {
                pollfd wait{m_listener.get(), POLLIN, 0};
                if (::poll(&wait, 1, 50) <= 0)
                    continue;
                SocketFd client(::accept(m_listener.get(), nullptr, nullptr));
                if (client.valid())
                    m_serve(client.get());
            }
        });
    }
    ~LoopbackServer()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    std::uint16_t port() const { return m_port; }

    // Sends back every byte it receives until the peer ends its side.
    static void echo(int fd)
    {
        setIoTimeouts(fd);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0 || !sendAll(fd, buffer, static_cast<std::size_t>(got)))
                return;
        }
    }
    // Takes the connection and ends it without a byte.
    static void closeAtOnce(int) {}

private:
    std::function<void(int fd)> m_serve;
    SocketFd m_listener;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace solvane::test
