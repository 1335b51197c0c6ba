/*
 * Starts a private X server, runs programs on it and reads back what they show. XvfbServer::start
 * launches Xvfb, takes the display number from its output and returns true once a probe client has
 * connected; the string it builds is the form that desktopEnvironment and runOnDisplay put into
 * DISPLAY for child processes. readXwd and findProgramWindow only parse captured output of X tools
 * and need no display. grabShownWindow works on a widget of the calling process, so it needs a
 * running QApplication there.
 */
#include "support/xvfb_display.h"

#include "support/test_env.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QtEndian>

using namespace std::chrono_literals;

namespace solvane::test {

bool XvfbServer::start()
{
    // Looking on PATH first lets a machine without Xvfb get false at once.
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        return false;
    // -noreset: by default the server resets when its last client leaves, and
    // refuses connections meanwhile; the probe below is such a client, and a
    // program started right after it would fail to open the display.
    m_process.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"});
    if (!m_process.waitForStarted(5000))
        return false;
    // Waiting for a whole line keeps a number that arrives in pieces from being cut short. The
    // outcome is not checked here: after a timeout without output the number is empty and start()
    // returns false below.
    test::waitUntil([&] { return m_process.canReadLine(); }, 30s);
    const QString number = QString::fromLatin1(m_process.readLine()).trimmed();
    if (number.isEmpty())
        return false;
    // "99" becomes ":99". This has to be set before the probe, because acceptsClients() reads it.
    m_display = ":" + number;
    // The display number comes before the server takes clients on every socket.
    return test::waitUntil([&] { return acceptsClients(); }, 30s);
}

QProcessEnvironment desktopEnvironment(const QString &display, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home);
    // The folders are only named here, not created.
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home);
    return env;
}

XvfbServer::~XvfbServer()
{
    // SIGTERM lets the server clean up. One that outlasts the three seconds is killed when
    // QProcess is destroyed.
    m_process.terminate();
    m_process.waitForFinished(3000);
}

bool XvfbServer::acceptsClients() const
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    probe.setProcessEnvironment(env);
    // xwininfo has to connect to describe the root window, so exit code 0 proves that the display
    // takes clients. A missing xwininfo counts as a refusal too.
    probe.start("xwininfo", {"-root"});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QByteArray runOnDisplay(const QString &display, const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A program that cannot start or runs past ten seconds is not reported: the caller gets what
    // was written so far, perhaps nothing.
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// Reads the screen image xwd writes (X Window Dump, version 7: a big-endian
// header, the colour map, then the pixels as the server keeps them).
std::optional<QImage> readXwd(const QByteArray &dump)
{
    constexpr int kHeaderWords = 25;
    if (dump.size() < kHeaderWords * 4)
        return std::nullopt;
    auto word = [&](int index) { return qFromBigEndian<quint32>(dump.constData() + index * 4); };
    const quint32 headerSize = word(0), version = word(1), width = word(4), height = word(5);
    const quint32 byteOrder = word(7), bitsPerPixel = word(11), bytesPerLine = word(12);
    const quint32 redMask = word(14), greenMask = word(15), blueMask = word(16), colours = word(19);
    // The pixels follow the header and 12 bytes per colour entry: a header of 107 bytes and 256
    // colours put them at 107 + 3072 = 3179. The sum is 64-bit so that large header values cannot
    // wrap.
    const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
    if (version != 7 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0
        || dump.size() < offset + qint64(bytesPerLine) * height)
        return std::nullopt;
    // Pixel 0x123456 with mask 0x00ff00 gives 0x3400, shifted by 8 to 0x34. A zero mask has no
    // lowest bit to shift to and gives 0.
    auto channel
        = [](quint32 pixel, quint32 mask) { return mask ? int((pixel & mask) >> qCountTrailingZeroBits(mask)) : 0; };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int bytes = int(bitsPerPixel / 8);
    for (quint32 y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const uchar*>(dump.constData() + offset + qint64(y) * bytesPerLine);
        for (quint32 x = 0; x < width; ++x) {
            quint32 pixel = 0;
            for (int b = 0; b < bytes; ++b) {
                const quint32 byte = line[x * bytes + b];
                // Order 0 means the lowest byte comes first: 56 34 12 00 becomes 0x00123456.
                // Otherwise the first byte gets the highest shift.
                pixel |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
            }
            image.setPixel(
                int(x), int(y), qRgb(channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask)));
        }
    }
    return image;
}

QPixmap grabShownWindow(QWidget *window)
{
    window->raise();
    window->activateWindow();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    QPixmap shot = window->screen()->grabWindow(window->winId());
    // Up to 50 more tries, about a second of sleep in all, with events handled between them so the
    // window can still get mapped.
    for (int attempt = 0; shot.isNull() && attempt < 50; ++attempt) {
        QApplication::processEvents();
        QThread::msleep(20);
        shot = window->screen()->grabWindow(window->winId());
    }
    return shot;
}

std::optional<ProgramWindow> findProgramWindow(const QString &windowTree)
{
    // Any title (the brand's name may replace the program's); the last pair is
    // the place on the screen.
    static const QRegularExpression mainWindow(
        R"re(0x([0-9a-f]+) "[^"]*": \("Solvane" "Solvane"\)\s+1000x720\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
    // A line ending in 1000x720+0+0  +140+90 gives the place (140, 90). The first match wins.
    const auto match = mainWindow.match(windowTree);
    if (!match.hasMatch())
        return std::nullopt;
    return ProgramWindow{"0x" + match.captured(1), QPoint(match.captured(2).toInt(), match.captured(3).toInt())};
}

} // namespace solvane::test
