/*
 * Notes the action before any wait, then returns or throws whatever answer does when the delay is
 * over.
 */
#include "support/fake_user_sub_panel.h"

#include "platform/clock.h"

namespace solvane::test {

QCoro::Task<util::Json> FakeUserSubPanel::callAction(QString action, util::Json)
{
    actions << action;
    if (delay.count() > 0)
        co_await platform::Clock::instance().sleep(delay);
    co_return answer();
}

} // namespace solvane::test
