#pragma once

#include "connection/home_values.h"

#include <QAbstractListModel>

#include <vector>

namespace solvane::connection {

// The node panel's rows: the nodes of a NodeListView filtered and sorted by
// filterAndSortNodes. A new view whose rows are the same nodes in the same
// order only repaints the rows that changed (a latency result, a star, the
// active mark); a reordering moves rows; anything else resets the list.
class NodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NodeNameRole = Qt::UserRole + 1,
        ProtocolRole,
        DisplayedLatencyRole, // int, or invalid when not measured
        FavouriteRole,
        FavouriteLabelRole,   // what the star does: "Add to favorites" / "Remove from favorites"
        ActiveRole,           // the connected current node
    };

    using QAbstractListModel::QAbstractListModel;

    void setView(const NodeListView &view, bool isConnected);

    const engine::ProxyNode &node(int row) const { return m_sourceNodes.at(m_rows.at(row).source); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        qsizetype source; // position in the view's node list
        std::optional<int> displayedLatency;
        bool favourite = false;
        bool active = false;
        bool operator==(const Row &) const = default;
    };

    // What decides which rows show and in which order, besides the nodes.
    struct Filter {
        bool hasNodes = false;
        QString searchText;
        QSet<QString> favourites;
        std::optional<QString> lastUsedNode;
        bool operator==(const Filter &) const = default;
    };

    std::vector<Row> buildRows(const NodeListView &view, bool isConnected) const;
    bool sameNodes(const engine::NodeList &nodes) const;
    // Same nodes, same filter: only latencies and the active mark can change.
    void refreshRowValues(const NodeListView &view, bool isConnected);

    std::vector<Row> m_rows;
    // The node list the rows were taken from, by identity, to tell an update of the same nodes.
    engine::NodeList m_sourceNodes;
    Filter m_filter;
};

} // namespace solvane::connection
