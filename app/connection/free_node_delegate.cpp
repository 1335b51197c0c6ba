/*
 * Draws a flat list of groups, nodes and a closing disclaimer. The model is asked for the row's
 * kind and then for its group or node, so the delegate needs no item roles. sizeHint() and paint()
 * switch on the same kinds and share constants, and a change to one side has to be matched on the
 * other. Heights of wrapped text depend on the width last given to setListWidth(), so that width
 * must be set before the view asks for sizes.
 */
#include "connection/free_node_delegate.h"

#include "connection/displayed_latency.h"
#include "connection/free_latency_style.h"
#include "connection/free_mode_glyphs.h"
#include "connection/free_node_list_model.h"
#include "l10n/app_locale.h"
#include "ui/app_colors.h"
#include "ui/app_theme.h"
#include "ui/theme_access.h"

#include <QPainter>
#include <QPainterPath>

namespace solvane::connection {
namespace {

const QColor kSelectedGreen(0x4C, 0xAF, 0x50);
constexpr qreal kFreeNodeDelegateCardRadius = 16;
constexpr qreal kHoverLift = 2;
constexpr int kFreeNodeDelegateCardPadding = 14;
constexpr qreal kDot = 8;
constexpr int kCheck = 20;
constexpr qreal kFreeNodeDelegateBarWidth = 3;
constexpr qreal kFreeNodeDelegateBarGap = 1.5;
// Indexed by bar number, so there must be at least FreeLatencyStyle::kBarCount entries; entry 3
// also serves as the tallest when the bars are centred.
constexpr qreal kFreeNodeDelegateBarHeights[] = {4, 7, 10, 13};
constexpr qreal kChipRadius = 6;
constexpr int kChipPaddingX = 6;
constexpr int kChipHeight = 22;
constexpr int kChevron = 16;

QFont font(int pixelSize, int weight) { return ui::appFont(pixelSize, weight); }

QString disclaimerText() { return l10n::appL10n().disclaimer(); }

} // namespace

FreeNodeDelegate::FreeNodeDelegate(const FreeNodeListModel &model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QSize FreeNodeDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    switch (m_model.kindAt(index.row())) {
    case FreeNodeListModel::RowKind::groupHeader:
        return {m_listWidth, kHeaderHeight};
    case FreeNodeListModel::RowKind::node:
        // The gap belongs to the row: 60 px of card plus 6 px of space make 66.
        return {m_listWidth, kNodeHeight + kRowGap};
    case FreeNodeListModel::RowKind::disclaimer:
        break;
    }
    // Font, wrap flags and side padding must match paintDisclaimer(), or the text would wrap
    // differently than measured. The default width of 360 leaves 328 px for text; std::max keeps
    // the width positive for a list of 32 px or less, and 10000 is just a height the text should
    // not reach.
    const QFontMetrics metrics(font(11, 400));
    const QRect text = metrics.boundingRect(QRect(0, 0, std::max(1, m_listWidth - 2 * kDisclaimerPadding), 10000),
                                            Qt::AlignHCenter | Qt::TextWordWrap, disclaimerText());
    return {m_listWidth, text.height() + 2 * kDisclaimerPadding};
}

void FreeNodeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view passes one painter from row to row, so pen, brush, font and hints are put back
    // afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (m_model.kindAt(index.row())) {
    case FreeNodeListModel::RowKind::groupHeader:
        paintHeader(*painter, option.rect, index.row());
        break;
    case FreeNodeListModel::RowKind::node:
        paintNode(*painter, option.rect, index.row(), option.state.testFlag(QStyle::State_MouseOver));
        break;
    case FreeNodeListModel::RowKind::disclaimer:
        paintDisclaimer(*painter, option.rect);
        break;
    }
    painter->restore();
}

// Lays out from both ends: the chevron on the left, the node count on the right, and the name
// elided into what remains between them.
void FreeNodeDelegate::paintHeader(QPainter &painter, const QRect &rect, int row) const
{
    const FreeNodeListModel::Group &group = m_model.groupAt(row);
    const QColor secondary = ui::appPalette().textSecondaryColor();
    const QRectF chevron(rect.left() + 4, rect.center().y() - kChevron / 2.0 + 1, kChevron, kChevron);
    paintFreeGlyph(painter, chevron, group.collapsed ? FreeGlyph::chevronRight : FreeGlyph::chevronDown, secondary);

    const QString count = QString::number(group.nodes.size());
    painter.setFont(font(12, 500));
    const QFontMetrics metrics(painter.font());
    const int countWidth = metrics.horizontalAdvance(count);
    const QRect countBox(rect.right() - countWidth - 4, rect.top(), countWidth, rect.height());
    // The 14 is the 6 px gap after the chevron plus 8 px kept free before the count.
    const QRect nameBox(int(chevron.right()) + 6, rect.top(), countBox.left() - int(chevron.right()) - 14, rect.height());
    painter.setPen(ui::appPalette().textPrimaryColor());
    painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(group.name, Qt::ElideRight, nameBox.width()));
    painter.setPen(secondary);
    painter.drawText(countBox, Qt::AlignVCenter | Qt::AlignRight, count);
}

// Works inwards from both edges: x moves right past the dot, right moves left past the check and
// the chip, and the texts get the space between. A part that is absent takes no room.
void FreeNodeDelegate::paintNode(QPainter &painter, const QRect &rect, int row, bool hovered) const
{
    const engine::ProxyNode &node = m_model.nodeAt(row);
    const bool selected = m_model.isSelected(row);
    const ui::AppColors colors = ui::appColors();
    const ui::AppPalette &palette = ui::appPalette();

    // One pixel is left on each side for the border, so the card is 58 px high and the row's gap
    // stays empty below it.
    QRectF card(rect.left() + 1, rect.top() + 1, rect.width() - 2, kNodeHeight - 2);
    // Dot, check, chip and texts are all placed from card, so shifting it here lifts them
    // together.
    if (hovered)
        card.translate(0, -kHoverLift);
    painter.setPen(QPen(hovered ? colors.glassHighlight : colors.glassBorder, 1));
    painter.setBrush(colors.glassFill);
    painter.drawRoundedRect(card, kFreeNodeDelegateCardRadius, kFreeNodeDelegateCardRadius);

    qreal x = card.left() + kFreeNodeDelegateCardPadding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected ? kSelectedGreen : palette.textSecondaryColor());
    painter.drawEllipse(QRectF(x, card.center().y() - kDot / 2, kDot, kDot));
    x += kDot + 12;

    qreal right = card.right() - kFreeNodeDelegateCardPadding;
    if (selected) {
        paintFreeGlyph(painter, QRectF(right - kCheck, card.center().y() - kCheck / 2.0, kCheck, kCheck),
                       FreeGlyph::checkCircle, kSelectedGreen);
        right -= kCheck + 10;
    }
    // Without a value to display there is no chip, and the name runs on to the check or the
    // padding.
    if (const std::optional<int> displayed = scaledLatency(node.latencyMs)) {
        const FreeLatencyStyle style = FreeLatencyStyle::of(*displayed);
        const QFontMetrics chipMetrics(font(11, 600));
        // The chip is measured here but drawn in paintLatencyChip(), so font, padding and gaps
        // must agree in both. With four bars this gives 4 * 3 + 3 * 1.5 = 16.5, and a chip 12 +
        // 16.5 + 4 = 32.5 px wider than its text.
        const qreal bars = FreeLatencyStyle::kBarCount * kFreeNodeDelegateBarWidth + (FreeLatencyStyle::kBarCount - 1) * kFreeNodeDelegateBarGap;
        const qreal chipWidth = 2 * kChipPaddingX + bars + 4 + chipMetrics.horizontalAdvance(style.text);
        paintLatencyChip(painter, QRectF(right - chipWidth, card.center().y() - kChipHeight / 2.0, chipWidth, kChipHeight),
                         *displayed);
        right -= chipWidth + 10;
    }

    // In a 360 px row starting at 0, x is 1 + 14 + 20 = 35 and right is 359 - 14 = 345, which
    // leaves 310 px, or 280 when the check takes its 30.
    const int textWidth = int(right - x);
    // Set before eliding, because the metrics below come from the painter's font and the heavier
    // weight is usually wider.
    painter.setFont(font(14, selected ? 600 : 400));
    painter.setPen(palette.textPrimaryColor());
    // The name covers 10 to 30 px below the card's top and the protocol 32 to 48, leaving 10 px
    // free at the bottom of the 58.
    const QRectF nameBox(x, card.top() + 10, textWidth, 20);
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(node.name, Qt::ElideRight, textWidth));
    painter.setFont(font(12, 400));
    painter.setPen(palette.textSecondaryColor());
    const QRectF protocolBox(x, nameBox.bottom() + 2, textWidth, 16);
    painter.drawText(protocolBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(node.protocol.toUpper(), Qt::ElideRight, textWidth));
}

void FreeNodeDelegate::paintLatencyChip(QPainter &painter, const QRectF &chip, int displayedMs) const
{
    const FreeLatencyStyle style = FreeLatencyStyle::of(displayedMs);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withAlpha(style.color, 0.15));
    painter.drawRoundedRect(chip, kChipRadius, kChipRadius);

    qreal x = chip.left() + kChipPaddingX;
    // The shared bottom edge of the bars. Half the tallest bar, 6.5 px, below the centre puts that
    // bar exactly in the middle, and the shorter ones stand on the same line.
    const qreal baseline = chip.center().y() + kFreeNodeDelegateBarHeights[3] / 2;
    for (int bar = 0; bar < FreeLatencyStyle::kBarCount; ++bar) {
        painter.setBrush(bar < style.litBars ? style.color : ui::withAlpha(style.color, 0.2));
        const qreal height = kFreeNodeDelegateBarHeights[bar];
        painter.drawRoundedRect(QRectF(x, baseline - height, kFreeNodeDelegateBarWidth, height), 1, 1);
        x += kFreeNodeDelegateBarWidth + kFreeNodeDelegateBarGap;
    }
    // The loop also added a gap after the last bar; this swaps that 1.5 px for the 4 px counted in
    // the chip's width.
    x += 4 - kFreeNodeDelegateBarGap;
    painter.setFont(font(11, 600));
    painter.setPen(style.color);
    painter.drawText(QRectF(x, chip.top(), chip.right() - x, chip.height()), Qt::AlignLeft | Qt::AlignVCenter, style.text);
}

void FreeNodeDelegate::paintDisclaimer(QPainter &painter, const QRect &rect) const
{
    // Same font, padding and wrapping as the measurement in sizeHint().
    painter.setFont(font(11, 400));
    painter.setPen(ui::appPalette().textSecondaryColor());
    painter.drawText(rect.adjusted(kDisclaimerPadding, kDisclaimerPadding, -kDisclaimerPadding, -kDisclaimerPadding),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, disclaimerText());
}

} // namespace solvane::connection
