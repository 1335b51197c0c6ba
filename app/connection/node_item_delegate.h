#pragma once

#include <QStyledItemDelegate>

namespace solvane::connection {

// Paints one node row of uniform height: the favourite star (a 48 x 48 tap
// area that toggles without selecting the row), the status dot, name and
// protocol, the latency badge with four signal bars, and a check on the active
// row or a chevron. A tap elsewhere on the row selects the node.
class NodeItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kStarHitSide = 48;
    static constexpr int kRowHeight = 64;
    static constexpr int kCompactRowHeight = 58;
    static constexpr int kRowGap = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setCompact(bool compact) { m_compact = compact; }
    int rowHeight() const { return (m_compact ? kCompactRowHeight : kRowHeight) + kRowGap; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The star's tap area in a row drawn in rect.
    static QRect starRect(const QRect &rect);

Q_SIGNALS:
    void favouriteToggled(const QString &name);
    void rowTapped(int row);

private:
    bool m_compact = false;
};

} // namespace solvane::connection
