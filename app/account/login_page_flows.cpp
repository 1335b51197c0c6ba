// The login page's flows: mode changes, submissions, e-mail codes, the
// remembered e-mail, diagnostics and the QR panel.
#include "account/login_page.h"

#include "account/qr_login_panel.h"
#include "account/recaptcha_page.h"
#include "account/recaptcha_service.h"
#include "l10n/app_locale.h"
#include "panel/flow_error_formatter.h"
#include "panel/panel_api.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "security/api_config.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace solvane::account {
namespace {

const QString kNeedsEmailCode = QStringLiteral("请输入邮箱验证码");
const QString kRecaptchaMissing = QStringLiteral("reCAPTCHA 配置缺失，请联系管理员");
const QString kNeedsEmail = QStringLiteral("请先输入邮箱地址");
const QString kCodeSent = QStringLiteral("验证码已发送，请检查邮箱");
const QString kDiagnosticsCopied = QStringLiteral("诊断信息已复制");
const QString kSendCodeScene = QStringLiteral("发送验证码");
const QString kRegisteredSignIn = QStringLiteral("注册成功，请登录");

QString sceneOf(AuthMode mode)
{
    switch (mode) {
    case AuthMode::login:
        return QStringLiteral("登录");
    case AuthMode::register_:
        return QStringLiteral("注册");
    case AuthMode::reset:
        return QStringLiteral("重置密码");
    }
    return {};
}

} // namespace

void LoginPage::trimControllerText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->deselect();
}

void LoginPage::setMessage(const QString &message, std::optional<QString> diagnostics)
{
    m_message = message;
    if (diagnostics)
        m_diagnostics = std::move(diagnostics);
    refresh();
}

void LoginPage::switchAuthMode(AuthMode target)
{
    // Nothing changes, but a click has toggled the tab it landed on: the tabs
    // show the mode again.
    if ((target == AuthMode::register_ && !isRegisterEnabled()) || target == m_mode) {
        refresh();
        return;
    }
    m_mode = target;
    m_message.reset();
    m_diagnostics.reset();
    // Leaving the QR panel takes its session, poll and error with it.
    hideQrPanel();
    refresh();
}

void LoginPage::showQrPanel()
{
    if (m_loading || m_mode != AuthMode::login || m_qrPanel)
        return;
    QrLoginPanelHooks hooks;
    hooks.onLoginSuccess = m_inputs.onLoginSuccess;
    hooks.onClose = [self = QPointer<LoginPage>(this)] {
        if (self)
            self->hideQrPanel();
    };
    // A QR failure's details are what the page's copy button copies.
    hooks.onDiagnostics = [self = QPointer<LoginPage>(this)](const QString &details) {
        if (!self)
            return;
        self->m_diagnostics = details;
        self->refresh();
    };
    m_qrPanel = createQrLoginPanel(std::move(hooks), m_card);
    m_cardLayout->addWidget(m_qrPanel);
    m_qrShown = true;
    refresh();
}

void LoginPage::hideQrPanel()
{
    m_qrShown = false;
    if (m_qrPanel) {
        // The panel may be closing itself from one of its own handlers.
        m_qrPanel->hide();
        m_qrPanel->deleteLater();
        m_qrPanel = nullptr;
    }
    refresh();
}

QCoro::Task<> LoginPage::submitAuthForm()
{
    if (m_loading)
        co_return;
    trimControllerText(m_email, m_email->text().trimmed());
    trimControllerText(m_password, m_password->text().trimmed());
    const QString email = m_email->text();
    const QString password = m_password->text();
    const QString emailCode = m_code->text().trimmed();
    const QString newPassword = m_newPassword->text().trimmed();
    const QString inviteCode = m_invite->text().trimmed();
    const AuthMode mode = m_mode;
    const bool emailVerify = isEmailVerifyRequired();
    const bool recaptcha = isRecaptchaEnabled();
    // A key that is not one a real key is made of counts as no key (see isUsableRecaptchaSiteKey).
    const QString siteKey = recaptchaSiteKey();

    if (mode == AuthMode::register_ && emailVerify && emailCode.isEmpty()) {
        setMessage(kNeedsEmailCode);
        co_return;
    }
    if (mode == AuthMode::register_ && recaptcha && !isUsableRecaptchaSiteKey(siteKey)) {
        setMessage(kRecaptchaMissing);
        co_return;
    }
    m_loading = true;
    m_message.reset();
    m_diagnostics.reset();
    refresh();
    // Desktops have no haptic engine; there is no feedback to request.

    QPointer<LoginPage> self(this);
    const std::function<void()> onSuccess = m_inputs.onLoginSuccess;
    std::exception_ptr error;
    bool signedIn = false;
    try {
        switch (mode) {
        case AuthMode::login: {
            co_await panel::panelApi().apiLogin(email, password);
            if (!self)
                co_return;
            saveRememberMe();
            co_await platform::Clock::instance().sleep(kSuccessDelay);
            signedIn = true;
            break;
        }
        case AuthMode::register_: {
            QString token;
            if (recaptcha) {
                token = co_await RecaptchaService::instance().requestRecaptchaToken(this, siteKey);
                if (!self)
                    co_return;
            }
            const QString code = emailVerify ? emailCode : QString();
            const std::optional<QString> sessionBefore = security::ApiConfig().readSessionToken();
            co_await panel::panelApi().apiRegister(email, password, code, inviteCode, token);
            if (!self)
                co_return;
            // A panel may create the account without opening a session (it
            // waits for an approval or a confirmed e-mail); the shell could
            // reach nothing then, so the user signs in here.
            const std::optional<QString> session = security::ApiConfig().readSessionToken();
            if (!session || session == sessionBefore) {
                switchAuthMode(AuthMode::login);
                setMessage(kRegisteredSignIn);
                break;
            }
            co_await platform::Clock::instance().sleep(kSuccessDelay);
            signedIn = true;
            break;
        }
        case AuthMode::reset: {
            // Without the code capability the code and new-password fields are
            // not shown, and what they held in another mode is not sent.
            const bool withCode = canResetWithCode(mode);
            const QString code = withCode ? emailCode : QString();
            const QString replacement = withCode ? newPassword : QString();
            co_await panel::panelApi().apiForgetPassword(email, code, replacement);
            if (self) {
                switchAuthMode(AuthMode::login);
                setMessage(l10n::appL10n().success());
            }
            break;
        }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (signedIn && onSuccess) {
        onSuccess(); // the gate may take the page down here
        if (!self)
            co_return;
    }
    if (error) {
        const panel::FormattedError formatted = panel::formatFlowError(error, sceneOf(mode));
        m_message = formatted.message;
        m_diagnostics = formatted.details;
    }
    m_loading = false;
    refresh();
}

QCoro::Task<> LoginPage::sendEmailCode()
{
    if (m_sendingCode || m_countdown > 0)
        co_return;
    trimControllerText(m_email, m_email->text().trimmed());
    const QString email = m_email->text();
    if (email.isEmpty()) {
        setMessage(kNeedsEmail);
        co_return;
    }
    m_sendingCode = true;
    m_message.reset();
    m_diagnostics.reset();
    refresh();

    QPointer<LoginPage> self(this);
    std::exception_ptr error;
    try {
        co_await panel::panelApi().apiSendVerify(email);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_sendingCode = false;
    if (error) {
        const panel::FormattedError formatted = panel::formatFlowError(error, kSendCodeScene, true);
        setMessage(formatted.message, formatted.details);
        co_return;
    }
    m_countdownTimer->stop();
    m_countdown = kCodeCountdownSeconds;
    m_countdownTimer->start(kCountdownTick, true);
    setMessage(kCodeSent);
}

void LoginPage::onCountdownTick()
{
    if (m_countdown > 1) {
        --m_countdown;
    } else {
        m_countdownTimer->stop();
        m_countdown = 0;
    }
    refresh();
}

void LoginPage::saveRememberMe()
{
    auto &store = platform::PreferencesStore::instance();
    if (m_rememberMe) {
        store.setBool(QLatin1String(kRememberMeKey), true);
        store.setString(QLatin1String(kRememberEmailKey), m_email->text().trimmed());
    } else {
        store.setBool(QLatin1String(kRememberMeKey), false);
        store.remove(QLatin1String(kRememberEmailKey));
    }
    store.remove(QLatin1String(kRememberPasswordKey));
}

void LoginPage::copyDiagnostics()
{
    const QString details = m_diagnostics.value_or(QString());
    if (details.trimmed().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(details);
    ui::showInfoToast(this, kDiagnosticsCopied);
}

} // namespace solvane::account
