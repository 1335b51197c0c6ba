#pragma once

#include <QProcess>
#include <QString>

namespace solvane::test {

// A private X server for one test; -displayfd tells which display it took.
class XvfbServer {
public:
    // False when Xvfb is not installed or did not come up.
    bool start();
    ~XvfbServer();
    QString display() const { return m_display; }

private:
    bool acceptsClients() const;

    QProcess m_process;
    QString m_display;
};

} // namespace solvane::test
