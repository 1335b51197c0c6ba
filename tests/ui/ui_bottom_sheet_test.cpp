/*
 * Opens bottom sheets over a test window and checks where they sit, how tall they may grow and
 * what closes them. BottomSheet::show returns the DialogRoute that carries the sheet, and the
 * tests reach the sheet as that route's body. Geometry is read after processEvents, so that
 * pending layout and resize work is done, while closing is counted straight away on the route's
 * closed signal.
 */
#include "support/ui_test_support.h"
#include "ui/bottom_sheet.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace solvane;
using namespace solvane::ui;

namespace {

class BottomSheetTest : public test::UiTest {};

// A column of lines, each as tall as a label.
QWidget *linesOf(int count)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    for (int i = 0; i < count; ++i)
        layout->addWidget(new QLabel(QStringLiteral("line %1").arg(i)));
    return column;
}

TEST_F(BottomSheetTest, ASheetSitsOnTheBottomEdgeAndTallContentScrolls)
{
    auto window = makeWindow({800, 600});
    struct Case {
        const char *label;
        int lines;
        bool scrolls;
    };
    for (const Case &c : {Case{"short", 2, false}, Case{"tall", 200, true}}) {
        SCOPED_TRACE(c.label);
        DialogRoute *route = BottomSheet::show(window.get(), linesOf(c.lines));
        auto *sheet = qobject_cast<BottomSheet *>(route->body());
        ASSERT_TRUE(sheet);
        QApplication::processEvents();
        const QRect box = sheet->geometry();
        // QRect::bottom() is top + height - 1, so a sheet flush with the 600 px high window ends
        // at 599.
        EXPECT_EQ(box.bottom(), window->height() - 1);
        EXPECT_EQ(box.center().x(), window->rect().center().x());
        EXPECT_LE(box.height(), int(600 * BottomSheet::kMaxHeightFactor));
        // A scroll bar's maximum stays 0 while the content fits; above 0 means the column is
        // taller than the capped sheet.
        EXPECT_EQ(sheet->scrollArea()->verticalScrollBar()->maximum() > 0, c.scrolls);
        if (!c.scrolls) {
            EXPECT_GE(box.height(), sheet->content()->sizeHint().height());
        }
        route->close();
        QApplication::processEvents();
    }
}

TEST_F(BottomSheetTest, AWindowThatShrinksKeepsTheSheetWithinItsShare)
{
    auto window = makeWindow({800, 600});
    DialogRoute *route = BottomSheet::show(window.get(), linesOf(200));
    window->resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(route->body()->geometry().bottom(), 399);
    // 280 is 70% of the new 400 px height: the cap follows the current window, not the one the
    // sheet was opened in.
    EXPECT_LE(route->body()->height(), 280);
    route->close();
}

TEST_F(BottomSheetTest, EscapeATapAboveOrTheContentItselfCloseTheSheet)
{
    auto window = makeWindow({800, 600});
    for (int way = 0; way < 3; ++way) {
        auto *content = new QLabel(QStringLiteral("session"));
        DialogRoute *route = BottomSheet::show(window.get(), content);
        QSignalSpy closed(route, &DialogRoute::closed);
        if (way == 0)
            QTest::keyClick(route, Qt::Key_Escape);
        else if (way == 1)
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(400, 10));
        else
            EXPECT_TRUE(BottomSheet::closeEnclosing(content));
        // Counted before events are processed, so each way of closing must report at once, and
        // only once.
        EXPECT_EQ(closed.count(), 1) << way;
        QApplication::processEvents();
    }
    QLabel outside;
    EXPECT_FALSE(BottomSheet::closeEnclosing(&outside));
}

} // namespace
