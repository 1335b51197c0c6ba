/*
 * Draws the round window buttons and runs their actions. WindowControls keeps the hover state for
 * the group: entering or leaving it fades the glyphs together through setGlyphShown, whose
 * animation stores each opacity step and asks for a repaint. A left release inside a button runs
 * its callback, which passes the group to a window action that finds the top-level window from it.
 */
#include "ui/window_controls.h"

#include "ui/window_actions.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace solvane::ui {
namespace {

constexpr qreal kWindowControlsOutlineWidth = 0.5;
constexpr qreal kOutlineOpacity = 0.8;
constexpr qreal kGlyphStroke = 1.2;
const QColor kGlyphColor(0, 0, 0, 128); // black at 50 %

// Draws the glyph inside box, set in by 15 % at each side: an 8 px box gives an inset of 1.2 px
// and a drawing area of 5.6 px. It leaves the painter's pen and brush changed; paintEvent calls it
// last.
void paintGlyph(QPainter &painter, TrafficLightButton::Glyph glyph, const QRectF &box)
{
    QPen pen(kGlyphColor, kGlyphStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = box.width() * 0.15;
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    switch (glyph) {
    case TrafficLightButton::Glyph::minus:
        painter.drawLine(QPointF(inner.left(), inner.center().y()), QPointF(inner.right(), inner.center().y()));
        break;
    case TrafficLightButton::Glyph::cross:
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
        break;
    case TrafficLightButton::Glyph::maximise: {
        // Two arrowheads pointing apart along the diagonal.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGlyphColor);
        // Each arrowhead is a right triangle in its corner with legs of 70 % of the area, about
        // 3.9 of 5.6 px. With the area scaled to 1, the slanted edges lie on x + y = 0.7 and x + y
        // = 1.3, so a diagonal gap stays between them.
        QPainterPath upper;
        upper.moveTo(inner.topLeft());
        upper.lineTo(inner.left() + inner.width() * 0.7, inner.top());
        upper.lineTo(inner.left(), inner.top() + inner.height() * 0.7);
        upper.closeSubpath();
        QPainterPath lower;
        lower.moveTo(inner.bottomRight());
        lower.lineTo(inner.right() - inner.width() * 0.7, inner.bottom());
        lower.lineTo(inner.right(), inner.bottom() - inner.height() * 0.7);
        lower.closeSubpath();
        painter.drawPath(upper);
        painter.drawPath(lower);
        break;
    }
    }
}

} // namespace

TrafficLightButton::TrafficLightButton(QColor color, Glyph glyph, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_glyph(glyph)
    , m_onTap(std::move(onTap))
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    m_fade.setDuration(kGlyphFadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_glyphOpacity = value.toReal();
        update();
    });
}

void TrafficLightButton::setGlyphShown(bool shown)
{
    // The new fade starts at the opacity reached so far, so turning back halfway does not jump:
    // leaving at 0.4 runs from 0.4 to 0, still over the full 150 ms.
    m_fade.stop();
    m_fade.setStartValue(m_glyphOpacity);
    m_fade.setEndValue(shown ? 1.0 : 0.0);
    m_fade.start();
}

void TrafficLightButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = m_color;
    outline.setAlphaF(float(kOutlineOpacity));
    painter.setPen(QPen(outline, kWindowControlsOutlineWidth));
    painter.setBrush(m_color);
    // The pen is centred on the ellipse's edge, so half of its 0.5 px lies outside the circle.
    // Setting the circle in by 0.5 px keeps the outline within the widget.
    const QRectF circle = QRectF(rect()).adjusted(kWindowControlsOutlineWidth, kWindowControlsOutlineWidth, -kWindowControlsOutlineWidth, -kWindowControlsOutlineWidth);
    painter.drawEllipse(circle);
    if (m_glyphOpacity <= 0)
        return;
    painter.setOpacity(m_glyphOpacity);
    QRectF glyphBox(0, 0, kGlyphSize, kGlyphSize);
    glyphBox.moveCenter(QRectF(rect()).center());
    paintGlyph(painter, m_glyph, glyphBox);
}

void TrafficLightButton::mousePressEvent(QMouseEvent *event)
{
    // Taken here so the title bar below does not start a drag.
    event->accept();
}

void TrafficLightButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the test on rect() lets a user cancel by dragging off. Calling an empty std::function would
    // throw, hence the last condition.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

WindowControls::WindowControls(QWidget *parent)
    : QWidget(parent)
    , m_minimise(new TrafficLightButton(kMinimiseColor, TrafficLightButton::Glyph::minus,
                                        [this] { minimizeMainWindow(this); }, this))
    , m_maximise(new TrafficLightButton(kMaximiseColor, TrafficLightButton::Glyph::maximise,
                                        [this] { toggleMaximize(this); }, this))
    , m_close(new TrafficLightButton(kCloseColor, TrafficLightButton::Glyph::cross,
                                     [this] { hideOrCloseMainWindow(this); }, this))
{
    setObjectName(QStringLiteral("windowControls"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(m_minimise);
    row->addWidget(m_maximise);
    row->addWidget(m_close);
}

void WindowControls::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void WindowControls::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void WindowControls::setHovered(bool hovered)
{
    // Without this test a repeated state would restart the fades.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    for (TrafficLightButton *button : {m_minimise, m_maximise, m_close})
        button->setGlyphShown(hovered);
}

} // namespace solvane::ui
