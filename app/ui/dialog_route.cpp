/*
 * Shows a body widget modally inside a window by covering the window with a child widget that
 * paints the barrier. open() remembers the focus, places the body and takes the focus; event
 * filters on the window and the application then follow size changes and keep the keyboard inside.
 * close() hides the route, emits the result and schedules deletion. Routes can be stacked, and
 * only the frontmost one that is not closing guards the keyboard.
 */
#include "ui/dialog_route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace solvane::ui {
namespace {

// Room kept between a dialog and the window edges, and the narrowest dialog.
constexpr int kHorizontalInset = 40;
constexpr int kVerticalInset = 24;
constexpr int kMinDialogWidth = 280;
// Bottom sheets span the window up to this width.
constexpr int kMaxSheetWidth = 640;

bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    // isAncestorOf() does not count a widget as its own ancestor, hence the separate comparison.
    return widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

DialogRoute::DialogRoute(QWidget *window, QWidget *body, Options options)
    : QWidget(window)
    , m_options(options)
    , m_body(body)
{
    m_body->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse events that nothing in the dialog accepts stop here instead of reaching the window
    // behind.
    setAttribute(Qt::WA_NoMousePropagation);
    window->installEventFilter(this);
    qApp->installEventFilter(this);
}

DialogRoute::~DialogRoute()
{
    // Whoever waits for the dialog hears of it even when the window took it down.
    if (!m_emitted) {
        m_emitted = true;
        Q_EMIT closed(QVariant());
    }
}

DialogRoute *DialogRoute::open(QWidget *context, QWidget *body, Options options)
{
    Q_ASSERT(context && body);
    QWidget *window = context->window();
    // Read before the route exists and takes the focus itself.
    QWidget *focused = QApplication::focusWidget();
    auto *route = new DialogRoute(window, body, options);
    if (focused && isInside(focused, window))
        route->m_previousFocus = focused;
    route->setGeometry(window->rect());
    route->layoutBody();
    route->raise();
    route->show();
    route->m_body->show();
    route->setFocus(Qt::OtherFocusReason);
    return route;
}

DialogRoute *DialogRoute::enclosing(const QWidget *widget)
{
    // The search starts at the widget itself, so a route passed in is its own answer.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<DialogRoute *>(const_cast<QWidget *>(w)))
            return route;
    }
    return nullptr;
}

DialogRoute *DialogRoute::topmost(const QWidget *window)
{
    if (!window)
        return nullptr;
    const QObjectList &children = window->children();
    // Later siblings are stacked higher and raise() moves a widget to the end, so walking
    // backwards meets the frontmost route first. A closing route stays in the list until its
    // deferred deletion and is skipped.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *route = qobject_cast<DialogRoute *>(*it);
        if (route && !route->m_closing)
            return route;
    }
    return nullptr;
}

void DialogRoute::close(const QVariant &result)
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    // m_closing is already set, so topmost() ignores this route; the focus goes back only when no
    // other route is open.
    if (m_previousFocus && !topmost(parentWidget()))
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    // Set before the signal so that the destructor does not emit a second time.
    m_emitted = true;
    Q_EMIT closed(result);
    // Deletion waits for the event loop, so a button inside the body can close the route from its
    // own click handler.
    deleteLater();
}

void DialogRoute::layoutBody()
{
    if (m_options.placement == Options::Placement::bottom) {
        layoutBottomSheet();
        return;
    }
    const QRect area = rect().adjusted(kHorizontalInset, kVerticalInset, -kHorizontalInset, -kVerticalInset);
    const QSize hint = m_body->sizeHint().expandedTo(m_body->minimumSizeHint());
    // In a window 1000 wide the area is 920, and a hint of 360 is kept. In one 300 wide the area
    // is 220; the inner min() lowers the bound from 280 to 220, because std::clamp needs its lower
    // bound not to exceed the upper.
    const int width = std::clamp(hint.width(), std::min(kMinDialogWidth, area.width()), std::max(area.width(), 0));
    int height = m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : hint.height();
    height = std::min(std::max(height, hint.height()), std::max(area.height(), 0));
    m_body->setGeometry(QRect(QPoint(0, 0), QSize(width, height)).translated(rect().center() - QPoint(width / 2, height / 2)));
}

void DialogRoute::layoutBottomSheet()
{
    const int width = std::min(rect().width(), kMaxSheetWidth);
    // For a 1000 by 800 window and a factor of 0.5 the limit is 400: a body wanting 500 becomes
    // 640 by 400, placed at x 180, y 400.
    const int maxHeight = int(rect().height() * std::clamp(m_options.maxHeightFactor, 0.0, 1.0));
    const QSize hint = m_body->sizeHint();
    const int wanted = m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : hint.height();
    const int height = std::min(std::max(wanted, hint.height()), maxHeight);
    m_body->setGeometry((rect().width() - width) / 2, rect().height() - height, width, height);
}

void DialogRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_options.barrierColor);
}

void DialogRoute::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Presses that the body ignores also travel up to the route, so its geometry has to be ruled
    // out.
    if (m_options.barrierDismissible && !m_body->geometry().contains(event->position().toPoint()))
        close();
}

void DialogRoute::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape && m_options.barrierDismissible)
        close();
}

void DialogRoute::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBody();
}

bool DialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *window = parentWidget();
    // A body that grows or shrinks (a message shown under a field) is placed anew.
    if (watched == m_body && event->type() == QEvent::LayoutRequest && !m_closing) {
        layoutBody();
        return false;
    }
    // Handled before the topmost check so that routes lower in the stack keep covering the window
    // too.
    if (watched == window && event->type() == QEvent::Resize) {
        setGeometry(window->rect());
        return false;
    }
    // Every open route filters the application's events. Without this check a lower route would
    // see the focus enter the upper one and pull it back.
    if (m_closing || topmost(window) != this || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != window || isInside(target, this))
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // Tab must not walk out of the dialog into the page behind it.
        setFocus(Qt::OtherFocusReason);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

std::function<void()> popRouteClosure(QWidget *context)
{
    // The closure may outlive the widget and then does nothing. The route is looked up at the
    // call, so the widget may join the dialog later.
    QPointer<QWidget> guard(context);
    return [guard] {
        if (DialogRoute *route = guard ? DialogRoute::enclosing(guard) : nullptr)
            route->close();
    };
}

std::function<void()> popDialogClosure(QWidget *context) { return popRouteClosure(context); }

} // namespace solvane::ui
