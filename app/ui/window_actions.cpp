/*
 * Turns requests from child widgets into calls on their top-level window, choosing between
 * restore, maximise, hide and close by the window's state at that moment; no state is kept here.
 */
#include "ui/window_actions.h"

#include "ui/main_window.h"

#include <QWidget>
#include <QWindow>

namespace solvane::ui {

void showMainWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();
}

void hideMainWindow(QWidget *widget) { widget->window()->hide(); }

void hideOrCloseMainWindow(QWidget *widget)
{
    // The cast gives null for a window that is not a MainWindow, which then takes the hiding
    // branch.
    auto *main = qobject_cast<MainWindow *>(widget->window());
    if (main && !main->isCloseIntercepted())
        main->close();
    else
        hideMainWindow(widget);
}

void minimizeMainWindow(QWidget *widget) { widget->window()->showMinimized(); }

void toggleMaximize(QWidget *widget)
{
    QWidget *window = widget->window();
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void startWindowDrag(QWidget *widget)
{
    // There is no handle before the native window exists; the request is then dropped.
    if (QWindow *handle = widget->window()->windowHandle())
        handle->startSystemMove();
}

} // namespace solvane::ui
