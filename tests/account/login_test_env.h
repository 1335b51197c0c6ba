#pragma once

#include "account_test_env.h"

#include "account/login_page.h"
#include "panel/airport_config.h"
#include "platform/clock.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace solvane::test {

// The login page against the fake panel: timers on a manual clock that starts
// at the present, a fresh settings store and theme, no airport configuration
// until a test sets one, and a shown window to host the page.
class LoginEnvironment : public AccountEnvironment {
protected:
    void SetUp() override;
    void TearDown() override;

    // A page in the window; its success callback counts calls.
    account::LoginPage *openPage();
    // Sets an airport configuration whose features the change made.
    void setFeatures(const std::function<void(panel::AirportFeatures &)> &change);

    // Runs the event loop, moving the clock on in small steps while pred is false.
    bool advanceUntil(const std::function<bool()> &pred, std::chrono::milliseconds step = std::chrono::milliseconds(50),
                      std::chrono::milliseconds limit = std::chrono::seconds(60));

    QLineEdit *field(const char *name) const;
    QAbstractButton *button(const char *name) const;
    QWidget *part(const char *name) const;
    bool shows(const char *name) const;
    void type(const char *name, const QString &text) const;

    platform::ManualClock clock;
    std::unique_ptr<QWidget> window;
    account::LoginPage *page = nullptr;
    int successCalls = 0;
};

} // namespace solvane::test
