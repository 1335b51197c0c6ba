#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace solvane::test {

// A private X server for one test; -displayfd tells which display it took.
class XvfbServer {
public:
    bool start();
    ~XvfbServer();
    QString display() const { return m_display; }

private:
    bool acceptsClients() const;

    QProcess m_process;
    QString m_display;
};

// The environment of a program run on display with its own home and XDG
// folders below home. Without a session bus Qt puts its tray icon into an X
// tray such as trayer's.
QProcessEnvironment desktopEnvironment(const QString &display, const QString &home);

// Runs program on display and answers what it wrote on stdout.
QByteArray runOnDisplay(const QString &display, const QString &program, const QStringList &arguments);

// Raises window and grabs it from the screen after a few rounds of events
// (layout, first animation frames); retried while a busy X server has not
// mapped it yet. Null when it never was.
QPixmap grabShownWindow(QWidget *window);

// The program's 1000 x 720 main window in `xwininfo -root -tree` output: its
// X id ("0x…") and its place on the screen.
struct ProgramWindow {
    QString id;
    QPoint place;
};
std::optional<ProgramWindow> findProgramWindow(const QString &windowTree);

// Reads the screen image xwd writes (X Window Dump, version 7).
std::optional<QImage> readXwd(const QByteArray &dump);

} // namespace solvane::test
