/*
 * Paints a rounded, bordered tile with a tinted icon in its middle, through a CachedLayer that is
 * given the Look values the drawing uses.
 */
#include "ui/settings_section_icon.h"

#include <QPainter>

namespace solvane::ui {
namespace {

constexpr qreal kSettingsSectionIconRadius = 12;

QPixmap tinted(const QIcon &icon, int side, qreal dpr, const QColor &color)
{
    QPixmap pixmap = icon.pixmap(QSize(side, side), dpr);
    // An icon without a picture yields a null pixmap, which can't be painted on.
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's alpha and replaces its colour, so soft edges stay soft.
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
    const qreal ratio = devicePixelRatioF();
    m_layer.paint(painter, QPointF(0, 0), QSizeF(size()),
                  {m_look.fillColor, m_look.borderColor, m_look.iconColor, m_look.iconSize},
                  [&](QPainter &layer, const QSizeF &size) {
                      layer.setPen(QPen(m_look.borderColor, 1.0));
                      layer.setBrush(m_look.fillColor);
                      // The 1-unit pen is centred on the outline, so half a unit of inset keeps it
                      // inside: a 40-unit tile is outlined from 0.5 to 39.5, and radius 11.5 puts
                      // the outer edge at 12.
                      layer.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5),
                                            kSettingsSectionIconRadius - 0.5, kSettingsSectionIconRadius - 0.5);
                      const QPixmap icon = tinted(m_icon, m_look.iconSize, ratio, m_look.iconColor);
                      if (icon.isNull())
                          return;
                      // Centred by moving the middles together: a 20-unit icon in a 40-unit tile
                      // starts at 10.
                      const QRectF target(QPointF(0, 0), QSizeF(m_look.iconSize, m_look.iconSize));
                      layer.drawPixmap(target.translated(QRectF(QPointF(0, 0), size).center() - target.center()),
                                       icon, QRectF(icon.rect()));
                  });
}

} // namespace solvane::ui
