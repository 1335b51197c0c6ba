#include "platform/appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace solvane::platform {

Appearance &Appearance::instance()
{
    static Appearance *appearance = new Appearance; // lives for the whole run
    return *appearance;
}

Appearance::Appearance()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool Appearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT changed();
    return QObject::eventFilter(watched, event);
}

bool Appearance::isLight() const
{
    if (m_override)
        return *m_override;
    // Qt 6.4 has no colour-scheme hint: the desktop's palette tells light from dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
}

void Appearance::overrideForTesting(std::optional<bool> light)
{
    m_override = light;
    Q_EMIT changed();
}

} // namespace solvane::platform
