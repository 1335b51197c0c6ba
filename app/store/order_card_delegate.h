#pragma once

#include <QStyledItemDelegate>

namespace solvane::store {

class OrderListModel;

// Paints one order as a card: status icon, title (two lines at most), status
// chip with the creation time, amount, and for a payable order the actions
// "取消订单" (when cancelling is allowed) and "去支付". Clicks on the actions
// are reported with the order's row.
class OrderCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit OrderCardDelegate(const OrderListModel *model, QObject *parent = nullptr);

    void setCancelAllowed(bool allowed) { m_cancelAllowed = allowed; }
    bool cancelAllowed() const { return m_cancelAllowed; }

    // Where the actions of the card in itemRect are; empty when it has none.
    QRect payButtonRect(const QRect &itemRect, bool payable) const;
    QRect cancelButtonRect(const QRect &itemRect, bool payable) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void payClicked(int row);
    void cancelClicked(int row);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    const OrderListModel *m_model;
    bool m_cancelAllowed = true;
};

} // namespace solvane::store
