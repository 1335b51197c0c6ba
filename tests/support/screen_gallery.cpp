/*
 * Starts this test binary again as a child on a private X server and returns its exit code and
 * output, with no value when Xvfb is absent and -1 when the server or the child does not start.
 */
#include "support/screen_gallery.h"

#include "support/test_env.h"
#include "support/xvfb_display.h"

#include <QProcess>
#include <QStandardPaths>

#include <chrono>

namespace solvane::test {

bool grabWindowTo(QWidget *window, const QString &path) { return grabShownWindow(window).save(path); }

std::optional<GalleryRun> runGalleryUnderXvfb(const char *variable, const QString &filter)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return std::nullopt;
    XvfbServer server;
    if (!server.start())
        return GalleryRun{-1, QStringLiteral("Xvfb did not start")};
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    gallery.setProcessEnvironment(env);
    gallery.setProcessChannelMode(QProcess::MergedChannels);
    gallery.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!gallery.waitForStarted(5000))
        return GalleryRun{-1, QStringLiteral("the gallery did not start")};
    // Waiting through the event loop lets QProcess drain the child's pipe and notice its exit, so
    // a long log cannot fill the pipe and block the child.
    waitUntil([&] { return gallery.state() == QProcess::NotRunning; }, std::chrono::seconds(300));
    return GalleryRun{gallery.exitCode(), QString::fromUtf8(gallery.readAll())};
}

} // namespace solvane::test
