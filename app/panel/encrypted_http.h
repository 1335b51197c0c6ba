#pragma once

#include "net/http_headers.h"
#include "net/http_result.h"
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

namespace solvane::panel {

class KeyRefreshFlight;

// The entry point that answered a query, and its answer.
struct FailoverResult {
    QString baseUrl;
    net::HttpResult result;
};

// The encrypted query protocol: encrypts and signs an envelope with the session
// key, posts it to "/api/v2/query" with failover over the middleware entry
// points, and checks and decrypts the answer. One process-wide instance; many
// queries may be in flight at once, each checked with the key it was sent with.
class EncryptedHttp {
public:
    static constexpr const char *kQueryPath = "/api/v2/query";

    static EncryptedHttp &instance();
    // Forgets the process-wide instance, as a new process would start (tests).
    static void resetInstance();

    // Secure storage, middleware nodes, device id and a first session key;
    // retried by the next query after a failure.
    QCoro::Task<> initEncryptedHttp();
    QCoro::Task<> ensureEncryptedHttp();
    bool isInitialized() const { return m_initialized; }

    // Sends the envelope and answers the reply object (its "c" is 0). Outer code
    // 1001 refreshes the key and sends once more when retryAllowed. Failures:
    // EncryptedHttpException, DeviceLimitExceededException,
    // DeviceKickedException, transport errors, and malformed answers.
    QCoro::Task<util::Json> sendQuery(util::Json envelope, bool retryAllowed = true);

    // Posts to each candidate in turn until one answers with other than 408 or
    // 5xx, or fails other than at the connection; the last candidate's answer
    // or error is final. A 408 or 5xx that the client path reports as an error
    // ends the query too, and counts as the candidate's failure.
    QCoro::Task<FailoverResult> postWithFailover(util::Json body, net::HttpHeaders headers, QString label);
    // Current node, healthy nodes, unhealthy nodes, built-in entry points;
    // trimmed, without empty or repeated entries.
    QStringList failoverCandidates() const;
    // A failure of the connection (reset, time-out, refused, name lookup, TLS),
    // on either transport path.
    static bool isRetryableError(const std::exception_ptr &error);

    // Single-flight key refresh: every caller during one refresh gets its
    // result (or its error).
    QCoro::Task<bool> refreshKeyOnce();

private:
    QCoro::Task<bool> runKeyRefresh(std::shared_ptr<KeyRefreshFlight> flight);

    bool m_initialized = false;
    std::shared_ptr<KeyRefreshFlight> m_runningRefresh;
};

} // namespace solvane::panel
