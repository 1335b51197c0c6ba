#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace solvane::platform {

// The answer to one method call on a channel.
struct MethodReply {
    enum class Status { Success, NotImplemented, Error };

    Status status = Status::Success;
    QVariant value;
    QString errorMessage;

    static MethodReply success(QVariant value = {}) { return {Status::Success, std::move(value), {}}; }
    static MethodReply notImplemented() { return {Status::NotImplemented, {}, {}}; }
    static MethodReply error(QString message) { return {Status::Error, {}, std::move(message)}; }

    bool isSuccess() const { return status == Status::Success; }
};

// A named channel between the application library and the host program, which
// live in one process: the host installs a handler for the channel's name, the
// library calls methods by name. Main thread only.
class MethodChannel {
public:
    using Handler = std::function<MethodReply(const QString &method, const QVariant &arguments)>;

    explicit MethodChannel(QString name);

    const QString &name() const { return m_name; }

    // The handler's reply; an error when no handler is installed for this name.
    MethodReply invokeMethod(const QString &method, const QVariant &arguments = {}) const;
    // Replaces the handler of this name; an empty handler removes it.
    void setMethodCallHandler(Handler handler) const;

private:
    QString m_name;
};

} // namespace solvane::platform
