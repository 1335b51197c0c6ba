/*
 * Lays out, paints and hit-tests the session cards without a widget per row. Sizing and painting
 * build the same name and detail lines from the model and step down by the same heights, while
 * painting and mouse handling share the card and delete button rectangles. A change to spacing or
 * fonts therefore has to reach both sides of each pair. A left release on a card becomes a signal
 * with the row number, and acting on it is left to the receiver.
 */
#include "connection/session_card_delegate.h"

#include "connection/session_formatting.h"
#include "connection/session_history_model.h"
#include "l10n/app_locale.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/theme_access.h"
#include "ui/toast.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace solvane::connection {
namespace {

constexpr int kCardGap = 8;
constexpr int kSessionCardDelegatePadding = 14;
constexpr int kSessionCardDelegateLineGap = 4;
constexpr int kChevronSide = 18;
constexpr int kTrailingGap = 12;
constexpr qreal kSessionCardDelegateCardRadius = 14;
constexpr int kSessionCardDelegateNameSize = 15;
constexpr int kDetailSize = 12;
constexpr int kMaxNameLines = 2;
const QColor kDeleteColor(0xEF, 0x44, 0x44);

QFont nameFont() { return ui::appFont(kSessionCardDelegateNameSize, 700); }
QFont detailFont() { return ui::appFont(kDetailSize); }

// The card inside the row: the gap below it separates the cards.
QRect cardRect(const QRect &row) { return row.adjusted(0, 0, 0, -kCardGap); }

// What both paddings, the chevron, the trailing gap and the delete button leave for text: a 400
// pixel wide row gives 400 - 28 - 18 - 12 - 32 = 310. The button's width is set aside even while
// it is hidden, so lines do not rewrap on hover.
int textWidth(const QRect &row)
{
    return cardRect(row).width() - 2 * kSessionCardDelegatePadding - kChevronSide - kTrailingGap - SessionCardDelegate::kDeleteButtonSide;
}

} // namespace

SessionCardDelegate::SessionCardDelegate(const SessionHistoryModel &model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

// Gives two lines, or three when the duration is above zero. sizeHint() counts them, so a line
// added here also makes the row taller.
QStringList SessionCardDelegate::detailLines(int row) const
{
    // The row indexes m_model directly, so the view's indexes must come from that same model; a
    // sorting proxy in between would pick the wrong records.
    const settings::SessionRecord &record = m_model.record(row);
    const l10n::AppLocalizations &texts = l10n::appL10n();
    const QString separator = QStringLiteral(": ");
    QStringList lines{texts.date() + separator + formatSessionDate(record.date),
                      texts.upload() + separator + formatMegabytes(record.uploadMb) + QStringLiteral("    ")
                          + texts.download() + separator + formatMegabytes(record.downloadMb)};
    if (record.durationSeconds > 0)
        lines << texts.duration() + separator + formatSessionDuration(record.durationSeconds);
    return lines;
}

QStringList SessionCardDelegate::nameLines(int row, int width) const
{
    // The width is raised to at least 1 because textWidth() goes negative for rows narrower than
    // 90 pixels.
    return ui::elideToLines(m_model.record(row).node, nameFont(), qMax(width, 1), kMaxNameLines);
}

QSize SessionCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Views ask for sizes without a row rectangle: the row spans the viewport.
    QRect row = option.rect;
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget); view && row.width() <= 0)
        row.setWidth(view->viewport()->width());
    const QFontMetrics name(nameFont());
    const QFontMetrics detail(detailFont());
    const int names = qMax<int>(1, int(nameLines(index.row(), textWidth(row)).size()));
    const int details = int(detailLines(index.row()).size());
    // Follows the steps of paint(): padding, name lines, each detail line with the gap above it,
    // padding, then the gap between cards. If the two drift apart, the text no longer fits its
    // card.
    const int height = 2 * kSessionCardDelegatePadding + names * name.height() + details * (detail.height() + kSessionCardDelegateLineGap) + kCardGap;
    return {row.width(), height};
}

QRect SessionCardDelegate::deleteButtonRect(const QRect &rect)
{
    const QRect card = cardRect(rect);
    // With a card from x 0 to 399 this is 399 - 14 - 18 - 6 = 361, so the button covers 329 to
    // 360: clear of the text, which ends at 323, and of the chevron, which starts at 367.
    const int right = card.right() - kSessionCardDelegatePadding - kChevronSide - kTrailingGap / 2;
    return {right - kDeleteButtonSide, card.center().y() - kDeleteButtonSide / 2, kDeleteButtonSide,
            kDeleteButtonSide};
}

void SessionCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ui::AppPalette &palette = ui::appPalette();
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRect card = cardRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.paletteBorderColor(), 1));
    painter->setBrush(hovered ? palette.subtleFillColor() : palette.glassTintColor());
    // The half pixel inset keeps the one pixel border inside the card and on pixel centres.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), kSessionCardDelegateCardRadius, kSessionCardDelegateCardRadius);

    int y = card.top() + kSessionCardDelegatePadding;
    const int x = card.left() + kSessionCardDelegatePadding;
    const int width = textWidth(option.rect);
    painter->setPen(palette.textPrimaryColor());
    painter->setFont(nameFont());
    const QFontMetrics name(nameFont());
    for (const QString &line : nameLines(index.row(), width)) {
        painter->drawText(QRect(x, y, width, name.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += name.height();
    }
    painter->setPen(palette.textSecondaryColor());
    painter->setFont(detailFont());
    const QFontMetrics detail(detailFont());
    for (const QString &line : detailLines(index.row())) {
        y += kSessionCardDelegateLineGap;
        painter->drawText(QRect(x, y, width, detail.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          detail.elidedText(line, Qt::ElideRight, width));
        y += detail.height();
    }

    const QRectF chevron(card.right() - kSessionCardDelegatePadding - kChevronSide, card.center().y() - kChevronSide / 2.0, kChevronSide,
                         kChevronSide);
    ui::paintAppIcon(*painter, chevron, ui::AppIcon::chevronRight, ui::appColors().hint);
    if (hovered) {
        const QRect button = deleteButtonRect(option.rect);
        QColor fill = kDeleteColor;
        fill.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawEllipse(button);
        // Seven pixels off each side of 32 leave an 18 pixel icon, as large as the chevron.
        ui::paintAppIcon(*painter, QRectF(button).adjusted(7, 7, -7, -7), ui::AppIcon::trash, kDeleteColor);
    }
    painter->restore();
}

bool SessionCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // A release in the gap below a card lies outside cardRect() and stays unhandled.
    if (mouse->button() != Qt::LeftButton || !cardRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    // The button lies inside the card, so it is tested first; otherwise a release on it would open
    // the session.
    if (deleteButtonRect(option.rect).contains(mouse->position().toPoint()))
        Q_EMIT deleteRequested(index.row());
    else
        Q_EMIT openRequested(index.row());
    return true;
}

} // namespace solvane::connection
