#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace solvane::test {

// Saves what the screen shows of window at path, after a few rounds of events
// for the layout, animations' first frames and the X server.
bool grabWindowTo(QWidget *window, const QString &path);

struct GalleryRun {
    int exitCode = -1;
    QString output;
};

// Runs this test program again on a private Xvfb (xcb platform, variable set to
// "1"), only the tests that filter selects; none when Xvfb is not installed.
std::optional<GalleryRun> runGalleryUnderXvfb(const char *variable, const QString &filter);

} // namespace solvane::test
