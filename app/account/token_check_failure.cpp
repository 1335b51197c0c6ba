/*
 * Sorts a captured exception into the verdict that decides whether the stored session token
 * survives, by rethrowing it and letting the catch clauses choose by type. Lost connections,
 * protocol errors and 5xx answers become reasons to keep the token, and what no clause recognises
 * counts as a rejection.
 */
#include "account/token_check_failure.h"

#include "net/http_error.h"
#include "panel/encrypted_http_exception.h"
#include "panel/tern_v2_core_api.h"

#include <QRegularExpression>

namespace solvane::account {
namespace {

bool isServerErrorStatus(int status) { return status >= 500 && status <= 599; }

// The query client names a final 5xx answer "HTTP <status>"; the user API
// keeps only that text.
bool isServerErrorText(const QString &message)
{
    // The anchors demand the whole trimmed text: "HTTP 503" matches, "HTTP 404" and "HTTP 503 from
    // panel" do not.
    static const QRegularExpression serverError(QStringLiteral("^HTTP 5\\d\\d$"));
    return serverError.match(message.trimmed()).hasMatch();
}

} // namespace

TokenCheckFailure classifyTokenCheckFailure(const std::exception_ptr &error)
{
    try {
        // The pointer must hold an exception, because rethrowing a null one is undefined
        // behaviour.
        std::rethrow_exception(error);
    } catch (const net::HttpError &httpError) {
        switch (httpError.kind()) {
        case net::HttpErrorKind::Timeout:
        case net::HttpErrorKind::ConnectionReset:
        case net::HttpErrorKind::ConnectFailed:
        case net::HttpErrorKind::HostLookup:
            return TokenCheckFailure::networkUnreachable;
        case net::HttpErrorKind::Protocol:
            return TokenCheckFailure::httpException;
        case net::HttpErrorKind::Status:
            return isServerErrorStatus(httpError.status()) ? TokenCheckFailure::httpException
                                                            : TokenCheckFailure::rejected;
        default:
            return TokenCheckFailure::rejected;
        }
    } catch (const panel::EncryptedHttpException &panelError) {
        // Code and text must agree: a code of 502 with a message other than the bare "HTTP 5xx"
        // form still means rejected.
        return isServerErrorStatus(panelError.code()) && isServerErrorText(panelError.message())
                   ? TokenCheckFailure::httpException
                   : TokenCheckFailure::rejected;
    } catch (const panel::CoreApiException &apiError) {
        return isServerErrorText(apiError.message()) ? TokenCheckFailure::httpException : TokenCheckFailure::rejected;
    } catch (...) {
        return TokenCheckFailure::rejected;
    }
}

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace solvane::account
