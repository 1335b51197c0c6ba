#include "platform/link_hand_over.h"

#include "platform/clock.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>

namespace solvane::platform {
namespace {

const char *kBufferProperty = "solvaneHandOverBuffer";
// The folder of the socket when the runtime folder cannot be used.
const QLatin1String kPrivateSocketFolder{"/hand-over"};
constexpr char kMessageEnd = '\n';

// The data folder's own private folder for the socket; empty when it cannot
// be made private (it exists as a link, or belongs to someone else).
QString privateDataFolder()
{
    const QString folder = QDir(Paths::appSupportDir()).absolutePath() + kPrivateSocketFolder;
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
        ::chmod(native.constData(), 0700);
    return LinkHandOver::isPrivateFolder(folder) ? folder : QString();
}

} // namespace

LinkHandOver::LinkHandOver(std::optional<QString> initialLink, QObject *parent)
    : DeepLinkSource(parent)
    , m_initial(std::move(initialLink))
{
}

LinkHandOver::~LinkHandOver() = default;

QString LinkHandOver::serverName()
{
    return serverNameIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString LinkHandOver::serverNameIn(const QString &runtimeFolder)
{
    // The name also tells data folders apart, so a second data root runs its
    // own instance.
    const QByteArray key = QByteArray::number(qulonglong(::getuid())) + '\n'
                           + QDir(Paths::appSupportDir()).absolutePath().toUtf8();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(20));
    // A shared folder (the system's temporary one, say) would let another
    // user take the name first and be sent the login links.
    const QString folder = !runtimeFolder.isEmpty() && isPrivateFolder(runtimeFolder) ? runtimeFolder : privateDataFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1String("/solvane-") + digest + QLatin1String(".sock");
}

bool LinkHandOver::isPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool LinkHandOver::peerIsUser(qintptr socketDescriptor, uid_t uid)
{
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    return socketDescriptor >= 0
           && ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
           && size == sizeof(peer) && peer.uid == uid;
}

QByteArray LinkHandOver::messageFor(const std::optional<QString> &link)
{
    if (!link)
        return QByteArray(kShowMessage.data(), kShowMessage.size()) + kMessageEnd;
    return QByteArray(kLinkPrefix.data(), kLinkPrefix.size()) + link->toUtf8() + kMessageEnd;
}

bool LinkHandOver::handOver(const QString &name, const QByteArray &message, uid_t peerUid)
{
    if (name.isEmpty() || message.size() > kMaxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(int(kConnectLimit.count())))
        return false;
    if (!peerIsUser(socket.socketDescriptor(), peerUid)) {
        socket.abort();
        return false;
    }
    socket.write(message);
    const bool written = socket.waitForBytesWritten(int(kMessageLimit.count())) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(kMessageLimit.count()));
    return written;
}

bool LinkHandOver::listen(const QString &name)
{
    if (name.isEmpty())
        return false;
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
        if (!peerIsUser(socket->socketDescriptor(), m_peerUid)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(kMaxMessageBytes + 1);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (guard)
                readFrom(guard);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, guard] {
            if (guard)
                readFrom(guard);
        });
        // A sender that does not end its message in time is cut off, and
        // what it sent is dropped; the timer goes with the socket.
        Timer *limit = Clock::instance().createTimer().release();
        limit->setParent(socket);
        connect(limit, &Timer::timeout, this, [this, guard] {
            if (guard)
                close(guard);
        });
        limit->start(kMessageLimit, false);
        readFrom(socket);
    }
}

void LinkHandOver::readFrom(QLocalSocket *socket)
{
    const QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf(kMessageEnd);
    if (buffer.size() > kMaxMessageBytes || (end >= 0 && end != buffer.size() - 1)) {
        close(socket);
        return;
    }
    if (end < 0) {
        // Closed before its end: a cut message could be a link missing the
        // end of its token.
        if (socket->state() == QLocalSocket::UnconnectedState)
            close(socket);
        else
            socket->setProperty(kBufferProperty, buffer);
        return;
    }
    close(socket);
    bool show = false;
    const std::optional<QString> link = linkOf(buffer.first(end), show);
    if (show)
        Q_EMIT showRequested();
    else if (link)
        Q_EMIT linkReceived(*link);
}

void LinkHandOver::close(QLocalSocket *socket)
{
    // Nothing more of this connection is read, not even by the disconnection
    // that the abort reports.
    disconnect(socket, nullptr, this, nullptr);
    if (Timer *limit = socket->findChild<Timer *>())
        limit->stop();
    socket->setProperty(kBufferProperty, QVariant());
    socket->abort();
    socket->deleteLater();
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
