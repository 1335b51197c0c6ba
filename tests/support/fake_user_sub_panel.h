#pragma once

#include "panel/action_client.h"

#include <QStringList>

#include <chrono>
#include <functional>

namespace solvane::test {

// The panel's "user.sub" action as the test answers it.
class FakeUserSubPanel : public panel::ActionClient {
public:
    QCoro::Task<util::Json> callAction(QString action, util::Json params) override;

    QStringList actions;
    // How long the answer takes on the test's clock.
    std::chrono::milliseconds delay{0};
    // Answers the action, or throws (service::EncryptedHttpException).
    std::function<util::Json()> answer = [] { return util::Json::object(); };
};

} // namespace solvane::test
