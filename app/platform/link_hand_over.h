#pragma once

#include "platform/deep_link_source.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace solvane::platform {

// One running instance per user and data folder: a later launch hands its
// link, or a request to show the window, to the running one over a local
// socket only this user can open, and ends. Messages are capped and treated
// as untrusted: only "show" and "link <text>" are taken, and the gate checks
// every link itself.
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

    // The socket's name for this user and data folder.
    static QString serverName();
    // "link <text>" for a link, "show" without one.
    static QByteArray messageFor(const std::optional<QString> &link);
    // Passes the message to a running instance; false when none answers.
    static bool handOver(const QString &name, const QByteArray &message);
    // Starts listening; false when another instance already does.
    bool listen(const QString &name);

    // Reads one message; none for anything that is not one of the two forms.
    static std::optional<QString> linkOf(const QByteArray &message, bool &show);

private:
    void onConnection();
    void readFrom(QLocalSocket *socket);
    void finish(QLocalSocket *socket);

    std::optional<QString> m_initial;
    QLocalServer *m_server = nullptr;
};

} // namespace solvane::platform
