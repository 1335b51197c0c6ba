/*
 * Sorts the panel's answer to a payment request into paid, openable or neither, and opens payment
 * pages. One strict URL check serves both jobs, so an answer classified as a link is also one the
 * opening step accepts. Opening goes from the URL launcher to a system program and stops at the
 * first success.
 */
#include "store/payment_link.h"

#include "platform/process_runner.h"
#include "platform/url_launcher.h"
#include "util/logger.h"

#include <QUrl>

namespace solvane::store {
namespace {

std::optional<QUrl> paymentUrl(const QString &answer)
{
    // Strict parsing rejects malformed text instead of repairing it. QUrl lower-cases the scheme,
    // so "HTTPS" matches too.
    const QUrl url(answer, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// The launcher's verdict, not merely whether it started an opener: the dialog
// after it tells the user whether the page is open.
QCoro::Task<bool> launch(QUrl url, const char *mode)
{
    // An exception counts as a failed launch, so openPaymentUrl still gets to its next opener.
    try {
        co_return co_await platform::UrlLauncher::instance().openExternalChecked(url);
    } catch (const std::exception &error) {
        util::logLine(QStringLiteral("Payment"),
                      QStringLiteral("launchUrl(%1) error: %2").arg(QLatin1String(mode), QString::fromUtf8(error.what())));
    }
    co_return false;
}

} // namespace

PaymentAnswer classifyPaymentAnswer(const QString &answer)
{
    // Tested first, because an empty text has no host and would come out as unopenable.
    if (answer.isEmpty())
        return PaymentAnswer::paid;
    return paymentUrl(answer) ? PaymentAnswer::link : PaymentAnswer::unopenable;
}

QString systemOpenerProgram()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

QCoro::Task<bool> openPaymentUrl(QString url)
{
    const std::optional<QUrl> link = paymentUrl(url);
    if (!link)
        co_return false;
    if (co_await launch(*link, "external"))
        co_return true;
    if (co_await launch(*link, "default"))
        co_return true;
    // Built before the co_await: GCC cannot build an initializer list inside one.
    const QStringList arguments{url};
    const platform::ProcessResult result =
        co_await platform::ProcessRunner::instance().run(systemOpenerProgram(), arguments, kSystemOpenerTimeout);
    // A program that starts but then fails leaves no log line here, only a false result.
    if (!result.started)
        util::logLine(QStringLiteral("Payment"), QStringLiteral("Process.run fallback error: %1 could not be started")
                                                     .arg(systemOpenerProgram()));
    co_return result.succeeded();
}

} // namespace solvane::store
