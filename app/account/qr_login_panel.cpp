/*
 * Drives the QR sign-in from a few state members, which render() turns into what the widgets show.
 * Opening the panel starts an init coroutine; its reply stores the session and starts a timer
 * whose timeouts launch status polls, and a confirmed status leads to adopting the session and
 * calling onLoginSuccess. The coroutines run detached, so after a wait they check a QPointer
 * before touching the panel. Init and poll also check that their attempt or session is still the
 * current one, because closing or refreshing may have replaced it.
 */
#include "account/qr_login_panel.h"

#include "account/desktop_qr_sign_in.h"
#include "account/qr_login_card.h"
#include "diagnostics/error_hooks.h"
#include "panel/airport_service.h"
#include "panel/flow_error_formatter.h"
#include "platform/clock.h"
#include "ui/glyph_view.h"
#include "ui/pressable_area.h"
#include "ui/shell_glyphs.h"
#include "ui/theme_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace solvane::account {
namespace {

const QString kInitFailed = QStringLiteral("生成登录二维码失败");
const QString kStatusFailed = QStringLiteral("查询桌面登录状态失败");
const QString kSignInFailed = QStringLiteral("桌面扫码登录失败");
const QString kScene = QStringLiteral("桌面扫码登录");
const QString kCompletingText = QStringLiteral("已扫码，正在完成桌面端登录…");

constexpr int kGlyphSize = 20;
constexpr int kTitlePixels = 17;
constexpr int kTextPixels = 13;

QLabel *plainLabel(int pixelSize, bool bold = false)
{
    // Created without a parent; the panel's layout takes ownership when the label is added.
    auto *label = new QLabel;
    // Texts here may come from the service: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

ui::PressableArea *makeBackButton(std::function<void()> onTap)
{
    auto *glyph = new QLabel;
    glyph->setFixedSize(kGlyphSize, kGlyphSize);
    ui::PressableArea::Options options;
    options.onTap = std::move(onTap);
    options.semanticLabel = QStringLiteral("返回登录");
    options.minSize = kGlyphSize + 16;
    auto *button = new ui::PressableArea(glyph, options);
    button->setToolTip(options.semanticLabel);
    return button;
}

} // namespace

QrLoginPanel::QrLoginPanel(QrLoginPanelHooks hooks, DesktopQrSources sources, QWidget *parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
    , m_api(std::move(sources))
    , m_back(makeBackButton([this] { hideQrPanel(); }))
    , m_refresh(ui::makeGlyphButton(ui::AppIcon::refresh, kGlyphSize, QStringLiteral("刷新二维码"),
                                       [this] { startDesktopQrLogin(); }))
    , m_title(plainLabel(kTitlePixels, true))
    , m_hint(plainLabel(kTextPixels))
    , m_card(new QrLoginCard)
    , m_expiry(plainLabel(kTextPixels))
    , m_progress(plainLabel(kTextPixels))
    , m_error(plainLabel(kTextPixels))
{
    m_title->setText(QStringLiteral("手机扫码登录桌面端"));
    m_hint->setText(QStringLiteral("打开手机 App，使用已登录账号扫描此二维码完成桌面登录。"));
    // This text never changes; render() only shows or hides the label.
    m_progress->setText(kCompletingText);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *header = new QHBoxLayout;
    header->addWidget(m_back);
    header->addWidget(m_title, 1);
    header->addWidget(m_refresh);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(m_hint);
    layout->addWidget(m_card, 0, Qt::AlignHCenter);
    layout->addWidget(m_expiry);
    layout->addWidget(m_progress);
    layout->addWidget(m_error);
    layout->addStretch(1);

    ui::followTheme(this, [this] { applyColors(); });
    applyColors();
    render();
}

QrLoginPanel::~QrLoginPanel() = default;

void QrLoginPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns, and must not open a new session. m_open likewise keeps the running session when the
    // panel is merely hidden and shown again; only hideQrPanel clears it.
    if (!event->spontaneous() && !m_open)
        showQrPanel();
}

void QrLoginPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void QrLoginPanel::fitHeight()
{
    // Wrapped texts take more lines at the card's width than the size hint
    // counts; with less height the layout would lay the caption over the code.
    const int needed = layout()->totalHeightForWidth(width());
    // Zero or less means there is no usable height for this width. Skipping an equal value matters
    // because a new minimum can resize the panel and lead back here through resizeEvent. The
    // minimum can also shrink again, for example once an error text is hidden.
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

void QrLoginPanel::showQrPanel()
{
    // Must be set first, as startDesktopQrLogin returns at once on a closed panel.
    m_open = true;
    m_qrError.reset();
    startDesktopQrLogin();
    render();
}

void QrLoginPanel::hideQrPanel()
{
    // The resets below also disown requests still under way: a new attempt number makes a late
    // init reply stale, and an empty m_session does the same for a late status reply. Clearing
    // m_generating lets a reopened panel start again without waiting for the old request.
    stopQrPolling();
    m_open = false;
    ++m_initAttempt;
    m_session.reset();
    m_qrError.reset();
    m_generating = false;
    m_completing = false;
    render();
    // Queued: the page may delete the panel, whose button is still handling the click.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_hooks.onClose)
                m_hooks.onClose();
        },
        Qt::QueuedConnection);
}

void QrLoginPanel::startDesktopQrLogin()
{
    // One init at a time: further presses on refresh are ignored until the reply or failure clears
    // m_generating.
    if (!m_open || m_generating)
        return;
    stopQrPolling();
    m_generating = true;
    m_qrError.reset();
    render();
    // The number is raised before the call, so the coroutine carries the value that m_initAttempt
    // then holds. If attempt 1 is closed and the panel reopened, the counter stands at 3 and the
    // reply to attempt 1 no longer matches.
    diagnostics::runDetached(runDesktopQrInit(++m_initAttempt));
}

// Destroys the timer but does not cancel a request already sent. The flag is cleared so that such
// a request can't block the first poll of the next session.
void QrLoginPanel::stopQrPolling()
{
    m_pollTimer.reset();
    m_statusInFlight = false;
}

QCoro::Task<> QrLoginPanel::runDesktopQrInit(quint64 attempt)
{
    // Turns null when the panel is destroyed, so it has to be tested before any member is read
    // after the wait.
    QPointer<QrLoginPanel> self(this);
    const QString airportId = panel::airportService().airportId();
    try {
        const DesktopQrSession session = co_await m_api.initDesktopQr(airportId);
        if (!self)
            co_return;
        if (!m_open || attempt != m_initAttempt) {
            // Closed meanwhile: the session is dropped.
            co_return;
        }
        m_session = session;
        m_generating = false;
        m_qrError.reset();
        m_pollTimer = platform::Clock::instance().createTimer();
        // The lambda keeps its own copy of the session, so a poll asks about the session its timer
        // was made for, whatever m_session holds by then.
        connect(m_pollTimer.get(), &platform::Timer::timeout, this,
                [this, session] { diagnostics::runDetached(pollDesktopQrStatus(session)); });
        m_pollTimer->start(kPollPeriod, true);
    } catch (...) {
        // The failure of an outdated attempt must neither clear a newer session nor show its
        // error.
        if (!self || !m_open || attempt != m_initAttempt)
            co_return;
        m_session.reset();
        m_generating = false;
        m_qrError = qrErrorText(std::current_exception(), kInitFailed);
    }
    render();
}

bool QrLoginPanel::isCurrentSession(const DesktopQrSession &session) const
{
    return m_session && m_session->sid == session.sid;
}

// Takes the session by value: the coroutine can outlast the timer and the lambda that passed it
// in, so a reference could dangle.
QCoro::Task<> QrLoginPanel::pollDesktopQrStatus(DesktopQrSession session)
{
    // Ticks that come during a request are skipped, not queued: with a 5 s reply, the ticks 2 s
    // and 4 s after the request do nothing.
    if (m_statusInFlight || m_completing || !m_open || !isCurrentSession(session))
        co_return;
    QPointer<QrLoginPanel> self(this);
    m_statusInFlight = true;
    try {
        const DesktopQrStatus status = co_await m_api.queryDesktopQrStatus(session);
        // A reply for a session that was replaced or closed meanwhile is
        // dropped; the in-flight flag then belongs to the newer session.
        if (!self || !isCurrentSession(session))
            co_return;
        // Only pending leaves the timer running; the other three outcomes end the polling.
        switch (status.kind) {
        case DesktopQrLoginStatusKind::pending:
            break;
        case DesktopQrLoginStatusKind::expired:
            stopQrPolling();
            m_qrError = QStringLiteral("二维码已过期，请刷新后重试");
            break;
        case DesktopQrLoginStatusKind::notFound:
            stopQrPolling();
            m_qrError = QStringLiteral("桌面登录会话不存在，请重新生成二维码");
            break;
        case DesktopQrLoginStatusKind::confirmed:
            stopQrPolling();
            co_await completeDesktopQrLogin(session, status);
            // The success hook may have deleted the panel during the wait, so the check is needed
            // again.
            if (!self)
                co_return;
            break;
        }
    } catch (...) {
        if (!self || !isCurrentSession(session))
            co_return;
        stopQrPolling();
        m_qrError = qrErrorText(std::current_exception(), kStatusFailed);
    }
    // Lets the next tick send a request. The render below also shows what completeDesktopQrLogin
    // left behind, as that method ends without rendering.
    m_statusInFlight = false;
    render();
}

QCoro::Task<> QrLoginPanel::completeDesktopQrLogin(DesktopQrSession session, DesktopQrStatus status)
{
    if (status.sessionToken.isEmpty()) {
        m_qrError = QStringLiteral("桌面登录响应缺少会话信息");
        co_return;
    }
    QPointer<QrLoginPanel> self(this);
    // Set and rendered before the wait, so the progress text is visible while the session is
    // adopted. It also holds off polls.
    m_completing = true;
    m_qrError.reset();
    render();
    try {
        co_await adoptDesktopQrSession(std::move(session), std::move(status));
        if (self && m_open) {
            // The gate may replace the whole login page in this call.
            const std::function<void()> onLoginSuccess = m_hooks.onLoginSuccess;
            // Called through the local copy, because m_hooks is destroyed with the panel if the
            // call deletes it. An exception from the hook ends in the catch below and is shown as
            // a sign-in failure.
            if (onLoginSuccess)
                onLoginSuccess();
        }
    } catch (...) {
        if (self)
            m_qrError = qrErrorText(std::current_exception(), kSignInFailed);
    }
    if (self)
        m_completing = false;
}

// Rethrows the stored exception to sort it by type. A DesktopQrLoginError supplies its own
// message, without prefix or diagnostics; anything else goes through the formatter, and its
// details go to the diagnostics hook.
QString QrLoginPanel::qrErrorText(std::exception_ptr error, const QString &prefix)
{
    try {
        std::rethrow_exception(error);
    } catch (const DesktopQrLoginError &known) {
        return known.message();
    } catch (...) {
    }
    const panel::FormattedError formatted = panel::formatFlowError(error, kScene);
    if (m_hooks.onDiagnostics)
        m_hooks.onDiagnostics(formatted.details);
    // A blank message gives "生成登录二维码失败，请稍后重试" for a failed init; otherwise the message follows the
    // prefix after a colon.
    if (formatted.message.trimmed().isEmpty())
        return prefix + QStringLiteral("，请稍后重试");
    return prefix + QStringLiteral("：") + formatted.message;
}

void QrLoginPanel::render()
{
    m_refresh->setEnabled(!m_generating);
    // Generating is tested first because a refresh keeps the old session until the reply arrives;
    // its code and expiry must not show meanwhile.
    if (m_generating)
        m_card->showSpinner();
    else if (m_session)
        m_card->showCode(m_session->qrContent);
    else
        m_card->showPlaceholder();
    m_expiry->setVisible(m_session.has_value() && !m_generating);
    if (m_session)
        m_expiry->setText(QStringLiteral("二维码有效期约 %1 秒").arg(m_session->expiresInSeconds));
    m_progress->setVisible(m_completing);
    m_error->setVisible(m_qrError.has_value());
    m_error->setText(m_qrError.value_or(QString()));
    // Texts and visibility have just changed, and with them the height needed.
    fitHeight();
}

void QrLoginPanel::applyColors()
{
    const ui::AppPalette &palette = ui::appPalette();
    const auto paint = [](QLabel *label, const QColor &color) {
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, color);
        label->setPalette(colors);
    };
    paint(m_title, palette.textPrimaryColor());
    paint(m_hint, palette.textSecondaryColor());
    paint(m_expiry, palette.textSecondaryColor());
    paint(m_progress, palette.textPrimaryColor());
    paint(m_error, ui::appColorScheme().error);
    // The back arrow is a pixmap with its colour drawn in, so it is made anew for each theme; the
    // refresh glyph just takes a new colour.
    if (auto *glyph = qobject_cast<QLabel *>(m_back->child()))
        glyph->setPixmap(ui::shellGlyphIcon(ui::ShellGlyph::back, palette.textPrimaryColor(), kGlyphSize)
                             .pixmap(kGlyphSize, kGlyphSize));
    if (ui::GlyphView *glyph = ui::glyphOf(m_refresh))
        glyph->setColor(palette.textPrimaryColor());
}

QWidget *createQrLoginPanel(QrLoginPanelHooks hooks, QWidget *parent)
{
    return new QrLoginPanel(std::move(hooks), DesktopQrSources::processWide(), parent);
}

} // namespace solvane::account
