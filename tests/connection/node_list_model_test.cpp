// The node panel's model: which updates touch one row and which the whole list.

#include "connection/node_list_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace solvane::connection {
namespace {

// Even rows are trojan and odd rows vless, which gives a search for one protocol exactly fifty
// matches.
NodeListView hundredNodes()
{
    NodeListView view;
    view.nodes = engine::NodeList();
    for (int i = 0; i < 100; ++i) {
        engine::ProxyNode node;
        node.name = QStringLiteral("Node %1").arg(i);
        node.server = QStringLiteral("n%1.test").arg(i);
        node.port = 443;
        node.protocol = i % 2 ? QStringLiteral("vless") : QStringLiteral("trojan");
        view.nodes->append(node);
    }
    return view;
}

// Counts start at construction. Each watch is therefore created after the model has its earlier
// view and just before the update it is to observe.
struct ModelWatch {
    explicit ModelWatch(NodeListModel &model)
        : changed(&model, &QAbstractItemModel::dataChanged)
        , resets(&model, &QAbstractItemModel::modelReset)
        , moves(&model, &QAbstractItemModel::layoutChanged)
    {
    }
    // A signal covers an inclusive range of rows, which is spelled out here. A row reported twice
    // appears twice, so a comparison with a one-element list also catches needless repaints.
    QList<int> changedRows() const
    {
        QList<int> rows;
        for (const QList<QVariant> &signal : changed) {
            const auto from = signal[0].value<QModelIndex>();
            const auto to = signal[1].value<QModelIndex>();
            for (int row = from.row(); row <= to.row(); ++row)
                rows << row;
        }
        return rows;
    }
    QSignalSpy changed;
    QSignalSpy resets;
    QSignalSpy moves;
};

TEST(NodeListModelTest, AResultAStarOrTheActiveMarkRepaintOneRow)
{
    NodeListModel model;
    NodeListView view = hundredNodes();
    model.setView(view, false);
    struct Case {
        const char *label;
        std::function<void(NodeListView &, bool &)> change;
        int row;
    };
    bool connected = false;
    // The cases build on each other, since the view and the connected flag carry over. The star
    // goes to Node 0 because it is already in the first row and cannot move up.
    const Case cases[] = {
        {"a latency result", [](NodeListView &v, bool &) { (*v.nodes)[42].latencyMs = 120; }, 42},
        {"a failed probe", [](NodeListView &v, bool &) { (*v.nodes)[42].latencyMs = -1; }, 42},
        {"a star that keeps its place", [](NodeListView &v, bool &) { v.favourites.insert("Node 0"); }, 0},
        {"the active node", [](NodeListView &v, bool &c) { v.currentNode = v.nodes->at(7), c = true; }, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ModelWatch watch(model);
        c.change(view, connected);
        model.setView(view, connected);
        EXPECT_EQ(watch.changedRows(), QList<int>{c.row});
        EXPECT_EQ(watch.resets.count(), 0);
        EXPECT_EQ(watch.moves.count(), 0);
    }
    // Row 42 still has the -1 of the second case, as the later changes did not touch it.
    EXPECT_EQ(model.index(42).data(NodeListModel::DisplayedLatencyRole), -1);
    EXPECT_TRUE(model.index(7).data(NodeListModel::ActiveRole).toBool());
}

TEST(NodeListModelTest, AStarThatMovesARowKeepsTheRestAndASearchResets)
{
    NodeListModel model;
    NodeListView view = hundredNodes();
    model.setView(view, false);
    // Qt updates a persistent index when the layout changes, provided the model reports where its
    // rows went. A selection relies on the same mechanism.
    QPersistentModelIndex node50 = model.index(50);

    ModelWatch starred(model);
    view.favourites.insert("Node 50");
    model.setView(view, false);
    EXPECT_EQ(starred.resets.count(), 0);
    EXPECT_EQ(starred.moves.count(), 1);
    EXPECT_EQ(model.index(0).data().toString(), "Node 50");
    EXPECT_EQ(node50.row(), 0) << "a held index follows its node";

    ModelWatch searched(model);
    // The protocols are stored in lower case, so this also shows that case is ignored. Node 50 is
    // trojan and drops out despite its star, which leaves Node 1 first.
    view.searchText = "VLESS";
    model.setView(view, false);
    EXPECT_EQ(searched.resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_EQ(model.node(0).name, "Node 1");
}

} // namespace
} // namespace solvane::connection
