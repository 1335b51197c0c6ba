#pragma once

#include "engine/share_links.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace solvane::engine {
class UserSubscriptionService;
}

namespace solvane::connection {

// The Connect tab's node list as one flat list of rows: per subscription a
// group header followed, while the group is open, by its nodes; the
// disclaimer closes the list. Nodes are held as the service keeps them, so a
// latency result changes one row.
class FreeNodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { groupHeader, node, disclaimer };

    struct Group {
        QString subscriptionId;
        QString name;
        engine::NodeList nodes;
        bool collapsed = false;
    };

    explicit FreeNodeListModel(QObject *parent = nullptr);

    // Groups of the service's subscriptions in list order. A subscription
    // without nodes is left out unless a load is running.
    void rebuild(const engine::UserSubscriptionService &service, const QSet<QString> &collapsedIds, bool loading);
    // Rows are selected by the node's name: same-name nodes in two groups are both marked.
    void setSelectedName(const std::optional<QString> &name);
    // The kept node at index of a subscription changed; its row repaints.
    void refreshNode(const engine::UserSubscriptionService &service, const QString &subscriptionId, qsizetype index);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    RowKind kindAt(int row) const { return m_rows[std::size_t(row)].kind; }
    const Group &groupAt(int row) const { return m_groups[std::size_t(m_rows[std::size_t(row)].group)]; }
    const engine::ProxyNode &nodeAt(int row) const;
    bool isSelected(int row) const;
    int groupCount() const { return int(m_groups.size()); }
    // The row of a kept node, or -1 when its group is closed or absent.
    int rowOfNode(const QString &subscriptionId, qsizetype index) const;

private:
    struct Row {
        RowKind kind;
        int group;
        qsizetype index;
    };

    std::vector<Group> m_groups;
    std::vector<Row> m_rows;
    std::vector<int> m_firstRowOfGroup;
    std::optional<QString> m_selectedName;
};

} // namespace solvane::connection
