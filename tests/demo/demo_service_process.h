#pragma once

#include "util/json.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace solvane::test {

// Runs tests/fixtures/demo_service.py, the demo provider scripts/run-app.sh
// starts, for the life of the object: its files go below dir.
class DemoServiceProcess {
public:
    ~DemoServiceProcess();

    // Starts it with these arguments besides --dir (such as --free-mode) and
    // waits for its ready line; false (see error()) when it did not come up.
    bool start(const QString &dir, const QStringList &arguments = {});
    const QString &error() const { return m_error; }
    // The ready line's object: panel_url, ca_file, email, password, page_url,
    // probe, servers, and in the free mode subscription_url and clash_url.
    const util::Json &ready() const { return m_ready; }
    QString text(const char *field) const;

    // Every request its panel (or, in the free mode, its subscription server)
    // received so far whose path is path.
    util::Json requests(const QString &path);
    // The queries of one panel action, oldest first.
    util::Json actions(const char *action);
    // Whether the log of one of its proxy servers names 127.0.0.1:port.
    bool serverCarried(int port) const;
    QByteArray serverLogs() const;

    // Ends it as run-app.sh does: its input closes. Answers whether it and its
    // proxy servers are gone.
    bool stop();

private:
    QByteArray readLine(int limitMs);
    util::Json command(const util::Json &command);

    std::unique_ptr<QProcess> m_process;
    util::Json m_ready;
    QString m_error;
};

} // namespace solvane::test
