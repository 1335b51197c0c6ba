/*
 * Runs the demo service as a child process and talks to it in lines of JSON over its standard
 * input and output. start waits for the ready line, whose object then supplies the addresses,
 * credentials, server ports and log paths used elsewhere. requests and actions filter the
 * service's own record of what it received, while serverLogs reads the proxy servers' log files
 * directly. stop closes the input and then probes the server ports.
 */
#include "demo/demo_service_process.h"

#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace solvane::test {
namespace {

// The ready line is this prefix, trailing space included, with a JSON object right behind it.
constexpr const char *kReadyPrefix = "DEMO_READY ";
constexpr int kStartLimitMs = 60000;
constexpr int kCommandLimitMs = 10000;
constexpr int kStopLimitMs = 10000;

bool loopbackAccepts(int port)
{
    // Only a completed connect counts as accepting; the connection is closed at once and nothing
    // is sent.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

} // namespace

DemoServiceProcess::~DemoServiceProcess() { stop(); }

bool DemoServiceProcess::start(const QString &dir, const QStringList &arguments)
{
    m_process = std::make_unique<QProcess>();
    // Standard error goes to the test's own, so tracebacks stay visible and cannot mix with the
    // protocol lines on standard output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     QStringList{fixturePath(QStringLiteral("demo_service.py")), QStringLiteral("--dir"), dir} + arguments);
    const QByteArray line = readLine(kStartLimitMs);
    const auto ready = line.startsWith(kReadyPrefix)
                           ? util::parseJson(line.mid(int(qstrlen(kReadyPrefix))).toStdString())
                           : std::nullopt;
    if (!ready || !ready->is_object()) {
        m_error = QStringLiteral("no ready line from the demo service: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    m_ready = *ready;
    return true;
}

QString DemoServiceProcess::text(const char *field) const
{
    // A field the ready line lacks reads as an empty string.
    return QString::fromStdString(m_ready.value(field, std::string()));
}

QByteArray DemoServiceProcess::readLine(int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    // A complete line already buffered is returned even if the process has since ended. The limit
    // covers the whole wait, not each read: with 60000 ms allowed and 45000 gone, the next wait
    // gets 15000. Running out of time or losing the process gives an empty line.
    while (!m_process->canReadLine()) {
        const qint64 left = limitMs - timer.elapsed();
        if (left <= 0 || m_process->state() == QProcess::NotRunning)
            return {};
        m_process->waitForReadyRead(int(left));
    }
    return m_process->readLine().trimmed();
}

util::Json DemoServiceProcess::command(const util::Json &command)
{
    if (!m_process || m_process->state() != QProcess::Running)
        throw std::runtime_error("the demo service is not running");
    // dump() without indentation escapes newlines inside strings, so the appended one is the only
    // line break and ends the command.
    m_process->write(QByteArray::fromStdString(command.dump() + "\n"));
    m_process->waitForBytesWritten(kCommandLimitMs);
    // Each command is answered by one line. An empty, malformed or not-ok reply throws, so a
    // caller never mistakes a dead service for one that received no requests.
    const auto reply = util::parseJson(readLine(kCommandLimitMs).toStdString());
    if (!reply || !reply->is_object() || !reply->value("ok", false))
        throw std::runtime_error("the demo service did not answer " + command.dump());
    return *reply;
}

util::Json DemoServiceProcess::requests(const QString &path)
{
    util::Json matching = util::Json::array();
    // Kept in a local: the loop would outlive a temporary's member.
    util::Json all = command({{"cmd", "requests"}});
    for (auto &request : all["requests"]) {
        if (request.value("path", std::string()) == path.toStdString())
            matching.push_back(std::move(request));
    }
    return matching;
}

util::Json DemoServiceProcess::actions(const char *action)
{
    util::Json found = util::Json::array();
    // Panel actions share one path and differ in the action field of the request. Filtering keeps
    // the order in which requests returned them.
    util::Json queries = requests(QStringLiteral("/api/v2/query"));
    for (auto &request : queries) {
        if (request["action"] == action)
            found.push_back(std::move(request));
    }
    return found;
}

bool DemoServiceProcess::serverCarried(int port) const
{
    // A proxy server logs the target it opens, so finding the page's address there shows that the
    // traffic went through a node rather than directly.
    return serverLogs().contains("127.0.0.1:" + QByteArray::number(port));
}

QByteArray DemoServiceProcess::serverLogs() const
{
    QByteArray logs;
    for (const auto &server : m_ready.value("servers", util::Json::array())) {
        for (const auto &path : server.value("logs", util::Json::array())) {
            QFile log(QString::fromStdString(path.get<std::string>()));
            // Files are read afresh on each call, and one that cannot be opened adds nothing.
            if (log.open(QIODevice::ReadOnly))
                logs += log.readAll();
        }
    }
    return logs;
}

bool DemoServiceProcess::stop()
{
    // A repeated stop, such as the destructor's after an explicit one, ends here.
    if (!m_process)
        return true;
    // End of input lets the service shut its proxy servers down itself. A killed process gets no
    // such chance, so kill waits until ten seconds have passed.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(kStopLimitMs)) {
        m_process->kill();
        m_process->waitForFinished(kStopLimitMs);
    }
    m_process.reset();
    // The ports come from the ready object, which outlives the process. They are probed only after
    // the service has ended, and one that still accepts makes the answer false.
    bool serversGone = true;
    for (const auto &server : m_ready.value("servers", util::Json::array()))
        serversGone = serversGone && !loopbackAccepts(server.value("port", 0));
    return serversGone;
}

} // namespace solvane::test
