#pragma once

#include "panel/action_client.h"

namespace solvane::panel {

// The panel's actions over the encrypted query protocol: the envelope
// {"v": 2, "a", "p", "s", "t"} with the session token for every action outside
// the public set. The process-wide ActionClient unless a test installs another.
class EncryptedActionClient : public ActionClient {
public:
    static constexpr int kProtocolVersion = 2;

    // The actions sent without a session token.
    static bool isPublicAction(const QString &action);

    QCoro::Task<util::Json> callAction(QString action, util::Json params) override;
};

} // namespace solvane::panel
