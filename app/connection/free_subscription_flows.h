#pragma once

#include "engine/user_subscription.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace solvane::connection {

class FreeModeSubscriptions;

// The add flow: the clipboard's text prefills the URL when it is a valid
// subscription URL; the answer is checked and added, or refused with a toast.
QCoro::Task<> addSubscriptionFromDialog(QWidget *context, FreeModeSubscriptions &subscriptions);
// The edit flow: a new name, or the URL's default name for an empty one.
QCoro::Task<> renameSubscriptionFromDialog(QWidget *context, FreeModeSubscriptions &subscriptions,
                                           engine::UserSubscription subscription);
// The sheet of subscriptions with rename and delete, awaited until it closes.
QCoro::Task<> showSubscriptionManager(QWidget *context, FreeModeSubscriptions &subscriptions);

} // namespace solvane::connection
