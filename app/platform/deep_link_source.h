#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace solvane::platform {

// Links of the application's own scheme that the system hands to the
// program: the one it was started with, and later ones that other launches
// pass on. Link texts are untrusted and carry one-time tokens: they are
// never logged.
class DeepLinkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The link that started the application, if any.
    virtual std::optional<QString> initialLink() const = 0;

    // The process-wide source; tests install their own (not owned; nullptr
    // restores the default, which has no initial link and never emits).
    static DeepLinkSource &instance();
    static void setInstance(DeepLinkSource *source);

Q_SIGNALS:
    void linkReceived(const QString &link);
    // Another launch without a link asked for the window.
    void showRequested();
};

// The first argument that names a link of scheme (case-insensitively).
std::optional<QString> linkFromArguments(const QStringList &arguments, const QString &scheme);

// A source whose initial link is fixed and whose later links are delivered by
// deliver() (the hand-over server, and tests).
class ManualDeepLinkSource : public DeepLinkSource {
    Q_OBJECT
public:
    explicit ManualDeepLinkSource(std::optional<QString> initial = std::nullopt, QObject *parent = nullptr)
        : DeepLinkSource(parent)
        , m_initial(std::move(initial))
    {
    }

    std::optional<QString> initialLink() const override { return m_initial; }
    void deliver(const QString &link) { Q_EMIT linkReceived(link); }
    void requestShow() { Q_EMIT showRequested(); }

private:
    std::optional<QString> m_initial;
};

} // namespace solvane::platform
