/*
 * Starts Xvfb for a test and stops it when the object goes. start() reads the display number the
 * server prints, stores it as ":number" and then probes with xwininfo until a client gets through,
 * so display() is of use only after start() returned true.
 */
#include "support/xvfb_server.h"

#include "support/test_env.h"

#include <QStandardPaths>

using namespace std::chrono_literals;

namespace solvane::test {

bool XvfbServer::start()
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        return false;
    m_process.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
    if (!m_process.waitForStarted(5000))
        return false;
    // After a timeout without output the line read next is empty, which ends start() with false.
    waitUntil([&] { return m_process.canReadLine(); }, 30s);
    const QString number = QString::fromLatin1(m_process.readLine()).trimmed();
    if (number.isEmpty())
        return false;
    m_display = ":" + number;
    // The display number comes before the server takes clients on every socket.
    return waitUntil([&] { return acceptsClients(); }, 30s);
}

XvfbServer::~XvfbServer()
{
    // A server still running after three seconds is killed by QProcess's destructor.
    m_process.terminate();
    m_process.waitForFinished(3000);
}

bool XvfbServer::acceptsClients() const
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    probe.setProcessEnvironment(env);
    probe.start("xwininfo", {"-root"});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace solvane::test
