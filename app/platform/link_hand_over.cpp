#include "platform/link_hand_over.h"

#include "platform/clock.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <unistd.h>

namespace solvane::platform {
namespace {

const char *kBufferProperty = "solvaneHandOverBuffer";

} // namespace

LinkHandOver::LinkHandOver(std::optional<QString> initialLink, QObject *parent)
    : DeepLinkSource(parent)
    , m_initial(std::move(initialLink))
{
}

LinkHandOver::~LinkHandOver() = default;

QString LinkHandOver::serverName()
{
    // The user's runtime folder is private to the user; the name also tells
    // data folders apart, so a second data root runs its own instance.
    const QByteArray key = QByteArray::number(qulonglong(::getuid())) + '\n'
                           + QDir(Paths::appSupportDir()).absolutePath().toUtf8();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(20));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1String("/solvane-") + digest + QLatin1String(".sock");
}

QByteArray LinkHandOver::messageFor(const std::optional<QString> &link)
{
    if (!link)
        return QByteArray(kShowMessage.data(), kShowMessage.size());
    return QByteArray(kLinkPrefix.data(), kLinkPrefix.size()) + link->toUtf8();
}

bool LinkHandOver::handOver(const QString &name, const QByteArray &message)
{
    if (message.size() > kMaxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(int(kConnectLimit.count())))
        return false;
    socket.write(message);
    const bool written = socket.waitForBytesWritten(int(kMessageLimit.count())) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(kMessageLimit.count()));
    return written;
}

bool LinkHandOver::listen(const QString &name)
{
    // Listening would take the name over from a running instance; one that
    // answers keeps it. A socket file nobody answers on is left over.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(int(kConnectLimit.count())))
            return false;
    }
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &LinkHandOver::onConnection);
    return true;
}

void LinkHandOver::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(kMaxMessageBytes + 1);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (guard)
                readFrom(guard);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, guard] {
            if (guard)
                finish(guard);
        });
        // A sender that never ends its message is cut off; the timer goes with the socket.
        Timer *limit = Clock::instance().createTimer().release();
        limit->setParent(socket);
        connect(limit, &Timer::timeout, socket, &QLocalSocket::abort);
        limit->start(kMessageLimit, false);
        readFrom(socket);
    }
}

void LinkHandOver::readFrom(QLocalSocket *socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    if (buffer.size() > kMaxMessageBytes) {
        socket->setProperty(kBufferProperty, QVariant());
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setProperty(kBufferProperty, buffer);
    if (socket->state() == QLocalSocket::UnconnectedState)
        finish(socket);
}

void LinkHandOver::finish(QLocalSocket *socket)
{
    const QByteArray message = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    socket->setProperty(kBufferProperty, QVariant());
    socket->deleteLater();
    if (message.isEmpty() || message.size() > kMaxMessageBytes)
        return;
    bool show = false;
    const std::optional<QString> link = linkOf(message, show);
    if (show)
        Q_EMIT showRequested();
    else if (link)
        Q_EMIT linkReceived(*link);
}

std::optional<QString> LinkHandOver::linkOf(const QByteArray &message, bool &show)
{
    show = false;
    if (message == QByteArray(kShowMessage.data(), kShowMessage.size())) {
        show = true;
        return std::nullopt;
    }
    const QByteArray prefix(kLinkPrefix.data(), kLinkPrefix.size());
    if (!message.startsWith(prefix))
        return std::nullopt;
    const QString link = QString::fromUtf8(message.mid(prefix.size())).trimmed();
    // One line of text; anything with control characters is not a link.
    for (const QChar c : link) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    if (link.isEmpty())
        return std::nullopt;
    return link;
}

} // namespace solvane::platform
