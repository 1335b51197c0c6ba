/*
 * Checks that NameResolver takes its DNS servers from the current airport configuration, by
 * pointing that configuration at a fake local server and counting the queries it receives.
 */
#include "net/name_resolver.h"
#include "panel/airport_service.h"
#include "support/dns_fake_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

TEST(AirportDnsTest, ResolverAsksTheServersOfTheAirportConfiguration)
{
    FakeDnsServer dns;
    dns.answerNames({{QStringLiteral("api.solvane.test"), {QStringLiteral("127.0.0.1")}}});
    panel::AirportConfig config;
    config.dnsList = {QStringLiteral("127.0.0.1")};
    panel::airportService().setConfig(config);
    net::NameResolver resolver(net::NameResolver::configuredDnsServers, dns.port());
    EXPECT_EQ(runTask(resolver.resolveHost(QStringLiteral("api.solvane.test"))), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(dns.queries().size(), 1);
    // The service outlives this test, so an empty configuration is put back for the others.
    panel::airportService().setConfig(panel::AirportConfig{});
}

} // namespace
} // namespace solvane::test
