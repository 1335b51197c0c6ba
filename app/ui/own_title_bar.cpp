#include "ui/own_title_bar.h"

#include "ui/main_window.h"
#include "ui/window_title_bar.h"

#include <QEvent>
#include <QWidget>

namespace solvane::ui {
namespace {

// How many shown pages keep the window's title bar hidden: one page replaces
// another by showing first and going later, so the last one to go decides.
constexpr const char *kHidingPages = "solvaneHidingPages";

void addHidingPage(QWidget *titleBar, int change)
{
    const int pages = qMax(0, titleBar->property(kHidingPages).toInt() + change);
    titleBar->setProperty(kHidingPages, pages);
    titleBar->setVisible(pages == 0);
}

} // namespace

OwnTitleBar::OwnTitleBar(QWidget *page)
    : QObject(page)
    , m_page(page)
{
    page->installEventFilter(this);
}

OwnTitleBar::~OwnTitleBar() { release(); }

void OwnTitleBar::release()
{
    if (m_windowTitleBar)
        addHidingPage(m_windowTitleBar, -1);
    m_windowTitleBar = nullptr;
}

bool OwnTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Show && !m_windowTitleBar) {
        if (auto *mainWindow = qobject_cast<MainWindow *>(m_page->window())) {
            m_windowTitleBar = mainWindow->titleBar();
            addHidingPage(m_windowTitleBar, +1);
        }
    } else if (watched == m_page && event->type() == QEvent::Hide && m_page->isHidden()) {
        // Only a page hidden itself lets go; hidden with its window (into
        // the tray) it still owns the bar.
        release();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace solvane::ui
