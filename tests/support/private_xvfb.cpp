/*
 * Starts Xvfb and waits in steps for the process, its display number and its socket. The display
 * name is set only after the last step, so an empty one stands for a failure at any of them.
 */
#include "support/private_xvfb.h"

#include "support/test_env.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace solvane::test {

PrivateXvfb::PrivateXvfb(const QString &screen)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return;
    // -displayfd writes the display number it took once the server listens.
    m_server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(5000))
        return;
    if (!waitUntil([&] { return m_server.canReadLine(); }, std::chrono::seconds(30)))
        return;
    const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
    // For number 99 the socket is /tmp/.X11-unix/X99 and the display is ":99". Local clients
    // connect through this socket, so the display is not announced before it exists.
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + number;
    if (!number.isEmpty() && waitUntil([&] { return QFileInfo::exists(socket); }, std::chrono::seconds(30)))
        m_display = QLatin1Char(':') + number;
}

PrivateXvfb::~PrivateXvfb()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // Asks first, so that Xvfb can clean up after itself; if it is still running after 3 seconds,
    // the QProcess destructor kills it.
    m_server.terminate();
    m_server.waitForFinished(3000);
}

QProcessEnvironment PrivateXvfb::environment() const
{
    // Works on a copy, so the test's own DISPLAY and platform stay as they are.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

} // namespace solvane::test
