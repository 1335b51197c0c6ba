#pragma once

#include "ui/load_state_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace solvane::store {

// Holds a page's body: one widget at a time, a new one replacing the old, so a
// page can rebuild from its state after every step and on every settings change.
// A scrolling body that replaces a scrolling one keeps its scroll position.
class PageBody : public QWidget {
    Q_OBJECT
public:
    explicit PageBody(QWidget *parent = nullptr);

    void setBody(QWidget *body);
    // F5, the stand-in for pull-to-refresh, runs action while the page or a child has the focus.
    void onRefreshKey(std::function<void()> action);
    QWidget *body() const { return m_body; }

    // Bodies for the load states.
    static ui::LoadStateView *loadingBody(const QString &retryLabel);
    static ui::LoadStateView *errorBody(const QString &text, const QString &retryLabel, std::function<void()> onRetry);
    static ui::LoadStateView *emptyBody(const QString &text);

private:
    void keepScrollPosition(QScrollArea *area, int position);

    QPointer<QWidget> m_body;
};

// A scroll area around a column, with the window's background showing through.
QWidget *scrollingColumn(QWidget *column);

// The layout of a scrolling page's column: the page paddings (smaller on a
// compact window) and the spacing between its blocks.
QVBoxLayout *pageColumn(QWidget *column, bool compact);

// The small refresh control that stands in for pull-to-refresh.
QWidget *refreshButton(std::function<void()> onTap);

// A page shown on its own (not embedded in the shell): a title bar with a back
// button, the title and, when onRefresh is given, a refresh button; then content.
QWidget *titledPage(const QString &title, QWidget *content, std::function<void()> onBack,
                    std::function<void()> onRefresh = {});

// Closes the dialog route that holds page, else the page itself (a page shown on its own).
void closePage(QWidget *page);

} // namespace solvane::store
