/*
 * Draws a screen's small controls by hand with QPainter. Setters store a value and call update(),
 * and paintEvent works out the final look from the stored fields, the button state and the current
 * theme palette. Motion follows the same path: a QVariantAnimation requests a repaint on each
 * step, and the paint code reads the current position back instead of receiving it.
 */
#include "connection/free_mode_widgets.h"

#include "ui/app_theme.h"
#include "ui/theme_access.h"

#include <QLabel>
#include <QPainter>

namespace solvane::connection {
namespace {

constexpr qreal kSpinnerArcDegrees = 270;
constexpr qreal kFreeModeWidgetsSpinnerStroke = 2;
constexpr int kPillGlyph = 18;
constexpr int kPillPadding = 20;
constexpr int kPillHeight = 40;

} // namespace

// The owner is both the QObject parent and the widget that gets repainted, so it must not be null.
SlidingValue::SlidingValue(int durationMs, QWidget *owner)
    : QObject(owner)
{
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // qOverload<> picks the update() without arguments; the step's value is dropped, and the owner
    // calls value() while painting.
    connect(&m_animation, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
}

qreal SlidingValue::value() const
{
    // At rest the answer is m_target, so before the first slideTo() it is 0.
    return m_animation.state() == QAbstractAnimation::Running ? m_animation.currentValue().toReal() : m_target;
}

void SlidingValue::slideTo(qreal target)
{
    // Read before m_target changes and the animation stops, or value() would already return the
    // new target and the slide would jump. A slide from 0 to 1 interrupted at 0.4 and sent back
    // runs from 0.4 to 0, over the full duration again.
    const qreal from = value();
    m_target = target;
    m_animation.stop();
    m_animation.setStartValue(from);
    m_animation.setEndValue(target);
    m_animation.start();
}

GlyphButton::GlyphButton(FreeGlyph glyph, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_side(side)
{
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave, which the underMouse() test in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setFixedSize(side, side);
}

void GlyphButton::setGlyphColor(const QColor &color)
{
    m_color = color;
    update();
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        QColor hover = ui::appPalette().textPrimaryColor();
        hover.setAlphaF(isDown() ? 0.12 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawEllipse(rect());
    }
    const QColor color = m_color.isValid() ? m_color : ui::appPalette().textSecondaryColor();
    // The glyph fills 60 % of the side and is centred: a side of 40 gives a 24 px glyph at offset
    // 8.
    const qreal glyph = m_side * 0.6;
    paintFreeGlyph(painter, QRectF((m_side - glyph) / 2, (m_side - glyph) / 2, glyph, glyph), m_glyph, color);
}

Spinner::Spinner(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_color(Qt::gray)
{
    setFixedSize(side, side);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(kTurnMs);
    // -1 loops until stop(); 360 and 0 degrees look the same, so the restart does not show.
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, kFreeModeWidgetsSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
    // The pen is centred on the arc's path, so half the stroke lies outside it; the inset keeps
    // that half within the widget.
    const QRectF box = QRectF(rect()).adjusted(kFreeModeWidgetsSpinnerStroke, kFreeModeWidgetsSpinnerStroke, -kFreeModeWidgetsSpinnerStroke, -kFreeModeWidgetsSpinnerStroke);
    const qreal start = m_turn.currentValue().toReal();
    // drawArc counts in sixteenths of a degree, counter-clockwise when positive, hence the minus
    // for a clockwise turn. At 90 degrees the start is -1440, and the span is 270 * 16 = 4320.
    painter.drawArc(box, int(-start * 16), int(kSpinnerArcDegrees * 16));
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    // A hidden spinner thus requests no more repaints; showEvent starts it again from 0.
    m_turn.stop();
    QWidget::hideEvent(event);
}

PillButton::PillButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(ui::appFont(14, 600));
}

void PillButton::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

QSize PillButton::sizeHint() const
{
    // The glyph's width plus a 6 px gap, computed the same way in paintEvent. A 60 px text with a
    // glyph asks for 60 + 24 + 40 = 124 px.
    const int glyph = m_glyph ? kPillGlyph + 6 : 0;
    return {fontMetrics().horizontalAdvance(text()) + glyph + 2 * kPillPadding, kPillHeight};
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_fill;
    // Disabled is tested first, so it wins over pressed.
    if (!isEnabled())
        fill.setAlphaF(0.5);
    else if (isDown())
        fill = fill.darker(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);

    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int glyph = m_glyph ? kPillGlyph + 6 : 0;
    // Glyph, gap and text are centred as one block; at the hinted 124 px, x is (124 - 60 - 24) / 2
    // = 20, the padding.
    qreal x = (width() - textWidth - glyph) / 2.0;
    if (m_glyph) {
        paintFreeGlyph(painter, QRectF(x, (height() - kPillGlyph) / 2.0, kPillGlyph, kPillGlyph), *m_glyph, Qt::white);
        x += glyph;
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ElidedLabel::ElidedLabel(int pixelSize, int weight, QWidget *parent)
    : QWidget(parent)
{
    setFont(ui::appFont(pixelSize, weight));
    // Ignored lets a layout make the label narrower than its text, which is when the ellipsis
    // appears.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : ui::appPalette().textPrimaryColor());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

QLabel *makeFreeLabel(const QString &text, int pixelSize, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::appFont(pixelSize, weight));
    // QLabel guesses the format by default; this shows any markup in the text literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace solvane::connection
