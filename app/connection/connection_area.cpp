/*
 * Stacks the connect button, status line, error line, route switch and usage alerts in one
 * scrollable column and scales the button to the height the others leave. The setters pass state
 * on to the children and keep what is needed to redo texts, colours and alerts when theme or
 * locale changes. Whatever may change a height asks for a fit, and requests are merged into one
 * queued pass. The status line is a small widget of its own that cross-fades from the old text to
 * the new.
 */
#include "connection/connection_area.h"

#include "connection/connect_button.h"
#include "connection/route_mode_switch.h"
#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "ui/app_theme.h"
#include "ui/decorated_box.h"
#include "ui/glyph_view.h"
#include "ui/theme_access.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace solvane::connection {
namespace {

constexpr int kStatusSize = 18;
constexpr int kErrorSize = 12;
// The success green as text on the light theme's pale ground, darkened to
// stand out from it (the ring keeps the bright green).
constexpr int kStatusInkOnLight = 150;
constexpr int kAlertTextSize = 12;
constexpr int kAlertGlyph = 16;
constexpr qreal kAlertRadius = 10;
constexpr int kSwitchWidth = 320;

// One usage alert: icon and text on a tinted rounded chip.
QWidget *alertChip(const UsageAlert &alert)
{
    // The chip takes its colours from the alert once, here, which is why a theme change rebuilds
    // the chips instead of recolouring them.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *icon = new ui::GlyphView(alert.icon, kAlertGlyph);
    icon->setColor(alert.foreground);
    QLabel *text = ui::makePlainLabel(alert.text, kAlertTextSize, 600);
    ui::setLabelColor(text, alert.foreground);
    row->addWidget(icon);
    row->addWidget(text, 1);
    ui::BoxDecoration look;
    look.color = alert.background;
    look.borderRadius = kAlertRadius;
    return new ui::DecoratedBox(content, QMargins(12, 8, 12, 8), [look] { return look; });
}

} // namespace

CrossFadeText::CrossFadeText(QWidget *parent)
    : QWidget(parent)
{
    setFont(ui::appFont(kStatusSize, 600));
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(kFadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CrossFadeText::setTextAndColor(const QString &text, const QColor &color)
{
    // Callers refresh the line freely; an unchanged text and colour must not restart the fade.
    if (text == m_text && color == m_color)
        return;
    // Saved before being overwritten, because the paint event still needs the old pair to fade it
    // out. If a third text arrives during a fade, the second becomes the outgoing one and the
    // first disappears at once.
    m_previousText = m_text;
    m_previousColor = m_color;
    m_text = text;
    m_color = color;
    setAccessibleName(text);
    // start() does nothing on a running animation, so a fade in progress has to be stopped to
    // begin again at 0.
    m_fade.stop();
    m_fade.start();
    updateGeometry();
}

QSize CrossFadeText::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The wider of both texts counts, so the outgoing one is not cut off while it fades.
    return {qMax(metrics.horizontalAdvance(m_text), metrics.horizontalAdvance(m_previousText)), metrics.height()};
}

void CrossFadeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    // Outside a fade the new text stands alone at full opacity. At t = 0.25 the old text is drawn
    // at 0.75 and the new one over it at 0.25.
    const qreal t = isFading() ? m_fade.currentValue().toReal() : 1.0;
    if (t < 1.0 && !m_previousText.isEmpty()) {
        painter.setOpacity(1.0 - t);
        painter.setPen(m_previousColor);
        painter.drawText(rect(), Qt::AlignCenter, m_previousText);
    }
    painter.setOpacity(t);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

ConnectionArea::ConnectionArea(std::function<void()> onToggle, std::function<void(engine::RouteMode)> onRouteMode,
                               QWidget *parent)
    : QWidget(parent)
    , m_button(new ConnectButton)
    , m_content(new QWidget)
    , m_status(new CrossFadeText)
    , m_error(new QLabel)
    , m_switch(new RouteModeSwitch(std::move(onRouteMode)))
    , m_alertColumn(new QWidget)
    , m_alertLayout(new QVBoxLayout(m_alertColumn))
{
    connect(m_button, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] {
        if (onToggle)
            onToggle();
    });
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(ui::appFont(kErrorSize, 500));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->hide();
    m_alertLayout->setContentsMargins(0, 0, 0, 0);
    m_alertLayout->setSpacing(8);
    m_alertColumn->hide();
    m_switch->setMaximumWidth(kSwitchWidth);
    m_alertColumn->setMaximumWidth(kSwitchWidth);

    // The children were created without a parent; the layouts and the scroll area adopt them from
    // here on, so the widget tree frees them.
    QWidget *content = m_content;
    content->installEventFilter(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(10);
    // Together with the stretch at the end this centres the column when there is height to spare.
    column->addStretch(1);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addWidget(m_status);
    column->addWidget(m_error);
    column->addSpacing(4);
    column->addWidget(m_switch, 0, Qt::AlignHCenter);
    column->addWidget(m_alertColumn, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The switch may shrink with a narrow window, but only from 320 to 240.
    m_switch->setMinimumWidth(kSwitchWidth * 3 / 4);

    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content fills the viewport while it fits, which lets the stretches work, and scrolls
    // once it is taller, as when the button is already at its smallest scale.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Gives the children a first state, so that the area can be shown before its owner has passed
    // any data.
    setConnection({});
    setRouteMode(engine::RouteMode::rule);
    ui::followTheme(this, [this] {
        applyColors();
        rebuildAlerts();
    });
    // The status line and the alerts are made of translated texts.
    ui::followLocale(this, [this] {
        applyColors();
        rebuildAlerts();
    });
}

QString ConnectionArea::statusText(const ConnectionView &connection)
{
    const l10n::AppLocalizations &texts = l10n::appL10n();
    // The order matters because flags can hold together: a connection that is still up while being
    // closed reads as disconnecting, not as connected.
    if (connection.isDisconnecting)
        return texts.disconnect();
    if (connection.isBusy)
        return texts.connecting();
    if (connection.isConnected)
        return texts.connected();
    return texts.disconnected();
}

QColor ConnectionArea::statusColor(const ConnectionView &connection)
{
    if (connection.isDisconnecting)
        return ui::appColorScheme().error;
    // Covers connecting too: until the connection is up, the line keeps the muted colour of the
    // idle state.
    if (!connection.isConnected)
        return ui::appPalette().textSecondaryColor();
    const QColor success = ui::appColors().successColor;
    // QColor::darker divides the brightness by the factor in percent, so 150 leaves two thirds of
    // it.
    return ui::isLightTheme() ? success.darker(kStatusInkOnLight) : success;
}

void ConnectionArea::setConnection(const ConnectionView &connection)
{
    m_connection = connection;
    m_button->setState(connection.isConnected, connection.isBusy, connection.isDisconnecting);
    m_switch->setConnected(connection.isConnected);
    m_error->setText(connection.errorText);
    // A hidden label takes no room in the layout, so an empty error leaves more height for the
    // button.
    m_error->setVisible(!connection.errorText.isEmpty());
    applyColors();
    scheduleFit();
}

void ConnectionArea::setRouteMode(engine::RouteMode mode) { m_switch->setRouteMode(mode); }

void ConnectionArea::setSummary(const HomeAccountSummary &summary)
{
    m_summary = summary;
    rebuildAlerts();
}

void ConnectionArea::setWidthScale(double scale)
{
    // An upper limit for the fit, not the final scale: a low window can still make the button
    // smaller.
    m_widthScale = scale;
    scheduleFit();
}

void ConnectionArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleFit();
}

bool ConnectionArea::eventFilter(QObject *watched, QEvent *event)
{
    // New alert chips show only later, from the event loop; each change of the
    // column's content asks for a new fit.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        scheduleFit();
    return QWidget::eventFilter(watched, event);
}

void ConnectionArea::scheduleFit()
{
    // Fitted once the event loop has settled the column: its cached sizes are
    // stale while alerts, the error line or the button change.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(this, &ConnectionArea::fitButton, Qt::QueuedConnection);
}

void ConnectionArea::fitButton()
{
    // Cleared before the scale changes: setScale can set off a layout request, and that must be
    // able to queue the next pass.
    m_fitPending = false;
    const double current = m_button->scale();
    const int buttonSide = m_button->sizeHint().height();
    const int others = m_content->layout()->sizeHint().height() - buttonSide;
    // The button's side grows in proportion to its scale, so the ratio of free height to current
    // side corrects the current scale. With a height of 400, 220 taken by the rest and a side of
    // 216 at scale 1, the result is 180 / 216, about 0.83.
    const double fitting = (height() - others) * current / buttonSide;
    // The lower limit is applied last and wins over both height and width scale; what then does
    // not fit is scrolled.
    m_button->setScale(std::max(kMinFitScale, std::min(fitting, m_widthScale)));
}

// The height at which fitButton arrives at kMinFitScale. The current side is converted to that
// scale first, so the answer does not depend on how large the button is now, apart from rounding.
int ConnectionArea::minimumFitHeight() const
{
    const int buttonSide = m_button->sizeHint().height();
    const int others = m_content->layout()->sizeHint().height() - buttonSide;
    return others + qCeil(buttonSide * kMinFitScale / m_button->scale());
}

void ConnectionArea::rebuildAlerts()
{
    // Alerts are judged against the time of this call, so they stay as they are until the summary,
    // theme or locale changes.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
    m_alerts = buildUsageAlerts(m_summary, now, ui::appColorScheme(), ui::appColors());
    // takeAt hands over the layout item, which does not own its widget, so both are deleted, the
    // widget first because it is reached through the item.
    while (QLayoutItem *item = m_alertLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const UsageAlert &alert : m_alerts)
        m_alertLayout->addWidget(alertChip(alert));
    // No alert takes no room.
    m_alertColumn->setVisible(!m_alerts.isEmpty());
    scheduleFit();
}

void ConnectionArea::applyColors()
{
    // A theme change that alters the colour fades as well, since text and colour are compared as a
    // pair.
    m_status->setTextAndColor(statusText(m_connection), statusColor(m_connection));
    ui::setLabelColor(m_error, ui::appColorScheme().error);
}

} // namespace solvane::connection
