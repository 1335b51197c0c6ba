#pragma once

#include "net/http_error.h"
#include "net/http_result.h"
#include "net/http_transport_settings.h"
#include "net/name_resolver.h"
#include "net/resilient_http_client.h"
#include "support/test_env.h"

#include "http_test_peer.h"

#include <gtest/gtest.h>

namespace solvane::test {

// What a failed request raised.
struct RequestFailure {
    net::HttpErrorKind kind = net::HttpErrorKind::ClientSetup;
    QString text;
    bool transport = false; // a TransportException
    bool transient = true;
    int status = 0;
};

// Runs the request and gives its failure; a request that succeeds fails the test.
RequestFailure failureOf(QCoro::Task<net::HttpResult> request);

// HTTP/1.1 reply bytes with a length and "Connection: close".
QString httpReply(int status, const QString &body, const QString &extraHeaders = {});

// Requests go to names the resolver already knows (api.solvane.test and
// other.solvane.test at 127.0.0.1), so nothing leaves the loopback; the client
// has short limits and trusts the test CA.
class HttpTransportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static net::HttpTransportSettings shortLimits();
    HttpTestPeer &peer() { return HttpTestPeer::instance(); }
    // "<scheme>://api.solvane.test:<port><path>"
    static QString urlFor(const HttpTestPeer::Listener &listener, const QString &path, bool tls = false);

    net::NameResolver resolver{[] { return QStringList{}; }};
    net::ResilientHttpClient client{shortLimits()};
};

} // namespace solvane::test
