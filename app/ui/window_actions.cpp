#include "ui/window_actions.h"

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
    if (QWindow *handle = widget->window()->windowHandle())
        handle->startSystemMove();
}

} // namespace solvane::ui
