/*
 * Starts real proxy programs on loopback ports and reports whether they came up and what they
 * logged. Each factory picks a free port, builds arguments or a configuration file in the server's
 * own temporary folder, and hands over to start(), which waits until the port accepts a
 * connection. A factory returns an object even when the program failed, so callers check running()
 * first. TLS servers share one set of certificates, made with the openssl command on first use and
 * kept until the program ends.
 */
#include "node_servers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace solvane::test {
namespace {

constexpr std::chrono::milliseconds kStartLimit{8000};
// With a start limit of 8000 ms this gives at most about 160 tries.
constexpr std::chrono::milliseconds kStartPoll{50};
constexpr int kOpensslLimitMs = 20000;

// A completed TCP connection is enough and no data is sent, so this works for every protocol
// started here.
bool loopbackAccepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool runOpenssl(const QStringList &arguments, const QString &directory)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when openssl could not be started, so a missing program
    // counts as a failure like a time-out or a non-zero exit code.
    return process.waitForFinished(kOpensslLimitMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QJsonObject tlsStream(const QString &network, bool tls, const QString &path)
{
    QJsonObject stream{{"network", network}};
    if (network == QLatin1String("ws"))
        stream.insert("wsSettings", QJsonObject{{"path", path}});
    // The certificates are asked for only here, so a server without TLS does not need openssl.
    if (tls) {
        const TestCertificates &certificates = testCertificates();
        stream.insert("security", "tls");
        stream.insert("tlsSettings",
                      QJsonObject{{"certificates", QJsonArray{QJsonObject{{"certificateFile", certificates.certFile},
                                                                          {"keyFile", certificates.keyFile}}}}});
    }
    return stream;
}

} // namespace

// Binding with port 0 lets the kernel choose, and getsockname() reads the choice back into
// address. The socket is closed before the return, so the port is not reserved and should be used
// soon.
std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

const TestCertificates &testCertificates()
{
    // Static, because the returned paths point into this folder and must stay valid for later
    // callers; it is removed when the program ends.
    static QTemporaryDir dir;
    // The initializer runs once, so a failure is remembered as well and later calls get the same
    // empty paths without another try.
    static const TestCertificates made = [] {
        const QString at = dir.path();
        const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
        QFile extensions(at + QStringLiteral("/node.ext"));
        extensions.open(QIODevice::WriteOnly);
        extensions.write(QByteArrayLiteral("basicConstraints=CA:FALSE\nsubjectAltName=DNS:") + kNodeServerName
                         + QByteArrayLiteral(",IP:127.0.0.1\n"));
        // Closing writes out the buffered text before openssl opens the file.
        extensions.close();
        // The order matters: the last command signs node.csr with the CA key and certificate, so
        // both earlier ones must have succeeded.
        const bool ok =
            runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", "ca.key", "-out",
                        "ca.pem", "-days", "2", "-subj", "/CN=Solvane Test CA", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                       at)
            && runOpenssl({"req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", "node.key", "-out",
                           "node.csr", "-subj", QStringLiteral("/CN=") + kNodeServerName},
                          at)
            && runOpenssl({"x509", "-req", "-in", "node.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                           "-out", "node.pem", "-days", "2", "-extfile", "node.ext"},
                          at);
        if (!ok)
            return TestCertificates{};
        return TestCertificates{at + QStringLiteral("/ca.pem"), at + QStringLiteral("/node.pem"),
                                at + QStringLiteral("/node.key")};
    }();
    return made;
}

void setCoreTestSettings(std::uint16_t probePort)
{
    qputenv("VEXCORE_TEST_CA_FILE", testCertificates().caFile.toLocal8Bit());
    qputenv("VEXCORE_TEST_PROBE", QByteArrayLiteral("127.0.0.1:") + QByteArray::number(probePort));
}

std::unique_ptr<NodeServer> NodeServer::shadowsocks(const QString &method, const QString &password)
{
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<NodeServer> server(new NodeServer);
    server->m_port = freeLoopbackPort();
    // The -v flag asks for verbose output, which ends up in the file that log() and
    // sawDestination() read.
    server->start(QStringLiteral("ss-server"), {"-s", "127.0.0.1", "-p", QString::number(server->m_port), "-k",
                                                 password, "-m", method, "-v"});
    return server;
}

std::unique_ptr<NodeServer> NodeServer::shadowsocksClient(std::uint16_t serverPort, const QString &method,
                                                          const QString &password)
{
    std::unique_ptr<NodeServer> client(new NodeServer);
    // This is the local SOCKS port, and it is the one start() polls; serverPort is not checked
    // here.
    client->m_port = freeLoopbackPort();
    client->start(QStringLiteral("ss-local"), {"-s", "127.0.0.1", "-p", QString::number(serverPort), "-b", "127.0.0.1",
                                                "-l", QString::number(client->m_port), "-k", password, "-m", method});
    return client;
}

std::unique_ptr<NodeServer> NodeServer::trojan(const QString &password)
{
    std::unique_ptr<NodeServer> server(new NodeServer);
    server->m_port = freeLoopbackPort();
    const TestCertificates &certificates = testCertificates();
    const QJsonObject config{
        {"run_type", "server"},
        {"local_addr", "127.0.0.1"},
        {"local_port", server->m_port},
        {"remote_addr", "127.0.0.1"},
        {"remote_port", freeLoopbackPort()},
        {"password", QJsonArray{password}},
        {"log_level", 1},
        {"ssl", QJsonObject{{"cert", certificates.certFile}, {"key", certificates.keyFile}, {"alpn", QJsonArray{"http/1.1"}}}},
        {"tcp", QJsonObject{{"no_delay", true}}},
    };
    const QString file = server->writeFile(QStringLiteral("trojan.json"), QJsonDocument(config).toJson());
    server->start(QStringLiteral("trojan"), {"-c", file});
    return server;
}

std::unique_ptr<NodeServer> NodeServer::v2ray(const V2rayOptions &options)
{
    std::unique_ptr<NodeServer> server(new NodeServer);
    server->m_port = freeLoopbackPort();
    QJsonObject client{{"id", options.uuid}};
    // QJsonArray takes a copy of client, so later changes to client do not reach settings by
    // themselves.
    QJsonObject settings{{"clients", QJsonArray{client}}};
    if (options.protocol == QLatin1String("vless"))
        settings.insert("decryption", "none");
    else
        client.insert("alterId", 0);
    // Stores the client again now that it has "alterId", replacing the copy made above. For
    // "vless" the first copy is already complete.
    if (options.protocol != QLatin1String("vless"))
        settings.insert("clients", QJsonArray{client});
    const QJsonObject config{
        {"log", QJsonObject{{"access", server->m_dir.path() + QStringLiteral("/access.log")}, {"loglevel", "info"}}},
        {"inbounds", QJsonArray{QJsonObject{{"listen", "127.0.0.1"},
                                            {"port", server->m_port},
                                            {"protocol", options.protocol},
                                            {"settings", settings},
                                            {"streamSettings", tlsStream(options.network, options.tls, options.path)}}}},
        {"outbounds", QJsonArray{QJsonObject{{"protocol", "freedom"}}}},
    };
    const QString file = server->writeFile(QStringLiteral("v2ray.json"), QJsonDocument(config).toJson());
    server->start(QStringLiteral("v2ray"), {"-config", file});
    return server;
}

NodeServer::~NodeServer()
{
    // The program is killed and waited for here, so it has ended before m_dir removes the folder
    // with its configuration and logs.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

// The file is closed when this returns, so its content is on disk before the caller starts the
// program that reads it.
QString NodeServer::writeFile(const QString &name, const QByteArray &content) const
{
    const QString path = m_dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// m_port must be set before the call, since the port is what tells that the server is ready. On
// any failure m_running stays false and nothing is thrown.
void NodeServer::start(const QString &program, const QStringList &arguments)
{
    m_process.setStandardOutputFile(m_dir.path() + QStringLiteral("/output.log"));
    // Append mode keeps the error stream from truncating the file it shares with standard output.
    m_process.setStandardErrorFile(m_dir.path() + QStringLiteral("/output.log"), QIODevice::Append);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted())
        return;
    const QDeadlineTimer deadline(kStartLimit);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (loopbackAccepts(m_port)) {
            m_running = true;
            return;
        }
        QThread::msleep(static_cast<unsigned long>(kStartPoll.count()));
    }
}

QString NodeServer::log() const
{
    QString text;
    for (const char *name : {"/output.log", "/access.log"}) {
        QFile file(m_dir.path() + QLatin1String(name));
        // A file that does not exist is skipped; only the v2ray configuration names an access.log.
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool NodeServer::sawDestination(std::uint16_t port) const
{
    return log().contains(QStringLiteral("127.0.0.1:%1").arg(port));
}

} // namespace solvane::test
