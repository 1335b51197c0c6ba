// The frameless window's own title bar and its three buttons, offscreen.
#include "support/ui_test_support.h"
#include "ui/main_window.h"
#include "ui/window_controls.h"
#include "ui/window_title_bar.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane::shell {
namespace {

// Works on a complete main window, so the buttons are tested with the real wiring between title
// bar and window.
class WindowControlsTest : public test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<ui::MainWindow>();
        window->applyWindowOptions(QStringLiteral("Solvane"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The reference belongs to the window's title bar and is good only while the window exists.
    ui::WindowControls &controls() const { return *window->titleBar()->controls(); }

    // Sends the enter or leave event straight to the widget, with no real pointer involved. The
    // event is handled before sendEvent returns, so the hover state can be read on the next line.
    static void hover(QWidget &widget, bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
    }

    std::unique_ptr<ui::MainWindow> window;
};

TEST_F(WindowControlsTest, ThreeCirclesEightApartInTheThirtyEightPixelBar)
{
    EXPECT_EQ(window->titleBar()->height(), 38);
    // Listed from left to right, which the spacing check in the loop relies on.
    const QList<ui::TrafficLightButton *> buttons = {controls().minimiseButton(), controls().maximiseButton(),
                                                 controls().closeButton()};
    const QList<QColor> colours = {QColor("#FFBD2E"), QColor("#28C840"), QColor("#FF5F57")};
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->size(), QSize(12, 12));
        EXPECT_EQ(buttons[i]->color(), colours[i]);
        if (i > 0) {
            // QRect::right() is the last pixel inside, one less than x plus width. A 12 px button
            // at 0 ends at 11, and with the next one at 20 the gap is 20 - 11 - 1 = 8.
            EXPECT_EQ(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1, 8);
        }
    }
    const QRect closeInBar(controls().closeButton()->mapTo(window->titleBar(), QPoint()), QSize(12, 12));
    // The same correction applies at the edge: in a bar of width W the button's last pixel is at W
    // - 13, which leaves 12.
    EXPECT_EQ(window->titleBar()->width() - closeInBar.right() - 1, 12) << "12 px padding at the right";
}

TEST_F(WindowControlsTest, GlyphsShowWhileThePointerIsOverTheGroup)
{
    EXPECT_FALSE(controls().isHovered());
    hover(controls(), true);
    EXPECT_TRUE(controls().isHovered());
    auto *close = controls().closeButton();
    // The glyphs fade in, so the picture has to wait for full opacity. The hover state itself
    // changes at once.
    ASSERT_TRUE(test::waitUntil([&] { return close->glyphOpacity() == 1.0; }));
    const QImage shown = test::grabImage(*close);
    hover(controls(), false);
    EXPECT_FALSE(controls().isHovered());
    ASSERT_TRUE(test::waitUntil([&] { return close->glyphOpacity() == 0.0; }));
    const QImage hidden = test::grabImage(*close);
    // For a 12 px button this is pixel (6, 6), where the strokes of the cross meet.
    EXPECT_NE(shown.pixelColor(close->width() / 2, close->height() / 2),
              hidden.pixelColor(close->width() / 2, close->height() / 2))
        << "the cross darkens the centre";
}

// With a tray to come back from (the close guard is on) the red button only
// hides; without one it asks the window to close, which the window's
// lifecycle answers with a quit.
TEST_F(WindowControlsTest, RedButtonHidesOnlyWhereATrayCanBringTheWindowBack)
{
    // Set up before the first click, since a spy counts only the signals sent after it was made.
    QSignalSpy closeRequests(window.get(), &ui::MainWindow::closeRequested);
    window->setCloseIntercepted(true);
    QTest::mouseClick(controls().closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closeRequests.count(), 0) << "hiding is not a close request";

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The same click now takes the other path. The window disappears in both cases, so the signal
    // count is what tells hiding from closing.
    window->setCloseIntercepted(false);
    QTest::mouseClick(controls().closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closeRequests.count(), 1);
}

TEST_F(WindowControlsTest, TheBarTogglesMaximise)
{
    window->showMaximized();
    ASSERT_TRUE(test::waitUntil([&] { return window->isMaximized(); }));
    // Height 19 is the middle of the 38 px bar, and 200 from the left keeps clear of the buttons
    // at the right end.
    QTest::mouseDClick(window->titleBar(), Qt::LeftButton, {}, QPoint(200, 19));
    EXPECT_FALSE(window->isMaximized());

    // One button serves both directions: the first click maximises and the second restores.
    QTest::mouseClick(controls().maximiseButton(), Qt::LeftButton);
    EXPECT_TRUE(window->isMaximized());
    QTest::mouseClick(controls().maximiseButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isMaximized());
}

TEST_F(WindowControlsTest, ScreenshotsInLightAndDark)
{
    const QString dir = QStringLiteral(SOLVANE_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    for (const auto &[mode, name] : {std::pair{settings::AppThemeMode::light, "light"}, std::pair{settings::AppThemeMode::dark, "dark"}}) {
        useTheme(mode);
        // The glyphs are drawn only while hovered, so the pointer is put over the group before
        // each picture is taken.
        hover(controls(), true);
        ASSERT_TRUE(test::waitUntil([&] { return controls().closeButton()->glyphOpacity() == 1.0; }));
        const QImage bar = test::grabImage(*window->titleBar());
        // Four times larger, so the glyphs can be looked at.
        const QRect corner(bar.width() - 120, 0, 120, bar.height());
        // At one image pixel per point, the 120 by 38 corner becomes 480 by 152.
        EXPECT_TRUE(bar.copy(corner).scaled(corner.size() * 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .save(dir + "/window-controls-" + name + ".png"));
        EXPECT_TRUE(test::grabImage(*window).save(dir + "/window-title-bar-" + name + ".png"));
        // Ends the hover so that the next round fades the glyphs in again under its own theme.
        hover(controls(), false);
    }
}

} // namespace
} // namespace solvane::shell
