/*
 * Shows one reCAPTCHA attempt after another until a token arrives or the user cancels. The
 * constructor builds the header and web area, then the view, the layers and the timer, and starts
 * the first load; from there the view's signals, the timer and the buttons drive the handlers.
 * Most handlers change m_loading and m_error, and updateOverlays turns that pair into what is
 * visible. m_completed is set once, by the accepted token, and makes later events and clicks do
 * nothing. The result leaves through the enclosing DialogRoute, which closes with the token or, on
 * cancel, without one.
 */
#include "account/recaptcha_dialog.h"

#include "account/recaptcha_page.h"
#include "account/recaptcha_web_view.h"
#include "account/recaptcha_web_view_module.h"
#include "account/shield_icon.h"
#include "platform/clock.h"
#include "ui/app_theme.h"
#include "ui/circle_badge.h"
#include "ui/dialog_route.h"
#include "ui/theme_access.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace solvane::account {
namespace {

constexpr int kRecaptchaDialogRadius = 20;
constexpr int kPadding = 16;
constexpr int kHeaderIcon = 20;
constexpr int kWebRadius = 14;
constexpr int kErrorCardWidth = 280;
constexpr int kRecaptchaDialogSpinnerStroke = 3;
constexpr int kSpinnerInset = 18;
// The same colour as the body background in buildRecaptchaHtml (#111827), so view and page do not
// differ while the page loads.
const QColor kPageBackground(0x11, 0x18, 0x27);
const QColor kLoadingShade(0, 0, 0, 46); // 18 %
const QColor kErrorShade(0, 0, 0, 107);  // 42 %

const QString kTitle = QStringLiteral("reCAPTCHA v3 安全校验");
const QString kCancel = QStringLiteral("取消");
const QString kRetry = QStringLiteral("重试");
const QString kTimedOut = QStringLiteral("reCAPTCHA 校验超时，请重试");
const QString kLoadFailed = QStringLiteral("reCAPTCHA 页面加载失败：");
const QString kEmptyToken = QStringLiteral("reCAPTCHA 未返回有效校验结果");
const QString kCheckFailed = QStringLiteral("reCAPTCHA 校验失败：");
const QString kCheckFailedRetry = QStringLiteral("reCAPTCHA 校验失败，请重试");

// A translucent layer over the web view.
class Shade : public QWidget {
public:
    Shade(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(lowerRounded(rect()), m_color);
    }

public:
    // Square upper and rounded lower corners: the added rectangle covers the upper half of the box
    // and with it both upper arcs. For a box 300 high it is 150 high. simplified() merges the
    // overlap into one outline, which placeWebLayers also needs for the mask.
    static QPainterPath lowerRounded(const QRectF &box)
    {
        QPainterPath path;
        path.addRoundedRect(box, kWebRadius, kWebRadius);
        QPainterPath top;
        top.addRect(box.adjusted(0, 0, 0, -box.height() / 2));
        return path.united(top).simplified();
    }

private:
    QColor m_color;
};

} // namespace

// The origin is read once here, so a retry loads from the same one even if the override has
// changed since.
RecaptchaDialog::RecaptchaDialog(const QString &siteKey, const QString &action, QWidget *parent)
    : QWidget(parent)
    , m_siteKey(siteKey.trimmed())
    , m_action(action)
    , m_origin(recaptchaServiceOrigin())
{
    setObjectName(QStringLiteral("recaptchaDialog"));
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(12);
    layout->addWidget(buildHeader());

    m_webArea = new QWidget(this);
    // The view and the two layers are in no layout; this filter is how they learn the size of the
    // web area.
    m_webArea->installEventFilter(this);
    layout->addWidget(m_webArea, 1);
    initRecaptchaWebView();
}

RecaptchaDialog::~RecaptchaDialog()
{
    // No timer left behind.
    m_timeout.reset();
}

QWidget *RecaptchaDialog::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto &palette = ui::appPalette();
    row->addWidget(new ShieldIcon(kHeaderIcon, ui::appColorScheme().primary, header));
    auto *title = new QLabel(kTitle, header);
    title->setFont(ui::appFont(15, 600));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(palette.textPrimaryColor().name()));
    row->addWidget(title, 1);
    m_closeButton = new QToolButton(header);
    m_closeButton->setObjectName(QStringLiteral("recaptchaClose"));
    m_closeButton->setText(QStringLiteral("✕"));
    m_closeButton->setToolTip(kCancel);
    m_closeButton->setAccessibleName(kCancel);
    m_closeButton->setAutoRaise(true);
    connect(m_closeButton, &QToolButton::clicked, this, &RecaptchaDialog::cancel);
    row->addWidget(m_closeButton);
    return header;
}

// Needs m_errorLayer as the card's parent and sets m_errorLabel, which updateOverlays writes to;
// so it has to run before the first updateOverlays.
QWidget *RecaptchaDialog::buildErrorCard()
{
    auto *card = new QWidget(m_errorLayer);
    card->setMinimumWidth(kErrorCardWidth);
    card->setObjectName(QStringLiteral("recaptchaErrorCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and the radius to the card itself; a bare declaration
    // would reach the label and the buttons too.
    card->setStyleSheet(QStringLiteral("#recaptchaErrorCard { background: #1F2937; border-radius: 12px; }"
                                       "QLabel { color: #F9FAFB; }"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_errorLabel = new QLabel(card);
    m_errorLabel->setObjectName(QStringLiteral("recaptchaError"));
    // The text can come from the page or the loader; as plain text, any markup in it is shown
    // literally and not rendered.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setFont(ui::appFont(13));
    column->addWidget(m_errorLabel);
    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(kCancel, card);
    auto *retryButton = new QPushButton(kRetry, card);
    cancelButton->setObjectName(QStringLiteral("recaptchaCancel"));
    retryButton->setObjectName(QStringLiteral("recaptchaRetry"));
    connect(cancelButton, &QPushButton::clicked, this, &RecaptchaDialog::cancel);
    connect(retryButton, &QPushButton::clicked, this, &RecaptchaDialog::retryRecaptcha);
    buttons->addWidget(cancelButton);
    buttons->addWidget(retryButton);
    column->addLayout(buttons);
    return card;
}

// Loading comes last because its handlers use the layers, the error label and the timer, which
// must all exist by then.
void RecaptchaDialog::initRecaptchaWebView()
{
    // Null when the module is not available; m_moduleError then holds the reason, which
    // loadRecaptchaPage reports.
    m_view = RecaptchaWebViewModule::createView(kPageBackground, m_webArea, m_moduleError);
    if (m_view) {
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setLayoutDirection(Qt::LeftToRight);
        connect(m_view, &RecaptchaWebView::tokenPosted, this, &RecaptchaDialog::onRecaptchaToken);
        connect(m_view, &RecaptchaWebView::errorPosted, this, &RecaptchaDialog::onErrorMessage);
        connect(m_view, &RecaptchaWebView::loadSucceeded, this, &RecaptchaDialog::onPageLoaded);
        connect(m_view, &RecaptchaWebView::loadFailed, this,
                [this](const QString &errorText) { onRecaptchaFailure(kLoadFailed + errorText); });
    }

    m_loadingLayer = new Shade(kLoadingShade, m_webArea);
    auto *spinnerColumn = new QVBoxLayout(m_loadingLayer);
    auto *spinner = new ui::CircleBadge(kRecaptchaDialogSpinnerStroke, kSpinnerInset, m_loadingLayer);
    spinner->setLook({QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), ui::appColorScheme().primary});
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);

    m_errorLayer = new Shade(kErrorShade, m_webArea);
    auto *errorColumn = new QVBoxLayout(m_errorLayer);
    errorColumn->setContentsMargins(20, 20, 20, 20);
    errorColumn->addWidget(buildErrorCard(), 0, Qt::AlignCenter);

    m_timeout = platform::Clock::instance().createTimer();
    // The time-out neither stops the page nor sets m_completed, so a token that arrives late is
    // still accepted while the error card is up.
    connect(m_timeout.get(), &platform::Timer::timeout, this, [this] {
        if (!isShownAndOpen())
            return;
        m_loading = false;
        setError(kTimedOut);
    });
    startRecaptchaTimeout();
    loadRecaptchaPage();
    updateOverlays();
}

void RecaptchaDialog::loadRecaptchaPage()
{
    if (m_view) {
        m_view->loadGenerated(buildRecaptchaHtml(m_siteKey, m_action, m_origin), m_origin);
        return;
    }
    // Without its module the page cannot load: said like any failed load, once
    // the dialog is up.
    QMetaObject::invokeMethod(
        this, [this] { onRecaptchaFailure(kLoadFailed + m_moduleError); }, Qt::QueuedConnection);
}

// One limit covers the page load and the check together. Stopping first gives a retry its full
// time: pressed 12 s after the first start, it runs out at 37 s, not at 25 s.
void RecaptchaDialog::startRecaptchaTimeout()
{
    m_timeout->stop();
    m_timeout->start(kTimeout, false);
}

// Guards the handlers against signals that arrive after the token or while the route is closing. A
// dialog without an enclosing route counts as open.
bool RecaptchaDialog::isShownAndOpen() const
{
    if (m_completed)
        return false;
    const ui::DialogRoute *route = ui::DialogRoute::enclosing(this);
    return !route || !route->isClosing();
}

void RecaptchaDialog::onPageLoaded()
{
    if (!isShownAndOpen())
        return;
    // Only the spinner goes; the timer runs on, since a loaded page has yet to post its token.
    m_loading = false;
    updateOverlays();
}

void RecaptchaDialog::onRecaptchaToken(const QString &message)
{
    if (!isShownAndOpen())
        return;
    const QString token = message.trimmed();
    // The page posts '' when the script gives no token, so an empty message is an error that can
    // be retried, not a result.
    if (token.isEmpty()) {
        m_loading = false;
        setError(kEmptyToken);
        return;
    }
    // Set before the route closes, so that a second token, a time-out or a click during the
    // closing changes nothing.
    m_completed = true;
    m_timeout->stop();
    m_closeButton->setEnabled(false);
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
        route->close(token);
}

// Adds the prefix for errors posted by the page; load failures bring their own and go straight to
// onRecaptchaFailure.
void RecaptchaDialog::onErrorMessage(const QString &message)
{
    const QString text = message.trimmed();
    onRecaptchaFailure(text.isEmpty() ? kCheckFailedRetry : kCheckFailed + text);
}

void RecaptchaDialog::onRecaptchaFailure(const QString &message)
{
    if (!isShownAndOpen())
        return;
    m_loading = false;
    // An empty m_error means "no error": a blank message passed on would hide both layers and
    // leave no retry button.
    setError(message.trimmed().isEmpty() ? kCheckFailedRetry : message);
}

// Loads the page again but not the module: without a view, each retry ends in the same
// m_moduleError.
void RecaptchaDialog::retryRecaptcha()
{
    if (m_completed)
        return;
    m_loading = true;
    m_error.clear();
    startRecaptchaTimeout();
    loadRecaptchaPage();
    updateOverlays();
}

// Closing without a token makes the waiting requestRecaptchaToken throw its "not completed"
// exception.
void RecaptchaDialog::cancel()
{
    if (m_completed)
        return;
    m_timeout->stop();
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(this))
        route->close();
}

void RecaptchaDialog::setError(const QString &error)
{
    m_error = error;
    updateOverlays();
}

void RecaptchaDialog::updateOverlays()
{
    m_errorLabel->setText(m_error);
    // An error wins over loading, so at most one of the two layers is visible.
    m_loadingLayer->setVisible(m_loading && m_error.isEmpty());
    m_errorLayer->setVisible(!m_error.isEmpty());
    m_loadingLayer->raise();
    // Raised last, so the error card lies above the view and the loading layer and its buttons get
    // the clicks.
    m_errorLayer->raise();
}

bool RecaptchaDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed before the layers exist. m_errorLayer is created after
    // m_loadingLayer, so once it is set placeWebLayers can use both.
    if (watched == m_webArea && m_errorLayer && event->type() == QEvent::Resize)
        placeWebLayers();
    return QWidget::eventFilter(watched, event);
}

void RecaptchaDialog::placeWebLayers()
{
    const QRect area = m_webArea->rect();
    if (m_view) {
        m_view->setGeometry(area);
        // Cuts the view to the outline that Shade fills, so page and layers share their lower
        // corners. A QRegion takes whole pixels, hence toPolygon().
        m_view->setMask(QRegion(Shade::lowerRounded(area).toFillPolygon().toPolygon()));
    }
    m_loadingLayer->setGeometry(area);
    m_errorLayer->setGeometry(area);
}

void RecaptchaDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = ui::isLightTheme();
    painter.setPen(Qt::NoPen);
    painter.setBrush(light ? QColor(Qt::white) : QColor(0x1F, 0x29, 0x37));
    painter.drawRoundedRect(rect(), kRecaptchaDialogRadius, kRecaptchaDialogRadius);
}

} // namespace solvane::account
