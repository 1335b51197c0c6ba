#pragma once

#include "account/recaptcha_web_view.h"

class QWebEngineProfile;
class QWebEngineView;

namespace solvane::recaptcha_view {

class RecaptchaWebPage;

// The check's web view on the web engine: an off-the-record profile of its
// own, the page with the channels, and the view that shows it.
class WebEngineRecaptchaView : public account::RecaptchaWebView {
    Q_OBJECT
public:
    WebEngineRecaptchaView(const QColor &pageBackground, QWidget *parent);
    ~WebEngineRecaptchaView() override;

    void loadGenerated(const QString &html, const QUrl &baseUrl) override;
    void runJavaScript(const QString &code) override;

private:
    QWebEngineProfile *m_profile;
    RecaptchaWebPage *m_page;
    QWebEngineView *m_view;
};

} // namespace solvane::recaptcha_view
