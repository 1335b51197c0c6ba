#pragma once

#include <QString>
#include <QUrl>

namespace solvane::account {

// The script path and the channels the generated page talks through.
inline constexpr const char *kRecaptchaScriptPath = "/recaptcha/api.js";
inline constexpr const char *kRecaptchaTokenChannel = "RecaptchaToken";
inline constexpr const char *kRecaptchaErrorChannel = "RecaptchaError";
inline constexpr const char *kRecaptchaAction = "register";

// Where the reCAPTCHA script comes from and the page's base URL: the service's
// https origin. Tests point it at a loopback server of their own.
QUrl recaptchaServiceOrigin();
// An empty URL restores the service's own origin.
void setRecaptchaServiceOrigin(const QUrl &origin);

// A site key is put into a page that holds channels into the application, and
// the escaping below leaves quotes, "<" and "&" alone; so only the characters a
// real key is made of are accepted, and anything else counts as no key at all.
bool isUsableRecaptchaSiteKey(const QString &siteKey);

// Doubles backslashes, escapes single quotes, turns line feeds into "\n" and
// drops carriage returns; nothing else.
QString escapeJsString(const QString &text);

// The page that runs the check and posts the token or the error to the channels.
QString buildRecaptchaHtml(const QString &siteKey, const QString &action, const QUrl &origin);

} // namespace solvane::account
