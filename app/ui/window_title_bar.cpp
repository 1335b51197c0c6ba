/*
 * Places a title and the window buttons in one row and turns presses on the rest of the bar into
 * window moves and maximise toggles through the window actions.
 */
#include "ui/window_title_bar.h"

#include "ui/window_actions.h"
#include "ui/window_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace solvane::ui {

WindowTitleBar::WindowTitleBar(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_controls(new WindowControls(this))
{
    setObjectName(QStringLiteral("windowTitleBar"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
    row->addWidget(m_title);
    row->addStretch();
    row->addWidget(m_controls);
    m_title->hide();
}

void WindowTitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
    // An empty title hides the label again, as at construction; a hidden widget takes no room in
    // the row.
    m_title->setVisible(!title.isEmpty());
}

void WindowTitleBar::mousePressEvent(QMouseEvent *event)
{
    // The system move has to begin while the button is down, so it starts on the press itself.
    if (event->button() == Qt::LeftButton)
        startWindowDrag(this);
    QWidget::mousePressEvent(event);
}

void WindowTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    toggleMaximize(this);
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace solvane::ui
