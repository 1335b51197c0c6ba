#pragma once

#include <QProcess>
#include <QString>

namespace solvane::test {

// An X server of its own for a test that needs real windows: Xvfb on a free
// display, no TCP. display() is empty when Xvfb is missing or did not start.
class PrivateXvfb {
public:
    explicit PrivateXvfb(const QString &screen = QStringLiteral("1280x900x24"));
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;

    QString display() const { return m_display; }
    // The environment of a program shown on this display through Qt's xcb platform.
    QProcessEnvironment environment() const;

private:
    QProcess m_server;
    QString m_display;
};

} // namespace solvane::test
