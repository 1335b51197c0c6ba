/*
 * Tests NetworkImageLoader against a real HTTPS server on the loopback address, and decodeImage on
 * bytes alone. The server makes its own certificate when it starts, and the fixture lets the
 * network manager accept that certificate. A test sets a canned reply for a path, loads the path's
 * address and looks at the picture or its absence. The server counts the requests it reads, so a
 * test can also tell that none arrived.
 */
#include "support/test_env.h"
#include "ui/remote_image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

using namespace solvane;
using namespace solvane::ui;

namespace {

// The loader's size limit in these tests, 16384 bytes, small enough that a body one byte over it
// is quick to send.
constexpr qint64 kTestCap = 16 * 1024;

QByteArray pngBytes(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before save, which then encodes straight into bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An HTTPS server on 127.0.0.1 with a certificate made for this test run,
// answering each path with a canned reply.
class LoopbackHttpsServer {
public:
    struct Reply {
        QByteArray head; // status line and headers, without the blank line
        QByteArray body;
    };

    // Makes a key and certificate with the openssl command, gives them to the TLS server and
    // listens on a port the system picks. A step that fails, including a missing openssl program,
    // returns false, and the fixture's SetUp then fails the test.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // The key is written without a passphrase because QSslKey gets none below. The alternative
        // name carries the IP address, so the certificate matches the host in the addresses that
        // url builds.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        QFile keyFile(key), certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return false;
        m_certificate = QSslCertificate(certFile.readAll());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        return m_server.listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    const QSslCertificate &certificate() const { return m_certificate; }
    void route(const QByteArray &path, Reply reply) { m_routes.insert(path, std::move(reply)); }
    int hits() const { return m_hits; }

private:
    void accept()
    {
        while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
            // A request may arrive in several reads, so each connection collects its own bytes.
            // The handler shares ownership of the buffer and keeps it alive between reads.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // The request line "GET /small.png HTTP/1.1" is split at its blanks, and item 1 is
                // "/small.png". A line without a second item gives an empty path.
                const QByteArray path = buffer->left(buffer->indexOf("\r\n")).split(' ').value(1);
                // Counted once the head of a request is complete, so a connection that sends no
                // request leaves the number alone.
                ++m_hits;
                const Reply reply = m_routes.value(path, Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0", {}});
                // The reply ends with the connection, which lets a head without Content-Length
                // still have a body with a clear end. disconnectFromHost sends what is queued
                // before it closes.
                socket->write(reply.head + "\r\nConnection: close\r\n\r\n" + reply.body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTemporaryDir m_dir;
    QSslServer m_server;
    QSslCertificate m_certificate;
    QHash<QByteArray, Reply> m_routes;
    int m_hits = 0;
};

class NetworkImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Trust the test certificate, and nothing else it might be confused with.
        QObject::connect(&network, &QNetworkAccessManager::sslErrors,
                         [this](QNetworkReply *reply, const QList<QSslError> &errors) {
                             QList<QSslError> expected;
                             for (const QSslError &e : errors) {
                                 if (e.certificate() == server.certificate())
                                     expected.append(e);
                             }
                             // The errors have to be ignored while this signal is being handled,
                             // otherwise the request fails.
                             reply->ignoreSslErrors(expected);
                         });
    }

    std::optional<QImage> load(const QString &url) { return test::runTask(loader.load(QUrl(url))); }

    LoopbackHttpsServer server;
    QNetworkAccessManager network;
    // Declared after network, whose address it takes: members are destroyed in reverse order, so
    // the loader goes first.
    NetworkImageLoader loader{&network, kTestCap};
};

} // namespace

TEST_F(NetworkImageLoaderTest, LoadsAPictureWithinTheLimit)
{
    const QByteArray png = pngBytes({40, 30});
    // Makes sure the size limit plays no part in this test.
    ASSERT_LT(png.size(), kTestCap);
    server.route("/small.png", {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                    QByteArray::number(png.size()),
                                png});
    const std::optional<QImage> image = load(server.url(QStringLiteral("/small.png")));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(NetworkImageLoaderTest, RefusesWhatItShouldNotFetch)
{
    // 16385 bytes, exactly one over the limit. One reply announces that size and the other does
    // not, so the limit has to hold for the declared length and for the bytes received.
    const QByteArray big(kTestCap + 1, 'x');
    server.route("/declared-big", {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size()), big});
    server.route("/undeclared-big", {"HTTP/1.1 200 OK", big}); // ends with the connection
    server.route("/not-a-picture", {"HTTP/1.1 200 OK\r\nContent-Length: 5", "hello"});
    server.route("/downgrade", {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/x.png\r\nContent-Length: 0", {}});
    // No route exists for "/missing", so the server answers it with 404.
    for (const char *path : {"/declared-big", "/undeclared-big", "/not-a-picture", "/missing", "/downgrade"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(load(server.url(QString::fromLatin1(path))));
    }

    const int before = server.hits();
    EXPECT_FALSE(load(server.url(QStringLiteral("/small.png")).replace(QStringLiteral("https:"), QStringLiteral("http:"))));
    EXPECT_FALSE(load(QStringLiteral("file:///etc/hostname")));
    EXPECT_FALSE(load(QStringLiteral("data:image/png;base64,AAAA")));
    EXPECT_EQ(server.hits(), before);
}

TEST(DecodeImage, RejectsOversizedPictures)
{
    // The limit itself is still allowed: a width of 64 passes and 65 does not. Broken or empty
    // data gives no picture instead of an empty one.
    EXPECT_TRUE(decodeImage(pngBytes({64, 32}), 64));
    EXPECT_FALSE(decodeImage(pngBytes({65, 32}), 64));
    EXPECT_FALSE(decodeImage(QByteArray("GIF89a broken"), 64));
    EXPECT_FALSE(decodeImage(QByteArray(), 64));
}
