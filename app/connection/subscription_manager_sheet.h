#pragma once

#include "engine/user_subscription.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace solvane::connection {

class FreeModeSubscriptions;
class GlyphButton;

// The content of the subscription sheet: a header with a close button and one
// row per subscription (as the list was when it opened) with its stored node
// count, an edit and a delete button. Delete asks nothing; both close the sheet.
class SubscriptionManagerSheet : public QWidget {
    Q_OBJECT
public:
    SubscriptionManagerSheet(FreeModeSubscriptions &subscriptions, QWidget *parent = nullptr);

    // Shows the sheet over context's window; answers the subscription whose
    // edit button closed it.
    static QCoro::Task<std::optional<engine::UserSubscription>> open(QWidget *context,
                                                                    FreeModeSubscriptions &subscriptions);

    GlyphButton *closeButton() const { return m_close; }
    GlyphButton *editButton(int row) const { return m_editButtons.value(row); }
    GlyphButton *deleteButton(int row) const { return m_deleteButtons.value(row); }
    int rowCount() const { return int(m_shown.size()); }

private:
    QWidget *buildRow(const engine::UserSubscription &subscription);
    void closeSheet(const QVariant &result = {});
    void applyColors();

    FreeModeSubscriptions &m_subscriptions;
    QList<engine::UserSubscription> m_shown;
    QLabel *m_title;
    GlyphButton *m_close;
    QList<QLabel *> m_names;
    QList<QLabel *> m_counts;
    QList<GlyphButton *> m_editButtons;
    QList<GlyphButton *> m_deleteButtons;
};

} // namespace solvane::connection
