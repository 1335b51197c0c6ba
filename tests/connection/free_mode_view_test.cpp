// The free-mode screen's widgets offscreen, over the real controller.

#include "connection/free_mode_fixture.h"

#include "connection/connection_history_page.h"
#include "connection/displayed_latency.h"
#include "connection/driftmoor.h"
#include "connection/free_connect_tab.h"
#include "connection/free_latency_style.h"
#include "connection/free_mode_widgets.h"
#include "connection/free_node_list_model.h"
#include "connection/free_route_switch.h"
#include "connection/free_status_card.h"
#include "connection/free_subscription_flows.h"
#include "connection/subscription_dialog.h"
#include "connection/subscription_manager_sheet.h"
#include "diagnostics/error_hooks.h"
#include "l10n/app_locale.h"
#include "ui/dialog_route.h"
#include "ui/gradient_button.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace solvane::connection {
namespace {

using Kind = FreeModeNoticeKind;

// Puts a real window around the fixture. A test calls openScreen to move the controller into a
// screen, and from then on reaches it through state().
class FreeModeViewTest : public test::FreeModeTest {
protected:
    void SetUp() override
    {
        FreeModeTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 720);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first: its screen may own the controller, which refers to the engine
        // service that the base TearDown destroys.
        window.reset();
        FreeModeTest::TearDown();
    }

    // The screen over the fixture's controller, which it takes over.
    Driftmoor &openScreen()
    {
        // release leaves the fixture's controller null, so this can be called once per test. The
        // fixture's subscriptions object keeps working on the same controller, which is how
        // addSubscription reaches the screen.
        screen = new Driftmoor(controller.release(), {}, [] { return QCoro::Task<>(); }, window.get());
        screen->resize(window->size());
        screen->show();
        return *screen;
    }
    // Works before and after openScreen, whichever of the two owns the controller at the time.
    FreeModeController &state() const { return screen ? screen->controller() : *controller; }

    template<typename Body>
    Body *openBody() const
    {
        // Looks at the topmost route alone and gives null when there is none or its body is of
        // another type, so it can be polled until the right dialog appears.
        ui::DialogRoute *route = ui::DialogRoute::topmost(window.get());
        return route ? qobject_cast<Body *>(route->body()) : nullptr;
    }
    template<typename Body>
    Body *findOpen() const
    {
        // Searches the whole window and takes the last match, so that an earlier sheet not yet
        // deleted doesn't hide the one just opened.
        const QList<Body *> found = window->findChildren<Body *>();
        return found.isEmpty() ? nullptr : found.last();
    }

    std::unique_ptr<QWidget> window;
    Driftmoor *screen = nullptr;
};

// The cases sit on both sides of each edge: 99 has four bars and 100 three, 199 is green and 200
// amber, 299 amber and 300 red. -1 stands for a failed measurement and lights no bar.
TEST(FreeLatencyStyleTest, BandsOfColourAndBars)
{
    struct Case {
        int displayed;
        QColor color;
        int bars;
        const char *text;
    };
    const QColor green(0x22, 0xC5, 0x5E), amber(0xF5, 0x9E, 0x0B), red(0xEF, 0x44, 0x44), failure(0xF4, 0x43, 0x36);
    const Case cases[] = {
        {-1, failure, 0, "Timeout"}, {1, green, 4, "1ms"},     {99, green, 4, "99ms"},   {100, green, 3, "100ms"},
        {150, green, 3, "150ms"},    {199, green, 3, "199ms"}, {200, amber, 2, "200ms"}, {250, amber, 2, "250ms"},
        {299, amber, 2, "299ms"},    {300, red, 1, "300ms"},   {1200, red, 1, "1200ms"},
    };
    // This test has no fixture to set the locale, and the expected texts are English.
    l10n::setAppLocale(QLocale(QLocale::English));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.displayed);
        const FreeLatencyStyle style = FreeLatencyStyle::of(c.displayed);
        EXPECT_EQ(style.color, c.color);
        EXPECT_EQ(style.litBars, c.bars);
        EXPECT_EQ(style.text, c.text);
    }
    // The multiplier applies before the bands; a measured 0 shows as 1 ms.
    EXPECT_EQ(scaledLatency(0, 1.0), 1);
    // 120 times 2.5 is 300, the first value of the red band; unscaled, 120 would light three bars.
    EXPECT_EQ(FreeLatencyStyle::of(*scaledLatency(120, 2.5)).litBars, 1);
}

TEST_F(FreeModeViewTest, OpensOnTheToolsTabAndTheHeaderShowsWhatApplies)
{
    Driftmoor &driftmoor = openScreen();
    EXPECT_EQ(driftmoor.tabIndex(), Driftmoor::toolsTab);
    EXPECT_NE(qobject_cast<ConnectionHistoryPage *>(driftmoor.tabBody(Driftmoor::historyTab)), nullptr);
    EXPECT_EQ(state().routeMode(), engine::RouteMode::rule);
    driftmoor.setTabIndex(Driftmoor::connectTab);
    FreeConnectTab &tab = *driftmoor.connectTabView();
    // The screen may still be loading when it opens, and that would show the loading form instead
    // of the empty one.
    ASSERT_TRUE(test::waitUntil([&] { return !state().isLoadingSubscriptions(); }));

    // isVisibleTo asks whether a button would show if the tab did, so the result doesn't depend on
    // the window being on screen.
    EXPECT_EQ(tab.listForm(), FreeConnectTab::ListForm::empty);
    EXPECT_FALSE(tab.latencyButton()->isVisibleTo(&tab));
    EXPECT_FALSE(tab.manageButton()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.addButton()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.refreshButton()->isVisibleTo(&tab));

    // With no subscription stored, loading decides between the two forms, and the spinner takes
    // the refresh button's place.
    state().setLoadingSubscriptions(true);
    EXPECT_EQ(tab.listForm(), FreeConnectTab::ListForm::loading);
    EXPECT_TRUE(tab.refreshSpinner()->isVisibleTo(&tab));
    EXPECT_FALSE(tab.refreshButton()->isVisibleTo(&tab));
    state().setLoadingSubscriptions(false);

    // The form is checked without a wait: the list must be up to date by the time the add has
    // finished.
    addSubscription(QStringLiteral("/a"), trojanLink(QStringLiteral("Node"), 1));
    EXPECT_EQ(tab.listForm(), FreeConnectTab::ListForm::groups);
    EXPECT_TRUE(tab.latencyButton()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.manageButton()->isVisibleTo(&tab));
    EXPECT_EQ(tab.model().groupCount(), 1);
}

TEST_F(FreeModeViewTest, SameNameNodesInTwoGroupsAreBothMarkedAndGroupsCollapse)
{
    Driftmoor &driftmoor = openScreen();
    FreeConnectTab &tab = *driftmoor.connectTabView();
    addSubscription(QStringLiteral("/a"), trojanLink(QStringLiteral("Same"), 1) + "\n" + trojanLink(QStringLiteral("Other"), 2));
    addSubscription(QStringLiteral("/b"), trojanLink(QStringLiteral("Same"), 3));
    const FreeNodeListModel &model = tab.model();
    // header, Same, Other, header, Same, disclaimer
    ASSERT_EQ(model.rowCount(), 6);
    // Nothing was tapped yet, so the first node added has become the selection by itself. The
    // model marks rows by name, which is why row 4 is marked along with row 1.
    EXPECT_EQ(state().selectedNode()->name, "Same");
    EXPECT_TRUE(model.isSelected(1));
    EXPECT_FALSE(model.isSelected(2));
    EXPECT_TRUE(model.isSelected(4));

    // Tapping the second "Same" changes nothing: names are compared.
    tab.activateRow(4);
    // The port tells the two apart: 1 is the node of the first group, 3 that of the second.
    EXPECT_EQ(state().selectedNode()->port, 1);

    // Row 0 is the first header. Collapsing hides its two nodes but keeps the header, so 6 rows
    // become 4, and the second tap brings them back.
    tab.activateRow(0);
    EXPECT_TRUE(model.groupAt(0).collapsed);
    EXPECT_EQ(model.rowCount(), 4);
    tab.activateRow(0);
    EXPECT_EQ(model.rowCount(), 6);
}

TEST_F(FreeModeViewTest, ALatencyResultRepaintsItsRowAlone)
{
    Driftmoor &driftmoor = openScreen();
    FreeConnectTab &tab = *driftmoor.connectTabView();
    addSubscription(QStringLiteral("/a"), trojanLink(QStringLiteral("A"), 1) + "\n" + trojanLink(QStringLiteral("B"), 2));
    const QString id = service().userSubscriptions().first().id;
    // A copy of the node, handed back later to say which node was measured.
    const engine::ProxyNode b = service().nodesBySubscriptionId().value(id).at(1);
    // The spies start after the subscription is added, so the model changes of adding it aren't
    // counted.
    QSignalSpy changed(&tab.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&tab.model(), &QAbstractItemModel::modelReset);

    // Storing and announcing are separate steps: the service keeps the value, then the controller
    // names the node whose row is to be repainted. Node 1 of the first group is row 2, since the
    // header takes row 0.
    ASSERT_TRUE(service().setKeptNodeLatency(id, 1, b, 150));
    state().reportNodeLatency(id, 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), 2);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(tab.model().nodeAt(2).latencyMs, 150);

    // A node that is no longer there takes no result.
    engine::ProxyNode gone = b;
    // A measurement can end after the list has changed, so id, index and node must all still
    // match. The three calls break one each: another server at the same place, index 7 in a list
    // of two, and an unknown id.
    gone.server = QStringLiteral("192.0.2.99");
    EXPECT_FALSE(service().setKeptNodeLatency(id, 1, gone, 5));
    EXPECT_FALSE(service().setKeptNodeLatency(id, 7, b, 5));
    EXPECT_FALSE(service().setKeptNodeLatency(QStringLiteral("removed"), 1, b, 5));
}

TEST_F(FreeModeViewTest, TheButtonIsDisabledWhileBusyButRowsAndTheSwitchStillReact)
{
    Driftmoor &driftmoor = openScreen();
    FreeConnectTab &tab = *driftmoor.connectTabView();
    addSubscription(QStringLiteral("/a"), trojanLink(QStringLiteral("A"), 1) + "\n" + trojanLink(QStringLiteral("B"), 2));
    EXPECT_TRUE(tab.statusCard()->button()->isEnabled());

    // Detached, so the test goes on while the connection is being made. The manual clock stands
    // still until runUntil below, which gives the checks a steady busy state.
    diagnostics::runDetached(state().toggleConnection());
    ASSERT_TRUE(state().isBusy());
    EXPECT_FALSE(tab.statusCard()->button()->isEnabled());
    EXPECT_EQ(tab.statusCard()->statusText(), "Connecting...");
    // Row 2 is B, after the header and A. The selection moves at once, even in the middle of
    // connecting.
    tab.activateRow(2);
    EXPECT_EQ(state().selectedNode()->name, "B");
    // Set on the controller rather than on the switch, to show that the switch follows the state.
    state().setRouteMode(engine::RouteMode::global);
    EXPECT_EQ(tab.routeSwitch()->mode(), engine::RouteMode::global);

    // The fixture's runUntil moves the manual clock; test::waitUntil would leave it where it is.
    ASSERT_TRUE(runUntil([&] { return !state().isBusy(); }));
    EXPECT_TRUE(state().isConnected());
    EXPECT_EQ(tab.statusCard()->statusText(), "Connected");
    EXPECT_EQ(tab.statusCard()->button()->text(), "Disconnect");
}

TEST_F(FreeModeViewTest, TheAddDialogIsPrefilledOnlyFromValidTextAndRefusesWhatCannotBeAdded)
{
    Driftmoor &driftmoor = openScreen();
    struct Prefill {
        const char *clipboard;
        const char *prefill;
    };
    // Spaces around a link are trimmed, and a share link counts as well as a web address. Plain
    // words and ftp leave the field empty.
    const Prefill prefills[] = {
        {"  https://sub.example.com/s?token=1  ", "https://sub.example.com/s?token=1"},
        {"trojan://pw@127.0.0.1:1#Node", "trojan://pw@127.0.0.1:1#Node"},
        {"hello there", ""},
        {"ftp://files.example.com/list", ""},
    };
    for (const Prefill &p : prefills) {
        SCOPED_TRACE(p.clipboard);
        QApplication::clipboard()->setText(QString::fromUtf8(p.clipboard));
        diagnostics::runDetached(addSubscriptionFromDialog(&driftmoor, driftmoor.subscriptions()));
        // Taken without a wait, so the dialog has to be open as soon as the detached flow returns
        // control.
        SubscriptionDialog *dialog = openBody<SubscriptionDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->urlField()->text(), p.prefill);
        // Closed each round, so that the next openBody can't find the dialog of the previous text.
        ui::DialogRoute::enclosing(dialog)->close();
        QCoreApplication::processEvents();
    }

    // An empty URL keeps the dialog open; ftp is refused with a toast.
    QApplication::clipboard()->clear();
    // With the clipboard cleared the URL field starts empty, which the first confirm relies on.
    diagnostics::runDetached(addSubscriptionFromDialog(&driftmoor, driftmoor.subscriptions()));
    SubscriptionDialog *dialog = openBody<SubscriptionDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->activate();
    // The same pointer means that the dialog stayed open, not that a new one took its place.
    ASSERT_EQ(openBody<SubscriptionDialog>(), dialog);
    dialog->urlField()->setText(QStringLiteral("ftp://files.example.com/list"));
    dialog->confirmButton()->activate();
    // The refusal comes as a notice from the controller, possibly after the dialog has gone, hence
    // the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !notices.isEmpty(); }));
    // Comparing the whole list also shows that confirming the empty URL raised no notice of its
    // own.
    EXPECT_EQ(notices, (QList<Notice>{{Kind::error, QStringLiteral("Operation failed: Invalid URL")}}));
    EXPECT_TRUE(service().userSubscriptions().isEmpty());
}

TEST_F(FreeModeViewTest, TheSheetRenamesAndDeletesWithoutAsking)
{
    Driftmoor &driftmoor = openScreen();
    addSubscription(QStringLiteral("/a"), trojanLink(QStringLiteral("A"), 1), QStringLiteral("First"));
    addSubscription(QStringLiteral("/b"), trojanLink(QStringLiteral("B"), 2), QStringLiteral("Second"));

    // Edit closes the sheet and opens the dialog in edit mode; an empty name gives the host.
    diagnostics::runDetached(showSubscriptionManager(&driftmoor, driftmoor.subscriptions()));
    // Searched for by type in the window, unlike the dialogs, which are read from the topmost
    // route.
    SubscriptionManagerSheet *sheet = findOpen<SubscriptionManagerSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->rowCount(), 2);
    sheet->editButton(0)->click();
    SubscriptionDialog *dialog = nullptr;
    // The dialog comes some time after the click, so the condition looks it up on each try and
    // leaves the pointer in dialog.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = openBody<SubscriptionDialog>()) != nullptr; }));
    // Edit mode changes only the name, so there is no URL field at all.
    EXPECT_EQ(dialog->urlField(), nullptr);
    EXPECT_EQ(dialog->nameField()->text(), "First");
    dialog->nameField()->clear();
    dialog->confirmButton()->activate();
    // The lists come from the loopback server, so the host that replaces the empty name is
    // 127.0.0.1.
    ASSERT_TRUE(test::waitUntil([&] { return service().userSubscriptions().first().name == "127.0.0.1"; }));

    // Delete asks nothing and closes the sheet.
    diagnostics::runDetached(showSubscriptionManager(&driftmoor, driftmoor.subscriptions()));
    // A QPointer turns null if closing deletes the sheet, so the wait below can accept a deleted
    // sheet as well as a hidden one.
    QPointer<SubscriptionManagerSheet> second = findOpen<SubscriptionManagerSheet>();
    ASSERT_TRUE(second);
    second->deleteButton(1)->click();
    // Checked right after the click with no wait, so the deletion is done within it. Row 1 was
    // "Second", which leaves the renamed first subscription.
    EXPECT_EQ(service().userSubscriptions().size(), 1);
    EXPECT_EQ(service().userSubscriptions().first().name, "127.0.0.1");
    ASSERT_TRUE(test::waitUntil([&] { return !second || !second->isVisible(); }));
    // No route is left over, so neither the sheet nor a question about the deletion is still open.
    EXPECT_EQ(ui::DialogRoute::topmost(window.get()), nullptr);
}

} // namespace
} // namespace solvane::connection
