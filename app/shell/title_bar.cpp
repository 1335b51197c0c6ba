/*
 * Builds a strip with the title on the left and three window buttons on the right, and maps mouse
 * input on it to the top-level window. The buttons and the mouse handlers look up window() when
 * they are used, so they act on whichever window holds the bar at that moment.
 */
#include "shell/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

namespace solvane::shell {
namespace {

QToolButton *windowButton(const QString &glyph, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(glyph);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // Clicking a window button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
{
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 6, 0);
    layout->addWidget(m_title);
    layout->addStretch();
    auto *minimise = windowButton(QStringLiteral("\u2013"), QStringLiteral("minimiseButton"), this);
    auto *maximise = windowButton(QStringLiteral("\u25A1"), QStringLiteral("maximiseButton"), this);
    auto *close = windowButton(QStringLiteral("\u2715"), QStringLiteral("closeButton"), this);
    layout->addWidget(minimise);
    layout->addWidget(maximise);
    layout->addWidget(close);
    connect(minimise, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maximise, &QToolButton::clicked, this,
            [this] { window()->isMaximized() ? window()->showNormal() : window()->showMaximized(); });
    connect(close, &QToolButton::clicked, this, [this] { window()->close(); });
}

void TitleBar::setTitle(const QString &title) { m_title->setText(title); }

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    // The window system takes over the drag from here. Until the native window exists there is no
    // handle, and the press does nothing but go to the base class.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
    // The base class leaves the event ignored, so the parent widget gets it too.
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace solvane::shell
