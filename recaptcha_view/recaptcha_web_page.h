#pragma once

#include <QObject>
#include <QString>
#include <QWebEnginePage>

class QWebChannel;
class QWebEngineProfile;

namespace solvane::recaptcha_view {

// What the page posts to the channels, handed over to the view.
class RecaptchaBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void postToken(const QString &message) { Q_EMIT tokenPosted(message); }
    Q_INVOKABLE void postError(const QString &message) { Q_EMIT errorPosted(message); }

Q_SIGNALS:
    void tokenPosted(const QString &message);
    void errorPosted(const QString &message);
};

// The web page of the check: the two channels
// offered to the page's scripts before anything of the page runs, and no
// navigation away from the generated page (frames of the service stay allowed).
class RecaptchaWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The profile must outlive the page.
    RecaptchaWebPage(QWebEngineProfile *profile, QObject *parent);

    RecaptchaBridge *bridge() const { return m_bridge; }
    // Loads html with baseUrl; the only top-level navigation the page accepts.
    void loadGenerated(const QString &html, const QUrl &baseUrl);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    RecaptchaBridge *m_bridge;
    QWebChannel *m_channel;
    bool m_expectingLoad = false;
};

} // namespace solvane::recaptcha_view
