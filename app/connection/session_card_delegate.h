#pragma once

#include <QStyledItemDelegate>

namespace solvane::connection {

class SessionHistoryModel;

// Paints one history card: the node name (bold, at most two lines), the date,
// upload and download, the duration when there is one, and a chevron; while
// the pointer is over a card, a delete button in front of the chevron.
class SessionCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDeleteButtonSide = 32;

    SessionCardDelegate(const SessionHistoryModel &model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a card's delete button sits, for a card drawn in rect.
    static QRect deleteButtonRect(const QRect &rect);

Q_SIGNALS:
    void openRequested(int row);
    void deleteRequested(int row);

private:
    QStringList detailLines(int row) const;
    QStringList nameLines(int row, int width) const;

    const SessionHistoryModel &m_model;
};

} // namespace solvane::connection
