/*
 * Paints a kit glyph and an indeterminate ring as small fixed-size widgets, and builds tappable
 * buttons that hold such a glyph. The setters store a value and schedule a repaint, and paintEvent
 * reads it. The ring's endless animation drives its repaints, started by showEvent and stopped by
 * hideEvent. A button from makeGlyphButton is changed later through glyphOf and
 * setGlyphButtonLabel.
 */
#include "ui/glyph_view.h"

#include "ui/pressable_area.h"

#include <QPainter>

namespace solvane::ui {
namespace {

constexpr int kGlyphButtonPadding = 6;
// The arc of the progress ring, in sixteenths of a degree.
constexpr int kRingSpan = 270 * 16;

} // namespace

GlyphView::GlyphView(AppIcon icon, int size, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
{
    setFixedSize(size, size);
    // Lets presses through to the widget below, so that a glyph inside a button does not swallow
    // the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setIcon(AppIcon icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

void GlyphView::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAppIcon(painter, QRectF(rect()), m_icon, m_color);
}

ProgressRing::ProgressRing(int diameter, qreal stroke, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_stroke(stroke)
{
    setFixedSize(diameter, diameter);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(kTurnMs);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Half the stroke falls outside the arc's path, so the path moves inward by that much plus
    // half a pixel for the smoothed edge: a stroke of 3 gives 2.
    const qreal inset = m_stroke / 2 + 0.5;
    // Qt counts angles counterclockwise in sixteenths of a degree, so the minus turns the ring
    // clockwise: 90 degrees becomes -1440.
    const int start = int(-m_turn.currentValue().toDouble() * 16);
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), start, kRingSpan);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}

PressableArea *makeGlyphButton(AppIcon icon, int glyphSize, const QString &label, std::function<void()> onTap,
                               QWidget *parent)
{
    PressableArea::Options options;
    options.onTap = std::move(onTap);
    options.semanticLabel = label;
    options.minSize = glyphSize + 2 * kGlyphButtonPadding;
    auto *button = new PressableArea(new GlyphView(icon, glyphSize), options, parent);
    button->setToolTip(label);
    return button;
}

// Null when the button's child is not a GlyphView.
GlyphView *glyphOf(PressableArea *button) { return qobject_cast<GlyphView *>(button->child()); }

void setGlyphButtonLabel(PressableArea *button, const QString &label)
{
    button->setSemanticLabel(label);
    button->setToolTip(label);
}

} // namespace solvane::ui
