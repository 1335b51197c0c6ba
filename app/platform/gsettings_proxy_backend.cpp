/*
 * Carries out system proxy commands by calling the gsettings program and answers in the text form
 * of a network service listing. run() moves the work to a worker thread, where runBlocking() makes
 * one Session per command. Each get or set of that Session runs a process and adds its outcome to
 * a shared result, which finish() or fail() then completes with the output text. Values pass
 * through quoteString() on the way in and unquoteString() on the way out, because gsettings reads
 * and prints GVariant text.
 */
#include "platform/gsettings_proxy_backend.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace solvane::platform {
namespace {

const QString kProxySchema = QStringLiteral("org.gnome.system.proxy");
const QString kSocksSchema = QStringLiteral("org.gnome.system.proxy.socks");
const QString kManualMode = QStringLiteral("manual");
const QString kAutoMode = QStringLiteral("auto");
const QString kModeKey = QStringLiteral("mode");
const QString kAutoconfigUrlKey = QStringLiteral("autoconfig-url");

QString listingHeader()
{
    return QStringLiteral("An asterisk (*) denotes that a network service is disabled.\n");
}

} // namespace

// The gsettings calls of one command, folded into one result: started only when
// every call started, the first failing exit status, the errors of all of them.
class GsettingsProxyBackend::Session {
public:
    Session(ProcessRunner &runner, const QString &executable)
        : m_runner(runner)
        , m_executable(executable)
    {
        // Starts as a success that the calls can only worsen, so a command refused before its
        // first call still counts as started.
        m_result.started = true;
        m_result.exitCode = 0;
    }

    // The printed value, or none when the call failed.
    std::optional<QString> get(const QString &schema, const QString &key)
    {
        const ProcessResult call = invoke({QStringLiteral("get"), schema, key});
        if (!call.succeeded())
            return std::nullopt;
        return call.standardOutput.trimmed();
    }

    bool set(const QString &schema, const QString &key, const QString &value)
    {
        return invoke({QStringLiteral("set"), schema, key, value}).succeeded();
    }

    ProcessResult finish(QString output)
    {
        m_result.standardOutput = std::move(output);
        return m_result;
    }

    ProcessResult fail(QString message)
    {
        // An exit status already recorded from a call is kept; 1 is used when the calls succeeded
        // or none was made. The message goes to standard output, through finish().
        if (m_result.exitCode == 0)
            m_result.exitCode = 1;
        return finish(std::move(message));
    }

private:
    ProcessResult invoke(const QStringList &arguments)
    {
        ProcessResult call = m_runner.runBlocking(m_executable, arguments, kCommandTimeout);
        if (!call.started)
            m_result.started = false;
        if (call.timedOut)
            m_result.timedOut = true;
        // The first failure wins: calls ending with 0, 2 and 1 give 2. The flags above also stick
        // once changed, and a later success does not reset them.
        if (m_result.exitCode == 0 && call.exitCode != 0)
            m_result.exitCode = call.exitCode;
        m_result.standardError += call.standardError;
        return call;
    }

    ProcessRunner &m_runner;
    // Refers to the backend's own string, so a session must not outlive its backend.
    const QString &m_executable;
    ProcessResult m_result;
};

GsettingsProxyBackend::GsettingsProxyBackend(QString executable, ProcessRunner *runner)
    : m_executable(std::move(executable))
    , m_runner(runner)
{
}

ProcessRunner &GsettingsProxyBackend::runner() const { return m_runner ? *m_runner : ProcessRunner::instance(); }

// The worker's lambda holds a pointer to this backend, which must therefore live until the calls
// end; the command is copied into it.
QCoro::Task<ProcessResult> GsettingsProxyBackend::run(SystemProxyCommand command)
{
    // A command takes several gsettings calls; they run one after the other in a worker.
    // The future is made outside the co_await: GCC 12 destroys a lambda's
    // captures twice when the lambda is a temporary of a co_await expression.
    auto calls = QtConcurrent::run([this, command] { return runBlocking(command); });
    co_return co_await calls;
}

ProcessResult GsettingsProxyBackend::runBlocking(const SystemProxyCommand &command)
{
    Session session(runner(), m_executable);
    const QString service = QString::fromLatin1(kServiceName);
    if (command.kind == SystemProxyCommand::Kind::ListServices) {
        // The schema answering is what tells a desktop with proxy settings.
        if (!session.get(kProxySchema, kModeKey))
            return session.finish(listingHeader());
        return session.finish(listingHeader() + service + QLatin1Char('\n'));
    }
    // Refused before any gsettings call, so a wrong service name cannot change the desktop's
    // settings.
    if (command.service != service)
        return session.fail(QStringLiteral("** Error: The parameters were not valid.\n"));

    switch (command.kind) {
    case SystemProxyCommand::Kind::ReadSocksProxy: {
        const auto mode = session.get(kProxySchema, kModeKey);
        const auto host = session.get(kSocksSchema, QStringLiteral("host"));
        const auto port = session.get(kSocksSchema, QStringLiteral("port"));
        // A partial answer is not reported: one missing value fails the whole read.
        if (!mode || !host || !port)
            return session.fail(QString());
        const QString plainMode = unquoteString(*mode);
        QString output = QStringLiteral("Enabled: %1\nServer: %2\nPort: %3\nAuthenticated Proxy Enabled: 0\nMode: %4\n")
                             .arg(plainMode == kManualMode ? QStringLiteral("Yes") : QStringLiteral("No"),
                                  unquoteString(*host), *port, plainMode);
        if (plainMode == kAutoMode) {
            const auto url = session.get(kProxySchema, kAutoconfigUrlKey);
            if (!url)
                return session.fail(QString());
            output += QStringLiteral("Autoconfig URL: %1\n").arg(unquoteString(*url));
        }
        return session.finish(output);
    }
    case SystemProxyCommand::Kind::SetSocksProxy:
        // The port is written only after the host was accepted. The results of the writes need no
        // further check, since the session has recorded any failure. The mode is left alone, so
        // this does not switch the proxy on.
        if (session.set(kSocksSchema, QStringLiteral("host"), quoteString(command.server)))
            session.set(kSocksSchema, QStringLiteral("port"), QString::number(command.port));
        return session.finish(QString());
    case SystemProxyCommand::Kind::SetSocksProxyState:
        if (command.on) {
            session.set(kProxySchema, kModeKey, quoteString(kManualMode));
        } else {
            // An automatic (PAC) configuration is not ours to switch off.
            const auto mode = session.get(kProxySchema, kModeKey);
            // With mode 'none' or 'auto', or when the mode cannot be read, nothing is written.
            if (mode && unquoteString(*mode) == kManualMode)
                session.set(kProxySchema, kModeKey, quoteString(QStringLiteral("none")));
        }
        return session.finish(QString());
    case SystemProxyCommand::Kind::SetProxyMode:
        // The URL first: the desktop follows it as soon as the mode says "auto".
        if (command.mode == kAutoMode
            && !session.set(kProxySchema, kAutoconfigUrlKey, quoteString(command.autoconfigUrl)))
            return session.finish(QString());
        session.set(kProxySchema, kModeKey, quoteString(command.mode));
        return session.finish(QString());
    case SystemProxyCommand::Kind::ListServices:
        break;
    }
    return session.fail(QString());
}

QString GsettingsProxyBackend::quoteString(const QString &text)
{
    QString quoted = text;
    // Backslashes go first; otherwise the ones added before quotes would be doubled too. The text
    // it's becomes 'it\'s', and a\b becomes 'a\\b'.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString GsettingsProxyBackend::unquoteString(const QString &printed)
{
    const QString text = printed.trimmed();
    // GVariant prints a text that contains an apostrophe in double quotes, so both kinds are
    // accepted, but the two ends must match. Anything else, such as a number, is returned trimmed
    // and otherwise unchanged.
    if (text.size() < 2 || (text.front() != QLatin1Char('\'') && text.front() != QLatin1Char('"'))
        || text.back() != text.front())
        return text;
    QString plain;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        // Skips the backslash and takes the next character as it is, so 'it\'s' gives it's. The
        // bound keeps a backslash right before the closing quote as text, so that the quote is not
        // taken into the value.
        if (text[i] == QLatin1Char('\\') && i + 2 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

} // namespace solvane::platform
