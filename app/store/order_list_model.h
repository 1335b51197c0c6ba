/*
 * Serves the orders to the list view through roles, and to the page directly as the raw JSON and
 * the prepared card text of a row. setOrders replaces everything in one go; there is no change to
 * single rows.
 */
#pragma once

#include "store/order_formatting.h"
#include "util/json.h"

#include <QAbstractListModel>
#include <QList>

namespace solvane::store {

// The account's orders in the order the panel sent them, one row each.
class OrderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        StatusLabelRole,
        TimeRole,
        AmountRole,
        PayableRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setOrders(QList<util::Json> orders);
    const QList<util::Json> &orders() const { return m_orders; }
    // The row must be within 0 and rowCount() - 1; neither this nor cardAt checks it.
    const util::Json &orderAt(int row) const { return m_orders.at(row); }
    const OrderCardText &cardAt(int row) const { return m_cards.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<util::Json> m_orders;
    QList<OrderCardText> m_cards;
};

} // namespace solvane::store
