#include "store/order_card_delegate.h"

#include "store/order_card_actions.h"
#include "store/order_list_model.h"
#include "ui/app_theme.h"
#include "ui/glass_card.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QPainter>

namespace solvane::store {
namespace {

constexpr int kCardGap = 6;       // above and below each card
constexpr int kPadding = 16;
constexpr int kIconBox = 44;
constexpr int kRadius = 16;
constexpr int kTitleSize = 15;
constexpr int kTitleLines = 2;
constexpr int kChipSize = 11;
constexpr int kAmountSize = 17;
constexpr int kActionsHeight = 52; // the divider and the row of buttons
constexpr int kAmountWidth = 110;

QRectF cardRect(const QRect &itemRect) { return QRectF(itemRect.adjusted(0, kCardGap, 0, -kCardGap)); }

void paintPill(QPainter &painter, const QRectF &box, const QBrush &fill, const QColor &text, const QString &label,
               const QFont &font)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, label);
}

void paintStatusGlyph(QPainter &painter, const QRectF &box, qint64 status, const QColor &color)
{
    const ui::AppIcon icon = status == 3 ? ui::AppIcon::success
                                : status == 2 ? ui::AppIcon::error
                                : status == 0 ? ui::AppIcon::warning
                                              : ui::AppIcon::info;
    ui::paintAppIcon(painter, box, icon, color);
}

} // namespace

OrderCardDelegate::OrderCardDelegate(const OrderListModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QRect OrderCardDelegate::actionsRect(const QRect &itemRect, bool payable) const
{
    if (!payable)
        return {};
    const QRectF card = cardRect(itemRect);
    const int width = OrderCardActions::rowWidth(m_cancelAllowed);
    const int top = int(card.bottom()) - kPadding - OrderCardActions::kButtonHeight + 4;
    return QRect(int(card.right()) - kPadding - width, top, width, OrderCardActions::kButtonHeight);
}

void OrderCardDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    editor->setGeometry(actionsRect(option.rect, index.data(OrderListModel::PayableRole).toBool()));
}

QSize OrderCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool payable = index.data(OrderListModel::PayableRole).toBool();
    const int lineHeight = QFontMetrics(ui::appFont(kTitleSize, 600)).lineSpacing();
    const int body = std::max(kIconBox, lineHeight * kTitleLines + 28);
    return {option.rect.width(), 2 * kCardGap + 2 * kPadding + body + (payable ? kActionsHeight : 0)};
}

void OrderCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OrderCardText &order = m_model->cardAt(index.row());
    const auto &palette = ui::appPalette();
    const QColor statusColor = orderStatusColor(order.status);
    const QRectF card = cardRect(option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const ui::AppColors colors = ui::appColors();
    ui::paintBoxDecoration(*painter, card,
                              ui::BoxDecoration{colors.glassFill, std::nullopt, colors.glassBorder, 1.0, kRadius});

    // Status icon on a tinted square.
    const QRectF icon(card.left() + kPadding, card.top() + kPadding, kIconBox, kIconBox);
    QColor tint = statusColor;
    tint.setAlphaF(0.15f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(icon, 12, 12);
    paintStatusGlyph(*painter, icon.adjusted(11, 11, -11, -11), order.status, statusColor);

    // Amount at the right.
    const QFont amountFont = ui::appFont(kAmountSize, 700);
    const qreal textLeft = icon.right() + 12;
    const QRectF amountBox(card.right() - kPadding - kAmountWidth, card.top() + kPadding, kAmountWidth, kIconBox / 2.0);
    painter->setFont(amountFont);
    painter->setPen(palette.textPrimaryColor());
    painter->drawText(amountBox, Qt::AlignRight | Qt::AlignVCenter, order.amount);

    // Title, at most two lines.
    const QFont titleFont = ui::appFont(kTitleSize, 600);
    const qreal titleWidth = amountBox.left() - 8 - textLeft;
    const int lineHeight = QFontMetrics(titleFont).lineSpacing();
    painter->setFont(titleFont);
    qreal y = card.top() + kPadding;
    for (const QString &line : ui::elideToLines(order.title, titleFont, titleWidth, kTitleLines)) {
        painter->drawText(QRectF(textLeft, y, titleWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }

    // Status chip and time.
    const QFont chipFont = ui::appFont(kChipSize, 600);
    const QFontMetrics chipMetrics(chipFont);
    const QRectF chip(textLeft, y + 6, chipMetrics.horizontalAdvance(order.statusLabel) + 16, chipMetrics.height() + 6);
    QColor chipTint = statusColor;
    chipTint.setAlphaF(0.10f);
    paintPill(*painter, chip, chipTint, statusColor, order.statusLabel, chipFont);
    const QFont timeFont = ui::appFont(12);
    painter->setFont(timeFont);
    painter->setPen(palette.textSecondaryColor());
    const QRectF timeBox(chip.right() + 8, chip.top(), card.right() - kPadding - chip.right() - 8, chip.height());
    painter->drawText(timeBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(timeFont).elidedText(order.time, Qt::ElideRight, int(timeBox.width())));

    if (order.payable) {
        const qreal dividerY = actionsRect(option.rect, true).top() - 10;
        painter->setPen(QPen(colors.divider, 1));
        painter->drawLine(QPointF(card.left() + kPadding, dividerY), QPointF(card.right() - kPadding, dividerY));
    }
    painter->restore();
}

} // namespace solvane::store
