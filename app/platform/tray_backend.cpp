#include "platform/tray_backend.h"

#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace solvane::platform {
namespace {

TrayBackend *g_installed = nullptr;

} // namespace

void TrayBackend::addListener(TrayListener *listener)
{
    if (!m_listeners.contains(listener))
        m_listeners.append(listener);
}

void TrayBackend::removeListener(TrayListener *listener) { m_listeners.removeAll(listener); }

void TrayBackend::dispatchTrayEvent(const TrayEvent &event)
{
    // A listener may remove itself while it handles the event.
    const QList<TrayListener *> listeners = m_listeners;
    for (TrayListener *listener : listeners) {
        if (m_listeners.contains(listener))
            listener->onTrayEvent(event);
    }
}

TrayBackend &TrayBackend::instance()
{
    if (g_installed)
        return *g_installed;
    // Created on first use and kept for the run: the icon lives as long as the process.
    static auto *desktop = new QtTrayBackend;
    return *desktop;
}

void TrayBackend::setInstance(TrayBackend *backend) { g_installed = backend; }

QtTrayBackend::QtTrayBackend()
    : m_menu(std::make_unique<QMenu>())
{
}

QSystemTrayIcon &QtTrayBackend::icon()
{
    // Made on first use: a tray icon asks the session bus for a status
    // notifier host, which may start a bus, and the window must not wait for it.
    if (m_icon)
        return *m_icon;
    m_icon = new QSystemTrayIcon(this);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            dispatchTrayEvent({TrayEvent::Kind::iconMouseDown});
        else if (reason == QSystemTrayIcon::Context)
            dispatchTrayEvent({TrayEvent::Kind::iconRightMouseDown});
    });
    // Tray hosts that draw the menu themselves (status notifiers) need it set on the icon.
    m_icon->setContextMenu(m_menu.get());
    return *m_icon;
}

QtTrayBackend::~QtTrayBackend() = default;

bool QtTrayBackend::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString QtTrayBackend::setIcon(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return QStringLiteral("cannot read an image from %1: %2").arg(path, reader.errorString());
    icon().setIcon(QIcon(QPixmap::fromImage(image)));
    icon().show();
    return {};
}

void QtTrayBackend::hideIcon()
{
    m_menu->hide();
    if (m_icon)
        m_icon->hide();
}

void QtTrayBackend::setToolTip(const QString &text) { icon().setToolTip(text); }

void QtTrayBackend::setContextMenu(const QList<TrayMenuItem> &items)
{
    // A rebuild may come from a menu click: the clicked action is still in use.
    for (QAction *old : m_menu->actions()) {
        m_menu->removeAction(old);
        old->deleteLater();
    }
    for (const TrayMenuItem &item : items) {
        if (item.isSeparator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        const int id = item.id;
        connect(action, &QAction::triggered, this,
                [this, id] { dispatchTrayEvent({TrayEvent::Kind::menuItemClick, id}); });
    }
}

void QtTrayBackend::popUpContextMenu()
{
    // On X11 the icon opens its menu itself before it reports the right press.
    if (!m_menu->isVisible())
        m_menu->popup(QCursor::pos());
}

} // namespace solvane::platform
