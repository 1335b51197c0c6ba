/*
 * Builds the login page's widgets once and from then on only shows, hides and relabels them.
 * Clicks and Enter either change a field of the page or start one of its flows, and refresh() then
 * maps the fields, the provider's features and the panel's capabilities onto the widgets. Colours
 * take a separate path: applyColors() writes style sheets whose selectors match the object names
 * and properties given while building. Building has to come first, since both functions use the
 * widget pointers without checking them.
 */
#include "account/login_page.h"

#include "account/login_background.h"
#include "account/login_submit_button.h"
#include "account/shield_icon.h"
#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "panel/airport_service.h"
#include "panel/panel_api.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/own_title_bar.h"
#include "ui/theme_access.h"
#include "ui/window_title_bar.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace solvane::account {
namespace {

// Shared by the input fields, the send-code button and the QR button, so that a field and the
// button beside it have the same height.
constexpr int kFieldHeight = 44;
constexpr int kFormSpacing = 14;
constexpr int kCardPadding = 28;
constexpr int kColumnMargin = 24;

QPushButton *makeLink(const QString &text, const QString &name, QWidget *parent)
{
    auto *link = new QPushButton(text, parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    // The style sheet in applyColors() finds links by this property; without it the button would
    // miss the link colours.
    link->setProperty("loginLink", true);
    return link;
}

QLineEdit *makeField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFixedHeight(kFieldHeight);
    field->setFont(ui::appFont(14));
    return field;
}

// The button starts without text; refresh() gives it the glyph that matches m_showPassword.
QToolButton *makeEye(const QString &name, QWidget *parent)
{
    auto *eye = new QToolButton(parent);
    eye->setObjectName(name);
    eye->setAccessibleName(QStringLiteral("Show password"));
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    return eye;
}

} // namespace

// The order matters: the widgets must exist before colours, the remembered e-mail and refresh()
// touch them. The closing refresh() gives the widgets their first visibility and the texts that
// depend on state.
LoginPage::LoginPage(LoginPageInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_countdownTimer(platform::Clock::instance().createTimer())
{
    connect(m_countdownTimer.get(), &platform::Timer::timeout, this, &LoginPage::onCountdownTick);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &LoginPage::onAppLifecycleChange);
    // A configuration that arrives or changes while the page is open can add or remove the
    // register tab, the invite and code fields and the reCAPTCHA note at once.
    connect(&panel::airportService(), &panel::AirportService::configChanged, this, &LoginPage::refresh);
    buildLoginPage();
    applyColors();
    ui::followTheme(this, [this] { applyColors(); });
    restoreRememberedEmail();
    refresh();
}

// Defined here because the header only forward-declares platform::Timer, and the unique_ptr needs
// the complete type to delete it.
LoginPage::~LoginPage() = default;

void LoginPage::buildLoginPage()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The background reaches under the title bar: the window itself is see-through.
    m_background = new LoginBackground(this);
    root->addWidget(m_background, 1);
    new ui::OwnTitleBar(this);

    auto *scroll = new QScrollArea(m_background);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column grows with the viewport, which gives its two stretches room to centre the
    // content; when the window is too low for the form, it scrolls instead.
    scroll->setWidgetResizable(true);
    // Both the scroll area and the column inside its viewport must be see-through, or they would
    // cover the moving background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *backgroundLayout = new QVBoxLayout(m_background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    backgroundLayout->setSpacing(0);
    backgroundLayout->addWidget(new ui::WindowTitleBar(m_background));
    backgroundLayout->addWidget(scroll, 1);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kColumnMargin, kColumnMargin, kColumnMargin, kColumnMargin);
    columnLayout->setSpacing(24);
    // This stretch and the equal one below the card share the spare height, so title and card stay
    // vertically centred.
    columnLayout->addStretch(1);
    m_title = new QLabel(column);
    m_title->setObjectName(QStringLiteral("loginTitle"));
    // The name comes from outside the page, so any markup in it is shown literally.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(ui::appFont(30, 700));
    columnLayout->addWidget(m_title);

    auto *cardContent = new QWidget;
    // Kept as a member because showQrPanel() later adds the QR panel to this layout, next to the
    // form; refresh() shows one of the two.
    m_cardLayout = new QVBoxLayout(cardContent);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_form = buildAuthForm();
    m_cardLayout->addWidget(m_form);
    ui::GlassPanel::Options cardLook;
    cardLook.padding = QMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    cardLook.borderRadius = 24;
    cardLook.blur = ui::BlurIntensity::medium;
    m_card = new ui::GlassPanel(cardContent, cardLook, column);
    m_card->setFixedWidth(kCardWidth);
    columnLayout->addWidget(m_card, 0, Qt::AlignHCenter);
    columnLayout->addStretch(1);
    // The scroll area takes ownership of the column, which was created without a parent.
    scroll->setWidget(column);
}

// A click on a checkable button flips its checked state before the handler runs. switchAuthMode()
// refreshes even when the mode stays the same, so clicking the active tab does not leave it
// unchecked.
QWidget *LoginPage::buildModeTabs()
{
    auto *tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("loginTabs"));
    auto *row = new QHBoxLayout(tabs);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const auto &texts = l10n::appL10n();
    m_loginTab = new QPushButton(texts.login(), tabs);
    m_loginTab->setObjectName(QStringLiteral("loginTab"));
    m_registerTab = new QPushButton(texts.register_(), tabs);
    m_registerTab->setObjectName(QStringLiteral("registerTab"));
    for (QPushButton *tab : {m_loginTab, m_registerTab}) {
        // The tabs are not joined in an exclusive group, since at a reset refresh() has to leave
        // both unchecked.
        tab->setCheckable(true);
        tab->setFixedHeight(36);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(ui::appFont(14, 600));
        row->addWidget(tab, 1);
    }
    connect(m_loginTab, &QPushButton::clicked, this, [this] { switchAuthMode(AuthMode::login); });
    connect(m_registerTab, &QPushButton::clicked, this, [this] { switchAuthMode(AuthMode::register_); });
    return tabs;
}

// Puts label, field and optional end button into one named block, so that refresh() can hide them
// together. The layouts move the widgets under the block, which then owns them, whatever parent
// they had before; endButton may be null.
QWidget *LoginPage::buildTextField(QLineEdit *field, const QString &name, QLabel *label, QWidget *endButton)
{
    auto *block = new QWidget;
    block->setObjectName(name);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label->setFont(ui::appFont(13, 500));
    // Lets the style sheet give field captions the secondary colour while other labels in the card
    // keep the primary text colour.
    label->setProperty("loginFieldLabel", true);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(field, 1);
    if (endButton)
        row->addWidget(endButton);
    column->addLayout(row);
    return block;
}

// Creates the widgets of all three modes in a single form. Their order in the layout is the order
// on screen, and refresh() hides what the current mode does not use, so text typed in one mode is
// still in its field after a switch.
QWidget *LoginPage::buildAuthForm()
{
    const auto &texts = l10n::appL10n();
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kFormSpacing);
    layout->addWidget(buildModeTabs());

    m_email = makeField(QStringLiteral("emailField"), form);
    // This only advises the input method; it does not check that the text is an e-mail address.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailBlock = buildTextField(m_email, QStringLiteral("emailBlock"), new QLabel(texts.email()), nullptr);
    layout->addWidget(m_emailBlock);

    m_invite = makeField(QStringLiteral("inviteField"), form);
    m_inviteBlock = buildTextField(
        m_invite, QStringLiteral("inviteBlock"),
        new QLabel(texts.inviteCode() + QStringLiteral(" (") + texts.optional() + QStringLiteral(")")), nullptr);
    layout->addWidget(m_inviteBlock);

    m_code = makeField(QStringLiteral("codeField"), form);
    m_sendCode = new QPushButton(form);
    m_sendCode->setObjectName(QStringLiteral("sendCodeButton"));
    m_sendCode->setFixedHeight(kFieldHeight);
    m_sendCode->setMinimumWidth(104);
    m_sendCode->setCursor(Qt::PointingHandCursor);
    // The click cannot wait for the coroutine, so it runs detached. sendEmailCode() itself returns
    // early while a request or the countdown is running.
    connect(m_sendCode, &QPushButton::clicked, this, [this] { diagnostics::runDetached(sendEmailCode()); });
    m_codeBlock =
        buildTextField(m_code, QStringLiteral("codeBlock"), new QLabel(texts.verificationCode()), m_sendCode);
    layout->addWidget(m_codeBlock);

    m_recaptchaNote = new QWidget(form);
    m_recaptchaNote->setObjectName(QStringLiteral("recaptchaNote"));
    // Has Qt paint the style sheet's background and border on this plain container.
    m_recaptchaNote->setAttribute(Qt::WA_StyledBackground);
    auto *noteRow = new QHBoxLayout(m_recaptchaNote);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->addWidget(new ShieldIcon(18, ui::appColorScheme().primary, m_recaptchaNote));
    auto *noteText = new QLabel(QStringLiteral("注册时将执行 reCAPTCHA v3 安全校验"), m_recaptchaNote);
    noteText->setWordWrap(true);
    noteText->setFont(ui::appFont(13));
    noteRow->addWidget(noteText, 1);
    layout->addWidget(m_recaptchaNote);

    m_password = makeField(QStringLiteral("passwordField"), form);
    m_passwordEye = makeEye(QStringLiteral("passwordEye"), form);
    m_passwordBlock =
        buildTextField(m_password, QStringLiteral("passwordBlock"), new QLabel(texts.password()), m_passwordEye);
    layout->addWidget(m_passwordBlock);
    m_newPassword = makeField(QStringLiteral("newPasswordField"), form);
    m_newPasswordEye = makeEye(QStringLiteral("newPasswordEye"), form);
    m_newPasswordBlock = buildTextField(m_newPassword, QStringLiteral("newPasswordBlock"),
                                        new QLabel(texts.newPassword()), m_newPasswordEye);
    layout->addWidget(m_newPasswordBlock);
    // Both eyes flip the same flag, so revealing one password field reveals the other as well.
    for (QToolButton *eye : {m_passwordEye, m_newPasswordEye}) {
        connect(eye, &QToolButton::clicked, this, [this] {
            m_showPassword = !m_showPassword;
            refresh();
        });
    }

    m_rememberRow = new QWidget(form);
    auto *rememberRow = new QHBoxLayout(m_rememberRow);
    rememberRow->setContentsMargins(0, 0, 0, 0);
    m_rememberBox = new QCheckBox(texts.rememberMe(), m_rememberRow);
    m_rememberBox->setObjectName(QStringLiteral("rememberBox"));
    // Connected before restoreRememberedEmail() runs, which relies on this handler to bring
    // m_rememberMe in line with the box.
    connect(m_rememberBox, &QCheckBox::toggled, this, [this](bool on) { m_rememberMe = on; });
    rememberRow->addWidget(m_rememberBox);
    rememberRow->addStretch(1);
    // As a child of the remember row the link disappears with it outside login mode, whatever
    // refresh() sets on the link itself.
    m_forgotLink = makeLink(texts.forgotPassword(), QStringLiteral("forgotLink"), m_rememberRow);
    connect(m_forgotLink, &QPushButton::clicked, this, [this] { switchAuthMode(AuthMode::reset); });
    rememberRow->addWidget(m_forgotLink);
    layout->addWidget(m_rememberRow);

    m_messageLabel = new QLabel(form);
    m_messageLabel->setObjectName(QStringLiteral("loginMessage"));
    // Error texts may contain angle brackets or tags; plain text shows them as they are.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setFont(ui::appFont(13));
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_messageLabel);
    m_copyButton = makeLink(QStringLiteral("⧉ 复制诊断信息"), QStringLiteral("copyDiagnostics"), form);
    m_copyButton->setFont(ui::appFont(12));
    connect(m_copyButton, &QPushButton::clicked, this, &LoginPage::copyDiagnostics);
    layout->addWidget(m_copyButton, 0, Qt::AlignHCenter);

    m_submit = new LoginSubmitButton(form);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    // Shared by the button and the Enter key. Enter does not pass through the button, so the
    // loading state is tested here and not left to the button's look.
    const auto submit = [this] {
        if (!m_loading)
            diagnostics::runDetached(submitAuthForm());
    };
    connect(m_submit, &LoginSubmitButton::clicked, this, submit);
    // Enter in any field of the form submits it, as the button would.
    for (QLineEdit *field : {m_email, m_invite, m_code, m_password, m_newPassword})
        connect(field, &QLineEdit::returnPressed, this, submit);
    layout->addWidget(m_submit);

    m_qrButton = new QPushButton(QStringLiteral("▣  桌面扫码登录"), form);
    m_qrButton->setObjectName(QStringLiteral("qrButton"));
    m_qrButton->setProperty("loginOutlined", true);
    m_qrButton->setFixedHeight(kFieldHeight);
    m_qrButton->setCursor(Qt::PointingHandCursor);
    // Opens the panel inside the same card; the form is hidden, not destroyed, and comes back with
    // its contents.
    connect(m_qrButton, &QPushButton::clicked, this, &LoginPage::showQrPanel);
    layout->addWidget(m_qrButton);

    m_backLink = makeLink(texts.backToLogin(), QStringLiteral("backLink"), form);
    connect(m_backLink, &QPushButton::clicked, this, [this] { switchAuthMode(AuthMode::login); });
    layout->addWidget(m_backLink, 0, Qt::AlignHCenter);
    return form;
}

// Fills in the e-mail only if the user asked for it at an earlier sign-in. A preference that was
// never stored counts as false and leaves box and field untouched.
void LoginPage::restoreRememberedEmail()
{
    auto &store = platform::PreferencesStore::instance();
    if (!store.getBool(QLatin1String(kRememberMeKey)).value_or(false))
        return;
    const QString email = store.getString(QLatin1String(kRememberEmailKey)).value_or(QString());
    // Ticking the box emits toggled, which also sets m_rememberMe; a sign-in without further
    // clicks therefore keeps the e-mail remembered.
    m_rememberBox->setChecked(true);
    if (!email.isEmpty())
        trimControllerText(m_email, email);
}

// Derives the widgets' state from the page's fields and the provider's features, without relying
// on what was shown before, so it may be called at any time and repeatedly. Code that changes a
// displayed field calls it afterwards.
void LoginPage::refresh()
{
    const auto &texts = l10n::appL10n();
    const bool registerEnabled = isRegisterEnabled();
    // m_fallbackQueued keeps repeated refreshes from queueing the same switch again before the
    // first one has run.
    if (m_mode == AuthMode::register_ && !registerEnabled && !m_fallbackQueued) {
        // The provider switched registration off while its form was shown.
        m_fallbackQueued = true;
        // Deferred to the event loop because switchAuthMode() calls refresh() itself and would
        // otherwise run nested in this one. Mode and feature are tested again, as either may have
        // changed by then, and passing this as context drops the call if the page is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            m_fallbackQueued = false;
            if (m_mode == AuthMode::register_ && !isRegisterEnabled())
                switchAuthMode(AuthMode::login);
        });
    }
    m_title->setText(appTitle());

    // The panel replaces the form in login mode only. Exactly one of them is visible while a panel
    // exists; without one, m_qrPanel is null and is skipped.
    const bool qr = m_mode == AuthMode::login && m_qrShown;
    m_form->setVisible(!qr);
    if (m_qrPanel)
        m_qrPanel->setVisible(qr);

    m_loginTab->setChecked(m_mode == AuthMode::login);
    m_registerTab->setChecked(m_mode == AuthMode::register_);
    m_registerTab->setVisible(registerEnabled);

    const bool registering = m_mode == AuthMode::register_;
    // For login and registration this is false; it matters only for the new-password field below.
    const bool withCode = canResetWithCode(m_mode);
    m_inviteBlock->setVisible(registering && isInviteEnabled());
    m_codeBlock->setVisible(needsEmailCode(m_mode));
    // The button stays locked from the request until the countdown has run out; a failed request
    // starts no countdown and unlocks it again.
    m_sendCode->setEnabled(!m_sendingCode && m_countdown == 0);
    // Sending takes precedence over the countdown: with m_sendingCode false, a countdown of 42
    // reads "42s" and 0 brings back the normal caption.
    m_sendCode->setText(m_sendingCode       ? QStringLiteral("发送中...")
                        : m_countdown == 0 ? texts.sendCode()
                                           : QString::number(m_countdown) + QStringLiteral("s"));
    m_recaptchaNote->setVisible(registering && isRecaptchaEnabled());

    const bool reset = m_mode == AuthMode::reset;
    m_passwordBlock->setVisible(!reset);
    // Without the code capability a reset asks for the e-mail alone, and submitAuthForm() then
    // sends an empty code and password.
    m_newPasswordBlock->setVisible(reset && withCode);
    // One echo mode serves both fields, in step with the shared eye flag.
    const auto echo = m_showPassword ? QLineEdit::Normal : QLineEdit::Password;
    m_password->setEchoMode(echo);
    m_newPassword->setEchoMode(echo);
    for (QToolButton *eye : {m_passwordEye, m_newPasswordEye})
        eye->setText(m_showPassword ? QStringLiteral("◉") : QStringLiteral("◎"));

    m_rememberRow->setVisible(m_mode == AuthMode::login);
    m_forgotLink->setVisible(panel::panelApi().hasCapability(QStringLiteral("forget_password")));

    m_messageLabel->setVisible(m_message.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
    // Details made up of blanks count as none, matching the test in copyDiagnostics(), so the
    // button is not offered when a click would copy nothing.
    m_copyButton->setVisible(m_message.has_value() && !m_diagnostics.value_or(QString()).trimmed().isEmpty());

    m_submit->setText(reset ? texts.resetPassword() : registering ? texts.register_() : texts.login());
    // Every way out of a submission has to clear m_loading and refresh while the page lives, or
    // the button would stay in its loading state.
    m_submit->setLoading(m_loading);
    m_qrButton->setVisible(m_mode == AuthMode::login);
    // showQrPanel() refuses during a submission as well; disabling the button makes that visible.
    m_qrButton->setEnabled(!m_loading);
    m_backLink->setVisible(reset);
}

// Runs once after building and again on each theme change, replacing the previous style sheets
// completely.
void LoginPage::applyColors()
{
    const auto &palette = ui::appPalette();
    const auto scheme = ui::appColorScheme();
    const QString primary = scheme.primary.name();
    const QString text = palette.textPrimaryColor().name();
    const QString secondary = palette.textSecondaryColor().name();
    // Border and fill can be translucent, and plain name() would drop the alpha: black at alpha
    // 128 is "#80000000" in this format but "#000000" without it.
    const QString border = palette.paletteBorderColor().name(QColor::HexArgb);
    const QString fill = palette.subtleFillColor().name(QColor::HexArgb);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    // The sheet reaches every descendant of the card, including a QR panel added later; the title
    // lies outside the card and gets its own. The arguments fill %1 to %6 in order: text,
    // secondary, primary, fill, border and the text colour on primary. Object names and properties
    // used as selectors must match those set in the build functions.
    m_card->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }"
                       "QLabel[loginFieldLabel=\"true\"] { color: %2; }"
                       "QCheckBox { color: %2; spacing: 8px; }"
                       "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid %2; border-radius: 4px;"
                       " background: transparent; }"
                       "QCheckBox::indicator:checked { background: %3; border-color: %3; }"
                       "QLineEdit { lineedit-password-character: 8226; }"
                       "#loginTabs { background: %4; border-radius: 10px; }"
                       "#loginTabs QPushButton { border: none; border-radius: 8px; padding: 0; min-height: 0; color: %2;"
                       " background: transparent; }"
                       "#loginTabs QPushButton:checked { background: %3; color: %6; }"
                       "QPushButton[loginLink=\"true\"] { border: none; background: transparent; color: %3; }"
                       "QPushButton[loginOutlined=\"true\"] { border: 1px solid %3; border-radius: 12px;"
                       " background: transparent; color: %3; font-weight: 600; }"
                       "QPushButton[loginOutlined=\"true\"]:disabled { color: %2; border-color: %5; }"
                       "#sendCodeButton { border: 1px solid %5; border-radius: 10px; background: transparent; color: %3; }"
                       "#sendCodeButton:disabled { color: %2; }"
                       "#recaptchaNote { background: %4; border: 1px solid %5; border-radius: 10px; }"
                       "QToolButton { border: none; color: %2; background: transparent; font-size: 16px; }")
            .arg(text, secondary, primary, fill, border, scheme.onPrimary.name()));
}

// Losing focus is enough to stop the animation, even if the window is still visible, so no frames
// are drawn for a page nobody is using. The background keeps its position and continues from there
// once the application is active again.
void LoginPage::onAppLifecycleChange(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden:
    case Qt::ApplicationInactive:
        m_background->stop();
        break;
    case Qt::ApplicationActive:
        m_background->start();
        break;
    }
}

} // namespace solvane::account
