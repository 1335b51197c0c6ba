/*
 * Performs HTTP requests on worker threads with libcurl, which is loaded at run time. send copies
 * what a request needs into a TransferJob, takes an idle handle from the pool and awaits
 * runTransfer, which sets up the handle, blocks until the exchange is over and returns a
 * TransferOutcome. Back in send, the handle returns to the pool and the outcome becomes either a
 * CurlReply or an HttpError. The pool has no lock, so taking and giving back must stay on one
 * thread.
 */
#include "net/http_curl_client.h"

#include "net/http_error.h"
#include "net/http_request_target.h"
#include "net/http_worker_pool.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <curl/curl.h>
#include <dlfcn.h>

#include <cerrno>
#include <type_traits>
#include <vector>

namespace solvane::net {

namespace {

// The soname of libcurl's one ABI since version 7.16.
constexpr const char *kCurlSoname = "libcurl.so.4";

QString curlLoaderError()
{
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// libcurl, loaded the first time an HTTP client is made instead of with the
// program: it brings some thirty libraries of its own (TLS, Kerberos, LDAP,
// IDN, ...) that the first window does not need. The functions the client
// calls, resolved once.
struct CurlLibrary {
    // decltype takes just the type from curl's header and does not call or link the function, so
    // the program itself needs no libcurl to start.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_version_info) versionInfo = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_reset) easyReset = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;

    // Throws HttpError (ClientSetup) when the library cannot be loaded.
    CurlLibrary()
    {
        // Kept loaded for the rest of the run: transfers may still run at exit.
        void *handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw HttpError(HttpErrorKind::ClientSetup,
                            QStringLiteral("HTTP client library could not be loaded: ") + curlLoaderError());
        const auto resolve = [handle](auto &function, const char *name) {
            // dlsym returns an untyped pointer; the cast takes the type of the member being
            // filled, so the name passed must be that member's function.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            if (!function)
                throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client library lacks %1: %2")
                                                                .arg(QLatin1String(name), curlLoaderError()));
        };
        resolve(globalInit, "curl_global_init");
        resolve(versionInfo, "curl_version_info");
        resolve(easyInit, "curl_easy_init");
        resolve(easyCleanup, "curl_easy_cleanup");
        resolve(easyReset, "curl_easy_reset");
        resolve(easySetopt, "curl_easy_setopt");
        resolve(easyPerform, "curl_easy_perform");
        resolve(easyGetinfo, "curl_easy_getinfo");
        resolve(easyStrerror, "curl_easy_strerror");
        resolve(slistAppend, "curl_slist_append");
        resolve(slistFreeAll, "curl_slist_free_all");
    }
};

// Loaded by the first CurlHttpClient, before any handle is made. A failed
// load leaves the static unset, and the next client tries again.
const CurlLibrary &libcurl()
{
    static const CurlLibrary library;
    return library;
}

} // namespace

struct CurlEasy {
    // Null when libcurl cannot make a handle; both the constructor of CurlHttpClient and send test
    // for that before use.
    CURL *handle = libcurl().easyInit();
    ~CurlEasy()
    {
        if (handle)
            libcurl().easyCleanup(handle);
    }
};
using SharedEasy = std::shared_ptr<CurlEasy>;

// Idle easy handles; each keeps its own connections alive between requests.
// Touched on the UI thread only: a handle belongs to one transfer at a time.
struct CurlHttpClient::HandlePool {
    // Limits the idle handles, not the transfers: with six requests at once there are six handles,
    // of which four are kept afterwards and two are closed.
    static constexpr std::size_t kMaxIdle = 4;
    std::vector<SharedEasy> idle;

    SharedEasy take()
    {
        if (idle.empty())
            return std::make_shared<CurlEasy>();
        // The handle returned last goes out first, as its connections are the likeliest to be
        // still open.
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
    void operator()(curl_slist *list) const { libcurl().slistFreeAll(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// Held by value throughout, so the worker depends on nothing that the caller may change or destroy
// meanwhile.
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
    // Travels back with the result so that the calling thread, not the worker, puts it in the
    // pool.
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
    // The test is made before appending, so body does not exceed the cap. With a cap of 10 and 8
    // bytes held, 2 more fit, while 3 more are refused and the 8 remain.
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
        list = libcurl().slistAppend(list, line.constData());
    return Slist(list);
}

TransferOutcome runTransfer(SharedEasy easy, TransferJob job)
{
    // With CURLOPT_NOSIGNAL set below, libcurl does not guard against SIGPIPE itself; a write to a
    // closed connection could otherwise end the process.
    blockSigpipeInThisThread();
    TransferOutcome outcome;
    outcome.easy = easy;
    const CurlLibrary &api = libcurl();
    CURL *curl = easy->handle;
    // Clears the options of the previous request but keeps the live connections, which is what
    // makes reuse worthwhile.
    api.easyReset(curl);

    char errorBuffer[CURL_ERROR_SIZE] = {};
    BodySink sink{&outcome.body, job.maxBodyBytes};
    QList<QByteArray> headerLines = job.headerLines;
    headerLines.append("Expect:"); // no 100-continue round trip before a large body
    // libcurl keeps just the pointers to these lists, so they must live until the transfer is
    // over.
    const Slist headers = makeList(headerLines);
    const Slist resolve = job.resolveEntry.isEmpty() ? Slist() : makeList({job.resolveEntry});
    const HttpTransportSettings &limits = job.settings;

    api.easySetopt(curl, CURLOPT_URL, job.url.constData());
    // Keeps libcurl from using signals for its timeouts, which does not work reliably in a program
    // with several threads.
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; its target is read afterwards and returned to the caller in
    // CurlReply.
    api.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.easySetopt(curl, CURLOPT_TIMEOUT_MS, long(limits.requestTimeout.count()));
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeout.count()));
    // libcurl takes whole seconds here, so 1500 ms becomes 1.
    api.easySetopt(curl, CURLOPT_MAXAGE_CONN, long(std::chrono::duration_cast<std::chrono::seconds>(limits.keepAlive).count()));
    api.easySetopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    api.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caFile.isEmpty()) {
        api.easySetopt(curl, CURLOPT_CAINFO, job.caFile.constData());
        // Switches off the library's default certificate directory, so that the given file alone
        // decides which roots are accepted.
        api.easySetopt(curl, CURLOPT_CAPATH, nullptr);
    }
    api.easySetopt(curl, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    api.easySetopt(curl, CURLOPT_USERAGENT, kUserAgent);
    api.easySetopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    api.easySetopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (resolve)
        api.easySetopt(curl, CURLOPT_RESOLVE, resolve.get());
    // Refuses a reply whose announced length is over the cap before its body is read; writeBody
    // catches one that announces none.
    api.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(job.maxBodyBytes));
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    api.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
    api.easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // The presence of a body, not job.method, chooses between POST and GET; a body that is present
    // but empty is still posted.
    if (job.body) {
        api.easySetopt(curl, CURLOPT_POST, 1L);
        // Must come before CURLOPT_COPYPOSTFIELDS, which copies this many bytes; without it the
        // copy would stop at the first zero byte.
        api.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job.body->size()));
        api.easySetopt(curl, CURLOPT_COPYPOSTFIELDS, job.body->constData());
    } else {
        api.easySetopt(curl, CURLOPT_HTTPGET, 1L);
    }

    outcome.code = api.easyPerform(curl);
    api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    api.easyGetinfo(curl, CURLINFO_OS_ERRNO, &outcome.osErrno);
    char *location = nullptr;
    // The text belongs to the handle, so it is copied before the handle is used again.
    if (api.easyGetinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        outcome.location = QByteArray(location);
    outcome.bodyTooLarge = sink.overflowed || outcome.code == CURLE_FILESIZE_EXCEEDED;
    outcome.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : api.easyStrerror(outcome.code));
    // The handle goes back to the pool; nothing of this transfer may point into it.
    api.easySetopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    api.easySetopt(curl, CURLOPT_HTTPHEADER, nullptr);
    api.easySetopt(curl, CURLOPT_RESOLVE, nullptr);
    api.easySetopt(curl, CURLOPT_WRITEDATA, nullptr);
    return outcome;
}

HttpErrorKind failureKind(const TransferOutcome &outcome)
{
    // Tested first because a transfer aborted by writeBody ends with a write error, which would
    // otherwise fall through to Protocol.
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
        // The same libcurl code covers many socket failures; the system error singles out a peer
        // that reset or closed the connection.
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
    // The texts are inserted in one arg call, so a percent sign in the URL or the error text is
    // not taken for a placeholder. A timeout reads "timed out: ... (GET ...)".
    return HttpError(kind, QStringLiteral("%1: %2 (%3 %4)")
                               .arg(failurePhrase(kind, outcome), outcome.errorText,
                                    QString::fromLatin1(method), urlForMessages(url)));
}

QByteArray resolveEntry(const QUrl &url, const QStringList &addresses)
{
    QStringList bracketed;
    // An IPv6 address contains colons, which separate the fields of the entry, so it is put in
    // brackets.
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
    // The flag is set only after success, so a failed initialisation is tried again by the next
    // client.
    if (!curlInitialised()) {
        if (libcurl().globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client library failed to initialise"));
        curlInitialised() = true;
    }
    const curl_version_info_data *version = libcurl().versionInfo(CURLVERSION_NOW);
    if (!version || !(version->features & CURL_VERSION_SSL))
        throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client library has no TLS support"));
    // Makes one handle early, so that a failure shows in the constructor, and leaves it in the
    // pool for the first request.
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
    // A single address equal to the host means that the URL already names the address, so there is
    // nothing to resolve.
    if (!addresses.isEmpty() && !(addresses.size() == 1 && addresses.first() == host))
        job.resolveEntry = resolveEntry(url, addresses);
    job.maxBodyBytes = maxBodyBytes;
    job.settings = m_settings;
    job.caFile = trustedCaFileOverride(m_settings).toLocal8Bit();

    std::shared_ptr<HandlePool> pool = m_pool; // outlives this client if the client goes first
    SharedEasy easy = pool->take();
    if (!easy->handle)
        throw HttpError(HttpErrorKind::ClientSetup, QStringLiteral("HTTP client could not be created"));
    // The client may be destroyed during this wait, so no member is used after it.
    const TransferOutcome outcome = co_await QtConcurrent::run(&networkWorkers(), runTransfer, easy, job);
    // Done before the error checks, so a failed request returns its handle too.
    pool->giveBack(outcome.easy);

    if (outcome.code != CURLE_OK)
        throw transferError(outcome, job.method, url);
    // libcurl counts a complete HTTP answer as success whatever its status, so error statuses are
    // sorted out here; 2xx and 3xx go on to the reply.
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
