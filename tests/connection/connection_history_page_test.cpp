// The history page and its session sheet over the settings' stored history.

#include "connection/connection_history_page.h"
#include "connection/session_card_delegate.h"
#include "connection/session_formatting.h"
#include "connection/session_history_model.h"
#include "connection/session_log_sheet.h"
#include "l10n/app_locale.h"
#include "support/ui_test_support.h"
#include "ui/bottom_sheet.h"
#include "ui/dialogs.h"
#include "ui/gradient_button.h"
#include "ui/pressable_area.h"
#include "ui/toast.h"

#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QTest>

namespace solvane::connection {
namespace {

using settings::SettingsService;

// Leaves server, port, protocol, network and access log unset, so the sheet has nothing to show
// for them. A duration of 0 counts as no duration.
settings::SessionRecord signedInRecord(const QString &node, qint64 seconds)
{
    settings::SessionRecord record;
    record.date = QDateTime(QDate(2026, 3, 14), QTime(9, 5));
    record.node = node;
    record.uploadMb = 1.5;
    record.downloadMb = 2048;
    record.durationSeconds = seconds;
    return record;
}

// Builds on the signed-in record and fills in the fields that one leaves out, so the two together
// cover a full sheet and a sparse one.
settings::SessionRecord freeModeRecord()
{
    settings::SessionRecord record = signedInRecord(QStringLiteral("Free HK"), 61);
    record.server = QStringLiteral("hk.example.test");
    record.port = 8443;
    record.protocol = QStringLiteral("vless");
    record.network = QStringLiteral("ws");
    // The two entries differ in route and in ts, one of them 0, so the formatted access log has to
    // cope with both kinds.
    record.setAccessLog(util::Json::array({util::Json{{"dest", "a.test:443"}, {"out", "proxy"}, {"ts", 0}},
                                           util::Json{{"dest", "b.test:80"}, {"out", "direct"}, {"ts", 1700000000}}}));
    return record;
}

// Each test drives the real page with mouse and keyboard, then compares two views of the same
// history: what the settings hold and what the list model shows. The settings change first and the
// page follows later, so tests wait before they read the page.
class ConnectionHistoryPageTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The tests look up rows and toasts by their English text, so the locale is fixed before
        // the page is built.
        l10n::setAppLocale(QLocale(QLocale::English));
        window = makeWindow({800, 600});
        page = new ConnectionHistoryPage(window.get());
        // No layout sizes the page, so it gets the window's rectangle by hand. Clicks are aimed
        // through visualRect, which needs a list with a real size.
        page->setGeometry(window->rect());
        page->show();
    }

    // Adds the sessions oldest first, because each added session goes to the front of the history.
    // Walking the list backwards makes stored order equal the argument: for Tokyo, Osaka, Seoul it
    // adds Seoul, Osaka, Tokyo.
    void store(const QList<settings::SessionRecord> &newestFirst)
    {
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
            test::runTask(settings().addSession(*it));
        // Lets pending events reach the page, so callers can use row positions at once.
        QApplication::processEvents();
    }

    QStringList shownNodes() const
    {
        QStringList nodes;
        for (int row = 0; row < page->model()->rowCount(); ++row)
            nodes << page->model()->index(row).data().toString();
        return nodes;
    }

    // Reads the settings directly, past the model, so a test can tell a finished delete from one
    // the page has not shown yet.
    QStringList storedNodes() const
    {
        QStringList nodes;
        for (const settings::SessionRecord &record : settings().sessionHistory())
            nodes << record.node;
        return nodes;
    }

    // Opens the sheet of a row with a click on its card.
    SessionLogSheet *openSheet(int row)
    {
        // The card's rectangle is in viewport coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        const QRect card = page->list()->visualRect(page->model()->index(row));
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, card.topLeft() + QPoint(30, 20));
        // Yields null when no dialog is open or its body is something else, so callers assert the
        // result before using it.
        ui::DialogRoute *route = ui::DialogRoute::topmost(window.get());
        auto *sheet = route ? qobject_cast<ui::BottomSheet *>(route->body()) : nullptr;
        return sheet ? qobject_cast<SessionLogSheet *>(sheet->content()) : nullptr;
    }

    // Sharing its name with the settings namespace does no harm: before a double colon, C++ looks
    // up only namespaces and types, so settings::SessionRecord still resolves inside the class.
    static SettingsService &settings() { return SettingsService::instance(); }

    // Owns the page too, which is created as its child and never deleted here.
    std::unique_ptr<QWidget> window;
    ConnectionHistoryPage *page = nullptr;
};

TEST_F(ConnectionHistoryPageTest, CardsFollowTheStoredHistoryNewestFirst)
{
    EXPECT_TRUE(page->showsEmptyBox());
    EXPECT_TRUE(page->clearAllButton()->isHidden());

    store({signedInRecord("Tokyo", 3600), signedInRecord("Osaka", 0), signedInRecord("Seoul", 59)});
    EXPECT_FALSE(page->showsEmptyBox());
    EXPECT_FALSE(page->clearAllButton()->isHidden());
    EXPECT_EQ(shownNodes(), (QStringList{"Tokyo", "Osaka", "Seoul"}));
    // A card without a duration is a line shorter.
    const int withDuration = page->list()->visualRect(page->model()->index(0)).height();
    // Osaka was stored with 0 seconds, Tokyo with 3600.
    const int without = page->list()->visualRect(page->model()->index(1)).height();
    EXPECT_LT(without, withDuration);
}

TEST_F(ConnectionHistoryPageTest, ClearAllAsksFirstAndClearsOnlyOnConfirm)
{
    store({signedInRecord("Tokyo", 10), signedInRecord("Osaka", 10)});
    // Cancel runs first, since it must leave both sessions for the confirming pass. Comparing with
    // confirm lets one condition serve both: false needs a filled history and a filled page, true
    // needs both empty.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        page->clearAllButton()->activate();
        ui::DialogRoute *route = ui::DialogRoute::topmost(window.get());
        auto *dialog = route ? qobject_cast<ui::ConfirmDialog *>(route->body()) : nullptr;
        ASSERT_TRUE(dialog);
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        // The route has to be gone before the next pass, or topmost could return the old dialog.
        ASSERT_TRUE(test::waitUntil([&] { return !ui::DialogRoute::topmost(window.get()); }));
        // The page follows once the history's file is written.
        ASSERT_TRUE(test::waitUntil(
            [&] { return settings().sessionHistory().isEmpty() == confirm && page->showsEmptyBox() == confirm; }));
    }
    EXPECT_TRUE(page->showsEmptyBox());
    EXPECT_TRUE(shownNodes().isEmpty());
}

TEST_F(ConnectionHistoryPageTest, TheHoverButtonAndTheDeleteKeyRemoveOneCard)
{
    store({signedInRecord("Tokyo", 10), signedInRecord("Osaka", 10), signedInRecord("Seoul", 10)});
    const QRect middle = page->list()->visualRect(page->model()->index(1));
    // The pointer moves onto the card first, because the delete button belongs to the hovered
    // card.
    QTest::mouseMove(page->list()->viewport(), middle.center());
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {},
                      SessionCardDelegate::deleteButtonRect(middle).center());
    ASSERT_TRUE(test::waitUntil([&] {
        return storedNodes() == QStringList{"Tokyo", "Seoul"} && shownNodes() == QStringList{"Tokyo", "Seoul"};
    }));
    EXPECT_EQ(shownNodes(), (QStringList{"Tokyo", "Seoul"}));
    EXPECT_FALSE(ui::DialogRoute::topmost(window.get())) << "a delete opens no sheet";

    page->list()->setFocus();
    // Osaka is gone by now, so row 1 is Seoul.
    page->list()->setCurrentIndex(page->model()->index(1));
    QTest::keyClick(page->list(), Qt::Key_Delete);
    ASSERT_TRUE(test::waitUntil([&] { return storedNodes() == QStringList{"Tokyo"} && shownNodes() == QStringList{"Tokyo"}; }));
}

TEST_F(ConnectionHistoryPageTest, QuickDeletesRemoveExactlyTheCardsClicked)
{
    // Four cards make a delete by stale row number visible: removing rows 1, 2 and 1 from a
    // shrinking list would take Osaka, Taipei and Seoul and leave Tokyo alone.
    store({signedInRecord("Tokyo", 10), signedInRecord("Osaka", 10), signedInRecord("Seoul", 10),
           signedInRecord("Taipei", 10)});
    page->list()->setFocus();
    // Each key goes in before the first delete's file is written, so the
    // cards still stand where they stood: the second names Seoul, and the
    // third Osaka again, which is gone already.
    for (const int row : {1, 2, 1}) {
        page->list()->setCurrentIndex(page->model()->index(row));
        QTest::keyClick(page->list(), Qt::Key_Delete);
    }
    // Read without waiting: the settings have dropped both sessions before the page catches up.
    EXPECT_EQ(storedNodes(), (QStringList{"Tokyo", "Taipei"}));
    ASSERT_TRUE(test::waitUntil([&] { return shownNodes() == QStringList{"Tokyo", "Taipei"}; }));
    // Checked again once the page has followed, so a late write can neither restore a session nor
    // take another.
    EXPECT_EQ(storedNodes(), (QStringList{"Tokyo", "Taipei"}));
}

TEST_F(ConnectionHistoryPageTest, EveryCopyActionCopiesItsTextClosesTheSheetAndSaysSo)
{
    const settings::SessionRecord record = freeModeRecord();
    store({record});
    QStringList toasts;
    QObject::connect(&ui::ToastMessenger::of(window.get()), &ui::ToastMessenger::toastShown,
                     [&](const QString &m) { toasts << m; });
    // Holds a getter and not a widget, because every case opens a new sheet and the target exists
    // only then.
    struct Case {
        const char *label;
        ui::PressableArea *(SessionLogSheet::*target)() const;
        QString expected;
    };
    const QList<Case> cases{
        {"copy button", &SessionLogSheet::copyAllButton, sessionFullText(record)},
        {"session log box", &SessionLogSheet::sessionLogBox, buildSessionLog(record)},
        {"accessed domains icon", &SessionLogSheet::accessLogCopyButton, formatAccessLog(*record.accessLog())},
        {"accessed domains box", &SessionLogSheet::accessLogBox, formatAccessLog(*record.accessLog())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The last two cases expect the same text, so without clearing, the third copy could make
        // the fourth pass.
        QGuiApplication::clipboard()->clear();
        SessionLogSheet *sheet = openSheet(0);
        ASSERT_TRUE(sheet);
        ui::PressableArea *target = (sheet->*c.target)();
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expected);
        // The next openSheet clicks the list and reads the topmost route, so this sheet must be
        // gone first.
        ASSERT_TRUE(test::waitUntil([&] { return !ui::DialogRoute::topmost(window.get()); }));
    }
    ASSERT_TRUE(test::waitUntil([&] { return toasts.size() >= 1; }));
    EXPECT_EQ(toasts.first(), "Copied to clipboard");
}

TEST_F(ConnectionHistoryPageTest, TheSheetShowsOnlyTheRowsARecordCarries)
{
    store({freeModeRecord(), signedInRecord("Tokyo", 0)});
    SessionLogSheet *free = openSheet(0);
    ASSERT_TRUE(free);
    ASSERT_TRUE(free->rowValue("Server"));
    EXPECT_EQ(free->rowValue("Server")->text(), "hk.example.test:8443");
    EXPECT_EQ(free->rowValue("Transport")->text(), "ws");
    EXPECT_EQ(free->rowValue("Duration")->text(), "1m 1s");
    // 1.5 MB up and 2048 MB down make 2049.5 MB; divided by 1024 that is about 2.001, shown as
    // 2.00 GB.
    EXPECT_EQ(free->rowValue("Total")->text(), "2.00 GB");
    EXPECT_TRUE(free->accessLogBox());
    // Closed and processed before the second click, so that openSheet finds the new sheet on top.
    ui::DialogRoute::topmost(window.get())->close();
    QApplication::processEvents();

    SessionLogSheet *signedIn = openSheet(1);
    ASSERT_TRUE(signedIn);
    // A missing field gives no row at all, hence a null label instead of an empty one. Duration is
    // among them because the record holds 0 seconds.
    for (const char *absent : {"Server", "Protocol", "Transport", "Duration"})
        EXPECT_FALSE(signedIn->rowValue(absent)) << absent;
    EXPECT_EQ(signedIn->rowValue("Node")->text(), "Tokyo");
    EXPECT_EQ(signedIn->rowValue("Date")->text(), "2026-03-14 09:05");
    EXPECT_FALSE(signedIn->accessLogBox());
    EXPECT_FALSE(signedIn->accessLogCopyButton());
}

} // namespace
} // namespace solvane::connection
