/*
 * Opens the dialog on a route, waits for the route to close and turns its result into a token or
 * an exception. The key is checked before any widget is created.
 */
#include "account/recaptcha_service.h"

#include "account/recaptcha_dialog.h"
#include "account/recaptcha_page.h"
#include "ui/dialog_route.h"
#include "ui/route_result.h"

namespace solvane::account {

RecaptchaService &RecaptchaService::instance()
{
    static RecaptchaService service;
    return service;
}

// siteKey is taken by value, so the coroutine owns it; context is used only before the wait.
QCoro::Task<QString> RecaptchaService::requestRecaptchaToken(QWidget *context, QString siteKey)
{
    const QString key = siteKey.trimmed();
    if (!isUsableRecaptchaSiteKey(key))
        throw RecaptchaException(QStringLiteral("reCAPTCHA 配置缺失"));

    ui::DialogRoute::Options options;
    options.barrierDismissible = false;
    auto *dialog = new RecaptchaDialog(key, QLatin1String(kRecaptchaAction));
    ui::DialogRoute *route = ui::DialogRoute::open(context, dialog, options);
    const QVariant result = co_await ui::routeResult(route);
    const QString token = result.toString().trimmed();
    // toString() would also convert a number, so the type is checked as well.
    if (result.typeId() != QMetaType::QString || token.isEmpty())
        throw RecaptchaException(QStringLiteral("reCAPTCHA 校验未完成"));
    co_return token;
}

} // namespace solvane::account
