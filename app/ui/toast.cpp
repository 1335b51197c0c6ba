/*
 * Shows short messages one at a time at the bottom of a window. showToast() finds the window's
 * ToastMessenger, which queues the request and moves through the phases entering, showing and
 * leaving before it takes the next one or goes idle. One animation serves both fades, so its
 * finished signal is read by the current phase, and the display timer runs only between them.
 * ToastView lays out and paints the message at the progress the messenger feeds it.
 */
#include "ui/toast.h"

#include "platform/clock.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/theme_access.h"
#include "util/logger.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace solvane::ui {
namespace {

constexpr int kMaxLines = 3;
constexpr int kToastIconSize = 20;
constexpr int kToastIconGap = 10;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 14;
constexpr int kTextSize = 14;
constexpr int kTextWeight = 500;
constexpr qreal kToastRadius = 14;
constexpr qreal kToastOutlineWidth = 0.5;
constexpr QMargins kMargin(16, 12, 16, 12);
constexpr qreal kSlideDistance = 8;
constexpr double kLightFillOpacity = 0.85;
constexpr double kDarkFillOpacity = 0.6;
constexpr const char *kToastAreaProperty = "solvaneToastArea";

QColor withOpacity(QColor color, double opacity)
{
    // Replaces the alpha the colour already had: 0.85 gives 217 and 0.6 gives 153.
    color.setAlpha(qRound(opacity * 255));
    return color;
}

} // namespace

ToastStyle toastStyleFor(ToastType type, bool isLight, const AppColors &colors)
{
    // The empty last member in each case is the text colour, which is set after the switch because
    // it depends only on light or dark.
    ToastStyle style{};
    switch (type) {
    case ToastType::success:
        style = {AppIcon::success, colors.successBackground, colors.successBorder, colors.successColor, {}};
        break;
    case ToastType::error:
        style = {AppIcon::error, isLight ? QColor(0xFE, 0xE2, 0xE2) : QColor(0xEF, 0x44, 0x44, 26),
                 isLight ? QColor(0xFC, 0xA5, 0xA5) : QColor(0xEF, 0x44, 0x44, 77),
                 isLight ? QColor(0xDC, 0x26, 0x26) : QColor(0xF8, 0x71, 0x71), {}};
        break;
    case ToastType::warning:
        style = {AppIcon::warning, colors.warningBackground, colors.warningBorder, colors.warningColor, {}};
        break;
    case ToastType::info:
        style = {AppIcon::info, colors.infoBackground, colors.infoBorder, colors.infoColor, {}};
        break;
    }
    style.fill = withOpacity(style.fill, isLight ? kLightFillOpacity : kDarkFillOpacity);
    style.textColor = isLight ? QColor(0x1F, 0x29, 0x37) : QColor(Qt::white);
    return style;
}

QStringList elideToLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QString flowing = text;
    // QTextLayout breaks lines at the line separator, not at a newline. The swap is one character
    // for one, so positions stay valid.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines; line = layout.createLine()) {
        // The width has to be set before the line's start and length are read, since this call
        // decides how much text fits.
        line.setLineWidth(width);
        QString shown = flowing.mid(line.textStart(), line.textLength());
        shown.remove(QChar::LineSeparator);
        // True when text remains after this line; on the last permitted line that calls for an
        // ellipsis.
        const bool textGoesOn = line.textStart() + line.textLength() < flowing.size();
        if (lines.size() == maxLines - 1 && textGoesOn) {
            // Room for the ellipsis is set aside first. With a width of 200 and an ellipsis of 10,
            // the text is cut to 190, so an ellipsis appended below still fits. Text that was cut
            // already ends in one and gets no second.
            shown = metrics.elidedText(shown.trimmed(), Qt::ElideRight, width - metrics.horizontalAdvance(ellipsis));
            if (!shown.endsWith(ellipsis))
                shown += ellipsis;
        }
        lines.append(shown);
    }
    layout.endLayout();
    return lines;
}

ToastView::ToastView(const QString &message, ToastType type, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_type(type)
    , m_font(appFont(kTextSize, kTextWeight))
{
    // Clicks pass through to whatever lies under the toast.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The message is painted by hand, so the accessible name is what gives assistive technology
    // its text.
    setAccessibleName(message);
    followTheme(this);
}

// What is left beside the paddings, icon and gap: a width of 360 leaves 360 - 32 - 20 - 10 = 298.
// Very narrow widths give 1, not zero or less.
qreal ToastView::textWidth(int width) const { return qMax(1, width - 2 * kPaddingX - kToastIconSize - kToastIconGap); }

const QStringList &ToastView::linesFor(int width) const
{
    // Message and font do not change after construction, so the width alone decides whether the
    // kept lines are still valid.
    if (width != m_linesWidth) {
        m_lines = elideToLines(m_message, m_font, textWidth(width), kMaxLines);
        m_linesWidth = width;
    }
    return m_lines;
}

int ToastView::heightForWidth(int width) const
{
    const QStringList &lines = linesFor(width);
    const qreal textHeight = QFontMetricsF(m_font).lineSpacing() * qMax<qsizetype>(1, lines.size());
    return int(std::ceil(qMax<qreal>(kToastIconSize, textHeight))) + 2 * kPaddingY;
}

void ToastView::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

void ToastView::paintEvent(QPaintEvent *)
{
    const bool light = isLightTheme();
    // Colours are looked up at each paint, so a theme change needs no more than the repaint from
    // followTheme().
    const ToastStyle style = toastStyleFor(m_type, light, appColors());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_progress);
    // The toast rises as it fades in: it sits 8 pixels low at progress 0, 4 at one half and in
    // place at 1.
    painter.translate(0, (1.0 - m_progress) * kSlideDistance);
    BoxDecoration box;
    box.color = style.fill;
    box.borderColor = style.outline;
    box.borderWidth = kToastOutlineWidth;
    box.borderRadius = kToastRadius;
    m_layer.paintBox(painter, QPointF(0, 0), QSizeF(size()), box);

    const QStringList &lines = linesFor(width());
    const QFontMetricsF metrics(m_font);
    const qreal textHeight = metrics.lineSpacing() * qMax<qsizetype>(1, lines.size());
    const qreal rowHeight = qMax<qreal>(kToastIconSize, textHeight);
    const qreal top = (height() - rowHeight) / 2.0;
    paintAppIcon(painter, QRectF(kPaddingX, top + (rowHeight - kToastIconSize) / 2.0, kToastIconSize, kToastIconSize), style.icon,
                 style.iconColor);
    painter.setFont(m_font);
    painter.setPen(style.textColor);
    // drawText() takes the baseline, hence the ascent. Text shorter than the icon is centred
    // beside it: a height of 17 in a row of 20 starts 1.5 lower.
    qreal baseline = top + (rowHeight - textHeight) / 2.0 + metrics.ascent();
    const qreal x = kPaddingX + kToastIconSize + kToastIconGap;
    for (const QString &line : lines) {
        painter.drawText(QPointF(x, baseline), line);
        baseline += metrics.lineSpacing();
    }
}

ToastMessenger &ToastMessenger::of(QWidget *widget)
{
    QWidget *window = widget->window();
    // Searches direct children only, so the messenger of a dialog nested in this window is not
    // mistaken for the window's own.
    if (auto *existing = window->findChild<ToastMessenger *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // The window is the parent and deletes the messenger.
    return *new ToastMessenger(window);
}

ToastMessenger::ToastMessenger(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_displayTimer(platform::Clock::instance().createTimer())
{
    m_transition.setDuration(kTransitionMs);
    m_transition.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_current)
            m_current->setProgress(value.toReal());
    });
    connect(&m_transition, &QVariantAnimation::finished, this, &ToastMessenger::onTransitionFinished);
    connect(m_displayTimer.get(), &platform::Timer::timeout, this, &ToastMessenger::hideCurrent);
    window->installEventFilter(this);
}

// Defined here because unique_ptr needs the complete Timer type, which the header only forward
// declares.
ToastMessenger::~ToastMessenger() = default;

void ToastMessenger::show(const QString &message, ToastType type)
{
    hideCurrent();
    m_pending.push_back({message, type});
    // In another phase the request waits, and finishLeaving() picks it up.
    if (m_phase == Phase::idle)
        showNext();
}

void ToastMessenger::hideCurrent()
{
    // A toast already leaving is left alone, so several quick requests do not restart its fade.
    if (!m_current || m_phase == Phase::leaving || m_phase == Phase::idle)
        return;
    m_displayTimer->stop();
    m_phase = Phase::leaving;
    // Assistive technology gets the next message without waiting for an animation.
    if (QAccessible::isActive()) {
        m_transition.stop();
        finishLeaving();
        return;
    }
    // Read before stop(), which ends the Running state. A toast caught entering at 0.6 fades from
    // 0.6 instead of jumping to full opacity first.
    const qreal from = m_transition.state() == QAbstractAnimation::Running ? m_transition.currentValue().toReal() : 1.0;
    m_transition.stop();
    m_transition.setStartValue(from);
    m_transition.setEndValue(0.0);
    m_transition.start();
}

void ToastMessenger::showNext()
{
    if (m_pending.empty()) {
        m_phase = Phase::idle;
        return;
    }
    // A copy, because pop_front() destroys the queued element.
    const Request next = m_pending.front();
    m_pending.pop_front();
    m_current = new ToastView(next.message, next.type, m_window);
    // Placed before it is shown, so it does not first appear at a default position.
    placeCurrent();
    m_current->show();
    m_current->raise();
    m_phase = Phase::entering;
    Q_EMIT toastShown(next.message);
    m_transition.stop();
    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    m_transition.start();
}

void ToastMessenger::onTransitionFinished()
{
    if (m_phase == Phase::entering) {
        m_phase = Phase::showing;
        // The display time starts once the toast is fully in: undisturbed, it is on screen for 250
        // + 2000 + 250 = 2500 ms.
        m_displayTimer->start(kDisplayTime, false);
    } else if (m_phase == Phase::leaving) {
        finishLeaving();
    }
}

void ToastMessenger::finishLeaving()
{
    if (m_current)
        m_current->deleteLater();
    // Cleared at once, since deleteLater() leaves the old view alive until the event loop runs.
    m_current = nullptr;
    m_phase = Phase::idle;
    showNext();
}

QRect ToastMessenger::toastArea() const
{
    for (QWidget *area : m_window->findChildren<QWidget *>()) {
        // The first marked area that is visible wins; marked areas on hidden pages are passed
        // over.
        if (area->property(kToastAreaProperty).toBool() && area->isVisible())
            return QRect(area->mapTo(m_window, QPoint(0, 0)), area->size());
    }
    return m_window->rect();
}

void ToastMessenger::placeCurrent()
{
    if (!m_current)
        return;
    const QRect area = toastArea();
    const int width = qMax(0, area.width() - kMargin.left() - kMargin.right());
    const int height = m_current->heightForWidth(width);
    // QRect::bottom() is one less than top plus height, hence the + 1. In an area 600 high
    // starting at 0, a toast 48 high gets its top at 599 + 1 - 12 - 48 = 540.
    m_current->setGeometry(area.left() + kMargin.left(), area.bottom() + 1 - kMargin.bottom() - height, width, height);
}

bool ToastMessenger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        placeCurrent();
    // The event is only observed; the window still handles its own resize.
    return false;
}

void showToast(QWidget *context, const QString &message, ToastType type)
{
    // Without a context the active window hosts the toast. If there is none either, the message is
    // only noted as not shown.
    QWidget *host = context ? context : QApplication::activeWindow();
    if (!host) {
        util::logLine(QStringLiteral("Toast"), QStringLiteral("No window to show a toast in"));
        return;
    }
    ToastMessenger::of(host).show(message, type);
}

void setToastArea(QWidget *area) { area->setProperty(kToastAreaProperty, true); }

void showSuccessToast(QWidget *context, const QString &message) { showToast(context, message, ToastType::success); }
void showErrorToast(QWidget *context, const QString &message) { showToast(context, message, ToastType::error); }
void showWarningToast(QWidget *context, const QString &message) { showToast(context, message, ToastType::warning); }
void showInfoToast(QWidget *context, const QString &message) { showToast(context, message, ToastType::info); }

} // namespace solvane::ui
