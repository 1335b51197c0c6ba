#pragma once

#include "platform/deep_link_source.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

class QLocalServer;
class QLocalSocket;

namespace solvane::platform {

// One running instance per user and data folder: a later launch hands its
// link, or a request to show the window, to the running one over a local
// socket in a folder only this user can enter, and ends. Both ends check that
// the other runs as the same user before a byte of a link is sent or taken.
// Messages are capped and treated as untrusted: only "show" and "link <text>",
// each ended by a line feed, are taken, and the gate checks every link itself.
// A message its sender did not end (cut off at the limit, or by a sender that
// went away) is dropped.
class LinkHandOver : public DeepLinkSource {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxMessageBytes = 8 * 1024;
    static constexpr std::chrono::milliseconds kConnectLimit{1000};
    static constexpr std::chrono::milliseconds kMessageLimit{3000};

    static constexpr QLatin1String kShowMessage{"show"};
    static constexpr QLatin1String kLinkPrefix{"link "};

    explicit LinkHandOver(std::optional<QString> initialLink, QObject *parent = nullptr);
    ~LinkHandOver() override;

    std::optional<QString> initialLink() const override { return m_initial; }

    // The socket's name for this user and data folder: in the user's runtime
    // folder, or, when that is missing or not the user's alone, in a private
    // folder of the data folder; never in a folder other users share. Empty
    // when neither can be had.
    static QString serverName();
    static QString serverNameIn(const QString &runtimeFolder);
    // A folder that is no link, belongs to the user and lets nobody else in.
    static bool isPrivateFolder(const QString &path);
    // Whether the process at the other end of a connected local socket runs
    // as uid.
    static bool peerIsUser(qintptr socketDescriptor, uid_t uid);

    // "link <text>" for a link, "show" without one; ended by a line feed.
    static QByteArray messageFor(const std::optional<QString> &link);
    // Passes the message to a running instance of user peerUid; false when
    // none answers, or the one listening runs as someone else.
    static bool handOver(const QString &name, const QByteArray &message, uid_t peerUid = ::getuid());
    // Starts listening; false when another instance already does.
    bool listen(const QString &name);
    // Connections from processes of other users are closed unread; tests
    // choose another user.
    void acceptOnlyUser(uid_t uid) { m_peerUid = uid; }

    // Reads one ended message; none for anything that is not one of the two
    // forms.
    static std::optional<QString> linkOf(const QByteArray &message, bool &show);

private:
    void onConnection();
    // Delivers the message once its sender ended it.
    void readFrom(QLocalSocket *socket);
    void close(QLocalSocket *socket);

    std::optional<QString> m_initial;
    QLocalServer *m_server = nullptr;
    uid_t m_peerUid = ::getuid();
};

} // namespace solvane::platform
