/*
 * Generates the page that loads the reCAPTCHA script, asks it for a token and posts the token or
 * an error to one of two channels. Key and action are escaped for single-quoted script strings;
 * the key also goes into the script's URL, which that escaping does not cover, so
 * requestRecaptchaToken checks it with isUsableRecaptchaSiteKey first. The script's origin is
 * process-wide: an override if one is set, otherwise the built-in one.
 */
#include "account/recaptcha_page.h"

#include <QRegularExpression>

namespace solvane::account {
namespace {

const char *const kServiceOrigin = "https://www.google.com";

QUrl &originOverride()
{
    static QUrl origin;
    return origin;
}

} // namespace

QUrl recaptchaServiceOrigin()
{
    const QUrl &origin = originOverride();
    return origin.isEmpty() ? QUrl(QString::fromLatin1(kServiceOrigin)) : origin;
}

void setRecaptchaServiceOrigin(const QUrl &origin) { originOverride() = origin; }

// Both the empty key and one of 101 characters fail. Spaces are not removed here, so callers trim
// first.
bool isUsableRecaptchaSiteKey(const QString &siteKey)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,100}$"));
    return pattern.match(siteKey).hasMatch();
}

// Works in one pass over the original characters, so the backslashes it adds are not doubled
// again: a\b'c becomes a\\b\'c.
QString escapeJsString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\'')
            escaped += QStringLiteral("\\'");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c != u'\r')
            escaped += c;
    }
    return escaped;
}

QString buildRecaptchaHtml(const QString &siteKey, const QString &action, const QUrl &origin)
{
    const QString key = escapeJsString(siteKey);
    const QString escapedAction = escapeJsString(action);
    // Path, query, fragment and trailing slash are dropped, so the fixed script path always
    // follows the bare host or port.
    const QString scriptUrl = origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                              QUrl::StripTrailingSlash) +
                              QLatin1String(kRecaptchaScriptPath) + QStringLiteral("?render=") + key;
    // The load event waits for the script element, so run() finds grecaptcha defined if the script
    // arrived; if not, the call throws and the outer catch posts the error. The multi-argument
    // arg() below replaces all markers in one pass, so a "%1" inside the key or action is not
    // expanded.
    return QStringLiteral(R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<style>
  body {
    margin: 0;
    padding: 24px;
    font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif;
    background: #111827;
    color: #F9FAFB;
    display: flex;
    flex-direction: column;
    justify-content: center;
    min-height: 100vh;
    box-sizing: border-box;
  }
  h1 { font-size: 18px; margin: 0 0 8px 0; }
  p { margin: 0; color: #D1D5DB; line-height: 1.5; }
  p.note { font-size: 12px; color: #9CA3AF; margin-top: 20px; }
</style>
<script src="%1"></script>
</head>
<body>
<h1>正在进行安全校验</h1>
<p id="status">请稍候，正在获取 reCAPTCHA v3 校验结果...</p>
<p class="note">This site is protected by reCAPTCHA and the Google Privacy Policy and Terms of Service apply.</p>
<script>
  var started = false;
  function setStatus(text) {
    var status = document.getElementById('status');
    if (status) { status.textContent = text; }
  }
  function reportToken(token) {
    %3.postMessage(token || '');
  }
  function reportError(error) {
    %4.postMessage(error ? String(error) : 'unknown error');
  }
  function run() {
    if (started) { return; }
    started = true;
    setStatus('正在执行 reCAPTCHA v3 校验...');
    try {
      grecaptcha.ready(function () {
        try {
          grecaptcha.execute('%2', { action: '%5' }).then(reportToken, reportError);
        } catch (error) {
          reportError(error);
        }
      });
    } catch (error) {
      reportError(error);
    }
  }
  window.addEventListener('load', function () { setTimeout(run, 0); });
</script>
</body>
</html>
)")
        .arg(scriptUrl, key, QLatin1String(kRecaptchaTokenChannel), QLatin1String(kRecaptchaErrorChannel),
             escapedAction);
}

} // namespace solvane::account
