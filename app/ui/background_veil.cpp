/*
 * Keeps an overlay that mouse events pass through on the covered widget's geometry and paints the
 * nearest animated ancestor's background there at the current cover. Moves and resizes reach it
 * through an event filter on the covered widget, while setCover drives visibility, stacking and
 * repainting.
 */
#include "ui/background_veil.h"

#include "ui/animated_background.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace solvane::ui {

BackgroundVeil::BackgroundVeil(QWidget *covered, QWidget *parent)
    : QWidget(parent)
    , m_covered(covered)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_covered->installEventFilter(this);
    follow();
    hide();
}

void BackgroundVeil::setCover(qreal cover)
{
    m_cover = std::clamp(cover, 0.0, 1.0);
    setVisible(m_cover > 0);
    if (isVisible()) {
        raise();
        update();
    }
}

bool BackgroundVeil::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_covered && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        follow();
    return QWidget::eventFilter(watched, event);
}

// Both geometries are in parent coordinates, so the two rectangles coincide only while both
// widgets share a parent.
void BackgroundVeil::follow() { setGeometry(m_covered->geometry()); }

void BackgroundVeil::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_cover);
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *background = qobject_cast<AnimatedBackground *>(ancestor)) {
            background->paintUnder(painter, this);
            return;
        }
    }
    // No page background above: the window's own ground.
    painter.fillRect(rect(), palette().window());
}

} // namespace solvane::ui
