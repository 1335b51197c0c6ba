/*
 * Lays a child out inside a padding and paints a rounded, bordered surface behind it. DialogFrame
 * and GlassDialog only choose colours, radius and padding; layout and painting are shared in
 * DialogSurface. The fill is picked by theme at each paint, while the padding is read once at
 * construction.
 */
#include "ui/dialog_frame.h"

#include "ui/glass_card.h"
#include "ui/theme_access.h"

#include <QPainter>
#include <QVBoxLayout>

namespace solvane::ui {
namespace {

constexpr qreal kFrameRadius = 24;
constexpr int kFramePadding = 24;

} // namespace

DialogSurface::DialogSurface(QWidget *child, Look look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_look.padding);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
    followTheme(this);
}

QColor DialogSurface::fill() const { return isLightTheme() ? m_look.lightFill : m_look.darkFill; }

void DialogSurface::paintEvent(QPaintEvent *)
{
    BoxDecoration box;
    box.color = fill();
    box.borderColor = appPalette().paletteBorderColor();
    box.borderRadius = m_look.borderRadius;
    QPainter painter(this);
    m_layer.paintBox(painter, QPointF(0, 0), QSizeF(size()), box);
}

// The light fill is opaque; the dark one has alpha 240 of 255, about 94%.
DialogFrame::DialogFrame(QWidget *child, QWidget *parent)
    : DialogSurface(child,
                    Look{QColor(0xF8, 0xF8, 0xFC), QColor(0x18, 0x18, 0x20, 240), kFrameRadius,
                         QMargins(kFramePadding, kFramePadding, kFramePadding, kFramePadding)},
                    parent)
{
}

// Differs from DialogFrame in its dark fill, whose alpha of 230 is about 90%.
GlassDialog::GlassDialog(QWidget *child, QMargins padding, qreal borderRadius, QWidget *parent)
    : DialogSurface(child, Look{QColor(0xF8, 0xF8, 0xFC), QColor(0x20, 0x15, 0x30, 230), borderRadius, padding},
                    parent)
{
}

} // namespace solvane::ui
