#include "support/query_test_env.h"

#include "net/http_worker_pool.h"
#include "panel/encrypted_http.h"
#include "panel/session_key_exchange.h"
#include "security/rsa_key_service.h"
#include "security/rsa_key_text.h"
#include "security/secure_keys.h"
#include "security/secure_storage.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace solvane::test {
namespace {

const security::RsaKeyPair &sharedKeyPair()
{
    static const security::RsaKeyPair pair = security::RsaKeyService::generateRsaKeyPair();
    return pair;
}

// Lets every query still on its way end while this test's transport, endpoints
// and panel exist; otherwise it would resume in the next test, against freed
// objects. With the panel stopped, each further candidate fails at once. Work
// in the shared pool (key pairs, sealing) can start a further query when it
// ends, so both pools must stay idle for two rounds in a row.
void settleOpenTransfers()
{
    int quietRounds = 0;
    for (int round = 0; round < 100 && quietRounds < 2; ++round) {
        net::networkWorkers().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const bool idle = net::networkWorkers().activeThreadCount() == 0
                          && QThreadPool::globalInstance()->activeThreadCount() == 0;
        quietRounds = idle ? quietRounds + 1 : 0;
    }
}

} // namespace

void PanelEnvironment::SetUp()
{
    SecureEnvironment::SetUp();
    restartProcess();
    ASSERT_TRUE(panel.start()) << panel.error().toStdString();

    net::HttpTransportSettings settings;
    settings.requestTimeout = kTransportLimit;
    settings.connectTimeout = kTransportLimit;
    settings.tlsHandshakeTimeout = kTransportLimit;
    settings.rawExchangeDeadline = kTransportLimit;
    settings.testCaFile = panel.caFile();
    transport = std::make_unique<net::ResilientHttpClient>(settings);
    net::ResilientHttpClient::setInstance(transport.get());

    endpoints.defaultApi = node(0);
    endpoints.current = node(0);
    panel::MiddlewareEndpoints::setInstance(&endpoints);

    security::writeSecure(security::secure_keys::kDeviceId, QStringLiteral("device-under-test"));
    storeClientKeyPair();
}

void PanelEnvironment::storeClientKeyPair()
{
    security::writeSecure(security::secure_keys::kRsaPublicKey, security::encodeSpkiBase64(sharedKeyPair().publicKey));
    security::writeSecure(security::secure_keys::kRsaPrivateKey, security::encodePrivateKey(sharedKeyPair().privateKey));
}

void PanelEnvironment::TearDown()
{
    panel.stop();
    settleOpenTransfers();
    panel::MiddlewareEndpoints::setInstance(nullptr);
    net::ResilientHttpClient::setInstance(nullptr);
    restartProcess();
    SecureEnvironment::TearDown();
}

QString PanelEnvironment::node(int index, const QString &scheme) const
{
    return scheme == QLatin1String("http") ? panel.httpUrl(index) : panel.httpsUrl(index);
}

void PanelEnvironment::restartProcess()
{
    SecureEnvironment::restart();
    panel::EncryptedHttp::resetInstance();
    panel::SessionKeyExchange::resetInstance();
    panel::SessionKeyExchange::setServiceConfigHandler({});
}

void PanelEnvironment::forceRawPath(int nodeIndex)
{
    panel.addRule({{"match", {{"node", nodeIndex}, {"via", "client"}}}, {"reset", true}});
}

} // namespace solvane::test
