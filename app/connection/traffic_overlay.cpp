/*
 * Draws a translucent rounded box with the node line above the two transfer rates. A sample from
 * the holder is copied into m_sample and only schedules a repaint, while a changed node name also
 * asks the layout for a new size. The node line is formatted on demand from this stored state, and
 * sizeHint() and paintEvent() measure it in the same font.
 */
#include "connection/traffic_overlay.h"

#include "connection/home_functions.h"
#include "connection/traffic_holder.h"
#include "ui/monospace_font.h"
#include "ui/theme_access.h"

#include <QFontMetrics>
#include <QPainter>

namespace solvane::connection {
namespace {

constexpr int kFontSize = 12;
constexpr int kPaddingX = 12;
constexpr int kPaddingY = 8;
constexpr int kTrafficOverlayLineGap = 4;
constexpr int kArrowSide = 12;
constexpr int kTrafficOverlayDotSide = 6;
constexpr int kItemGap = 6;
constexpr qreal kTrafficOverlayRadius = 10;
constexpr qreal kFillOpacity = 0.6;
// Wide enough for the longest rate ("1023 KB/s") and elapsed time, so the box does not jump.
const QString kWidestRate = QStringLiteral("0000 KB/s");

} // namespace

TrafficOverlay::TrafficOverlay(TrafficHolder &traffic, QWidget *parent)
    : QWidget(parent)
    , m_sample(traffic.value())
{
    // Clicks and moves go to the widgets under the box, which lies over them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&traffic, &TrafficHolder::changed, this, &TrafficOverlay::onSample);
    ui::followTheme(this);
}

void TrafficOverlay::onSample(const TrafficSample &sample)
{
    m_sample = sample;
    // The size stays as it is on a tick; paintEvent() elides a node line that has outgrown the
    // box.
    update();
}

void TrafficOverlay::setNodeName(const std::optional<QString> &name)
{
    if (name == m_nodeName)
        return;
    m_nodeName = name;
    // A name that appears or vanishes adds or removes a whole line, so the height changes as well
    // as the text.
    updateGeometry();
    update();
}

QString TrafficOverlay::nodeLine() const
{
    return m_nodeName ? *m_nodeName + QStringLiteral("  ") + formatElapsed(m_sample.elapsedSeconds) : QString();
}

QString TrafficOverlay::uploadText() const { return formatSpeed(m_sample.uploadSpeed); }
QString TrafficOverlay::downloadText() const { return formatSpeed(m_sample.downloadSpeed); }

QSize TrafficOverlay::sizeHint() const
{
    const QFontMetrics metrics(ui::monospaceFont(kFontSize));
    // Mirrors the steps of drawRate in paintEvent(): with a text advance of 63 px this gives 2 *
    // (12 + 2 + 63) + 12 = 166. A change to the spacing there has to be made here too.
    const int rates = 2 * (kArrowSide + 2 + metrics.horizontalAdvance(kWidestRate)) + kItemGap * 2;
    int width = rates;
    int height = metrics.height();
    if (m_nodeName) {
        width = qMax(width, kTrafficOverlayDotSide + kItemGap + metrics.horizontalAdvance(nodeLine()));
        height += kTrafficOverlayLineGap + metrics.height();
    }
    return {width + 2 * kPaddingX, height + 2 * kPaddingY};
}

void TrafficOverlay::paintEvent(QPaintEvent *)
{
    ++m_repaints;
    const ui::ColorScheme scheme = ui::appColorScheme();
    const QColor success = ui::appColors().successColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = scheme.surface;
    fill.setAlphaF(kFillOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), kTrafficOverlayRadius, kTrafficOverlayRadius);

    const QFont font = ui::monospaceFont(kFontSize);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const int right = width() - kPaddingX;
    int y = kPaddingY;
    if (m_nodeName) {
        const QString line = nodeLine();
        // The cap keeps the dot and its gap inside the left padding: in a box 200 px wide, right
        // is 188 and the text gets at most 188 - 12 - 6 - 6 = 164 px.
        const int textWidth = qMin(metrics.horizontalAdvance(line), right - kPaddingX - kTrafficOverlayDotSide - kItemGap);
        painter.setPen(ui::appPalette().textPrimaryColor());
        painter.drawText(QRect(right - textWidth, y, textWidth, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(line, Qt::ElideMiddle, textWidth));
        // Without this the dot would be outlined in the text colour.
        painter.setPen(Qt::NoPen);
        painter.setBrush(success);
        painter.drawEllipse(QRectF(right - textWidth - kItemGap - kTrafficOverlayDotSide, y + (metrics.height() - kTrafficOverlayDotSide) / 2.0,
                                   kTrafficOverlayDotSide, kTrafficOverlayDotSide));
        y += metrics.height() + kTrafficOverlayLineGap;
    }
    // Right-aligned: the download rate last, the upload rate before it.
    int x = right;
    // x is captured by reference and moves left with each call, so the order of the calls is the
    // layout: the text, then 14 px for arrow and gap, then 12 px before the next pair.
    auto drawRate = [&](const QString &text, ui::AppIcon arrow, const QColor &color) {
        const int textWidth = metrics.horizontalAdvance(text);
        x -= textWidth;
        painter.setPen(ui::appPalette().textPrimaryColor());
        painter.drawText(QRect(x, y, textWidth, metrics.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        x -= kArrowSide + 2;
        ui::paintAppIcon(painter, QRectF(x, y + (metrics.height() - kArrowSide) / 2.0, kArrowSide, kArrowSide),
                            arrow, color);
        x -= kItemGap * 2;
    };
    drawRate(downloadText(), ui::AppIcon::arrowDown, success);
    drawRate(uploadText(), ui::AppIcon::arrowUp, scheme.secondary);
}

} // namespace solvane::connection
