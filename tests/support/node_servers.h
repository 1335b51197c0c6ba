#pragma once

// Real proxy servers from Debian packages (ss-server, trojan, v2ray) as the
// far end of nodes in tests: started on loopback ports with configuration
// written at test time, and TLS certificates from a test CA made at test time.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace solvane::test {

// A test CA and a certificate it signed for kNodeServerName and 127.0.0.1.
struct TestCertificates {
    QString caFile;
    QString certFile;
    QString keyFile;
};
inline constexpr const char *kNodeServerName = "node.test";

// Made once per test program; empty paths when openssl failed.
const TestCertificates &testCertificates();

// Tells the core (test builds only) to trust the test CA and to ask probeTarget
// ("127.0.0.1:port") when it measures latency through a node.
void setCoreTestSettings(std::uint16_t probePort);

class NodeServer {
public:
    struct V2rayOptions {
        QString protocol = QStringLiteral("vless"); // or "vmess"
        QString uuid;
        QString network = QStringLiteral("tcp");    // or "ws"
        bool tls = false;
        QString path = QStringLiteral("/ray");
    };

    static std::unique_ptr<NodeServer> shadowsocks(const QString &method, const QString &password);
    // Wrong passwords are passed to a closed port, so they get nothing back.
    static std::unique_ptr<NodeServer> trojan(const QString &password);
    static std::unique_ptr<NodeServer> v2ray(const V2rayOptions &options);
    // Not a server: the protocol's own client (ss-local) as a SOCKS port in
    // front of the Shadowsocks server on serverPort, what the core's
    // Shadowsocks is measured against.
    static std::unique_ptr<NodeServer> shadowsocksClient(std::uint16_t serverPort, const QString &method,
                                                         const QString &password);

    ~NodeServer();
    NodeServer(const NodeServer &) = delete;
    NodeServer &operator=(const NodeServer &) = delete;

    std::uint16_t port() const { return m_port; }
    // Accepting connections on its port.
    bool running() const { return m_running; }
    // Its log names a connection it opened to 127.0.0.1:port.
    bool sawDestination(std::uint16_t port) const;
    QString log() const;

private:
    NodeServer() = default;
    void start(const QString &program, const QStringList &arguments);
    QString writeFile(const QString &name, const QByteArray &content) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    std::uint16_t m_port = 0;
    bool m_running = false;
};

// A loopback TCP port that was free a moment ago.
std::uint16_t freeLoopbackPort();

} // namespace solvane::test
