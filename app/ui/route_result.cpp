/*
 * Turns a route's closed signal into an awaitable result through a relay kept in the coroutine's
 * frame; a null route gives an invalid QVariant at once.
 */
#include "ui/route_result.h"

#include "ui/dialog_route.h"

#include <qcoro/qcorosignal.h>

#include <memory>

namespace solvane::ui {

QCoro::Task<QVariant> routeResult(DialogRoute *route)
{
    if (!route)
        co_return QVariant();
    auto relay = std::make_unique<detail::RouteClosedRelay>();
    detail::RouteClosedRelay *target = relay.get();
    QObject::connect(route, &DialogRoute::closed, target, [target](const QVariant &result) {
        // Stored before the signal, because the resumed coroutine reads it.
        target->result = result;
        Q_EMIT target->closed();
    });
    co_await qCoro(target, &detail::RouteClosedRelay::closed);
    co_return relay->result;
}

} // namespace solvane::ui
