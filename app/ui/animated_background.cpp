/*
 * Draws a page's background once into a pixmap and copies from it afterwards. A theme change runs
 * rebuild(), which drops the pixmap and schedules a repaint; the next paintEvent() or paintUnder()
 * goes through cache(), which redraws it when it is missing, has the wrong size or shows the other
 * appearance.
 */
#include "ui/animated_background.h"

#include "ui/app_colors.h"
#include "ui/theme_access.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

GradientSpec wash(bool isLight)
{
    GradientSpec backdrop;
    backdrop.colors = isLight ? QList<QColor>{QColor(0x8E, 0xEA, 0xFF), QColor(0xD4, 0xB4, 0xFF), QColor(0xF0, 0xB4, 0xFF)}
                          : QList<QColor>{QColor(0x1A, 0x4D, 0x5C), QColor(0x2D, 0x1F, 0x4A), QColor(0x3D, 0x1F, 0x3D)};
    backdrop.stops = {0.0, 0.5, 1.0};
    // In a box 1000 wide and 500 high the wash starts at (100, 50), a little inside the top left
    // corner, and ends in the bottom right corner.
    backdrop.begin = QPointF(-0.8, -0.8);
    backdrop.end = QPointF(1, 1);
    return backdrop;
}

} // namespace

AnimatedBackground::AnimatedBackground(QWidget *child, std::chrono::milliseconds duration, QWidget *parent)
    : QWidget(parent)
    , m_duration(duration)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    // The whole area is painted: nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    followTheme(this, [this] { rebuild(); });
}

void AnimatedBackground::rebuild()
{
    m_cache = QPixmap();
    ++m_rebuilds;
    update();
}

void AnimatedBackground::paintBackground(QPainter &painter, const QRectF &box, bool isLight)
{
    painter.fillRect(box, isLight ? QColor(Qt::white) : QColor(0x0A, 0x0E, 0x1A));
    painter.fillRect(box, wash(isLight).toGradient(box));
}

const QPixmap &AnimatedBackground::cache()
{
    const bool light = isLightTheme();
    const qreal ratio = devicePixelRatioF();
    // The size is in device pixels, so a new screen ratio makes the pixmap stale too: 400 logical
    // pixels are 400 at ratio 1 and 800 at ratio 2.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_cache.isNull() || m_cache.size() != pixels || m_cacheLight != light) {
        m_cache = QPixmap(pixels);
        // Set before the painter opens, so that paintBackground() can work in logical coordinates.
        m_cache.setDevicePixelRatio(ratio);
        QPainter cachePainter(&m_cache);
        paintBackground(cachePainter, QRectF(QPointF(0, 0), QSizeF(size())), light);
        m_cacheLight = light;
    }
    return m_cache;
}

void AnimatedBackground::paintEvent(QPaintEvent *event)
{
    const QPixmap &background = cache();
    const qreal ratio = background.devicePixelRatio();
    QPainter painter(this);
    const QRect area = event->rect();
    // The source rectangle counts device pixels: at ratio 2, an area at (10, 20) of 30 by 40 is
    // read from (20, 40) at 60 by 80.
    painter.drawPixmap(area, background, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
}

void AnimatedBackground::paintUnder(QPainter &painter, const QWidget *widget)
{
    const QPixmap &background = cache();
    const qreal ratio = background.devicePixelRatio();
    // mapTo() needs this object to be an ancestor of widget.
    const QRect under(widget->mapTo(this, QPoint(0, 0)), widget->size());
    painter.drawPixmap(widget->rect(), background,
                       QRectF(QPointF(under.topLeft()) * ratio, QSizeF(under.size()) * ratio).toRect());
}

} // namespace solvane::ui
