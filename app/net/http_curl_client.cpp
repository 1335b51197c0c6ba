#include "net/http_curl_client.h"

#include "net/http_error.h"
#include "net/http_request_target.h"
#include "net/http_worker_pool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <curl/curl.h>

#include <cerrno>
#include <vector>

namespace solvane::net {

struct CurlEasy {
    CURL *handle = curl_easy_init();
    ~CurlEasy()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }
};
using SharedEasy = std::shared_ptr<CurlEasy>;

// Idle easy handles; each keeps its own connections alive between requests.
// Touched on the UI thread only: a handle belongs to one transfer at a time.
struct CurlHttpClient::HandlePool {
    static constexpr std::size_t kMaxIdle = 4;
    std::vector<SharedEasy> idle;

    SharedEasy take()
    {
        if (idle.empty())
            return std::make_shared<CurlEasy>();
        SharedEasy easy = std::move(idle.back());
        idle.pop_back();
        return easy;
    }
    void giveBack(SharedEasy easy)
    {
        if (idle.size() < kMaxIdle)
            idle.push_back(std::move(easy));
    }
};

namespace {

struct SlistFree {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct TransferJob {
    QByteArray method;
    QByteArray url;
    QList<QByteArray> headerLines;
    std::optional<QByteArray> body;
    QByteArray resolveEntry; // "host:port:addr,addr", empty for an IP literal host
    qint64 maxBodyBytes = 0;
    HttpTransportSettings settings;
    QByteArray caFile;
};

struct TransferOutcome {
    SharedEasy easy;
    CURLcode code = CURLE_OK;
    long status = 0;
    long osErrno = 0;
    QByteArray body;
    QByteArray location;
    QString errorText;
    bool bodyTooLarge = false;
};

struct BodySink {
    QByteArray *body;
    qint64 maxBytes;
    bool overflowed = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *context)
{
    auto *sink = static_cast<BodySink *>(context);
    const size_t bytes = size * count;
    if (sink->body->size() + qint64(bytes) > sink->maxBytes) {
        sink->overflowed = true;
        return 0; // aborts the transfer
    }
    sink->body->append(data, qsizetype(bytes));
    return bytes;
}

Slist makeList(const QList<QByteArray> &lines)
{
    curl_slist *list = nullptr;
    for (const QByteArray &line : lines)
        list = curl_slist_append(list, line.constData());
    return Slist(list);
}

TransferOutcome runTransfer(SharedEasy easy, TransferJob job)
{
    blockSigpipeInThisThread();
    TransferOutcome outcome;
    outcome.easy = easy;
    CURL *curl = easy->handle;
    curl_easy_reset(curl);

    char errorBuffer[CURL_ERROR_SIZE] = {};
    BodySink sink{&outcome.body, job.maxBodyBytes};
    QList<QByteArray> headerLines = job.headerLines;
    headerLines.append("Expect:"); // no 100-continue round trip before a large body
    const Slist headers = makeList(headerLines);
    const Slist resolve = job.resolveEntry.isEmpty() ? Slist() : makeList({job.resolveEntry});
    const HttpTransportSettings &limits = job.settings;

    curl_easy_setopt(curl, CURLOPT_URL, job.url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.requestTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, long(std::chrono::duration_cast<std::chrono::seconds>(limits.keepAlive).count()));
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, job.caFile.constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (resolve)
        curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(job.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    if (job.body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job.body->size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, job.body->constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    outcome.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &outcome.osErrno);
    char *location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        outcome.location = QByteArray(location);
    outcome.bodyTooLarge = sink.overflowed || outcome.code == CURLE_FILESIZE_EXCEEDED;
    outcome.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(outcome.code));
    // The handle goes back to the pool; nothing of this transfer may point into it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_RESOLVE, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return outcome;
}

HttpErrorKind failureKind(const TransferOutcome &outcome)
{
    if (outcome.bodyTooLarge)
        return HttpErrorKind::BodyTooLarge;
    switch (outcome.code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorKind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpErrorKind::HostLookup;
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpErrorKind::ConnectFailed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return outcome.osErrno == ECONNRESET || outcome.osErrno == EPIPE ? HttpErrorKind::ConnectionReset
                                                                         : HttpErrorKind::ConnectFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return HttpErrorKind::Tls;
    case CURLE_URL_MALFORMAT:
        return HttpErrorKind::InvalidRequest;
    default:
        return HttpErrorKind::Protocol; // an answer the client could not read
    }
}

// The phrase of each kind leads the text, so error formatters find it.
QString failurePhrase(HttpErrorKind kind, const TransferOutcome &outcome)
{
    switch (kind) {
    case HttpErrorKind::Timeout:
        return QStringLiteral("timed out");
    case HttpErrorKind::HostLookup:
        return QStringLiteral("failed host lookup");
    case HttpErrorKind::ConnectionReset:
        return QStringLiteral("connection reset by peer");
    case HttpErrorKind::Tls:
        return QStringLiteral("tls handshake failed");
    case HttpErrorKind::BodyTooLarge:
        return QStringLiteral("response exceeds the limit");
    case HttpErrorKind::ConnectFailed:
        return outcome.osErrno == ECONNREFUSED ? QStringLiteral("connection refused")
                                               : QStringLiteral("connection failed (peer closed)");
    default:
        return QStringLiteral("invalid http response");
    }
}

HttpError transferError(const TransferOutcome &outcome, const QByteArray &method, const QUrl &url)
{
    const HttpErrorKind kind = failureKind(outcome);
    return HttpError(kind, QStringLiteral("%1: %2 (%3 %4)")
                               .arg(failurePhrase(kind, outcome), outcome.errorText,
                                    QString::fromLatin1(method), urlForMessages(url)));
}

QByteArray resolveEntry(const QUrl &url, const QStringList &addresses)
{
    QStringList bracketed;
    for (const QString &address : addresses)
        bracketed.append(address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address);
    return QStringLiteral("%1:%2:%3")
        .arg(url.host(QUrl::FullyEncoded))
        .arg(requestPort(url))
        .arg(bracketed.join(QLatin1Char(',')))
        .toUtf8();
}

bool &curlInitialised()
{
    static bool initialised = false;
    return initialised;
}

} // namespace

CurlHttpClient::CurlHttpClient(HttpTransportSettings settings)
    : m_settings(std::move(settings))
    , m_pool(std::make_shared<HandlePool>())
{
    if (!curlInitialised()) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client library failed to initialise"));
        curlInitialised() = true;
    }
    const curl_version_info_data *version = curl_version_info(CURLVERSION_NOW);
    if (!version || !(version->features & CURL_VERSION_SSL))
        throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client library has no TLS support"));
    SharedEasy first = m_pool->take();
    if (!first->handle)
        throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client could not be created"));
    m_pool->giveBack(std::move(first));
}

CurlHttpClient::~CurlHttpClient() = default;

QCoro::Task<CurlReply> CurlHttpClient::send(QString method, QUrl url, HttpHeaders headers,
                                             std::optional<QByteArray> body, qint64 maxBodyBytes,
                                             QStringList addresses)
{
    TransferJob job;
    job.method = method.toLatin1();
    job.url = url.toString(QUrl::FullyEncoded).toUtf8();
    for (const auto &[name, value] : headers.entries()) {
        // "Name;" is how libcurl sends a header with an empty value.
        job.headerLines.append(value.isEmpty() ? name.toUtf8() + ';' : name.toUtf8() + ": " + value.toUtf8());
    }
    job.body = std::move(body);
    const QString host = url.host(QUrl::FullyEncoded);
    if (!addresses.isEmpty() && !(addresses.size() == 1 && addresses.first() == host))
        job.resolveEntry = resolveEntry(url, addresses);
    job.maxBodyBytes = maxBodyBytes;
    job.settings = m_settings;
    job.caFile = trustedCaFileOverride(m_settings).toLocal8Bit();

    std::shared_ptr<HandlePool> pool = m_pool; // outlives this client if the client goes first
    SharedEasy easy = pool->take();
    if (!easy->handle)
        throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client could not be created"));
    const TransferOutcome outcome = co_await QtConcurrent::run(&networkWorkers(), runTransfer, easy, job);
    pool->giveBack(outcome.easy);

    if (outcome.code != CURLE_OK)
        throw transferError(outcome, job.method, url);
    if (outcome.status >= 400) {
        throw HttpError(HttpErrorKind::Status,
                        QStringLiteral("HTTP %1 (%2 %3)").arg(outcome.status).arg(method, urlForMessages(url)),
                        int(outcome.status));
    }
    CurlReply reply{HttpResult{int(outcome.status), QString::fromUtf8(outcome.body)}, QUrl()};
    if (!outcome.location.isEmpty())
        reply.location = QUrl::fromEncoded(outcome.location, QUrl::TolerantMode);
    co_return reply;
}

} // namespace solvane::net
