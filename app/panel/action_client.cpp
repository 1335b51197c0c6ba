/*
 * Hands out the installed action client if there is one, and otherwise a static encrypted client
 * that is built on the first call.
 */
#include "panel/action_client.h"

#include "panel/encrypted_action_client.h"

namespace solvane::panel {
namespace {

ActionClient *&installedClient()
{
    static ActionClient *client = nullptr;
    return client;
}

} // namespace

ActionClient &ActionClient::instance()
{
    static EncryptedActionClient encrypted;
    return installedClient() ? *installedClient() : encrypted;
}

void ActionClient::setInstance(ActionClient *client) { installedClient() = client; }

} // namespace solvane::panel
