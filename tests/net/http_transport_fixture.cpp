/*
 * Builds canned HTTP replies, turns a failed request into a plain record, and points the test host
 * names at the loopback. SetUp installs the fixture's own resolver as the process-wide one and
 * fills its cache, so it has to run before a request does; TearDown uninstalls it before the
 * member is destroyed.
 */
#include "http_transport_fixture.h"

namespace solvane::test {

using namespace std::chrono_literals;

RequestFailure failureOf(QCoro::Task<net::HttpResult> request)
{
    try {
        const net::HttpResult result = runTask(std::move(request));
        ADD_FAILURE() << "request succeeded with status " << result.status;
    } catch (const net::TransportException &error) {
        return {error.kind(), error.text(), true, error.transient(), 0};
    } catch (const net::HttpError &error) {
        return {error.kind(), error.text(), false, false, error.status()};
    }
    return {};
}

QString httpReply(int status, const QString &body, const QString &extraHeaders)
{
    // The length counts UTF-8 bytes, not QChars. Each extra header must bring its own CRLF,
    // because the template adds only the blank line. The body goes in last, so percent signs in it
    // are not taken for place markers.
    return QStringLiteral("HTTP/1.1 %1 Status\r\nContent-Length: %2\r\nConnection: close\r\n%3\r\n%4")
        .arg(status)
        .arg(body.toUtf8().size())
        .arg(extraHeaders, body);
}

void HttpTransportTest::SetUp()
{
    net::NameResolver::setInstance(&resolver);
    resolver.cacheResolved(QStringLiteral("api.solvane.test"), {QStringLiteral("127.0.0.1")});
    resolver.cacheResolved(QStringLiteral("other.solvane.test"), {QStringLiteral("127.0.0.1")});
}

void HttpTransportTest::TearDown() { net::NameResolver::setInstance(nullptr); }

net::HttpTransportSettings HttpTransportTest::shortLimits()
{
    net::HttpTransportSettings settings;
    // Long enough for a loaded machine, short enough for the tests that wait them out.
    settings.requestTimeout = 2500ms;
    settings.connectTimeout = 5000ms;
    settings.tlsHandshakeTimeout = 5000ms;
    settings.rawExchangeDeadline = 2500ms;
#ifndef NDEBUG
    settings.testCaFile = HttpTestPeer::instance().caFile();
#endif
    return settings;
}

QString HttpTransportTest::urlFor(const HttpTestPeer::Listener &listener, const QString &path, bool tls)
{
    // The path is filled in last, so an escape such as %20 in it is not read as a place marker.
    return QStringLiteral("%1://api.solvane.test:%2%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(listener.port).arg(path);
}

} // namespace solvane::test
