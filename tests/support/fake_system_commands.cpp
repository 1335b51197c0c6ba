/*
 * Puts fake system commands in front of the real ones by changing the process environment, and
 * shares data with them through files in a temporary folder. A program's .json file holds the
 * state that setState() writes and state() reads; its .log file holds one JSON array of arguments
 * per line, which calls() turns into text. The networksetup helpers replace one key of that state
 * and keep the rest. The environment belongs to the whole process, so objects that overlap must be
 * destroyed in reverse order of creation.
 */
#include "support/fake_system_commands.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <ostream>

namespace solvane::test {
namespace {

const char *const kStateDirVariable = "SOLVANE_FAKE_SYSTEM_DIR";

} // namespace

FakeSystemCommands::FakeSystemCommands()
    : m_savedPath(qgetenv("PATH"))
    , m_savedStateDir(qgetenv(kStateDirVariable))
{
    qputenv(kStateDirVariable, QFile::encodeName(m_dir.path()));
    // The old PATH stays behind the fakes, so programs that have no fake are still found.
    qputenv("PATH", QFile::encodeName(binDir()) + ':' + m_savedPath);
}

FakeSystemCommands::~FakeSystemCommands()
{
    qputenv("PATH", m_savedPath);
    // qgetenv() gives an empty array for an unset variable, so an empty saved value means the
    // variable is removed again.
    if (m_savedStateDir.isEmpty())
        qunsetenv(kStateDirVariable);
    else
        qputenv(kStateDirVariable, m_savedStateDir);
}

QString FakeSystemCommands::binDir() { return QStringLiteral(SOLVANE_FIXTURES_DIR "/bin"); }

void FakeSystemCommands::setState(const QString &program, const util::Json &state)
{
    QFile file(m_dir.filePath(program + QLatin1String(".json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write fake state");
    file.write(QByteArray::fromStdString(state.dump(1)));
}

// A missing or unparsable file reads as an empty object, which lets the helpers below add their
// key to a state that was never written.
util::Json FakeSystemCommands::state(const QString &program) const
{
    QFile file(m_dir.filePath(program + QLatin1String(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return util::Json::object();
    return util::parseJson(file.readAll().toStdString()).value_or(util::Json::object());
}

void FakeSystemCommands::setServices(const std::vector<Service> &services)
{
    // Starting from the stored state keeps a "fail" list that was set earlier.
    util::Json state = this->state(QStringLiteral("networksetup"));
    util::Json list = util::Json::array();
    for (const auto &service : services) {
        list.push_back({{"name", util::toStd(service.name)},
                        {"enabled", service.enabled},
                        {"server", util::toStd(service.server)},
                        {"port", service.port},
                        {"disabled", service.disabled}});
    }
    state["services"] = list;
    setState(QStringLiteral("networksetup"), state);
}

std::vector<FakeSystemCommands::Service> FakeSystemCommands::services() const
{
    std::vector<Service> services;
    const util::Json state = this->state(QStringLiteral("networksetup"));
    // Without a "services" key the result is empty. In an entry only "disabled" may be absent,
    // since at() throws for the other keys.
    for (const auto &entry : state.value("services", util::Json::array())) {
        services.push_back({util::fromStd(entry.at("name").get<std::string>()), entry.at("enabled").get<bool>(),
                            util::fromStd(entry.at("server").get<std::string>()), entry.at("port").get<qint64>(),
                            entry.value("disabled", false)});
    }
    return services;
}

void FakeSystemCommands::failNetworksetup(const std::vector<QStringList> &prefixes)
{
    util::Json state = this->state(QStringLiteral("networksetup"));
    util::Json list = util::Json::array();
    // An empty prefixes list stores an empty "fail" list and so replaces an earlier one.
    for (const auto &prefix : prefixes) {
        util::Json arguments = util::Json::array();
        for (const auto &argument : prefix)
            arguments.push_back(util::toStd(argument));
        list.push_back(arguments);
    }
    state["fail"] = list;
    setState(QStringLiteral("networksetup"), state);
}

std::vector<std::string> FakeSystemCommands::calls(const QString &program) const
{
    std::vector<std::string> calls;
    QFile file(m_dir.filePath(program + QLatin1String(".log")));
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const auto json = util::parseJson(line.toStdString());
        // Also skips the empty piece that split() leaves after a final newline.
        if (!json || !json->is_array())
            continue;
        std::string call;
        // The line ["-getwebproxy","Wi-Fi"] becomes "-getwebproxy Wi-Fi".
        for (const auto &argument : *json)
            call += (call.empty() ? "" : " ") + argument.get<std::string>();
        calls.push_back(call);
    }
    return calls;
}

void FakeSystemCommands::clearCalls()
{
    // Only the logs go; the .json states stay, so a test can count calls afresh against the same
    // setup.
    const QStringList logs = QDir(m_dir.path()).entryList({QStringLiteral("*.log")}, QDir::Files);
    for (const QString &log : logs)
        QFile::remove(m_dir.filePath(log));
}

QDebug operator<<(QDebug debug, const FakeSystemCommands::Service &service)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << service.name << (service.disabled ? " (disabled)" : "") << ' '
                    << (service.enabled ? "on " : "off ") << service.server << ':' << service.port;
    return debug;
}

void PrintTo(const FakeSystemCommands::Service &service, std::ostream *out)
{
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, which flushes its output
    // into text before the next line reads it.
    QDebug(&text) << service;
    *out << text.toStdString();
}

} // namespace solvane::test
