#pragma once

#include <QObject>
#include <QVariant>

#include <qcoro/qcorotask.h>

namespace solvane::ui {

class DialogRoute;

namespace detail {
// Outlives the route: a wait on the route's own signal would never end when
// the route is deleted, since a queued call to a deleted object is dropped.
class RouteClosedRelay : public QObject {
    Q_OBJECT
public:
    QVariant result;
Q_SIGNALS:
    void closed();
};
} // namespace detail

// Waits until route closes and gives its result (invalid: closed without one,
// or taken down with its window). Safe to await while the route may be deleted.
QCoro::Task<QVariant> routeResult(DialogRoute *route);

} // namespace solvane::ui
