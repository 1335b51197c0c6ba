#pragma once

#include "connection/home_values.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace solvane::ui {
class PressableArea;
}

namespace solvane::connection {

class ConnectionArea;
class NodePanel;
class TrafficHolder;
class TrafficOverlay;

// The first tab of the signed-in shell: the connection area above the node
// panel, split by the brand's home layout, the history button at the top
// right and, while connected, the traffic overlay at the bottom right. The
// page owns no connection logic: the shell hands it values (updated in place
// through the setters) and callbacks; only the overlay hears the traffic.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(ConnectionView connection, NodeListView nodeList, HomeAccountSummary summary, HomeActions actions,
             TrafficHolder &traffic, std::function<void()> onOpenHistory, QWidget *parent = nullptr);
    ~HomePage() override;

    void setConnection(const ConnectionView &connection);
    void setNodeList(const NodeListView &nodeList);
    void setSummary(const HomeAccountSummary &summary);

    ConnectionArea *connectionArea() const { return m_area; }
    NodePanel *nodePanel() const { return m_nodes; }
    TrafficOverlay *trafficOverlay() const { return m_overlay; }
    ui::PressableArea *historyButton() const { return m_history; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Splits the height between the connection area and the node panel.
    void fitSplit();
    void scheduleFit();
    void placeOverlays();
    void applyColors();

    ConnectionView m_connection;
    NodeListView m_nodeList;
    ConnectionArea *m_area;
    NodePanel *m_nodes;
    TrafficOverlay *m_overlay;
    ui::PressableArea *m_history;
    QVBoxLayout *m_split;
    bool m_fitPending = false;
};

} // namespace solvane::connection
