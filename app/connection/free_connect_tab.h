#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QStackedWidget;

namespace solvane::connection {

class FreeModeController;
class FreeModeSubscriptions;
class FreeNodeDelegate;
class FreeNodeListModel;
class FreeStatusCard;
class GlyphButton;
class PillButton;
class FreeRouteSwitch;
class Spinner;

// The free mode's Connect tab: status card, route switch, the list header
// with its actions, and the nodes grouped by subscription (or a loading or
// empty state). It keeps no data: everything comes from the controller.
class FreeConnectTab : public QWidget {
    Q_OBJECT
public:
    enum class ListForm { loading, groups, empty };

    // The dialogs and the sheet belong to the screen that hosts the tab.
    struct Actions {
        std::function<void()> addSubscription;
        std::function<void()> manageSubscriptions;
    };

    FreeConnectTab(FreeModeController &controller, FreeModeSubscriptions &subscriptions, Actions actions,
                   QWidget *parent = nullptr);

    ListForm listForm() const;
    FreeStatusCard *statusCard() const { return m_statusCard; }
    FreeRouteSwitch *routeSwitch() const { return m_routeSwitch; }
    GlyphButton *latencyButton() const { return m_latencyButton; }
    GlyphButton *addButton() const { return m_addButton; }
    GlyphButton *manageButton() const { return m_manageButton; }
    GlyphButton *refreshButton() const { return m_refreshButton; }
    Spinner *latencySpinner() const { return m_latencySpinner; }
    Spinner *refreshSpinner() const { return m_refreshSpinner; }
    PillButton *emptyAddButton() const { return m_emptyAdd; }
    QListView *nodeList() const { return m_list; }
    const FreeNodeListModel &model() const { return *m_model; }

    // A tap on a row of the list.
    void activateRow(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeaderRow();
    QWidget *buildLoadingPage();
    QWidget *buildEmptyPage();
    void rebuildList();
    void refresh();
    void applyColors();
    void retranslate();

    FreeModeController &m_controller;
    FreeModeSubscriptions &m_subscriptions;
    Actions m_actions;

    QLabel *m_title;
    FreeStatusCard *m_statusCard;
    FreeRouteSwitch *m_routeSwitch;
    QLabel *m_nodesHeading = nullptr;
    GlyphButton *m_latencyButton = nullptr;
    Spinner *m_latencySpinner = nullptr;
    GlyphButton *m_addButton = nullptr;
    GlyphButton *m_manageButton = nullptr;
    GlyphButton *m_refreshButton = nullptr;
    Spinner *m_refreshSpinner = nullptr;
    QStackedWidget *m_stack;
    QLabel *m_loadingText = nullptr;
    Spinner *m_loadingSpinner = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_emptyIcon = nullptr;
    PillButton *m_emptyAdd = nullptr;
    FreeNodeListModel *m_model;
    FreeNodeDelegate *m_delegate;
    QListView *m_list;
};

} // namespace solvane::connection
