/*
 * Runs a test against a panel started for it, with the process-wide HTTP client and endpoint
 * instances pointed at that panel. Setup clears state left in the singletons, starts the panel,
 * then builds the client and the endpoints from its CA file and URLs, so the panel has to be up
 * first. Teardown withdraws the instances before it stops the panel. A test may restart the
 * process state midway and keep the same panel.
 */
#include "query_test_env.h"

#include "service/encrypted_http.h"
#include "service/rsa_key_service.h"
#include "service/rsa_key_text.h"
#include "service/secure_keys.h"
#include "service/secure_storage.h"
#include "service/session_key_exchange.h"

namespace solvane::test {
namespace {

const service::RsaKeyPair &sharedKeyPair()
{
    // Generated on first use and then shared by the whole test binary, so storing the keys again
    // gives the same pair.
    static const service::RsaKeyPair pair = service::RsaKeyService::generateRsaKeyPair();
    return pair;
}

} // namespace

void PanelEnvironment::SetUp()
{
    SecureEnvironment::SetUp();
    restartProcess();
    ASSERT_TRUE(panel.start()) << panel.error().toStdString();

    service::HttpTransportSettings settings;
    settings.requestTimeout = kTransportLimit;
    settings.connectTimeout = kTransportLimit;
    settings.tlsHandshakeTimeout = kTransportLimit;
    settings.rawExchangeDeadline = kTransportLimit;
    settings.testCaFile = panel.caFile();
    transport = std::make_unique<service::ResilientHttpClient>(settings);
    service::ResilientHttpClient::setInstance(transport.get());

    endpoints.defaultApi = node(0);
    endpoints.current = node(0);
    service::MiddlewareEndpoints::setInstance(&endpoints);

    service::writeSecure(service::secure_keys::kDeviceId, QStringLiteral("device-under-test"));
    storeClientKeyPair();
}

void PanelEnvironment::storeClientKeyPair()
{
    service::writeSecure(service::secure_keys::kRsaPublicKey, service::encodeSpkiBase64(sharedKeyPair().publicKey));
    service::writeSecure(service::secure_keys::kRsaPrivateKey, service::encodePrivateKey(sharedKeyPair().privateKey));
}

void PanelEnvironment::TearDown()
{
    // Both instances are plain pointers to members of this environment, so they are withdrawn
    // while those members still exist.
    service::MiddlewareEndpoints::setInstance(nullptr);
    service::ResilientHttpClient::setInstance(nullptr);
    restartProcess();
    panel.stop();
    SecureEnvironment::TearDown();
}

QString PanelEnvironment::node(int index, const QString &scheme) const
{
    return scheme == QLatin1String("http") ? panel.httpUrl(index) : panel.httpsUrl(index);
}

void PanelEnvironment::restartProcess()
{
    SecureEnvironment::restart();
    service::EncryptedHttp::resetInstance();
    service::SessionKeyExchange::resetInstance();
    service::SessionKeyExchange::setServiceConfigHandler({});
}

void PanelEnvironment::forceRawPath(int nodeIndex)
{
    panel.addRule({{"match", {{"node", nodeIndex}, {"via", "client"}}}, {"reset", true}});
}

} // namespace solvane::test
