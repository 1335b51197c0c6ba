#pragma once

#include "connection/home_values.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace solvane::platform {
class Timer;
}

namespace solvane::ui {
class GlyphView;
class PressableArea;
class ProgressRing;
}

namespace solvane::connection {

class NodeItemDelegate;
class NodeListModel;

// The node panel of the home page: a frosted card with the title, the count
// of all nodes, smart connect, refresh and latency buttons (a spinner stands
// in for the last two while they run), the search field, and the list area.
// Typing reaches setSearchText only after a pause of kSearchDebounce.
class NodePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDebounce{300};

    // What the list area shows.
    enum class ListArea { loading, noMatch, list, empty };

    explicit NodePanel(HomeActions actions, QWidget *parent = nullptr);
    ~NodePanel() override;

    void setView(const NodeListView &view, bool isConnected);
    void setCompact(bool compact);
    // Room kept free below the list for a box of this height laid over the
    // panel's bottom edge.
    void setBottomReserve(int height);
    // The panel's height when its list shows exactly rows whole rows; 0 while
    // the list area shows something else than the list.
    int heightForRows(int rows);

    ListArea listArea() const;
    QString countText() const;
    QListView *list() const { return m_list; }
    NodeListModel *model() const { return m_model; }
    NodeItemDelegate *delegate() const { return m_delegate; }
    QLineEdit *searchField() const { return m_search; }
    ui::PressableArea *smartConnectButton() const { return m_smartConnect; }
    ui::PressableArea *refreshButton() const { return m_refresh; }
    ui::PressableArea *latencyButton() const { return m_latency; }
    ui::ProgressRing *refreshSpinner() const { return m_refreshSpinner; }
    ui::ProgressRing *latencySpinner() const { return m_latencySpinner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildListArea();
    void onSearchEdited();
    void showChosenRow(const std::optional<engine::ProxyNode> &chosen);
    void selectRow(int row);
    void applyColors();
    void retranslate();

    HomeActions m_actions;
    std::unique_ptr<platform::Timer> m_searchDebounce;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    qsizetype m_total = 0;
    QWidget *m_header = nullptr;
    // The chosen node's row as last shown: the list brings it back into view when it moves.
    std::optional<int> m_chosenRow;
    ui::PressableArea *m_smartConnect = nullptr;
    ui::PressableArea *m_refresh = nullptr;
    ui::PressableArea *m_latency = nullptr;
    ui::ProgressRing *m_refreshSpinner = nullptr;
    ui::ProgressRing *m_latencySpinner = nullptr;
    QLineEdit *m_search = nullptr;
    ui::GlyphView *m_searchIcon = nullptr;
    QStackedWidget *m_area = nullptr;
    QVBoxLayout *m_column = nullptr;
    ui::ProgressRing *m_loadingRing = nullptr;
    QLabel *m_noMatchText = nullptr;
    ui::GlyphView *m_emptyIcon = nullptr;
    QLabel *m_emptyText = nullptr;
    QListView *m_list = nullptr;
    NodeListModel *m_model = nullptr;
    NodeItemDelegate *m_delegate = nullptr;
};

} // namespace solvane::connection
