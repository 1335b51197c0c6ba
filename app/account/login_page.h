/*
 * Declares a widget that combines the state of a sign-in attempt with the widgets showing it. The
 * public methods are the actions a user can trigger, and the accessors expose the resulting state
 * for reading. The private part is split between building and refreshing the view and the helpers
 * of the flows. Two actions are coroutines, so the page can be destroyed while one of them is
 * waiting.
 */
#pragma once

#include "account/login_features.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace solvane::platform {
class Timer;
}

namespace solvane::account {

class LoginBackground;
class LoginSubmitButton;

// What the start-up gate hands the login page.
struct LoginPageInputs {
    // Called once after a successful sign-in or registration.
    std::function<void()> onLoginSuccess;
    // The gate's login-link handler; the page keeps it and never calls it.
    std::function<void(QString)> onLoginLink;
};

// The page shown while nobody is signed in: sign-in, registration and password
// reset in one form, the e-mail code with its countdown, the remembered
// e-mail, one message line with copyable diagnostics, and the desktop QR
// sign-in panel in place of the form.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    // Pause between a successful sign-in or registration and the call of onLoginSuccess.
    static constexpr std::chrono::milliseconds kSuccessDelay{100};
    // With one tick per second the count goes from 60 to 1 in 59 ticks, and the 60th sets it to 0
    // and stops the timer.
    static constexpr int kCodeCountdownSeconds = 60;
    static constexpr std::chrono::milliseconds kCountdownTick{1000};
    static constexpr int kCardWidth = 420;

    static constexpr const char *kRememberMeKey = "remember_me";
    static constexpr const char *kRememberEmailKey = "remember_email";
    // saveRememberMe() removes this entry whether or not the box is ticked, and it stores no
    // password.
    static constexpr const char *kRememberPasswordKey = "remember_password";

    explicit LoginPage(LoginPageInputs inputs, QWidget *parent = nullptr);
    ~LoginPage() override;

    const LoginPageInputs &inputs() const { return m_inputs; }

    AuthMode mode() const { return m_mode; }
    bool isLoading() const { return m_loading; }
    bool isSendingCode() const { return m_sendingCode; }
    int countdown() const { return m_countdown; }
    bool rememberMe() const { return m_rememberMe; }
    bool showPassword() const { return m_showPassword; }
    std::optional<QString> message() const { return m_message; }
    std::optional<QString> diagnostics() const { return m_diagnostics; }
    bool isQrPanelShown() const { return m_qrShown; }
    LoginBackground *background() const { return m_background; }

    // Asking for the current mode, or for registration while it is disabled, only refreshes. A
    // real change also drops message and diagnostics and closes the QR panel.
    void switchAuthMode(AuthMode target);
    // Returns at once while a submission is running. After a wait it checks that the page still
    // exists before touching a member, because onLoginSuccess or the application may have
    // destroyed it.
    QCoro::Task<> submitAuthForm();
    QCoro::Task<> sendEmailCode();
    // Uses the box's state at the time of the call; if it is not ticked, the stored e-mail is
    // deleted.
    void saveRememberMe();
    void copyDiagnostics();
    // Does nothing while loading, outside login mode or when a panel already exists.
    void showQrPanel();
    // Deletes the panel through the event loop, so the panel may call this from its own handler.
    void hideQrPanel();
    void onAppLifecycleChange(Qt::ApplicationState state);

private:
    // login_page.cpp: the view
    void buildLoginPage();
    QWidget *buildAuthForm();
    QWidget *buildModeTabs();
    QWidget *buildTextField(QLineEdit *field, const QString &name, QLabel *label, QWidget *endButton);
    void refresh();
    void applyColors();
    void restoreRememberedEmail();
    // login_page_flows.cpp: the flows
    void setMessage(const QString &message, std::optional<QString> diagnostics = std::nullopt);
    void onCountdownTick();
    // Sets the text as given and clears the selection; trimming is left to the caller.
    static void trimControllerText(QLineEdit *field, const QString &text);

    LoginPageInputs m_inputs;

    // Changed by switchAuthMode() alone, which keeps message, diagnostics and QR panel consistent
    // with it.
    AuthMode m_mode = AuthMode::login;
    bool m_loading = false;
    bool m_sendingCode = false;
    // Seconds until another code can be requested; 0 means no countdown is running.
    int m_countdown = 0;
    bool m_showPassword = false;
    bool m_rememberMe = false;
    std::optional<QString> m_message;
    // setMessage() without details leaves an earlier value in place, so a new attempt resets it
    // first.
    std::optional<QString> m_diagnostics;
    bool m_qrShown = false;
    bool m_fallbackQueued = false;
    std::unique_ptr<platform::Timer> m_countdownTimer;

    // The raw widget pointers below do not own anything; Qt's parent-child tree deletes the
    // widgets with the page.
    LoginBackground *m_background = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QWidget *m_form = nullptr;
    // Turns null by itself when the panel is destroyed, and showQrPanel() takes null as permission
    // to create a new one.
    QPointer<QWidget> m_qrPanel;

    QPushButton *m_loginTab = nullptr;
    QPushButton *m_registerTab = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_invite = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_newPassword = nullptr;
    QWidget *m_emailBlock = nullptr;
    QWidget *m_inviteBlock = nullptr;
    QWidget *m_codeBlock = nullptr;
    QWidget *m_passwordBlock = nullptr;
    QWidget *m_newPasswordBlock = nullptr;
    QPushButton *m_sendCode = nullptr;
    QToolButton *m_passwordEye = nullptr;
    QToolButton *m_newPasswordEye = nullptr;
    QWidget *m_recaptchaNote = nullptr;
    QWidget *m_rememberRow = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QPushButton *m_forgotLink = nullptr;
    QLabel *m_messageLabel = nullptr;
    QPushButton *m_copyButton = nullptr;
    LoginSubmitButton *m_submit = nullptr;
    QPushButton *m_qrButton = nullptr;
    QPushButton *m_backLink = nullptr;
};

} // namespace solvane::account
