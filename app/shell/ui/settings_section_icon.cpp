/*
 * Paints a rounded tile with an icon in its middle, recoloured to a single colour and kept as a
 * pixmap between paints.
 */
#include "shell/ui/settings_section_icon.h"

#include <QPainter>

namespace solvane::shell {
namespace {

constexpr qreal kRadius = 12;

QPixmap tinted(const QIcon &icon, int side, qreal dpr, const QColor &color)
{
    QPixmap pixmap = icon.pixmap(QSize(side, side), dpr);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's alpha and replaces its colours, so only the icon's shape counts.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

} // namespace

SettingsSectionIcon::SettingsSectionIcon(const QIcon &icon, Look look, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_look(look)
{
    setFixedSize(m_look.size, m_look.size);
}

void SettingsSectionIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_look.borderColor, 1.0));
    painter.setBrush(m_look.fillColor);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    // Made again when the window moves to a screen of another scale, where the kept pixmap would
    // not match.
    if (m_tinted.isNull() || m_tinted.devicePixelRatio() != devicePixelRatioF())
        m_tinted = tinted(m_icon, m_look.iconSize, devicePixelRatioF(), m_look.iconColor);
    if (m_tinted.isNull())
        return;
    const QRectF target(QPointF(0, 0), QSizeF(m_look.iconSize, m_look.iconSize));
    // The target is in logical units, the source in device pixels: at scale 2 an icon of 20 units
    // comes from up to 40 pixels.
    painter.drawPixmap(target.translated(QRectF(rect()).center() - target.center()), m_tinted,
                       QRectF(m_tinted.rect()));
}

} // namespace solvane::shell
