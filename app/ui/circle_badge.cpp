/*
 * Paints a fixed-size circle from a cached layer and, in the spinner form, a moving arc on top of
 * it at each animation step. The constructor used decides the form: only the glyph one sets
 * m_icon, and both the show handler and the painting branch on that. The glyph is part of the
 * cached layer, whereas the arc is drawn afresh each time.
 */
#include "ui/circle_badge.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace solvane::ui {
namespace {

constexpr int kSpinPeriodMs = 1333;

} // namespace

CircleBadge::CircleBadge(AppIcon icon, int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
{
    setFixedSize(kSide, kSide);
}

CircleBadge::CircleBadge(qreal spinnerStroke, int spinnerInset, QWidget *parent)
    : QWidget(parent)
    , m_stroke(spinnerStroke)
    , m_inset(spinnerInset)
{
    setFixedSize(kSide, kSide);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(kSpinPeriodMs);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CircleBadge::setLook(const Look &look)
{
    m_look = look;
    update();
}

void CircleBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The animation loops without end, so it runs from show to hide and causes no updates while
    // the badge is hidden.
    if (!m_icon)
        m_spin.start();
}

void CircleBadge::hideEvent(QHideEvent *event)
{
    m_spin.stop();
    QWidget::hideEvent(event);
}

void CircleBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The three colours suffice as key because the glyph and its size are set only in the
    // constructor.
    m_layer.paint(painter, QPointF(0, 0), QSizeF(size()), {m_look.fill, m_look.outline, m_look.content},
                  [this](QPainter &layer, const QSizeF &size) {
                      layer.setPen(QPen(m_look.outline, 1.0));
                      layer.setBrush(m_look.fill);
                      // The 1 wide pen is centred on the path, so half a unit of inset keeps the
                      // outline inside the widget.
                      layer.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5));
                      if (m_icon) {
                          const QRectF box((kSide - m_iconSize) / 2.0, (kSide - m_iconSize) / 2.0, m_iconSize,
                                           m_iconSize);
                          paintAppIcon(layer, box, *m_icon, m_look.content);
                      }
                  });
    if (m_icon)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // An arc that turns and breathes, like the platform's indeterminate spinner.
    const double t = m_spin.currentValue().toDouble();
    // The arc grows from 30 degrees at t = 0 to 270 at t = 0.5 and shrinks back to 30 at t = 1.
    const double sweep = 30.0 + 240.0 * std::fabs(std::sin(std::numbers::pi * t));
    // Two full turns per period bring the start back to the same angle, so the loop has no visible
    // jump.
    const double start = -360.0 * t * 2.0;
    const qreal half = m_stroke / 2.0;
    const QRectF arc = QRectF(rect()).adjusted(m_inset + half, m_inset + half, -m_inset - half, -m_inset - half);
    painter.setPen(QPen(m_look.content, m_stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, and negative values run clockwise.
    painter.drawArc(arc, int(start * 16), int(-sweep * 16));
}

} // namespace solvane::ui
