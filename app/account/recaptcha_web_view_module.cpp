/*
 * Creates the web view through a plugin beside the program, so callers need only the factory
 * interface. One process-wide loader serves all calls.
 */
#include "account/recaptcha_web_view_module.h"

#include "account/recaptcha_web_view.h"
#include "platform/paths.h"

#include <QPluginLoader>

namespace solvane::account {

QString RecaptchaWebViewModule::fileName() { return QStringLiteral("libsolvane_recaptcha_view.so"); }

QString RecaptchaWebViewModule::path() { return platform::Paths::executableDir() + QLatin1Char('/') + fileName(); }

RecaptchaWebView *RecaptchaWebViewModule::createView(const QColor &pageBackground, QWidget *parent, QString &error)
{
    // Loaded on first use and never unloaded: the views it made may outlive
    // any caller.
    static QPluginLoader loader(path());
    auto *factory = qobject_cast<RecaptchaWebViewFactory *>(loader.instance());
    if (!factory) {
        // A loaded library means its root object is not the expected factory; otherwise loading
        // itself failed. On success error is left untouched.
        error = loader.isLoaded() ? QStringLiteral("%1 is no reCAPTCHA module").arg(loader.fileName())
                                  : loader.errorString();
        return nullptr;
    }
    return factory->createView(pageBackground, parent);
}

} // namespace solvane::account
