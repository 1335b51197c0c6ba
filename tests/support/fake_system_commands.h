#pragma once

#include "util/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace solvane::test {

// The fake system commands of tests/fixtures/bin (networksetup, reg,
// powershell, gsettings) with a fresh state folder. While it lives, that folder
// is named by SOLVANE_FAKE_SYSTEM_DIR and the fakes come first on PATH, so a
// bare "networksetup" finds the fake, here and in child processes.
class FakeSystemCommands {
public:
    // One network service of the fake networksetup.
    struct Service {
        QString name;
        bool enabled = false;
        QString server;
        qint64 port = 0;
        bool disabled = false; // listed with a leading "*"

        bool operator==(const Service &) const = default;
    };

    FakeSystemCommands();
    ~FakeSystemCommands();
    FakeSystemCommands(const FakeSystemCommands &) = delete;
    FakeSystemCommands &operator=(const FakeSystemCommands &) = delete;

    QString stateDir() const { return m_dir.path(); }
    static QString binDir();
    static QString executable(const QString &program) { return binDir() + QLatin1Char('/') + program; }

    // A fake's whole state (networksetup.json, reg.json, ...).
    void setState(const QString &program, const util::Json &state);
    util::Json state(const QString &program) const;

    void setServices(const std::vector<Service> &services);
    std::vector<Service> services() const;
    // networksetup commands whose arguments begin with one of these exit with 1.
    void failNetworksetup(const std::vector<QStringList> &prefixes);

    // The calls of a fake, oldest first, each its arguments joined by blanks.
    std::vector<std::string> calls(const QString &program) const;
    void clearCalls();

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    QByteArray m_savedStateDir;
};

QDebug operator<<(QDebug debug, const FakeSystemCommands::Service &service);
void PrintTo(const FakeSystemCommands::Service &service, std::ostream *out);

} // namespace solvane::test
