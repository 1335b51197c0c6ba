/*
 * Keeps one process-wide pointer to the action client in use and answers with an always-failing
 * fallback while that pointer is null.
 */
#include "service/action_client.h"

#include "service/encrypted_http_exception.h"

namespace solvane::service {
namespace {

// Stands in until the encrypted query client is registered: every action fails.
class UnavailableActionClient : public ActionClient {
public:
    QCoro::Task<util::Json> callAction(QString action, util::Json) override
    {
        throw EncryptedHttpException(QStringLiteral("no panel client for ") + action, -1);
        // Never reached, but it makes the function a coroutine, so the throw above surfaces when
        // the task is awaited.
        co_return util::Json::object();
    }
};

ActionClient *&installedClient()
{
    static ActionClient *client = nullptr;
    return client;
}

} // namespace

ActionClient &ActionClient::instance()
{
    static UnavailableActionClient unavailable;
    return installedClient() ? *installedClient() : unavailable;
}

// Takes no ownership; null brings the fallback back.
void ActionClient::setInstance(ActionClient *client) { installedClient() = client; }

} // namespace solvane::service
