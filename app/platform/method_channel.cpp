/*
 * Keeps one process-wide table from channel name to handler; a MethodChannel holds only its name,
 * so separate objects with equal names reach the same handler.
 */
#include "platform/method_channel.h"

#include <QHash>

namespace solvane::platform {
namespace {

QHash<QString, MethodChannel::Handler> &handlers()
{
    static QHash<QString, MethodChannel::Handler> registered;
    return registered;
}

} // namespace

MethodChannel::MethodChannel(QString name)
    : m_name(std::move(name))
{
}

MethodReply MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    const auto it = handlers().constFind(m_name);
    if (it == handlers().constEnd())
        return MethodReply::error(QStringLiteral("No handler for channel ") + m_name);
    // A copy: the handler may replace itself while it runs.
    const Handler handler = *it;
    return handler(method, arguments);
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    // An empty handler is never stored: invokeMethod would find it, and calling it would throw
    // instead of giving the error reply.
    if (handler)
        handlers().insert(m_name, std::move(handler));
    else
        handlers().remove(m_name);
}

} // namespace solvane::platform
