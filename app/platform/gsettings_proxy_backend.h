#pragma once

#include "platform/system_proxy_backend.h"

namespace solvane::platform {

// Linux desktops: the proxy settings of the org.gnome.system.proxy schema,
// shown as the single service "Desktop". The desktop has one switch (mode
// "manual") for all its manual proxies; switching off only leaves "manual".
// Reading a service reports the mode itself too (and the autoconfiguration URL
// in mode "auto"), which SetProxyMode puts back as it was.
// Without gsettings or the schema there is no service at all.
class GsettingsProxyBackend : public SystemProxyBackend {
public:
    static constexpr const char *kServiceName = "Desktop";

    // runner: nullptr uses the process-wide runner at each call.
    explicit GsettingsProxyBackend(QString executable, ProcessRunner *runner = nullptr);

    QCoro::Task<ProcessResult> run(SystemProxyCommand command) override;
    ProcessResult runBlocking(const SystemProxyCommand &command) override;

    // A GVariant text literal of a string, as `gsettings set` parses it.
    static QString quoteString(const QString &text);
    // The value `gsettings get` printed for a string key, without its quotes.
    static QString unquoteString(const QString &printed);

private:
    class Session;

    ProcessRunner &runner() const;

    QString m_executable;
    ProcessRunner *m_runner;
};

} // namespace solvane::platform
