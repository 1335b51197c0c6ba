/*
 * Lays out the title bar above a stack that holds an empty cover and the root view, and paints the
 * rounded window surface itself. The cover stays in front until FirstFrameGate releases, and
 * paintEvent tells the gate about each painted frame. buildFrame can trigger that painting while
 * the window is still hidden.
 */
#include "ui/main_window.h"

#include "ui/first_frame_gate.h"
#include "ui/window_actions.h"
#include "ui/window_title_bar.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace solvane::ui {

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new WindowTitleBar(this))
    , m_content(new QStackedWidget(this))
    , m_heldCover(new QWidget(this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlag(Qt::FramelessWindowHint);
    // The window's own background is fully transparent; paintEvent draws the rounded surface.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_content, 1);
    // The first widget added to an empty stack becomes the current one, and adding the root view
    // later does not change that.
    m_content->addWidget(m_heldCover);
    connect(&FirstFrameGate::instance(), &FirstFrameGate::released, this, &MainWindow::revealContent);
}

void MainWindow::setRootView(QWidget *root)
{
    m_root = root;
    m_content->addWidget(root);
    // While the first frame is held the cover stays in front of the root view.
    if (!FirstFrameGate::instance().isHeld())
        revealContent();
}

void MainWindow::revealContent()
{
    // The gate may release before a root view is set; setRootView then reveals it itself.
    if (!m_root)
        return;
    m_content->setCurrentWidget(m_root);
}

void MainWindow::applyWindowOptions(const QString &title)
{
    if (m_optionsApplied)
        return;
    m_optionsApplied = true;
    setWindowTitle(title);
    m_titleBar->setTitle(title);
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centred in the area left free by panels: on a free area of 1920 by 1080 at the origin
        // the window lands at 460, 180.
        QRect frame(QPoint(), kInitialSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::showWhenReady() { showMainWindow(this); }

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Read before the signal, because a slot may change the flag; the answer follows the value at
    // the time of the request.
    const bool intercepted = m_closeIntercepted;
    Q_EMIT closeRequested();
    if (intercepted)
        event->ignore();
    else
        event->accept();
}

void MainWindow::buildFrame()
{
    if (isVisible()) {
        update();
        return;
    }
    // Rendering a hidden window runs the polish, layout and paint code a shown
    // one goes through; only the pixels stay off the screen.
    QImage frame(size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    // The image has size times ratio pixels, 2000 by 1440 for 1000 by 720 at ratio 2; setting the
    // ratio lets render keep working in window coordinates.
    frame.setDevicePixelRatio(devicePixelRatio());
    // A new QImage holds undefined pixels.
    frame.fill(Qt::transparent);
    render(&frame);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const int radius = isMaximized() ? 0 : kCornerRadius;
    path.addRoundedRect(rect(), radius, radius);
    painter.fillPath(path, palette().window());
    // Also reached through render in buildFrame, so a hidden window reports its frame too.
    FirstFrameGate::instance().notifyFramePainted();
}

} // namespace solvane::ui
