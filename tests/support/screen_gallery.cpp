#include "support/screen_gallery.h"

#include "support/test_env.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <chrono>

namespace solvane::test {

bool grabWindowTo(QWidget *window, const QString &path)
{
    window->raise();
    window->activateWindow();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    // On a busy machine the X server can answer a grab before the window is mapped.
    QPixmap shot = window->screen()->grabWindow(window->winId());
    for (int attempt = 0; shot.isNull() && attempt < 50; ++attempt) {
        QApplication::processEvents();
        QThread::msleep(20);
        shot = window->screen()->grabWindow(window->winId());
    }
    return shot.save(path);
}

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
    waitUntil([&] { return gallery.state() == QProcess::NotRunning; }, std::chrono::seconds(300));
    return GalleryRun{gallery.exitCode(), QString::fromUtf8(gallery.readAll())};
}

} // namespace solvane::test
