/*
 * Runs reg and PowerShell commands, one awaited after the other, to switch the current user's
 * manual proxy off or to put recorded registry values back. Disabling edits the registry,
 * refreshes, sets the WinInet options and finally reads the registry again to verify the result.
 * Restoring writes or deletes each recorded value and refreshes once at the end. A command that
 * changes something throws when it fails, whereas a failed query reads as a value that does not
 * exist.
 */
#include "connection/windows_proxy_restorer.h"

#include "connection/socks_proxy_service_state.h"
#include "connection/system_command_error.h"
#include "connection/windows_proxy_scripts.h"
#include "platform/system_proxy_backend.h"

#include <QRegularExpression>

namespace solvane::connection {
namespace {

const QString kReg = QStringLiteral("reg");
const QString kPowerShell = QStringLiteral("powershell");
const QString kLoopbackPrefix = QStringLiteral("127.0.0.1:");

QString key() { return QString::fromLatin1(WindowsProxyRestorer::kInternetSettingsKey); }

// A registry number as reg prints it: "0x" hexadecimal, otherwise decimal.
std::optional<qint64> registryNumber(const QString &data)
{
    const QString text = data.trimmed();
    // No number is not the same as 0: nullopt compares unequal to 0, so
    // verifyWindowsProxyDisabled() throws when ProxyEnable is missing or unreadable.
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                                    : text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Value names come from a stored snapshot; one that reg would read as a switch
// ("/va" deletes every value of the key) must never reach its command line.
bool isSafeValueName(const QString &name) { return !name.isEmpty() && !name.startsWith(QLatin1Char('/')); }

// Command lines are built outside the coroutines: GCC 12 rejects QStringLiteral
// inside a coroutine body.
QStringList regQuery(const QString &name) { return {QStringLiteral("query"), key(), QStringLiteral("/v"), name}; }

QStringList regAdd(const QString &name, const QString &type, const QString &data)
{
    // The closing /f stops reg from asking before it overwrites an existing value; nobody could
    // answer that prompt here.
    return {QStringLiteral("add"), key(), QStringLiteral("/v"), name, QStringLiteral("/t"), type,
            QStringLiteral("/d"), data, QStringLiteral("/f")};
}

QStringList regDelete(const QString &name)
{
    return {QStringLiteral("delete"), key(), QStringLiteral("/v"), name, QStringLiteral("/f")};
}

QStringList powerShell(const QString &script)
{
    // -NoProfile keeps the user's own profile scripts from running before ours.
    return {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), script};
}

const QString kProxyServer = QStringLiteral("ProxyServer");
const QString kProxyEnable = QStringLiteral("ProxyEnable");
const QString kRegDword = QStringLiteral("REG_DWORD");

// A REG_DWORD recorded as "0x..." goes back to reg in decimal.
QString dwordFromHex(const QString &data)
{
    // "0x1f" becomes "31"; text that is not hexadecimal after its first two characters becomes
    // "0".
    bool ok = false;
    const quint64 number = data.mid(2).toULongLong(&ok, 16);
    return ok ? QString::number(number) : QStringLiteral("0");
}

// The value line of `reg query`: name, type and data in columns of two or more blanks.
RegistryValue parseRegistryQuery(const QString &name, const QString &output)
{
    static const QRegularExpression kColumnGap(QStringLiteral("\\s{2,}"));
    // The line that names the key does not start with the value name and is skipped. "ProxyEnable
    // REG_DWORD    0x1" splits into three parts, and single blanks inside the data survive because
    // a gap needs at least two.
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(name))
            continue;
        const QStringList parts = line.split(kColumnGap);
        if (parts.size() >= 3)
            return RegistryValue{true, parts[1].trimmed(), parts.mid(2).join(QStringLiteral("  ")).trimmed()};
    }
    return RegistryValue{};
}

} // namespace

WindowsProxyRestorer::WindowsProxyRestorer(platform::ProcessRunner *runner)
    : m_runner(runner)
{
}

platform::ProcessRunner &WindowsProxyRestorer::runner() const
{
    return m_runner ? *m_runner : platform::ProcessRunner::instance();
}

QCoro::Task<> WindowsProxyRestorer::disableWindowsProxy(std::optional<qint64> httpPort)
{
    // Read before anything is changed; if the query fails the data is empty and no ProxyServer is
    // deleted below.
    const RegistryValue proxyServer = co_await queryProxyRegistryValue(kProxyServer);
    co_await runSystemCommand(kReg, regAdd(kProxyEnable, kRegDword, QString::number(0)),
                              QString::fromLatin1("Disable Windows manual proxy"));
    const QString server = proxyServer.data.trimmed();
    const bool ours = httpPort ? server == kLoopbackPrefix + QString::number(*httpPort)
                               : server.startsWith(kLoopbackPrefix);
    if (!server.isEmpty() && ours) {
        co_await runSystemCommand(kReg, regDelete(kProxyServer),
                                  QString::fromLatin1("Delete owned Windows proxy server"));
    }
    co_await refreshInternetSettings();
    // co_await is not allowed inside a catch handler, so the failure is only noted there and the
    // extra refresh runs afterwards. A failed WinInet command does not end the disable; the
    // registry check below decides the outcome.
    bool winInetFailed = false;
    try {
        co_await disableWinInetProxy();
    } catch (const SystemCommandError &) {
        winInetFailed = true;
    }
    if (winInetFailed)
        co_await refreshInternetSettings();
    co_await verifyWindowsProxyDisabled(httpPort);
}

QCoro::Task<> WindowsProxyRestorer::verifyWindowsProxyDisabled(std::optional<qint64> httpPort)
{
    const RegistryValue enable = co_await queryProxyRegistryValue(kProxyEnable);
    if (registryNumber(enable.data) != 0)
        throw std::runtime_error("Windows ProxyEnable is not 0 after disable");
    // Without a port there is no exact address to compare with, so ProxyEnable alone is checked.
    if (!httpPort)
        co_return;
    const RegistryValue server = co_await queryProxyRegistryValue(kProxyServer);
    if (server.data.trimmed() == kLoopbackPrefix + QString::number(*httpPort))
        throw std::runtime_error("Windows ProxyServer still points to owned proxy after disable");
}

QCoro::Task<> WindowsProxyRestorer::restoreWindowsRegistry(util::Json values)
{
    // values is a by-value parameter held in the coroutine frame, so the iterator stays valid
    // across the awaits. The first command that throws ends the loop, and neither the remaining
    // values nor the refresh follow.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().is_object())
            co_await restoreRegistryValue(util::fromStd(it.key()), it.value());
    }
    co_await refreshInternetSettings();
}

QCoro::Task<> WindowsProxyRestorer::restoreRegistryValue(QString name, util::Json value)
{
    // Such an entry is passed over silently, so one bad name does not keep the other values from
    // being restored.
    if (!isSafeValueName(name))
        co_return;
    // A value recorded as existing is written back, as REG_SZ when no type was recorded. Every
    // other entry means the value was absent before, so it is removed below.
    if (util::jsonBool(value, "exists") == true) {
        QString type = util::jsonString(value, "type").value_or(QString::fromLatin1("REG_SZ"));
        QString data = readText(value, "data");
        if (type == kRegDword && data.startsWith(QLatin1String("0x")))
            data = dwordFromHex(data);
        co_await runSystemCommand(kReg, regAdd(name, type, data),
                                  QString::fromLatin1("Write Windows proxy registry value ") + name);
        co_return;
    }
    // reg fails when asked to delete a missing value, and runSystemCommand() would turn that into
    // an exception, hence the query first.
    const RegistryValue current = co_await queryProxyRegistryValue(name);
    if (current.exists) {
        co_await runSystemCommand(kReg, regDelete(name),
                                  QString::fromLatin1("Delete Windows proxy registry value ") + name);
    }
}

QCoro::Task<RegistryValue> WindowsProxyRestorer::queryProxyRegistryValue(QString name)
{
    const auto result = co_await runner().run(kReg, regQuery(name), platform::SystemProxyBackend::kCommandTimeout);
    // reg also exits with an error when the value is simply missing, so a failure cannot be told
    // apart from an absent value here.
    if (!result.succeeded())
        co_return RegistryValue{};
    co_return parseRegistryQuery(name, result.standardOutput);
}

QCoro::Task<> WindowsProxyRestorer::refreshInternetSettings()
{
    co_await runSystemCommand(kPowerShell, powerShell(WindowsProxyScripts::refreshInternetSettings()),
                              QString::fromLatin1("Refresh Windows Internet Settings"));
}

QCoro::Task<> WindowsProxyRestorer::disableWinInetProxy()
{
    co_await runSystemCommand(kPowerShell, powerShell(WindowsProxyScripts::disableWinInetProxy()),
                              QString::fromLatin1("Disable Windows manual proxy via WinInet"));
}

// The parameters are taken by value so that they live in the coroutine frame; the callers pass
// temporaries, and the arguments are needed again for the error after the await.
QCoro::Task<platform::ProcessResult> WindowsProxyRestorer::runSystemCommand(QString executable, QStringList arguments,
                                                                           QString description)
{
    auto result = co_await runner().run(executable, arguments, platform::SystemProxyBackend::kCommandTimeout);
    if (!result.succeeded())
        throw SystemCommandError(executable, arguments, failureMessage(description, result));
    co_return result;
}

QString WindowsProxyRestorer::failureMessage(const QString &description, const platform::ProcessResult &result)
{
    // The exit code is in every message and empty parts are left out, for example "Refresh Windows
    // Internet Settings, exit=1, stderr=Access denied".
    QStringList parts;
    if (!description.isEmpty())
        parts.append(description);
    parts.append(QStringLiteral("exit=") + QString::number(result.exitCode));
    const QString standardError = result.standardError.trimmed();
    if (!standardError.isEmpty())
        parts.append(QStringLiteral("stderr=") + standardError);
    const QString standardOutput = result.standardOutput.trimmed();
    if (!standardOutput.isEmpty())
        parts.append(QStringLiteral("stdout=") + standardOutput);
    return parts.join(QStringLiteral(", "));
}

} // namespace solvane::connection
