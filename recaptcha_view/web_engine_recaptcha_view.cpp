/*
 * Joins a profile, a page and the widget that shows it into one view. Calls from the owner go down
 * to the page; what the page's bridge and its loading report comes back up as the view's own
 * signals.
 */
#include "web_engine_recaptcha_view.h"

#include "recaptcha_web_page.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace solvane::recaptcha_view {

WebEngineRecaptchaView::WebEngineRecaptchaView(const QColor &pageBackground, QWidget *parent)
    : RecaptchaWebView(parent)
    , m_profile(new QWebEngineProfile(this))
    , m_page(new RecaptchaWebPage(m_profile, this))
    , m_view(new QWebEngineView(this))
{
    m_page->setBackgroundColor(pageBackground);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_page->bridge(), &RecaptchaBridge::tokenPosted, this, &RecaptchaWebView::tokenPosted);
    connect(m_page->bridge(), &RecaptchaBridge::errorPosted, this, &RecaptchaWebView::errorPosted);
    // A load that has started or was stopped emits nothing; just success and failure are passed
    // on.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            Q_EMIT loadSucceeded();
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            Q_EMIT loadFailed(info.errorString());
    });
}

// All three are children of this widget, and QObject would delete them in the order they were
// added, the profile first, while the page still needs it. Deleting them here also takes them off
// the parent's list, so none is deleted twice.
WebEngineRecaptchaView::~WebEngineRecaptchaView()
{
    // The view and the page before their profile.
    delete m_view;
    delete m_page;
    delete m_profile;
}

void WebEngineRecaptchaView::loadGenerated(const QString &html, const QUrl &baseUrl)
{
    m_page->loadGenerated(html, baseUrl);
}

void WebEngineRecaptchaView::runJavaScript(const QString &code) { m_page->runJavaScript(code); }

} // namespace solvane::recaptcha_view
