/*
 * Serves terminateApp by queuing the terminate callback on the event loop and replying before it
 * runs.
 */
#include "lifecycle_channel.h"

namespace solvane::host {
namespace {

platform::MethodChannel channel() { return platform::MethodChannel(QString::fromLatin1(LifecycleChannel::kName)); }

} // namespace

LifecycleChannel::LifecycleChannel(std::function<void()> terminate, QObject *parent)
    : QObject(parent)
    , m_terminate(std::move(terminate))
{
    channel().setMethodCallHandler(
        [this](const QString &method, const QVariant &arguments) { return invokeMethod(method, arguments); });
}

// The handler captures this, so it must be cleared before the object is gone.
LifecycleChannel::~LifecycleChannel() { channel().setMethodCallHandler({}); }

platform::MethodReply LifecycleChannel::invokeMethod(const QString &method, const QVariant &)
{
    if (method != QLatin1String("terminateApp"))
        return platform::MethodReply::notImplemented();
    // With this as context object, a call still queued when the channel is destroyed is dropped
    // and m_terminate is not touched.
    QMetaObject::invokeMethod(
        this, [this] { m_terminate(); }, Qt::QueuedConnection);
    return platform::MethodReply::success();
}

} // namespace solvane::host
