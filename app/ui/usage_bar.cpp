/*
 * Paints a rounded track and, over it, a gradient part whose width is the share of the widget's
 * current width. The share is clamped once on construction and has no setter, so painting tests it
 * only against zero.
 */
#include "ui/usage_bar.h"

#include "ui/theme_access.h"

#include <QPainter>

#include <algorithm>

namespace solvane::ui {

UsageBar::UsageBar(double share, QWidget *parent)
    : QWidget(parent)
    , m_share(std::clamp(share, 0.0, 1.0))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(appPalette().subtleFillColor());
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (m_share <= 0)
        return;
    // At 200 px wide and a share of 0.25 this is 50 px; the gradient spans that part, not the
    // whole track.
    const QRectF filled(0, 0, width() * m_share, height());
    painter.setBrush(appColors().primaryGradient.toGradient(filled));
    painter.drawRoundedRect(filled, radius, radius);
}

} // namespace solvane::ui
