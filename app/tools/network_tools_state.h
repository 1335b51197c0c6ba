#pragma once

#include "tools/tool_dependencies.h"
#include "tools/tool_kind.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>

namespace solvane::tools {

// Everything the tools page shows: the inputs, a running flag and a result
// per tool, and the chosen speed mode. Nothing is stored; a new page starts
// from the defaults. Runs keep the page's rules: a running tool ignores a new
// start, a bad input only sets a message, and a run's outcome is dropped when
// the state is gone by then. changed() follows every change a view shows.
class NetworkToolsPageState : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDefaultDomain = "example.com";
    static constexpr const char *kDefaultPingHost = "1.1.1.1";
    static constexpr const char *kDefaultTcpingHost = "1.1.1.1";
    static constexpr const char *kDefaultTcpingPort = "443";

    explicit NetworkToolsPageState(ToolDependencies dependencies = {}, QObject *parent = nullptr);

    QString domainInput() const { return m_domainInput; }
    QString pingHostInput() const { return m_pingHostInput; }
    QString tcpingHostInput() const { return m_tcpingHostInput; }
    QString tcpingPortInput() const { return m_tcpingPortInput; }
    void setDomainInput(const QString &text) { m_domainInput = text; }
    void setPingHostInput(const QString &text) { m_pingHostInput = text; }
    void setTcpingHostInput(const QString &text) { m_tcpingHostInput = text; }
    void setTcpingPortInput(const QString &text) { m_tcpingPortInput = text; }

    bool isRunning(Tool tool) const { return m_running.at(std::size_t(tool)); }
    QString result(Tool tool) const { return m_results.at(std::size_t(tool)); }
    SpeedTestMode speedMode() const { return m_speedMode; }
    // Ignored while a speed test runs: the mode is read when a test starts.
    void selectSpeedMode(SpeedTestMode mode);

    bool placeholdersSet() const { return m_placeholdersSet; }
    // Fills every result with its placeholder, once per state.
    void initToolPlaceholders();
    // The placeholders still shown, in the language now in force.
    void retranslatePlaceholders();

    QCoro::Task<> runNetworkDiagnosis();
    QCoro::Task<> runWifiSecurityCheck();
    QCoro::Task<> runSpeedTest();
    QCoro::Task<> runDnsLookup();
    QCoro::Task<> runDnsCacheFlush();
    QCoro::Task<> runPing();
    QCoro::Task<> runTcping();
    // The run operation of a tool's card.
    QCoro::Task<> run(Tool tool);

Q_SIGNALS:
    void changed();

private:
    void storeResult(Tool tool, const QString &text);
    void setResult(Tool tool, const QString &text);
    // Sets the flag (and the progress text, when there is one) in one change.
    void beginRun(Tool tool, const QString &progressText = {});
    // Applies work's outcome and clears the flag, while the state lives. An
    // error escaping the work is logged and leaves the previous result.
    static QCoro::Task<> settle(QPointer<NetworkToolsPageState> self, Tool tool, QCoro::Task<QString> work);

    ToolDependencies m_dependencies;
    QString m_domainInput = QString::fromLatin1(kDefaultDomain);
    QString m_pingHostInput = QString::fromLatin1(kDefaultPingHost);
    QString m_tcpingHostInput = QString::fromLatin1(kDefaultTcpingHost);
    QString m_tcpingPortInput = QString::fromLatin1(kDefaultTcpingPort);
    std::array<bool, kAllTools.size()> m_running{};
    std::array<QString, kAllTools.size()> m_results;
    std::array<bool, kAllTools.size()> m_showsPlaceholder{};
    SpeedTestMode m_speedMode = SpeedTestMode::standard;
    bool m_placeholdersSet = false;
};

} // namespace solvane::tools
