/*
 * Sends encrypted queries to the middleware and returns the decrypted reply. The first query
 * initialises storage, endpoints, device id and session key; each query is then encrypted once and
 * posted to one candidate address after another until one gives a final answer. Results are
 * reported to MiddlewareEndpoints, which supplies the candidates for later queries. When the
 * gateway rejects the key, queries share one running key refresh, and each is resent at most once.
 */
#include "panel/encrypted_http.h"

#include "net/http_error.h"
#include "net/resilient_http_client.h"
#include "panel/airport_service.h"
#include "panel/device_id_source.h"
#include "panel/encrypted_http_exception.h"
#include "panel/encrypted_query_codec.h"
#include "panel/gateway_error.h"
#include "panel/key_refresh_flight.h"
#include "panel/middleware_endpoints.h"
#include "panel/session_key_exchange.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"
#include "util/logger.h"

#include <array>
#include <stdexcept>

namespace solvane::panel {
namespace {

const QString kEncryptedHttpTag = QStringLiteral("EncryptedHttp");
const QString kRequestFailed = QStringLiteral("请求失败");
constexpr int kEncryptedHttpStatusOk = 200;
constexpr int kStatusRequestTimeout = 408;

// Texts of connection failures that reach the client as plain errors.
constexpr std::array kRetryableTexts{
    "connection reset", "connectionreset", "timed out", "timeout", "failed host lookup", "tls",
    "couldn't connect", "failed to connect", "connection refused",
};

// Held in a function-local slot so that resetInstance can destroy the client and the next
// instance() call builds a fresh, uninitialised one.
std::unique_ptr<EncryptedHttp> &encryptedHttpSlot()
{
    static std::unique_ptr<EncryptedHttp> client;
    return client;
}

// 408 and 500 to 599 are blamed on the node, so another may do better; 404 or 403 is taken as the
// answer itself.
bool isRetryableStatus(int status) { return status == kStatusRequestTimeout || (status >= 500 && status <= 599); }

// The status of an error reply of the client path; 0 for any other failure.
int clientPathStatus(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const net::HttpError &error) {
        return error.kind() == net::HttpErrorKind::Status ? error.status() : 0;
    } catch (...) {
        return 0;
    }
}

// Guards the field lookups that follow: a list, a plain value or broken JSON throws here, with the
// name of the part that failed.
util::Json parseObject(const QString &text, const char *what)
{
    auto json = util::parseJson(text);
    if (!json || !json->is_object())
        throw std::runtime_error(std::string(what) + " is not a JSON object");
    return std::move(*json);
}

} // namespace

EncryptedHttp &EncryptedHttp::instance()
{
    if (!encryptedHttpSlot())
        encryptedHttpSlot() = std::make_unique<EncryptedHttp>();
    return *encryptedHttpSlot();
}

void EncryptedHttp::resetInstance() { encryptedHttpSlot().reset(); }

QCoro::Task<> EncryptedHttp::initEncryptedHttp()
{
    if (m_initialized)
        co_return;
    // Storage is opened before the steps that depend on stored values, and the device id is
    // ensured before the key is requested. The flag is set last, so a step that throws leaves the
    // client uninitialised and the next query tries again.
    security::SecureStorage::instance().initSecureStorage();
    MiddlewareEndpoints::instance().initMiddleware();
    co_await ensureDeviceId();
    co_await SessionKeyExchange::instance().getSessionKey();
    m_initialized = true;
}

QCoro::Task<> EncryptedHttp::ensureEncryptedHttp()
{
    if (!m_initialized)
        co_await initEncryptedHttp();
}

QCoro::Task<util::Json> EncryptedHttp::sendQuery(util::Json envelope, bool retryAllowed)
{
    co_await ensureEncryptedHttp();
    // The reply is checked with this key, whatever key later queries obtain meanwhile.
    const SessionKeyExchange::SessionKey sessionKey = co_await SessionKeyExchange::instance().currentSessionKey();
    // Encrypted once, before failover, so each candidate receives the same body and headers.
    const util::Json body = query_codec::encryptEnvelope(envelope, sessionKey.key, unixSecondsNow());
    const net::HttpHeaders headers{
        {QStringLiteral("X-Device-ID"), security::readSecure(security::secure_keys::kDeviceId).value_or(QString())},
        {QStringLiteral("X-Key-ID"), sessionKey.keyId},
        {QStringLiteral("X-Airport-ID"), airportService().airportId()},
    };
    const QString action = util::jsonString(envelope, "a").value_or(QString());
    const QString label = (QStringLiteral("v2 query ") + action).trimmed();

    const FailoverResult answered = co_await postWithFailover(body, headers, label);
    const int status = answered.result.status;
    util::logLine(kEncryptedHttpTag, QStringLiteral("v2 query -> %1%2, status=%3")
                            .arg(answered.baseUrl, QLatin1String(kQueryPath)).arg(status));
    // Failover can also hand back a final error status, such as 404, or 503 from the last
    // candidate; these end here, before the body is parsed.
    if (status != kEncryptedHttpStatusOk)
        throw EncryptedHttpException(QStringLiteral("HTTP %1").arg(status), status);

    // Two codes are checked in turn: the gateway's plain "code" on the outer answer, then "c"
    // inside the decrypted reply. A gateway error is raised before decryption is tried.
    const util::Json answer = parseObject(answered.result.body, "Query answer");
    // A null code is no code: some gateways put "code": null beside the reply.
    if (answer.contains("code") && !answer["code"].is_null()) {
        if (!answer["code"].is_number_integer())
            throw std::runtime_error("Query answer code is not an integer");
        const int code = answer["code"].get<int>();
        if (code != 0) {
            // The resend goes through sendQuery again, so it picks up the new key and encrypts the
            // envelope afresh. Passing false bars a second refresh: another key error then goes to
            // throwGatewayError instead of looping.
            if (code == gateway_code::kKeyInvalid && retryAllowed && co_await refreshKeyOnce())
                co_return co_await sendQuery(std::move(envelope), false);
            throwGatewayError(code, answer);
        }
    }

    const util::Json reply = parseObject(query_codec::decryptResponse(answer, sessionKey.key, unixSecondsNow()),
                                         "Query reply");
    // A reply without "c" takes kUnknownReplyCode rather than passing as success; success needs an
    // explicit 0.
    const qint64 replyCode = util::jsonInt(reply, "c").value_or(EncryptedHttpException::kUnknownReplyCode);
    if (replyCode != 0)
        throw EncryptedHttpException(util::jsonString(reply, "m").value_or(kRequestFailed), int(replyCode));
    co_return reply;
}

// Posts to the candidates in order and returns the first final answer with the address that gave
// it. With A answering 503 and B answering 200, A is marked failed, B is marked successful and B's
// result is returned. If the last candidate fails too, its own error or status reaches the caller.
QCoro::Task<FailoverResult> EncryptedHttp::postWithFailover(util::Json body, net::HttpHeaders headers, QString label)
{
    // The list is fixed before the first request, so marking nodes during the loop doesn't change
    // the order or length of this run.
    const QStringList candidates = failoverCandidates();
    if (candidates.isEmpty())
        throw EncryptedHttpException(QStringLiteral("No middleware available"), EncryptedHttpException::kNoEntryPoint);
    MiddlewareEndpoints &endpoints = MiddlewareEndpoints::instance();

    for (qsizetype index = 0; index < candidates.size(); ++index) {
        const QString &baseUrl = candidates[index];
        const bool last = index == candidates.size() - 1;
        const QString url = baseUrl + QLatin1String(kQueryPath);

        std::exception_ptr failure;
        net::HttpResult result;
        try {
            result = co_await net::httpPost(url, body, headers);
        } catch (...) {
            failure = std::current_exception();
        }

        if (failure) {
            if (!isRetryableError(failure)) {
                // The client path reports 408 and 5xx as errors: still the
                // action's failure, but the node's too, so later actions move on.
                if (isRetryableStatus(clientPathStatus(failure)))
                    endpoints.markNodeFailure(baseUrl);
                std::rethrow_exception(failure);
            }
            endpoints.markNodeFailure(baseUrl);
            if (last)
                std::rethrow_exception(failure);
            // The exception is rethrown locally just to read its text for the log; one not derived
            // from std::exception can't get here, as isRetryableError refuses it.
            QString text;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                text = QString::fromUtf8(error.what());
            }
            util::logLine(kEncryptedHttpTag, QStringLiteral("Retryable middleware transport error from %1: %2. Trying next candidate")
                                    .arg(baseUrl, text));
            continue;
        }

        util::logLine(kEncryptedHttpTag, QStringLiteral("%1 -> %2, status=%3").arg(label, url).arg(result.status));
        if (isRetryableStatus(result.status)) {
            endpoints.markNodeFailure(baseUrl);
            if (last)
                co_return FailoverResult{baseUrl, result};
            util::logLine(kEncryptedHttpTag, QStringLiteral("Retryable middleware status %1 from %2, trying next candidate")
                                    .arg(result.status)
                                    .arg(baseUrl));
            continue;
        }
        // Reached for each status that isn't retryable, including 404: the node is up and
        // answered, whatever it said about the query.
        endpoints.markNodeSuccess(baseUrl);
        co_return FailoverResult{baseUrl, result};
    }
    // The list isn't empty and the loop continues only before the last candidate, so the last pass
    // always returns or throws.
    Q_UNREACHABLE();
}

// Orders the addresses by preference: the current one, healthy nodes, unhealthy nodes, then the
// defaults. An address found in several groups is tried once, at its earliest place, and unhealthy
// nodes remain as a late resort.
QStringList EncryptedHttp::failoverCandidates() const
{
    const MiddlewareEndpoints &endpoints = MiddlewareEndpoints::instance();
    QStringList candidates;
    const auto add = [&](const QString &url) {
        const QString trimmed = url.trimmed();
        if (!trimmed.isEmpty() && !candidates.contains(trimmed))
            candidates << trimmed;
    };
    add(endpoints.currentMiddlewareUrl());
    for (const QStringList &group : {endpoints.healthyNodeUrls(), endpoints.unhealthyNodeUrls(),
                                     endpoints.defaultMiddlewareUrls()}) {
        for (const QString &url : group)
            add(url);
    }
    return candidates;
}

bool EncryptedHttp::isRetryableError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const net::TransportException &) {
        return true;
    } catch (const net::HttpError &httpError) {
        // The transport names its failures; a status or a refused request is final.
        return httpError.isConnectionFailure();
    } catch (const std::exception &other) {
        // Lower-cased because the markers are lower case: "Connection refused" matches, while a
        // JSON parsing error without such a phrase is final.
        const QString text = QString::fromUtf8(other.what()).toLower();
        for (const char *marker : kRetryableTexts) {
            if (text.contains(QLatin1String(marker)))
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

// Joins the refresh already running or starts one, so several queries rejected together cause a
// single key exchange and share its outcome.
QCoro::Task<bool> EncryptedHttp::refreshKeyOnce()
{
    // The local shared pointer keeps the flight alive while this caller waits, because
    // runKeyRefresh clears the member before the waiters resume.
    if (const auto running = m_runningRefresh)
        co_return co_await running->outcome();
    auto flight = std::make_shared<KeyRefreshFlight>();
    // Set before the first suspension, so a caller arriving during the exchange finds this flight.
    m_runningRefresh = flight;
    co_return co_await runKeyRefresh(flight);
}

QCoro::Task<bool> EncryptedHttp::runKeyRefresh(std::shared_ptr<KeyRefreshFlight> flight)
{
    bool result = false;
    std::exception_ptr error;
    try {
        // The error is kept rather than thrown at once, because the flight must be cleared and
        // landed on failure too; otherwise waiters would hang and later callers would join a
        // finished refresh.
        result = co_await SessionKeyExchange::instance().refreshSessionKey();
        if (result)
            co_await SessionKeyExchange::instance().getSessionKey();
    } catch (...) {
        error = std::current_exception();
    }
    // Forgotten before the waiters resume, so the next 1001 starts anew.
    if (m_runningRefresh == flight)
        m_runningRefresh.reset();
    // Waiters get the result or the error through the flight; the caller that started the refresh
    // gets the same from the lines below.
    flight->land(result, error);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

} // namespace solvane::panel
