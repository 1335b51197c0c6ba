// The home page driven by the real connection control (see home_page_rig.h).

#include "connection/connect_button.h"
#include "connection/connection_area.h"
#include "connection/node_item_delegate.h"
#include "connection/node_list_model.h"
#include "connection/node_panel.h"
#include "connection/route_mode_switch.h"
#include "connection/traffic_overlay.h"
#include "home_page_rig.h"
#include "support/list_rows.h"
#include "ui/glyph_view.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace solvane::connection {
namespace {

using test_rig::trojanNode;

// Adds readers that turn the visible page into plain values, so a test can compare a whole state
// in one call. They go through the page and are valid only after showPage.
class HomePageTest : public test_rig::HomePageRig {
protected:
    QColor muted() const { return ui::appPalette().textSecondaryColor(); }
    // The status line's ink when connected: the success green, darker on the light theme's pale ground.
    QColor success() const
    {
        const QColor green = ui::appColors().successColor;
        return ui::isLightTheme() ? green.darker(150) : green;
    }
    QColor error() const { return ui::appColorScheme().error; }

    ConnectButton *button() const { return page->connectionArea()->connectButton(); }
    NodePanel *nodes() const { return page->nodePanel(); }

    // Rows of the list marked active.
    QStringList activeRows() const
    {
        QStringList rows;
        for (int row = 0; row < nodes()->model()->rowCount(); ++row) {
            const QModelIndex index = nodes()->model()->index(row);
            if (index.data(NodeListModel::ActiveRole).toBool())
                rows << index.data().toString();
        }
        return rows;
    }

    QStringList rowNames() const
    {
        QStringList rows;
        for (int row = 0; row < nodes()->model()->rowCount(); ++row)
            rows << nodes()->model()->index(row).data().toString();
        return rows;
    }

    // One full picture of the page in a given state. The state text is only a label for failures,
    // animating covers the ring and the pulse together, and an empty errorLine means the line is
    // hidden.
    struct Expected {
        const char *state;
        const char *buttonName;
        const char *status;
        QColor statusColor;
        bool spinner;
        bool animating;
        bool overlay;
        QStringList active;
        QString errorLine;
    };

    void expectPage(const Expected &e)
    {
        SCOPED_TRACE(e.state);
        EXPECT_EQ(button()->accessibleName(), e.buttonName);
        EXPECT_EQ(page->connectionArea()->statusLine()->text(), e.status);
        EXPECT_EQ(page->connectionArea()->statusLine()->color(), e.statusColor);
        EXPECT_EQ(button()->showsSpinner(), e.spinner);
        EXPECT_EQ(button()->ringAnimating(), e.animating);
        EXPECT_EQ(button()->pulseAnimating(), e.animating);
        EXPECT_EQ(page->trafficOverlay()->isVisible(), e.overlay);
        EXPECT_EQ(activeRows(), e.active);
        QLabel *errorLine = page->connectionArea()->errorLine();
        EXPECT_EQ(errorLine->isVisible(), !e.errorLine.isEmpty());
        EXPECT_EQ(errorLine->text(), e.errorLine);
        // The ink matters only while the line shows; a hidden one is checked for empty text alone.
        if (!e.errorLine.isEmpty()) {
            EXPECT_EQ(errorLine->palette().color(QPalette::WindowText), error());
        }
    }
};

TEST_F(HomePageTest, EachShellStateShowsItsButtonStatusSpinnerOverlayAndActiveRow)
{
    const engine::NodeList list{trojanNode("Tokyo 01"), trojanNode("Osaka 02")};
    setNodes(list);
    showPage();
    // Tokyo 01 is already the current node here, yet no row is active: the mark means connected,
    // not chosen.
    expectPage({"disconnected", "Connect VPN", "Disconnected", muted(), false, false, false, {}, {}});

    // A chosen node: connecting, then connected with the busy flag still set for the settling pause.
    controller->setCurrentNode(list[1]);
    // Started rather than run to the end, because the states on the way are what is checked. The
    // task runs up to its first wait before start returns, so "connecting" can be seen at once.
    auto connecting = start(controller->connectNode(list[1]));
    expectPage({"connecting", "Connecting", "Connecting...", muted(), true, true, false, {}, {}});
    // The core answers in real time while the manual clock stands still. The task therefore gets
    // as far as its settling pause and no further, which holds the busy state below for as long as
    // needed.
    ASSERT_TRUE(test::waitUntil([&] { return controller->status() != ShellStatus::connecting; }, 30s));
    ASSERT_EQ(controller->status(), ShellStatus::connected) << controller->statusText().toStdString();
    // In this state the button already offers to disconnect and the overlay and active row are up,
    // but the text and spinner still say connecting.
    expectPage({"connected, busy", "Disconnect VPN", "Connecting...", success(), true, true, true, {"Osaka 02"}, {}});
    // Only this ends the pause; without it finish would wait for its full thirty seconds and fail.
    clock.advance(ConnectionController::kConnectNodePause);
    finish(*connecting);
    expectPage({"connected", "Disconnect VPN", "Connected", success(), false, false, true, {"Osaka 02"}, {}});

    auto disconnecting = start(controller->toggleConnection());
    // The button already has its "Connect VPN" name and the overlay is gone, while the spinner
    // runs without ring or pulse.
    expectPage({"disconnecting", "Connect VPN", "Disconnect", error(), true, false, false, {}, {}});
    finish(*disconnecting);
    expectPage({"disconnected again", "Connect VPN", "Disconnected", muted(), false, false, false, {}, {}});

    // The failure text shows under "Disconnected" in the error state.
    test::runTask(settings().setTunnelMode(engine::TunnelMode::tun));
    runToEnd(controller->toggleConnection());
    ASSERT_EQ(controller->status(), ShellStatus::error);
    // The wording is taken from the controller, so the page is checked for showing it unchanged;
    // only the mention of TUN is fixed here.
    const QString refusal = controller->statusText();
    EXPECT_TRUE(refusal.contains("TUN")) << refusal.toStdString();
    expectPage({"error", "Connect VPN", "Disconnected", muted(), false, false, false, {}, refusal});

    // Back to the proxy mode, so that the next failure can only come from the missing nodes. The
    // current node is cleared and the panel answers with nothing usable, which leaves the toggle
    // without a node to connect to.
    test::runTask(settings().setTunnelMode(engine::TunnelMode::systemProxy));
    controller->setCurrentNode(std::nullopt);
    panel.answer = [] { return util::Json{{"raw", "no share links in here"}}; };
    runToEnd(controller->toggleConnection());
    expectPage({"no servers", "Connect VPN", "Disconnected", muted(), false, false, false, {}, "No servers available"});
}

TEST_F(HomePageTest, ThePressesOfThePageReachTheControllers)
{
    setNodes({trojanNode("Tokyo 01"), trojanNode("Osaka 02")});
    showPage();
    auto *global = page->connectionArea()->routeSwitch()->globalSegment();
    auto *rule = page->connectionArea()->routeSwitch()->ruleSegment();
    // Rule mode is the starting point, so the click on the other segment is a real change.
    EXPECT_TRUE(rule->isChecked());
    QTest::mouseClick(global, Qt::LeftButton);
    // Both ends are checked: the controller took the mode, and the new mode came back to move the
    // checked segment.
    EXPECT_EQ(controller->routeMode(), engine::RouteMode::global);
    EXPECT_TRUE(global->isChecked());
    EXPECT_FALSE(rule->isChecked());
    EXPECT_EQ(global->accessibleName(), "Global Mode");

    page->historyButton()->activate();
    EXPECT_EQ(historyOpened, 1);
    EXPECT_EQ(page->historyButton()->options().semanticLabel, "Connection History");
}

TEST_F(HomePageTest, SearchReachesTheListOncePerPauseAndFindsProtocols)
{
    setNodes({trojanNode("Tokyo 01"), trojanNode("Osaka 02", "vless"), trojanNode("Paris", "vmess")});
    showPage();
    QSignalSpy changes(nodeList.get(), &NodeListController::changed);
    QLineEdit *field = nodes()->searchField();
    // Eight keys at 100 ms apart take longer than one gap, yet each key restarts the pause, so
    // nothing reaches the list while the typing goes on.
    for (const char *key : {" ", " ", "V", "L", "E", "S", "S", " "}) {
        QTest::keyClicks(field, key);
        clock.advance(100ms);
    }
    EXPECT_EQ(changes.count(), 0) << "nothing before the pause";
    clock.advance(NodePanel::kSearchDebounce);
    EXPECT_EQ(changes.count(), 1);
    // The controller keeps the text as typed, blanks included; trimming and letter case are dealt
    // with when the list is filtered. Osaka 02 is found by its protocol, as its name does not
    // contain the text.
    EXPECT_EQ(nodeList->searchText(), "  VLESS ");
    EXPECT_EQ(rowNames(), QStringList{"Osaka 02"});
    EXPECT_EQ(nodes()->countText(), "3 Nodes") << "the count is of all nodes";

    QTest::keyClicks(field, "x");
    // The typed "x" changes nothing until the pause is over, so the old match is still listed at
    // this point.
    EXPECT_EQ(nodes()->listArea(), NodePanel::ListArea::list);
    clock.advance(NodePanel::kSearchDebounce);
    EXPECT_EQ(nodes()->listArea(), NodePanel::ListArea::noMatch);

    // A search typed just before the page goes away is dropped.
    QTest::keyClicks(field, "abc");
    // The pending search ends with the page. The text stays "  VLESS x", without the "abc" typed
    // last.
    page.reset();
    clock.advance(NodePanel::kSearchDebounce);
    EXPECT_EQ(nodeList->searchText(), "  VLESS x");
}

TEST_F(HomePageTest, TheLastUsedNodeSortsFirstAndTheStarTogglesWithoutSelecting)
{
    setNodes({trojanNode("Tokyo 01"), trojanNode("Osaka 02"), trojanNode("Paris")});
    showPage();
    // Storing the last used node notifies nobody; the shell's next rebuild shows it.
    test::runTask(settings().setLastUsedNode("Paris"));
    // The text was empty before and stays so; the call is made for the rebuild it causes, which
    // picks up the stored node.
    nodeList->setSearchText(QString());
    EXPECT_EQ(rowNames(), (QStringList{"Paris", "Tokyo 01", "Osaka 02"}));

    QListView *list = nodes()->list();
    // Row 2 holds Osaka 02 after the sort: Paris has moved to the front and Tokyo 01 to row 1.
    const QModelIndex osaka = nodes()->model()->index(2);
    EXPECT_EQ(osaka.data(NodeListModel::FavouriteLabelRole), "Add to favorites");
    QSignalSpy resets(nodes()->model(), &QAbstractItemModel::modelReset);
    // The star has no widget of its own. Its place is worked out from the row's rectangle, and the
    // click goes to the viewport, where an item view receives its mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      NodeItemDelegate::starRect(list->visualRect(osaka)).center());
    // Storing the favourite finishes later than the click, so the setting is awaited before the
    // rows are read.
    ASSERT_TRUE(test::waitUntil([&] { return settings().isFavoriteNode("Osaka 02"); }));
    QApplication::processEvents();
    EXPECT_EQ(rowNames(), (QStringList{"Paris", "Osaka 02", "Tokyo 01"})) << "favourites follow the last used node";
    EXPECT_EQ(nodes()->model()->index(1).data(NodeListModel::FavouriteLabelRole), "Remove from favorites");
    EXPECT_EQ(resets.count(), 0) << "a star moves its row, it does not rebuild the list";
    EXPECT_EQ(controller->currentNode()->name, "Tokyo 01") << "the star does not select";
    EXPECT_EQ(controller->status(), ShellStatus::disconnected);

    // A tap elsewhere on the row selects its node.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(nodes()->model()->index(1)).center());
    EXPECT_EQ(controller->currentNode()->name, "Osaka 02");
    // Selecting the row also starts a connection. It is seen through to its end, pause included,
    // so that nothing is still running when the rig is taken down.
    ASSERT_TRUE(test::waitUntil([&] { return controller->status() != ShellStatus::connecting; }, 30s));
    clock.advance(ConnectionController::kConnectNodePause);
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isBusy(); }, 30s));
}

TEST_F(HomePageTest, SpinnersStandInForRefreshAndLatencyWhileTheyRun)
{
    showPage();
    // A copy of the binding's view is changed and handed to the page directly, so no real refresh
    // or latency test has to run.
    NodeListView view = binding->nodeListView();
    struct Case {
        bool loading;
        bool testing;
        // No value means the nodes have not arrived yet, an empty list that there are none. The
        // first row shows loading for the one, the last shows empty for the other.
        std::optional<engine::NodeList> nodes;
        NodePanel::ListArea area;
    };
    // In the third row a refresh runs while nodes are present, and the list stays up instead of
    // giving way to the loading area.
    const Case cases[] = {
        {true, false, std::nullopt, NodePanel::ListArea::loading},
        {false, true, engine::NodeList{trojanNode("A")}, NodePanel::ListArea::list},
        {true, true, engine::NodeList{trojanNode("A")}, NodePanel::ListArea::list},
        {false, false, engine::NodeList{}, NodePanel::ListArea::empty},
    };
    for (const Case &c : cases) {
        view.loading = c.loading;
        view.latencyTesting = c.testing;
        view.nodes = c.nodes;
        page->setNodeList(view);
        QApplication::processEvents();
        SCOPED_TRACE(testing::Message() << c.loading << c.testing);
        // Spinner and button change places, so exactly one of each pair may be visible. The
        // spinner must also turn only while it is shown.
        EXPECT_EQ(nodes()->refreshSpinner()->isVisible(), c.loading);
        EXPECT_EQ(nodes()->refreshButton()->isVisible(), !c.loading);
        EXPECT_EQ(nodes()->latencySpinner()->isVisible(), c.testing);
        EXPECT_EQ(nodes()->latencyButton()->isVisible(), !c.testing);
        EXPECT_EQ(nodes()->refreshSpinner()->isTurning(), c.loading);
        EXPECT_TRUE(nodes()->smartConnectButton()->isVisible());
        EXPECT_EQ(nodes()->listArea(), c.area);
    }
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // Watches from outside through an event filter, so the widget under test needs no subclass. Qt
    // drops the filter by itself when this object is destroyed.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget; true would swallow the paint that is being
        // counted.
        return false;
    }
};

TEST_F(HomePageTest, TrafficTicksRepaintTheOverlayNeverTheList)
{
    engine::NodeList list;
    for (int i = 0; i < 50; ++i)
        list << trojanNode(QStringLiteral("Node %1").arg(i));
    setNodes(list);
    showPage();
    // The toggle connects the current node, which setNodes made "Node 0"; the overlay's text below
    // relies on that.
    runToEnd(controller->toggleConnection());
    ASSERT_EQ(controller->status(), ShellStatus::connected);
    // The connection refits the page's split; that layout and its one paint
    // of the list settle before the ticks are counted.
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
    TrafficOverlay *overlay = page->trafficOverlay();
    ASSERT_TRUE(overlay->isVisible());
    // The overlay must really lie over the panel. If the two were apart, a quiet list would prove
    // nothing about painting on top of it.
    ASSERT_TRUE(overlay->geometry().intersects(nodes()->geometry()));
    // Set up after the settling rounds, so it starts from zero. It watches the viewport because
    // that is the widget that paints the rows, not the view around it.
    PaintCounter listPaints(nodes()->list()->viewport());
    const int overlayBefore = overlay->repaintCount();
    for (int tick = 0; tick < 10; ++tick) {
        // One interval of the manual clock makes one tick, and the events are run each time so
        // that two ticks cannot merge into a single repaint.
        clock.advance(engine::StatsPollTiming::instance().interval());
        QApplication::processEvents();
    }
    // The overlay may repaint more often than it ticks, so this is a lower bound, while the list
    // is held to exactly none.
    EXPECT_GE(overlay->repaintCount() - overlayBefore, 10);
    EXPECT_EQ(listPaints.count, 0);
    // Ten ticks add up to five seconds on the clock, so an interval is about half a second.
    EXPECT_EQ(overlay->nodeLine(), "Node 0  00:00:05");
    EXPECT_EQ(overlay->uploadText(), "0 KB/s");
}

TEST_F(HomePageTest, TheBrandLayoutSplitsTheHeightAndAlertsFollowTheClock)
{
    HomeAccountSummary summary;
    summary.totalGb = 100;
    summary.usedGb = 96;
    // The extra hour keeps the expiry above two full days. Without it, the part of a second lost
    // in the text format could cut the count down to 1.
    summary.expiryDate = QDateTime::fromMSecsSinceEpoch(clock.nowMs()).addDays(2).addSecs(3600).toString(Qt::ISODate);
    showPage({1000, 900}, summary);
    const QList<UsageAlert> &alerts = page->connectionArea()->alerts();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].text, "Remaining Traffic: 4.0 GB (96%)");
    EXPECT_EQ(alerts[1].text, "2  days Remaining");
    EXPECT_TRUE(page->connectionArea()->alertColumn()->isVisible());
    // 10 of 100 GB is below the warning limit and "soon" is not a date, so both alerts go, and
    // their column is hidden with them.
    summary.usedGb = 10;
    summary.expiryDate = QStringLiteral("soon");
    page->setSummary(summary);
    EXPECT_TRUE(page->connectionArea()->alerts().isEmpty());
    EXPECT_FALSE(page->connectionArea()->alertColumn()->isVisible());

    // Sets the brand's layout and forces the page's layout at once, so both heights can be read
    // without waiting for the event loop.
    auto heights = [&](const QString &layout) {
        auto branding = std::make_shared<panel::AirportBranding>();
        branding->homeLayout = layout;
        ui::ThemeProvider::instance().setBranding(branding);
        page->layout()->activate();
        return std::pair{page->connectionArea()->height(), nodes()->height()};
    };
    const auto [compactArea, compactPanel] = heights("compact");
    // "compact" splits 4 to 5, so the panel is the taller one.
    EXPECT_GT(compactPanel, compactArea);
    const auto [simpleArea, simplePanel] = heights("simple");
    // "simple" splits 6 to 3, which makes the area twice as high as the panel. The tolerance takes
    // up whole-pixel rounding.
    EXPECT_NEAR(simplePanel * 2, simpleArea, 3);
    const auto [defaultArea, defaultPanel] = heights("other");
    // An unknown name falls back to 5 to 4, so area times 4 equals panel times 5. The
    // multiplication enlarges rounding errors too, hence the wider tolerance.
    EXPECT_NEAR(defaultArea * 4, defaultPanel * 5, 10);
}

TEST_F(HomePageTest, ALowPageShrinksTheButtonBeforeItsAreaScrolls)
{
    // Used traffic and a near expiry bring up alerts, which take height from the button and make
    // the area tight sooner.
    HomeAccountSummary summary;
    summary.totalGb = 100;
    summary.usedGb = 96;
    summary.expiryDate = QDateTime::fromMSecsSinceEpoch(clock.nowMs()).addDays(2).toString(Qt::ISODate);
    showPage({1000, 900}, summary);
    auto *scroll = page->connectionArea()->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);

    struct Case {
        int height;
        double minScale;
        double maxScale;
        bool scrolls;
    };
    // Three stages: at 1000 the button has its full size, at 680 it shrinks and that is enough, at
    // 420 it has reached its smallest scale and the area scrolls. The upper bound of 0.99 proves
    // that the middle stage really shrinks.
    for (const Case &c : {Case{1000, 1.0, 1.0, false}, Case{680, ConnectionArea::kMinFitScale, 0.99, false},
                          Case{420, ConnectionArea::kMinFitScale, ConnectionArea::kMinFitScale, true}}) {
        SCOPED_TRACE(c.height);
        // No layout ties the page to the window, so it must be resized by hand after the window.
        window->resize(1000, c.height);
        page->setGeometry(window->rect());
        QCoreApplication::processEvents();
        // Outside first: the page's layout gives the scroll area its height, and only then can the
        // content inside be laid out. The events after it deliver the resulting resizes, which the
        // scale and the scroll range depend on.
        page->layout()->activate();
        scroll->widget()->layout()->activate();
        QCoreApplication::processEvents();
        EXPECT_GE(button()->scale(), c.minScale);
        EXPECT_LE(button()->scale(), c.maxScale);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
    }
}

TEST_F(HomePageTest, ThreeNodesStayWholeThroughEveryChangeOfTheShellsHomePage)
{
    // The home page as the shell holds it in a window of the default size:
    // beside the sidebar, shown while the nodes still load.
    showPage();
    // Leaves 220 pixels free on the left for the sidebar, so a 1000 wide window gives a page of
    // 780.
    const auto windowOf = [&](int width, int height) {
        window->resize(width, height);
        page->setGeometry(220, 0, width - 220, height);
    };
    windowOf(1000, 720);
    // Loading is pushed into the page by hand, so that the nodes arrive in a page that is already
    // shown and laid out.
    NodeListView loading = binding->nodeListView();
    loading.loading = true;
    page->setNodeList(loading);
    const engine::NodeList list{trojanNode("Demo Shadowsocks", "shadowsocks"), trojanNode("Demo VLESS", "vless"),
                                trojanNode("Demo VMess", "vmess")};
    // One layout can post events that cause another, so several rounds are run before anything is
    // measured.
    const auto settle = [] {
        for (int round = 0; round < 4; ++round)
            QApplication::processEvents();
    };
    settle();

    struct Step {
        const char *name;
        std::function<void()> change;
        // Whether every row fits; a small window's list scrolls instead.
        bool allRowsFit = true;
    };
    // The steps build on each other and cannot be reordered freely: the first toggle connects, the
    // last one disconnects, and each change meets the page as the step before left it.
    const Step steps[] = {
        {"the nodes arrive", [&] { setNodes(list); }},
        {"connected", [&] { runToEnd(controller->toggleConnection()); }},
        {"another node chosen", [&] {
             // The switch waits out its pause on the clock.
             auto choosing = start(nodeList->selectNode(list[2]));
             // The clock is moved on each poll, not once beforehand, because the pause begins only
             // after the core has answered in real time; an earlier advance would be lost.
             ASSERT_TRUE(test::waitUntil([&] {
                 clock.advance(ConnectionController::kConnectNodePause);
                 return choosing->done;
             }, 30s));
             finish(*choosing);
         }},
        {"a taller window", [&] { windowOf(1000, 900); }},
        {"a small window", [&] { windowOf(800, 600); }, false},
        {"the default size again", [&] { windowOf(1000, 720); }},
        {"the light theme", [&] { test::runTask(settings().setThemeMode(settings::AppThemeMode::light)); }},
        {"a new brand", [&] { ui::ThemeProvider::instance().setBranding(std::make_shared<panel::AirportBranding>()); }},
        {"Chinese", [&] { l10n::setAppLocale(QLocale(QLocale::Chinese)); }},
        {"disconnected", [&] { runToEnd(controller->toggleConnection()); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        settle();
        // Checked again after each step, so that rows cannot pass as uncut simply because they are
        // gone.
        ASSERT_EQ(nodes()->model()->rowCount(), 3);
        // The rows that do not show whole, joined one per line; empty when nothing is cut.
        const QString cut = test::cutListRows(*nodes()->list(), page->trafficOverlay()).join('\n');
        if (step.allRowsFit) {
            EXPECT_EQ(cut.toStdString(), "");
        }
        // Holds in the small window too: rows may be scrolled out of sight there, but none may end
        // up under the traffic overlay.
        EXPECT_FALSE(cut.contains("lies under")) << cut.toStdString();
        QListView *shown = nodes()->list();
        // The chosen node is looked up by name because its row can change: the sort moves the last
        // used node to the front.
        const QModelIndexList chosen = nodes()->model()->match(nodes()->model()->index(0), Qt::DisplayRole,
                                                               controller->currentNode()->name, 1, Qt::MatchExactly);
        ASSERT_EQ(chosen.size(), 1);
        // The row's whole rectangle has to lie inside the viewport; a partly visible row fails.
        EXPECT_TRUE(shown->viewport()->rect().contains(shown->visualRect(chosen[0]))) << "the chosen node is in view";
    }
}

} // namespace
} // namespace solvane::connection
