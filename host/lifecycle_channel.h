#pragma once

#include "platform/method_channel.h"

#include <QObject>

#include <functional>

namespace solvane::host {

// The channel through which the application library asks the host to quit.
// "terminateApp" is answered first; the termination follows on the next turn
// of the event loop, so the caller has its reply before the application ends.
// Every other method is not implemented.
class LifecycleChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kName = "zuz.ivirida.voz/macos_lifecycle";

    // Installs itself as the handler of kName until destroyed; terminate is
    // what ending the application means for the host.
    explicit LifecycleChannel(std::function<void()> terminate, QObject *parent = nullptr);
    ~LifecycleChannel() override;

    platform::MethodReply invokeMethod(const QString &method, const QVariant &arguments = {});

private:
    std::function<void()> m_terminate;
};

} // namespace solvane::host
