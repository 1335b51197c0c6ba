#pragma once

#include <QStyledItemDelegate>

namespace solvane::connection {

class FreeNodeListModel;

// Paints the rows of FreeNodeListModel: group headers, node rows drawn as
// hover cards with the selection dot, protocol, latency chip and check, and
// the disclaimer under the last group.
class FreeNodeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 36;
    static constexpr int kNodeHeight = 60;
    static constexpr int kRowGap = 6;
    static constexpr int kDisclaimerPadding = 16;

    explicit FreeNodeDelegate(const FreeNodeListModel &model, QObject *parent = nullptr);

    // The list's width, for the wrapped disclaimer's height.
    void setListWidth(int width) { m_listWidth = width; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintHeader(QPainter &painter, const QRect &rect, int row) const;
    void paintNode(QPainter &painter, const QRect &rect, int row, bool hovered) const;
    void paintLatencyChip(QPainter &painter, const QRectF &rightEdge, int displayedMs) const;
    void paintDisclaimer(QPainter &painter, const QRect &rect) const;

    const FreeNodeListModel &m_model;
    int m_listWidth = 360;
};

} // namespace solvane::connection
