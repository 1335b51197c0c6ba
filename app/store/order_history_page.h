#pragma once

#include "store/page_body.h"
#include "util/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QListView;

namespace solvane::store {

class OrderCardActions;
class OrderCardDelegate;
class OrderListModel;

// The account's orders, newest as the panel sends them. A pending order can be
// paid (method sheet, payment page in the browser) or, when the account may,
// cancelled after a confirmation; either reloads the list. The refresh button
// and F5 reload it too.
class OrderHistoryPage : public PageBody {
    Q_OBJECT
public:
    explicit OrderHistoryPage(bool embedded, QWidget *parent = nullptr);
    ~OrderHistoryPage() override;

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    OrderListModel *model() const { return m_model; }
    OrderCardDelegate *delegate() const { return m_delegate; }
    QListView *listView() const { return m_list; }
    // The action row of a payable card; none for other cards and while no list is shown.
    OrderCardActions *cardActionsAt(int row) const;

    void reload();
    // The card actions.
    void payPendingOrderAt(int row);
    void cancelOrderAt(int row);

private:
    QCoro::Task<> loadOrderHistory();
    QCoro::Task<> payPendingOrder(util::Json order);
    QCoro::Task<> payOrderWithMethod(QString tradeNo, qint64 methodId, QString methodName);
    QCoro::Task<> confirmCancelOrder(QString tradeNo);
    void rebuild();
    QWidget *orderList();
    void addCardActions();

    bool m_embedded;
    bool m_loading = true;
    std::optional<QString> m_error;
    OrderListModel *m_model;
    OrderCardDelegate *m_delegate;
    QListView *m_list = nullptr;
};

} // namespace solvane::store
