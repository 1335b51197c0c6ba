#pragma once

#include <QStyledItemDelegate>

namespace solvane::store {

class OrderListModel;

// Paints one order as a card: status icon, title (two lines at most), status
// chip with the creation time, amount, and for a payable order a divider above
// the action row. The row's buttons are real widgets (OrderCardActions), which
// the view holds as the row's index widget; the delegate places them.
class OrderCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit OrderCardDelegate(const OrderListModel *model, QObject *parent = nullptr);

    void setCancelAllowed(bool allowed) { m_cancelAllowed = allowed; }
    bool cancelAllowed() const { return m_cancelAllowed; }

    // Where the action row of the card in itemRect is; empty when it has none.
    QRect actionsRect(const QRect &itemRect, bool payable) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Puts a card's action row where the card leaves room for it.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    const OrderListModel *m_model;
    bool m_cancelAllowed = true;
};

} // namespace solvane::store
