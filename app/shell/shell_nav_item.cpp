/*
 * Paints one sidebar row by hand and fades its highlight in and out. setSelected() flips the flag
 * and runs m_highlight, whose value changes ask for repaints; paintEvent() takes the highlight's
 * strength from the animation while it runs and from the flag once it rests. Label and dot are
 * plain state that the next paint picks up. A click and a direct activate() end in the same
 * callback, which leaves the selection to whoever handles the tap.
 */
#include "shell/shell_nav_item.h"

#include "ui/app_palette.h"
#include "ui/glass_card.h"
#include "ui/theme_access.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

namespace solvane::shell {

ShellNavItem::ShellNavItem(ui::ShellGlyph glyph, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(sizeHint().height());
    m_highlight.setDuration(kHighlightMs);
    m_highlight.setStartValue(0.0);
    m_highlight.setEndValue(1.0);
    connect(&m_highlight, &QVariantAnimation::valueChanged, this, [this] { update(); });
    ui::followTheme(this);
}

void ShellNavItem::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    update();
}

void ShellNavItem::setSelected(bool selected)
{
    // The sidebar sets this on every refresh, so without the early return an unrelated update
    // would restart the fade.
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    // Starting a stopped animation begins at the end its direction runs from: selecting runs 0 to
    // 1, deselecting 1 to 0.
    m_highlight.stop();
    m_highlight.setDirection(selected ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_highlight.start();
}

void ShellNavItem::setDotColor(const QColor &color)
{
    m_dot = color;
    update();
}

void ShellNavItem::activate()
{
    if (m_onTap)
        m_onTap();
}

void ShellNavItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that slides off the row before the release does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void ShellNavItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui::AppPalette &palette = ui::appPalette();
    // Halfway through the 200 ms the level is 0.5, so the gradient's 22% alpha is drawn at about
    // 11%.
    const qreal level = m_highlight.state() == QAbstractAnimation::Running ? m_highlight.currentValue().toReal()
                                                                           : (m_selected ? 1.0 : 0.0);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (level > 0) {
        painter.setOpacity(level);
        ui::GradientSpec gradient = ui::appColors().primaryGradient;
        for (QColor &color : gradient.colors)
            color.setAlphaF(color.alphaF() * 0.22);
        ui::BoxDecoration decoration;
        decoration.gradient = gradient;
        decoration.borderColor = ui::appColorScheme().primary.lighter(110);
        decoration.borderWidth = 0.8;
        decoration.borderRadius = 12;
        ui::paintBoxDecoration(painter, box, decoration);
        painter.setOpacity(1.0);
    }
    const QColor iconColor = m_selected ? ui::appColorScheme().primary : palette.textSecondaryColor();
    ui::paintShellGlyph(painter, QRectF(14, (height() - 20) / 2.0, 20, 20), m_glyph, iconColor);
    QFont labelFont = font();
    labelFont.setPixelSize(14);
    labelFont.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    painter.setFont(labelFont);
    painter.setPen(m_selected ? palette.textPrimaryColor() : palette.textSecondaryColor());
    const QRectF textBox(46, 0, width() - 60, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (m_dot.isValid()) {
        // Measured with labelFont because the weight changes the width. A 50 px label gives x =
        // 104 and a dot from 103.5 to 110.5.
        const qreal x = 46 + QFontMetricsF(labelFont).horizontalAdvance(m_label) + 8;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot);
        painter.drawEllipse(QPointF(x + 3, height() / 2.0), 3.5, 3.5);
    }
}

} // namespace solvane::shell
