/*
 * Flattens subscriptions and their nodes into rows that point back into the groups by position.
 * rebuild() replaces groups, rows and first-row positions together, since each refers to the
 * others by index. Later changes of selection or of a single node keep the rows and just emit
 * dataChanged.
 */
#include "connection/free_node_list_model.h"

#include "engine/user_subscription_service.h"

namespace solvane::connection {

FreeNodeListModel::FreeNodeListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void FreeNodeListModel::rebuild(const engine::UserSubscriptionService &service, const QSet<QString> &collapsedIds,
                                bool loading)
{
    beginResetModel();
    m_groups.clear();
    m_rows.clear();
    m_firstRowOfGroup.clear();
    for (const engine::UserSubscription &record : service.userSubscriptions()) {
        engine::NodeList nodes = service.nodesBySubscriptionId().value(record.id);
        // An unknown id also yields an empty list. During a load the group stays, as a header with
        // no nodes under it.
        if (nodes.isEmpty() && !loading)
            continue;
        m_groups.push_back({record.id, record.name, std::move(nodes), collapsedIds.contains(record.id)});
    }
    for (int group = 0; group < int(m_groups.size()); ++group) {
        // Recorded for collapsed groups too, so this vector stays parallel to m_groups. An open
        // first group with 3 nodes fills rows 0 to 3, and the second group starts at 4.
        m_firstRowOfGroup.push_back(int(m_rows.size()));
        m_rows.push_back({RowKind::groupHeader, group, -1});
        if (m_groups[std::size_t(group)].collapsed)
            continue;
        for (qsizetype i = 0; i < m_groups[std::size_t(group)].nodes.size(); ++i)
            m_rows.push_back({RowKind::node, group, i});
    }
    // Its group and index are -1, so groupAt() and nodeAt() must not be called for this row.
    if (!m_groups.empty())
        m_rows.push_back({RowKind::disclaimer, -1, -1});
    endResetModel();
}

void FreeNodeListModel::setSelectedName(const std::optional<QString> &name)
{
    if (name == m_selectedName)
        return;
    m_selectedName = name;
    // Selection goes by name, so rows anywhere may gain or lose the mark; the whole range is
    // announced.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void FreeNodeListModel::refreshNode(const engine::UserSubscriptionService &service, const QString &subscriptionId,
                                    qsizetype nodeIndex)
{
    const engine::NodeList kept = service.nodesBySubscriptionId().value(subscriptionId);
    for (Group &group : m_groups) {
        // The copy held here and the service's list can differ in length until the next rebuild,
        // so the index is checked against both.
        if (group.subscriptionId != subscriptionId || nodeIndex >= group.nodes.size() || nodeIndex >= kept.size())
            continue;
        group.nodes[nodeIndex] = kept[nodeIndex];
        const int row = rowOfNode(subscriptionId, nodeIndex);
        // A collapsed group has its copy updated as well, but has no row to repaint.
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    }
}

int FreeNodeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FreeNodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    switch (kindAt(index.row())) {
    case RowKind::groupHeader:
        return groupAt(index.row()).name;
    case RowKind::node:
        return nodeAt(index.row()).name;
    case RowKind::disclaimer:
        break;
    }
    return {};
}

const engine::ProxyNode &FreeNodeListModel::nodeAt(int row) const
{
    // For node rows only: a header's index is -1.
    const Row &entry = m_rows[std::size_t(row)];
    return m_groups[std::size_t(entry.group)].nodes[entry.index];
}

bool FreeNodeListModel::isSelected(int row) const
{
    // The kind is tested first, which keeps nodeAt() away from headers and the disclaimer.
    return kindAt(row) == RowKind::node && m_selectedName && nodeAt(row).name == *m_selectedName;
}

int FreeNodeListModel::rowOfNode(const QString &subscriptionId, qsizetype nodeIndex) const
{
    for (int group = 0; group < int(m_groups.size()); ++group) {
        const Group &entry = m_groups[std::size_t(group)];
        // The nodes follow their header directly: node 2 of a group starting at row 4 is row 4 + 1
        // + 2 = 7.
        if (entry.subscriptionId == subscriptionId && !entry.collapsed && nodeIndex < entry.nodes.size())
            return m_firstRowOfGroup[std::size_t(group)] + 1 + int(nodeIndex);
    }
    return -1;
}

} // namespace solvane::connection
