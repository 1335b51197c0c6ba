#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <QtPlugin>

namespace solvane::account {

// The web view of the reCAPTCHA check: it loads the generated page, offers the
// page its two channels and reports what the page posts and how loading went.
// It lives in a module of its own (see RecaptchaWebViewModule), so that the web
// engine is loaded only when a check is shown.
class RecaptchaWebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Loads html with baseUrl; the only top-level navigation the view accepts.
    virtual void loadGenerated(const QString &html, const QUrl &baseUrl) = 0;
    // Runs a script in the page's main world (tests act as the service's script).
    virtual void runJavaScript(const QString &code) = 0;

Q_SIGNALS:
    void tokenPosted(const QString &message);
    void errorPosted(const QString &message);
    void loadSucceeded();
    void loadFailed(const QString &errorText);
};

// What the module offers: views whose page background is the given colour.
class RecaptchaWebViewFactory {
public:
    virtual ~RecaptchaWebViewFactory() = default;
    virtual RecaptchaWebView *createView(const QColor &pageBackground, QWidget *parent) = 0;
};

} // namespace solvane::account

#define SOLVANE_RECAPTCHA_WEB_VIEW_FACTORY_IID "org.solvane.RecaptchaWebViewFactory/1"
Q_DECLARE_INTERFACE(solvane::account::RecaptchaWebViewFactory, SOLVANE_RECAPTCHA_WEB_VIEW_FACTORY_IID)
