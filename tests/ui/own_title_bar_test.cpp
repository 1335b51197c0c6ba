// Pages with a title bar of their own hide the window's while they are shown,
// also while one replaces another the way the start-up gate swaps its screens.
#include "ui/main_window.h"
#include "ui/own_title_bar.h"
#include "ui/window_title_bar.h"

#include <QApplication>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace solvane::test {
namespace {

QWidget *pageWithOwnBar()
{
    auto *page = new QWidget;
    new ui::OwnTitleBar(page);
    return page;
}

TEST(OwnTitleBarTest, TheWindowsBarShowsOnlyOnceNoShownPageBringsItsOwn)
{
    ui::MainWindow window;
    auto *stack = new QStackedWidget;
    window.setRootView(stack);
    QWidget *login = pageWithOwnBar();
    stack->addWidget(login);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.titleBar()->isHidden());

    // The shell comes in first and the login page goes afterwards.
    QWidget *shellPage = pageWithOwnBar();
    stack->addWidget(shellPage);
    stack->setCurrentWidget(shellPage);
    delete login;
    QApplication::processEvents();
    EXPECT_TRUE(window.titleBar()->isHidden()) << "the shell still brings its own";

    // Into the tray and back: the page is still the one shown.
    window.hide();
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.titleBar()->isHidden());

    // A plain page in its place brings the window's bar back.
    auto *plain = new QWidget;
    stack->addWidget(plain);
    stack->setCurrentWidget(plain);
    QApplication::processEvents();
    EXPECT_FALSE(window.titleBar()->isHidden());
    delete shellPage;
    EXPECT_FALSE(window.titleBar()->isHidden());
}

} // namespace
} // namespace solvane::test
