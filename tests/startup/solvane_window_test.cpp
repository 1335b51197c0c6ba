/*
 * Runs the built Solvane binary on a private X server and checks from outside the process that its
 * main window appears at the expected size and that its output holds the startup timings. The
 * server starts first, and the display number it reports goes into the application's environment.
 * The window is then found by polling the text that xwininfo prints for that display. HOME and the
 * XDG directories point into a temporary directory, so the run starts from empty settings.
 */
#include "support/test_env.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace solvane;
using namespace std::chrono_literals;

namespace {

// A private X server for one test; -displayfd tells which display it took.
class XvfbServer {
public:
    // False covers a missing executable, a start that takes over five seconds, no display number
    // and a server that never answers the probe; the caller skips the test on each.
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return false;
        m_process.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
        if (!m_process.waitForStarted(5000))
            return false;
        // readLine() gives back whatever has arrived, so a whole line must be there first. A
        // timeout here leaves the number empty, which the next check catches.
        test::waitUntil([&] { return m_process.canReadLine(); }, 30s);
        const QString number = QString::fromLatin1(m_process.readLine()).trimmed();
        if (number.isEmpty())
            return false;
        m_display = ":" + number;
        // The display number comes before the server takes clients on every socket.
        return test::waitUntil([&] { return acceptsClients(); }, 30s);
    }
    ~XvfbServer()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    QString display() const { return m_display; }

private:
    bool acceptsClients() const
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        probe.setProcessEnvironment(env);
        probe.start("xwininfo", {"-root"});
        // The exit code means something only after a normal exit, so a probe that hangs or crashes
        // also counts as a refusal.
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    QProcess m_process;
    QString m_display;
};

QString windowTree(const QString &display)
{
    QProcess xwininfo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xwininfo.setProcessEnvironment(env);
    xwininfo.start("xwininfo", {"-root", "-tree"});
    xwininfo.waitForFinished(5000);
    return QString::fromUtf8(xwininfo.readAllStandardOutput());
}

} // namespace

TEST(SolvaneWindowTest, MainWindowAppearsAtItsSize)
{
    XvfbServer xvfb;
    if (!xvfb.start())
        GTEST_SKIP() << "Xvfb is not installed";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", xvfb.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", home.path());

    // The plus sign ends the size and starts the position, which is left open: 1000x720+140+90
    // matches, 1000x721+140+90 does not.
    const QRegularExpression mainWindow(R"re("Solvane": \("Solvane" "Solvane"\)\s+1000x720\+)re");
    bool appeared = false;
    QString output;
    // A busy machine's X server can refuse a client that comes too early; such a
    // start ends at once and is tried again.
    for (int attempt = 0; attempt < 3 && !appeared; ++attempt) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(SOLVANE_BIN_DIR) + "/Solvane", {});
        ASSERT_TRUE(app.waitForStarted(5000));
        // Also stops when the process has ended, so a start that was refused does not use up the
        // whole minute.
        test::waitUntil([&] {
            appeared = mainWindow.match(windowTree(xvfb.display())).hasMatch();
            return appeared || app.state() != QProcess::Running;
        }, 60s);
        app.terminate();
        app.waitForFinished(5000);
        output = QString::fromUtf8(app.readAll());
        // Only a refused connection earns another attempt; after any other outcome the loop ends
        // and the checks below judge that run.
        if (!output.contains("could not connect to display"))
            break;
    }
    EXPECT_TRUE(appeared) << windowTree(xvfb.display()).toStdString() << output.toStdString();
    EXPECT_TRUE(output.contains("[Main] T=")) << output.toStdString();
    EXPECT_TRUE(output.contains("ms first frame rendered")) << output.toStdString();
}
