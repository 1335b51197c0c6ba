/*
 * Gives store pages an exchangeable body and the common pieces to fill it: loading, error and
 * empty views, a scrolling column, a title bar and a refresh button. A page calls setBody each
 * time its state changes; the old body is retired and the new one takes its place in the layout.
 * If both are scroll areas, keepScrollPosition carries the scroll offset over, at once or when the
 * new content's height becomes known.
 */
#include "store/page_body.h"

#include "store/store_widgets.h"
#include "ui/app_theme.h"
#include "ui/dialog_route.h"
#include "ui/load_state_view.h"
#include "ui/pressable_area.h"
#include "ui/theme_access.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace solvane::store {
namespace {

constexpr int kTitleBarPadding = 16;
constexpr int kPageBodyPagePadding = 24;
constexpr int kCompactPagePadding = 16;
constexpr int kPageBodyBlockSpacing = 16;

QWidget *iconButton(const QString &glyph, const QString &semanticLabel, std::function<void()> onTap)
{
    QLabel *label = plainLabel(glyph, 18, 600);
    setLabelColor(label, ui::appPalette().textPrimaryColor());
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(36, 36);
    ui::PressableArea::Options options;
    options.onTap = std::move(onTap);
    options.semanticLabel = semanticLabel;
    options.borderRadius = 18;
    return new ui::PressableArea(label, options);
}

} // namespace

PageBody::PageBody(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PageBody::setBody(QWidget *body)
{
    // Read before the old body is retired. Only a body that is itself a scroll area counts; one
    // nested inside a titledPage starts at the top again.
    std::optional<int> scrolled;
    if (auto *previous = qobject_cast<QScrollArea *>(m_body.data()))
        scrolled = previous->verticalScrollBar()->value();
    if (m_body) {
        // Hidden at once but deleted later, because the swap may be started by a button inside
        // this body, whose handler is still running.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    layout()->addWidget(body);
    body->show();
    // A scrolling body built again from new state stays where the user had scrolled it.
    if (auto *next = qobject_cast<QScrollArea *>(body); next && scrolled && *scrolled > 0)
        keepScrollPosition(next, *scrolled);
}

void PageBody::keepScrollPosition(QScrollArea *area, int position)
{
    // Laid out now, so that the new content's height is known.
    layout()->activate();
    QScrollBar *bar = area->verticalScrollBar();
    // setValue clamps to the current range. With position 300 and a maximum of 0 the bar stays at
    // 0, so the wait below is needed; with a maximum of 500 the work is done here.
    bar->setValue(position);
    if (bar->maximum() >= position)
        return;
    // Not laid out yet (a page not shown): once, when its height is first known.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(bar, &QScrollBar::rangeChanged, bar, [bar, position, once](int, int) {
        // Disconnected on the first change, so later growth of the content doesn't pull the user
        // back to the old position. The connection is shared through a pointer because the lambda
        // is created before connect returns it.
        QObject::disconnect(*once);
        bar->setValue(position);
    });
}

void PageBody::onRefreshKey(std::function<void()> action)
{
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    // Limits the key to this page and its children, so that it doesn't fire for focus elsewhere in
    // the window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, std::move(action));
}

ui::LoadStateView *PageBody::loadingBody(const QString &retryLabel)
{
    auto *view = new ui::LoadStateView(retryLabel);
    view->showLoading();
    return view;
}

ui::LoadStateView *PageBody::errorBody(const QString &text, const QString &retryLabel, std::function<void()> onRetry)
{
    auto *view = new ui::LoadStateView(retryLabel);
    view->showError(text, std::move(onRetry));
    return view;
}

ui::LoadStateView *PageBody::emptyBody(const QString &text)
{
    // The empty view offers no retry, so its label is left blank.
    auto *view = new ui::LoadStateView(QString());
    view->showEmpty(text);
    return view;
}

QWidget *scrollingColumn(QWidget *column)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the width of the area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column);
    // After setWidget, which turns the filling on.
    column->setAutoFillBackground(false);
    return scroll;
}

QVBoxLayout *pageColumn(QWidget *column, bool compact)
{
    auto *layout = new QVBoxLayout(column);
    const int padding = compact ? kCompactPagePadding : kPageBodyPagePadding;
    // The top margin is half the others: 8 above 16 when compact, otherwise 12 above 24.
    layout->setContentsMargins(padding, padding / 2, padding, padding);
    layout->setSpacing(kPageBodyBlockSpacing);
    return layout;
}

QWidget *refreshButton(std::function<void()> onTap)
{
    return iconButton(QStringLiteral("⟳"), QStringLiteral("Refresh"), std::move(onTap));
}

QWidget *titledPage(const QString &title, QWidget *content, std::function<void()> onBack,
                    std::function<void()> onRefresh)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(kTitleBarPadding, kTitleBarPadding / 2, kTitleBarPadding, kTitleBarPadding / 2);
    bar->addWidget(iconButton(QStringLiteral("‹"), QStringLiteral("Go back"), std::move(onBack)));
    QLabel *heading = plainLabel(title, 18, 600);
    setLabelColor(heading, ui::appPalette().textPrimaryColor());
    bar->addWidget(heading, 1);
    // An empty onRefresh leaves the button out of the title bar.
    if (onRefresh)
        bar->addWidget(refreshButton(std::move(onRefresh)));
    column->addLayout(bar);
    column->addWidget(content, 1);
    return page;
}

void closePage(QWidget *page)
{
    // A page shown in a dialog route closes through the route, without a result; a page outside
    // one closes as a plain widget.
    if (ui::DialogRoute *route = ui::DialogRoute::enclosing(page))
        route->close();
    else
        page->close();
}

} // namespace solvane::store
