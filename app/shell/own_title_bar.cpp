/*
 * Hides the main window's title bar once the page is shown, and shows it again when this object, a
 * child of the page, is destroyed with it.
 */
#include "shell/own_title_bar.h"

#include "shell/main_window.h"
#include "shell/window_title_bar.h"

#include <QEvent>
#include <QWidget>

namespace solvane::shell {

OwnTitleBar::OwnTitleBar(QWidget *page)
    : QObject(page)
    , m_page(page)
{
    page->installEventFilter(this);
}

OwnTitleBar::~OwnTitleBar()
{
    if (m_windowTitleBar)
        m_windowTitleBar->show();
}

bool OwnTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Show) {
        // In any other top-level window the cast gives null and nothing is hidden.
        if (auto *mainWindow = qobject_cast<MainWindow *>(m_page->window())) {
            m_windowTitleBar = mainWindow->titleBar();
            m_windowTitleBar->hide();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace solvane::shell
