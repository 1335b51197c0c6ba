/*
 * Holds the orders and, row for row, the card text made from them. setOrders computes the cards
 * once, so data only picks a field for the role asked and does no parsing while the list paints.
 */
#include "store/order_list_model.h"

namespace solvane::store {

void OrderListModel::setOrders(QList<util::Json> orders)
{
    beginResetModel();
    m_orders = std::move(orders);
    // Both lists change inside one reset, so views don't see orders and cards of different
    // lengths.
    m_cards.clear();
    for (const util::Json &order : m_orders)
        m_cards << orderCardText(order);
    endResetModel();
}

int OrderListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_orders.size()); }

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const OrderCardText &card = m_cards.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return card.title;
    case Qt::AccessibleTextRole:
        return QStringList{card.title, card.statusLabel, card.time, card.amount}.join(QStringLiteral(", "));
    case StatusLabelRole:
        return card.statusLabel;
    case TimeRole:
        return card.time;
    case AmountRole:
        return card.amount;
    case PayableRole:
        return card.payable;
    default:
        return {};
    }
}

} // namespace solvane::store
