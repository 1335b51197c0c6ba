/*
 * Turns a node list with its search text, favourites, last-used node and connection state into the
 * rows of a Qt list model, and announces as small a change as it can. setView is the entry point:
 * it compares the new nodes and filter with the stored ones, then either refreshes values in place
 * or rebuilds the rows and signals a reset, a reordering or single-row changes. A row holds a
 * position in m_sourceNodes instead of a node, so the rows and that list have to stay in step.
 */
#include "connection/node_list_model.h"

#include "connection/displayed_latency.h"
#include "connection/home_functions.h"

#include <algorithm>

namespace solvane::connection {
namespace {

// Latency is left out of the comparison, so a list that differs only in measured latencies counts
// as the same nodes and keeps its rows.
bool sameNode(const engine::ProxyNode &a, const engine::ProxyNode &b)
{
    return a.name == b.name && a.server == b.server && a.port == b.port && a.protocol == b.protocol;
}

} // namespace

bool NodeListModel::sameNodes(const engine::NodeList &nodes) const
{
    // Has to come first, because std::equal below is given no end for the second list.
    if (nodes.size() != m_sourceNodes.size())
        return false;
    // Equal size and data pointer mean that both lists share one buffer, which spares the
    // node-by-node comparison.
    if (nodes.constData() == m_sourceNodes.constData())
        return true;
    return std::equal(nodes.begin(), nodes.end(), m_sourceNodes.begin(), sameNode);
}

std::vector<NodeListModel::Row> NodeListModel::buildRows(const NodeListView &view, bool isConnected) const
{
    std::vector<Row> rows;
    if (!view.nodes)
        return rows;
    const engine::NodeList &nodes = *view.nodes;
    const double multiplier = currentLatencyMultiplier();
    const std::vector<qsizetype> order = filterAndSortIndices(nodes, view.searchText, view.favourites, view.lastUsedNode);
    rows.reserve(order.size());
    // Matching is by name alone, so nodes that share the active name are all marked. The pointer
    // refers into view and is null when disconnected, which marks no row.
    const QString *activeName = isConnected && view.currentNode ? &view.currentNode->name : nullptr;
    for (const qsizetype source : order) {
        const engine::ProxyNode &node = nodes.at(source);
        rows.push_back(Row{source, scaledLatency(node.latencyMs, multiplier), view.favourites.contains(node.name),
                           activeName && *activeName == node.name});
    }
    return rows;
}

// Reads latencies from m_sourceNodes, so setView stores the new list before calling this.
void NodeListModel::refreshRowValues(const NodeListView &view, bool isConnected)
{
    const double multiplier = currentLatencyMultiplier();
    const QString *activeName = isConnected && view.currentNode ? &view.currentNode->name : nullptr;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        Row &shown = m_rows[row];
        const engine::ProxyNode &node = m_sourceNodes.at(shown.source);
        const std::optional<int> latency = scaledLatency(node.latencyMs, multiplier);
        const bool active = activeName && *activeName == node.name;
        if (latency == shown.displayedLatency && active == shown.active)
            continue;
        shown.displayedLatency = latency;
        shown.active = active;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    }
}

void NodeListModel::setView(const NodeListView &view, bool isConnected)
{
    const engine::NodeList source = view.nodes.value_or(engine::NodeList{});
    const bool sameSource = sameNodes(source);
    // Stored even when the nodes are the same, because the new list can carry new latencies.
    m_sourceNodes = source;
    // The first field keeps a missing list apart from an empty one, which value_or above makes
    // look alike.
    Filter filter{view.nodes.has_value(), view.searchText, view.favourites, view.lastUsedNode};
    if (sameSource && filter == m_filter) {
        // A latency result or a new active node: the rows keep their order, so
        // the thousands of nodes are neither filtered nor sorted again.
        refreshRowValues(view, isConnected);
        return;
    }
    m_filter = std::move(filter);
    std::vector<Row> rows = buildRows(view, isConnected);
    auto sameOrder = [&] {
        return std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(),
                          [](const Row &a, const Row &b) { return a.source == b.source; });
    };
    // Past this branch both row vectors have the same length and their sources index the same
    // nodes, which the comparisons below rely on.
    if (!sameSource || rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    if (!sameOrder()) {
        // The same nodes in another order (a star moved one up): persistent indexes follow their nodes.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Maps a source to its new row: with three nodes and new rows of sources 2, 0 it holds 1,
        // -1, 0. The -1 marks a node the filter left out.
        std::vector<int> newRowOfSource(source.size(), -1);
        for (int row = 0; row < int(rows.size()); ++row)
            newRowOfSource[rows[row].source] = row;
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moved;
        for (const QModelIndex &index : persistent) {
            // m_rows still has the old order here, which leads from an old row to its source and
            // on to the new row; it may be replaced only after this loop. A node that was filtered
            // out gets an invalid index.
            const int newRow = newRowOfSource[m_rows[index.row()].source];
            moved << (newRow >= 0 ? createIndex(newRow, 0) : QModelIndex());
        }
        changePersistentIndexList(persistent, moved);
        m_rows = std::move(rows);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    for (int row = 0; row < int(rows.size()); ++row) {
        if (rows[row] == m_rows[row])
            continue;
        m_rows[row] = std::move(rows[row]);
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    }
}

// The list is flat, so a row has no children.
int NodeListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant NodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[index.row()];
    const engine::ProxyNode &shown = m_sourceNodes.at(row.source);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case NodeNameRole:
        return shown.name;
    case ProtocolRole:
        return shown.protocol;
    case DisplayedLatencyRole:
        return row.displayedLatency ? QVariant(*row.displayedLatency) : QVariant();
    case FavouriteRole:
        return row.favourite;
    case FavouriteLabelRole:
        return row.favourite ? QStringLiteral("Remove from favorites") : QStringLiteral("Add to favorites");
    case ActiveRole:
        return row.active;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeListModel::roleNames() const
{
    return {{NodeNameRole, "name"},         {ProtocolRole, "protocol"},
            {DisplayedLatencyRole, "latency"}, {FavouriteRole, "favourite"},
            {FavouriteLabelRole, "favouriteLabel"}, {ActiveRole, "active"}};
}

} // namespace solvane::connection
