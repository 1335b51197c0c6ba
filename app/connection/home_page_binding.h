#pragma once

#include "connection/home_values.h"
#include "connection/traffic_holder.h"

#include <QObject>
#include <QPointer>

namespace solvane::settings {
class SettingsService;
}

namespace solvane::connection {

class ConnectionController;
class HomePage;
class NodeListController;

// Feeds the home page from the signed-in shell's controllers: it builds the
// page's values from their state, turns the page's callbacks into their
// operations, and hands every change to the page in place.
class HomePageBinding : public QObject {
    Q_OBJECT
public:
    HomePageBinding(ConnectionController &connection, NodeListController &nodeList, settings::SettingsService &settings,
                    QObject *parent = nullptr);

    ConnectionView connectionView() const;
    NodeListView nodeListView() const;
    HomeActions actions();
    TrafficHolder &traffic() { return m_traffic; }

    // Keeps page up to date for as long as both live; node-list toasts show over it.
    void attach(HomePage *page);

private:
    ConnectionController &m_connection;
    NodeListController &m_nodeList;
    settings::SettingsService &m_settings;
    TrafficHolder m_traffic;
    QPointer<HomePage> m_page;
};

} // namespace solvane::connection
