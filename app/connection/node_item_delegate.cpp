/*
 * Draws one node row and turns left clicks on it into two signals. paint fills the row from both
 * ends, with the star and dot from the left and the end mark and latency badge from the right; the
 * texts get the width in between and are cut with an ellipsis. Painting and click handling both
 * measure from rowBox and starRect, so a change there moves the picture and its tap areas
 * together. Node data is not kept here but read from the model's roles.
 */
#include "connection/node_item_delegate.h"

#include "connection/home_functions.h"
#include "connection/node_list_model.h"
#include "l10n/app_locale.h"
#include "ui/app_colors.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/theme_access.h"

#include <QMouseEvent>
#include <QPainter>

namespace solvane::connection {
namespace {

const QColor kFavouriteStar(0xEA, 0xB3, 0x08);
const QColor kMutedLight(0x7A, 0x7A, 0x9A);
const QColor kMutedDark(0x6B, 0x72, 0x80);
constexpr int kStarGlyph = 20;
constexpr int kNodeItemDelegateDotSide = 8;
constexpr int kGap = 10;
constexpr int kEndSide = 20;
constexpr int kPaddingRight = 14;
constexpr int kNodeItemDelegateNameSize = 14;
constexpr int kProtocolSize = 11;
constexpr int kBadgeTextSize = 11;
constexpr int kBadgeHeight = 22;
constexpr int kBadgePadding = 8;
constexpr int kNodeItemDelegateBarWidth = 3;
constexpr int kNodeItemDelegateBarGap = 2;
// The badge code counts on four entries in rising order: its loop runs to 4 and it takes the last
// one as the tallest.
constexpr int kNodeItemDelegateBarHeights[] = {4, 7, 10, 13};
constexpr qreal kRowRadius = 14;
constexpr qreal kBadgeFillOpacity = 0.15;
constexpr qreal kUnlitBarOpacity = 0.2;
constexpr qreal kActiveFillOpacity = 0.12;

// The visible card without the gap below it: a row 70 high has a card of 64.
QRect rowBox(const QRect &rect) { return rect.adjusted(0, 0, 0, -NodeItemDelegate::kRowGap); }

// Falls back to onError when the scheme leaves onErrorContainer unset.
QColor failedColor(const ui::ColorScheme &scheme)
{
    return scheme.onErrorContainer.isValid() ? scheme.onErrorContainer : scheme.onError;
}

// The bars and text of a latency badge ending at right; returns its left edge.
int paintLatencyBadge(QPainter &painter, int right, int centreY, int latency, const QColor &success,
                      const QColor &failed)
{
    const bool failedProbe = latency < 0;
    const QColor color = failedProbe ? failed : latencyColor(latency, success);
    const QString text = failedProbe ? l10n::appL10n().timeout() : QString::number(latency) + QStringLiteral("ms");
    const QFont font = ui::appFont(kBadgeTextSize, 700);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // Four bars of 3 and three gaps of 2 make 18. With a text 30 wide the whole badge is 8 + 18 +
    // 6 + 30 + 8 = 70.
    const int barsWidth = 4 * kNodeItemDelegateBarWidth + 3 * kNodeItemDelegateBarGap;
    const int width = kBadgePadding + barsWidth + 6 + textWidth + kBadgePadding;
    const QRect badge(right - width, centreY - kBadgeHeight / 2, width, kBadgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withAlpha(color, kBadgeFillOpacity));
    painter.drawRoundedRect(QRectF(badge), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    const int lit = signalBars(latency);
    // All bars stand on one line. 13 / 2 is 6 in integers, so they end at centreY + 6 and the
    // tallest one starts at centreY - 7.
    const int barsBottom = centreY + kNodeItemDelegateBarHeights[3] / 2;
    for (int i = 0; i < 4; ++i) {
        const int x = badge.left() + kBadgePadding + i * (kNodeItemDelegateBarWidth + kNodeItemDelegateBarGap);
        painter.setBrush(i < lit ? color : ui::withAlpha(color, kUnlitBarOpacity));
        painter.drawRoundedRect(QRectF(x, barsBottom - kNodeItemDelegateBarHeights[i], kNodeItemDelegateBarWidth, kNodeItemDelegateBarHeights[i]), 1, 1);
    }
    painter.setPen(color);
    painter.setFont(font);
    painter.drawText(QRect(badge.left() + kBadgePadding + barsWidth + 6, badge.top(), textWidth, kBadgeHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
    return badge.left();
}

} // namespace

QRect NodeItemDelegate::starRect(const QRect &rect)
{
    const QRect box = rowBox(rect);
    // Centred on the card and not on the whole row: in a row 70 high at y 0 the card covers 0 to
    // 63, its centre is 31, and the area starts at 31 - 24 = 7.
    return {box.left(), box.center().y() - kStarHitSide / 2, kStarHitSide, kStarHitSide};
}

QSize NodeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height follows the compact setting. A view that has already laid out its rows shows a
    // change made through setCompact only after a new layout.
    return {option.rect.width(), rowHeight()};
}

void NodeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool light = ui::isLightTheme();
    const ui::AppPalette &palette = ui::appPalette();
    const ui::ColorScheme scheme = ui::appColorScheme();
    const ui::AppColors colors = ui::appColors();
    const QColor success = colors.successColor;
    const QColor muted = light ? kMutedLight : kMutedDark;
    const bool active = index.data(NodeListModel::ActiveRole).toBool();
    const bool favourite = index.data(NodeListModel::FavouriteRole).toBool();
    // Three cases hang on this value: invalid means there is nothing to show and no badge is
    // drawn, negative means the test failed, and anything else is shown in milliseconds.
    const QVariant latency = index.data(NodeListModel::DisplayedLatencyRole);
    const QRect box = rowBox(option.rect);

    // The view uses the same painter for other rows, so the pen, brush, font and render hint set
    // here are undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->setPen(QPen(active ? ui::withAlpha(success, 0.6) : palette.paletteBorderColor(), 1));
    painter->setBrush(active ? ui::withAlpha(success, kActiveFillOpacity)
                             : (hovered ? palette.subtleFillColor() : palette.glassTintColor()));
    // A pen 1 wide is centred on its path, so moving the path in by half a pixel keeps the whole
    // border inside the card.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius, kRowRadius);

    // 1. The star.
    const QRect star = starRect(option.rect);
    const QRectF glyph(star.center().x() - kStarGlyph / 2.0 + 1, star.center().y() - kStarGlyph / 2.0, kStarGlyph,
                       kStarGlyph);
    ui::paintAppIcon(*painter, glyph, favourite ? ui::AppIcon::star : ui::AppIcon::starOutline,
                        favourite ? kFavouriteStar : muted);

    // 2. The status dot, glowing while the node answers.
    const bool failed = latency.isValid() && latency.toInt() < 0;
    const QPointF dot(star.right() + kNodeItemDelegateDotSide / 2.0, box.center().y() + 0.5);
    painter->setPen(Qt::NoPen);
    // A node that was never measured is not failed, so it gets the halo too. The halo's radius is
    // 8, twice that of the dot.
    if (!failed) {
        painter->setBrush(ui::withAlpha(success, 0.25));
        painter->drawEllipse(dot, kNodeItemDelegateDotSide, kNodeItemDelegateDotSide);
    }
    painter->setBrush(failed ? failedColor(scheme) : success);
    painter->drawEllipse(dot, kNodeItemDelegateDotSide / 2.0, kNodeItemDelegateDotSide / 2.0);

    // 5. The end mark, then 4. the badge before it; the texts take what is left.
    const QRect end(box.right() - kPaddingRight - kEndSide, box.center().y() - kEndSide / 2, kEndSide, kEndSide);
    if (active) {
        // The pen is still Qt::NoPen from the dot, so the circle gets no outline.
        painter->setBrush(success);
        painter->drawEllipse(end);
        ui::paintAppIcon(*painter, QRectF(end).adjusted(4, 4, -4, -4), ui::AppIcon::check, Qt::white);
    } else {
        ui::paintAppIcon(*painter, QRectF(end).adjusted(2, 2, -2, -2), ui::AppIcon::chevronRight, colors.hint);
    }
    // Right limit of the texts, moved further left when there is a badge. In a card 300 wide,
    // box.right() is 299, the end mark starts at 265 and this is 255; a badge 70 wide then starts
    // at 185 and leaves 175.
    int textRight = end.left() - kGap;
    if (latency.isValid())
        textRight = paintLatencyBadge(*painter, textRight, box.center().y(), latency.toInt(), success,
                                      failedColor(scheme)) - kGap;

    // 3. Name above protocol.
    const int textLeft = int(dot.x()) + kNodeItemDelegateDotSide + kGap;
    // With the card at x 0, the star ends at 47, the dot's centre is at 51 and the texts start at
    // 51 + 8 + 10 = 69. In a narrow row the badge can reach left of that, and the width is then
    // held at 0 instead of going negative.
    const int textWidth = qMax(0, textRight - textLeft);
    const QFont nameFont = ui::appFont(kNodeItemDelegateNameSize, 600);
    const QFont protocolFont = ui::appFont(kProtocolSize, 500);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics protocolMetrics(protocolFont);
    // Both lines and the 2 pixels between them are centred as one block: heights of 17 and 14 put
    // the top 16 above the centre.
    const int textTop = box.center().y() - (nameMetrics.height() + protocolMetrics.height() + 2) / 2;
    painter->setFont(nameFont);
    painter->setPen(palette.textPrimaryColor());
    painter->drawText(QRect(textLeft, textTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(NodeListModel::NodeNameRole).toString(), Qt::ElideRight,
                                             textWidth));
    painter->setFont(protocolFont);
    painter->setPen(muted);
    painter->drawText(QRect(textLeft, textTop + nameMetrics.height() + 2, textWidth, protocolMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      protocolMetrics.elidedText(index.data(NodeListModel::ProtocolRole).toString().toUpper(),
                                                 Qt::ElideRight, textWidth));
    painter->restore();
}

bool NodeItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    // A double click comes in place of a second press, so it is filtered like one; otherwise a
    // fast second click on the star would get through to the view.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (!rowBox(option.rect).contains(at) && !starRect(option.rect).contains(at))
        return true;
    // The star takes its own press, so the view never selects the row for it.
    if (starRect(option.rect).contains(at)) {
        // The press only claims the star, and the toggle waits for the release. The signal carries
        // the node's name, not its row.
        if (type == QEvent::MouseButtonRelease)
            Q_EMIT favouriteToggled(index.data(NodeListModel::NodeNameRole).toString());
        return true;
    }
    // The tap is reported on release, and the event is still returned as not handled, so the view
    // goes on with its own mouse handling.
    if (type == QEvent::MouseButtonRelease)
        Q_EMIT rowTapped(index.row());
    return false;
}

} // namespace solvane::connection
