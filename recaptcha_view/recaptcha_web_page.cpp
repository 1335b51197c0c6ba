/*
 * Lets the page's scripts talk to C++: a script injected at document creation defines two channel
 * objects, which forward text over a QWebChannel to the bridge, and the bridge emits it as
 * signals. Top-level navigation is held by a one-shot flag that loadGenerated sets and the next
 * main-frame request uses up.
 */
#include "recaptcha_web_page.h"

#include "account/recaptcha_page.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace solvane::recaptcha_view {
namespace {

const char *const kBridgeName = "recaptchaBridge";

// Each channel is an object with postMessage. Messages posted before the web
// channel is connected wait in a queue, so an early answer is not lost.
QString channelScript()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    // The kinds 'postToken' and 'postError' are the names of RecaptchaBridge's invokable methods,
    // looked up as bridge[kind], so renaming one there means renaming it here. A property defined
    // without writable is read-only, so the page's scripts cannot assign over a channel.
    const QString shim = QStringLiteral(R"(
(function () {
  var bridge = null;
  var queue = [];
  function post(kind, message) {
    var text = String(message);
    if (bridge) { bridge[kind](text); } else { queue.push([kind, text]); }
  }
  function channel(kind) {
    return Object.freeze({ postMessage: function (message) { post(kind, message); } });
  }
  Object.defineProperty(window, '%1', { value: channel('postToken') });
  Object.defineProperty(window, '%2', { value: channel('postError') });
  new QWebChannel(qt.webChannelTransport, function (webChannel) {
    bridge = webChannel.objects.%3;
    queue.splice(0).forEach(function (entry) { bridge[entry[0]](entry[1]); });
  });
})();
)")
                              .arg(QLatin1String(account::kRecaptchaTokenChannel), QLatin1String(account::kRecaptchaErrorChannel),
                                   QLatin1String(kBridgeName));
    // The library comes first because the shim uses QWebChannel as soon as it runs.
    return QString::fromUtf8(library.readAll()) + shim;
}

} // namespace

RecaptchaWebPage::RecaptchaWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_bridge(new RecaptchaBridge(this))
    , m_channel(new QWebChannel(this))
{
    m_channel->registerObject(QString::fromLatin1(kBridgeName), m_bridge);
    setWebChannel(m_channel);

    QWebEngineScript channels;
    channels.setName(QStringLiteral("recaptcha-channels"));
    channels.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // In an isolated world the page's own scripts would not see the channel objects.
    channels.setWorldId(QWebEngineScript::MainWorld);
    channels.setRunsOnSubFrames(false);
    channels.setSourceCode(channelScript());
    scripts().insert(channels);
}

void RecaptchaWebPage::loadGenerated(const QString &html, const QUrl &baseUrl)
{
    m_expectingLoad = true;
    setHtml(html, baseUrl);
}

bool RecaptchaWebPage::acceptNavigationRequest(const QUrl &, NavigationType, bool isMainFrame)
{
    // Frames return before the flag is touched, so their loads cannot use up the permission meant
    // for the page.
    if (!isMainFrame)
        return true;
    const bool accepted = m_expectingLoad;
    m_expectingLoad = false;
    return accepted;
}

} // namespace solvane::recaptcha_view
