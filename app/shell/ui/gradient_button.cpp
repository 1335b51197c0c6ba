/*
 * Draws a rounded button either as a left-to-right gradient over a soft coloured shadow or as a
 * flat outlined fill. The size hints and the painting share one font and one set of margins around
 * the face, so the text is measured as it is drawn. Colours are looked up at each paint, so a
 * theme change needs only a repaint.
 */
#include "shell/ui/gradient_button.h"

#include "shell/ui/app_theme.h"
#include "shell/ui/soft_shadow.h"
#include "shell/ui/theme_access.h"

#include <QFontMetrics>
#include <QPainter>

namespace solvane::shell {
namespace {

constexpr qreal kRadius = 12;
constexpr int kVerticalPadding = 14;
constexpr int kHorizontalPadding = 24;
constexpr int kLabelSize = 14;
constexpr int kShadowBlur = 8;
constexpr int kShadowOffsetY = 2;
constexpr double kShadowOpacity = 0.3;
// Room around the face so the shadow is not cut flat; the same for both kinds
// so a primary and a secondary button side by side line up.
constexpr QMargins kShadowRoom(4, 2, 4, 6);

const QColor kDestructiveStart(0xEF, 0x44, 0x44);
const QColor kDestructiveEnd(0xDC, 0x26, 0x26);

} // namespace

// The base gets no child widget, because the label is painted here.
GradientButton::GradientButton(const QString &label, std::function<void()> onTap, Options options, QWidget *parent)
    : PressableArea(nullptr, PressableArea::Options{std::move(onTap), label, kRadius, 0, false}, parent)
    , m_label(label)
    , m_style(options)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTheme(this);
}

QFont GradientButton::labelFont() const { return appFont(kLabelSize, m_style.isPrimary ? 700 : 500); }

// A label 100 wide asks for 100 + 48 of padding + 8 of shadow room, 156 in all.
QSize GradientButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const QSize face(metrics.horizontalAdvance(m_label) + 2 * kHorizontalPadding,
                     metrics.height() + 2 * kVerticalPadding);
    return face.grownBy(kShadowRoom);
}

// The label's width is left out, so a layout may squeeze the button to 48 + 8 = 56 wide;
// paintEvent then shortens the text.
QSize GradientButton::minimumSizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return QSize(2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding).grownBy(kShadowRoom);
}

QRectF GradientButton::faceRect() const { return QRectF(rect().marginsRemoved(kShadowRoom)); }

void GradientButton::paintShadow(QPainter &painter, const QRectF &face, const QColor &color)
{
    const QSize size = face.size().toSize();
    // The image is kept between paints and made again only for another face size or colour, alpha
    // included.
    if (m_shadow.isNull() || m_shadowSize != size || m_shadowColor != color) {
        m_shadow = makeSoftShadow(size, kRadius, color, kShadowBlur);
        m_shadowSize = size;
        m_shadowColor = color;
    }
    // The image starts a blur's width outside the face and is then lowered by the offset: 8 left
    // and 8 - 2 = 6 up.
    painter.drawImage(face.topLeft() + QPointF(-kShadowBlur, -kShadowBlur + kShadowOffsetY), m_shadow);
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    const AppPalette &palette = appPalette();
    QColor textColor;
    if (m_style.isPrimary) {
        const ColorScheme scheme = appColorScheme();
        const QColor start = m_style.isDestructive ? kDestructiveStart : scheme.primary;
        const QColor end = m_style.isDestructive ? kDestructiveEnd : scheme.secondary;
        QColor shadow = start;
        shadow.setAlphaF(float(kShadowOpacity));
        paintShadow(painter, face, shadow);
        QLinearGradient gradient(face.topLeft(), face.topRight());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(face, kRadius, kRadius);
        textColor = Qt::white;
    } else {
        painter.setPen(QPen(palette.paletteBorderColor(), 1.0));
        painter.setBrush(palette.subtleFillColor());
        // A one-pixel pen straddles its path, so half a pixel of inset keeps the outline inside
        // the face.
        painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        textColor = palette.textSecondaryColor();
    }
    painter.setFont(labelFont());
    painter.setPen(textColor);
    const QFontMetrics metrics(painter.font());
    // At the hinted width the limit is the label plus 32, so nothing is cut; the text is shortened
    // once the face is less than 16 wider than it.
    painter.drawText(face, Qt::AlignCenter, metrics.elidedText(m_label, Qt::ElideRight, int(face.width()) - 16));
    paintFeedback(painter);
}

} // namespace solvane::shell
