/*
 * Sizes and paints a button whose face, label and optional glyph are drawn by hand, while the
 * PressableArea base holds the tap action. sizeHint adds a margin for the shadow around the face
 * and faceRect takes the same margin off again, so measuring and painting must keep sharing it.
 * paintEvent draws the face through a CachedLayer, then the ink, then the base's feedback. Colours
 * are looked up at paint time, so a repaint is enough to show new ones.
 */
#include "ui/gradient_button.h"

#include "ui/app_theme.h"
#include "ui/soft_shadow.h"
#include "ui/theme_access.h"

#include <QFontMetrics>
#include <QPainter>

namespace solvane::ui {
namespace {

constexpr qreal kGradientButtonRadius = 12;
constexpr int kVerticalPadding = 14;
constexpr int kHorizontalPadding = 24;
constexpr int kLabelSize = 14;
constexpr int kGradientButtonIconSize = 18;
constexpr int kGradientButtonIconGap = 8;
constexpr int kShadowBlur = 8;
constexpr int kShadowOffsetY = 2;
constexpr double kShadowOpacity = 0.3;
// Room around the face so the shadow is not cut flat; the same for both kinds
// so a primary and a secondary button side by side line up.
constexpr QMargins kShadowRoom(4, 2, 4, 6);

const QColor kDestructiveStart(0xEF, 0x44, 0x44);
const QColor kDestructiveEnd(0xDC, 0x26, 0x26);

} // namespace

// The base gets no child widget because paintEvent draws the content itself.
GradientButton::GradientButton(const QString &label, std::function<void()> onTap, Options options, QWidget *parent)
    : PressableArea(nullptr, PressableArea::Options{std::move(onTap), label, kGradientButtonRadius, 0, false}, parent)
    , m_label(label)
    , m_style(options)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTheme(this);
}

// Used for both measuring and painting. Primary labels are heavier and so wider, and a different
// font in either place would make the size hint disagree with the drawn text.
QFont GradientButton::labelFont() const { return appFont(kLabelSize, m_style.isPrimary ? 700 : 500); }

void GradientButton::setLeadingIcon(AppIcon icon)
{
    m_icon = icon;
    // The glyph and its gap add 26 pixels to sizeHint, so the layout has to ask again; update
    // alone would only repaint at the old size.
    updateGeometry();
    update();
}

int GradientButton::contentWidth(const QFontMetrics &metrics) const
{
    return metrics.horizontalAdvance(m_label) + (m_icon ? kGradientButtonIconSize + kGradientButtonIconGap : 0);
}

QSize GradientButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A label 60 pixels wide without a glyph gives a face of 60 + 48 = 108, and 116 with the
    // shadow room.
    const QSize face(contentWidth(metrics) + 2 * kHorizontalPadding,
                     metrics.height() + 2 * kVerticalPadding);
    return face.grownBy(kShadowRoom);
}

// Leaves the label's width out, so a layout may squeeze the button to 48 + 8 = 56 pixels;
// paintEvent then shortens the text.
QSize GradientButton::minimumSizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return QSize(2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding).grownBy(kShadowRoom);
}

QRectF GradientButton::faceRect() const { return QRectF(rect().marginsRemoved(kShadowRoom)); }

void GradientButton::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = appPalette();
    const ColorScheme scheme = appColorScheme();
    // Start and end colour only the primary face and its shadow; a secondary button looks the same
    // whether destructive or not.
    const QColor start = m_style.isDestructive ? kDestructiveStart : scheme.primary;
    const QColor end = m_style.isDestructive ? kDestructiveEnd : scheme.secondary;
    const QColor border = palette.paletteBorderColor();
    const QColor fill = palette.subtleFillColor();
    const QRectF face = faceRect();
    const bool primary = m_style.isPrimary;

    QPainter painter(this);
    // Besides the size, the callback draws only from the values in this list. Label, glyph and
    // feedback stay outside it and go straight onto the widget.
    m_face.paint(painter, QPointF(0, 0), QSizeF(size()), {primary, start, end, border, fill},
                 [&](QPainter &layer, const QSizeF &) {
                     if (primary) {
                         QColor shadow = start;
                         shadow.setAlpha(qRound(kShadowOpacity * 255));
                         const QImage blurred = makeSoftShadow(face.size().toSize(), kGradientButtonRadius, shadow, kShadowBlur);
                         // The image starts 8 pixels left of the face and 8 - 2 = 6 above it,
                         // which leaves the shadow 2 pixels lower than the face.
                         layer.drawImage(face.topLeft() + QPointF(-kShadowBlur, -kShadowBlur + kShadowOffsetY),
                                         blurred);
                         QLinearGradient gradient(face.topLeft(), face.topRight());
                         gradient.setColorAt(0, start);
                         gradient.setColorAt(1, end);
                         layer.setPen(Qt::NoPen);
                         layer.setBrush(gradient);
                         layer.drawRoundedRect(face, kGradientButtonRadius, kGradientButtonRadius);
                     } else {
                         layer.setPen(QPen(border, 1.0));
                         layer.setBrush(fill);
                         // Half a pixel inward puts the middle of the 1 pixel outline on pixel
                         // centres, so it stays sharp and within the face.
                         layer.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), kGradientButtonRadius, kGradientButtonRadius);
                     }
                 });
    const QColor ink = primary ? QColor(Qt::white) : palette.textSecondaryColor();
    painter.setFont(labelFont());
    painter.setPen(ink);
    const QFontMetrics metrics(painter.font());
    if (!m_icon) {
        // The 16 keeps at least 8 pixels free on either side of the centred text.
        painter.drawText(face, Qt::AlignCenter, metrics.elidedText(m_label, Qt::ElideRight, int(face.width()) - 16));
    } else {
        // Glyph and label centred as one group; the label gives way first.
        const int room = int(face.width()) - 16 - kGradientButtonIconSize - kGradientButtonIconGap;
        // A face 100 pixels wide leaves 100 - 16 - 18 - 8 = 58 for the text; below 42 the room
        // would turn negative, hence the floor of 0.
        const QString text = metrics.elidedText(m_label, Qt::ElideRight, qMax(0, room));
        // Measured from the shortened text, so that the group is centred by what is really drawn.
        const qreal width = kGradientButtonIconSize + kGradientButtonIconGap + metrics.horizontalAdvance(text);
        const qreal left = face.center().x() - width / 2;
        paintAppIcon(painter, QRectF(left, face.center().y() - kGradientButtonIconSize / 2.0, kGradientButtonIconSize, kGradientButtonIconSize), *m_icon, ink);
        painter.drawText(QRectF(left + kGradientButtonIconSize + kGradientButtonIconGap, face.top(), width - kGradientButtonIconSize - kGradientButtonIconGap, face.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // Comes last so that the feedback lies over the face and the label.
    paintFeedback(painter);
}

} // namespace solvane::ui
