#pragma once

#include "util/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace solvane::panel {

// Sends one panel action in the encrypted envelope and answers the reply's data
// object (an empty object when the reply has none). Failures throw
// EncryptedHttpException (or its subclasses).
class ActionClient {
public:
    virtual ~ActionClient() = default;

    virtual QCoro::Task<util::Json> callAction(QString action, util::Json params) = 0;

    // The process-wide client; tests install fakes with setInstance (not owned,
    // nullptr restores the default).
    static ActionClient &instance();
    static void setInstance(ActionClient *client);
};

inline QCoro::Task<util::Json> callAction(QString action, util::Json params = util::Json::object())
{
    return ActionClient::instance().callAction(std::move(action), std::move(params));
}

} // namespace solvane::panel
