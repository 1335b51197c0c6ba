/*
 * Lays out an empty strip with a slot for controls at its right end, and turns left-button presses
 * into window moves and left double clicks into maximise or restore.
 */
#include "shell/shell_title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWindow>

namespace solvane::shell {

ShellTitleBar::ShellTitleBar(QWidget *parent)
    : QWidget(parent)
    , m_controls(new QHBoxLayout)
{
    setObjectName(QStringLiteral("shellTitleBar"));
    setFixedHeight(kHeight);
    // The stretch comes first and takes the spare width, which pushes the controls to the right.
    // m_controls has no owner until addLayout puts it under this row.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->addStretch(1);
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setSpacing(4);
    row->addLayout(m_controls);
}

void ShellTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // windowHandle() is null until the top-level window has a native window.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

void ShellTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    QWidget *top = window();
    top->isMaximized() ? top->showNormal() : top->showMaximized();
    event->accept();
}

} // namespace solvane::shell
