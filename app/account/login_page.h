#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace solvane::account {

// What the start-up gate hands the login page.
struct LoginPageInputs {
    // Called once after a successful sign-in or registration.
    std::function<void()> onLoginSuccess;
    // The gate's login-link handler; the page keeps it and never calls it.
    std::function<void(QString)> onLoginLink;
};

// The page shown while nobody is signed in.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(LoginPageInputs inputs, QWidget *parent = nullptr);

    const LoginPageInputs &inputs() const { return m_inputs; }

private:
    LoginPageInputs m_inputs;
};

} // namespace solvane::account
