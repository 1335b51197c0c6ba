/*
 * Holds the page's data and starts the tool runs. A run method returns at once if its tool is
 * busy, checks its input where it needs one, sets the running flag through beginRun() and hands
 * the work to settle(), which stores the outcome and clears the flag. Different tools can run side
 * by side, as each has its own flag and result. Views learn of changes through changed().
 */
#include "tools/network_tools_state.h"

#include "l10n/app_locale.h"
#include "tools/diagnosis_runs.h"
#include "tools/network_text.h"
#include "tools/ping_runs.h"
#include "tools/speed_test.h"
#include "util/logger.h"

namespace solvane::tools {
namespace {

const QString kLogTag = QStringLiteral("NetworkTools");

} // namespace

NetworkToolsPageState::NetworkToolsPageState(ToolDependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
}

void NetworkToolsPageState::selectSpeedMode(SpeedTestMode mode)
{
    // Choosing the current mode again also ends here, without a needless changed().
    if (isRunning(Tool::speedTest) || mode == m_speedMode)
        return;
    m_speedMode = mode;
    Q_EMIT changed();
}

void NetworkToolsPageState::initToolPlaceholders()
{
    if (m_placeholdersSet)
        return;
    m_placeholdersSet = true;
    for (const Tool tool : kAllTools) {
        m_results.at(std::size_t(tool)) = toolPlaceholder(tool);
        m_showsPlaceholder.at(std::size_t(tool)) = true;
    }
    Q_EMIT changed();
}

// Touches only results still marked as placeholders; finished results and messages stay in the
// language they were made in.
void NetworkToolsPageState::retranslatePlaceholders()
{
    for (const Tool tool : kAllTools) {
        if (m_showsPlaceholder.at(std::size_t(tool)))
            m_results.at(std::size_t(tool)) = toolPlaceholder(tool);
    }
    Q_EMIT changed();
}

// Clears the placeholder mark along with setting the text, or the next language change would
// overwrite a real result. It emits nothing, so callers can combine it with other changes before
// one changed().
void NetworkToolsPageState::storeResult(Tool tool, const QString &text)
{
    m_results.at(std::size_t(tool)) = text;
    m_showsPlaceholder.at(std::size_t(tool)) = false;
}

void NetworkToolsPageState::setResult(Tool tool, const QString &text)
{
    storeResult(tool, text);
    Q_EMIT changed();
}

void NetworkToolsPageState::beginRun(Tool tool, const QString &progressText)
{
    // Without a progress text the previous result stays in place while the tool runs.
    m_running.at(std::size_t(tool)) = true;
    if (!progressText.isEmpty())
        storeResult(tool, progressText);
    Q_EMIT changed();
}

// Static, with a guarded pointer instead of this, because the state may be deleted while the work
// is awaited.
QCoro::Task<> NetworkToolsPageState::settle(QPointer<NetworkToolsPageState> self, Tool tool, QCoro::Task<QString> work)
{
    std::optional<QString> outcome;
    try {
        // An exception leaves outcome empty, which is distinct from a result that is an empty
        // text: the latter is still stored.
        outcome = co_await std::move(work);
    } catch (const std::exception &error) {
        util::logLine(kLogTag, QStringLiteral("%1 failed: %2").arg(toolTitle(tool), QString::fromUtf8(error.what())));
    }
    // Nothing of the state may be touched before this check. The run methods also use no member
    // once settle() has returned.
    if (!self)
        co_return;
    self->m_running.at(std::size_t(tool)) = false;
    if (outcome)
        self->storeResult(tool, *outcome);
    Q_EMIT self->changed();
}

QCoro::Task<> NetworkToolsPageState::runNetworkDiagnosis()
{
    if (isRunning(Tool::diagnosis))
        co_return;
    beginRun(Tool::diagnosis);
    co_await settle(this, Tool::diagnosis, diagnoseNetwork(m_dependencies));
}

QCoro::Task<> NetworkToolsPageState::runWifiSecurityCheck()
{
    if (isRunning(Tool::wifiCheck))
        co_return;
    beginRun(Tool::wifiCheck);
    co_await settle(this, Tool::wifiCheck, checkWifiSecurity(m_dependencies));
}

QCoro::Task<> NetworkToolsPageState::runSpeedTest()
{
    if (isRunning(Tool::speedTest))
        co_return;
    beginRun(Tool::speedTest);
    // The mode is read here, as the work is created; selectSpeedMode() keeps it fixed until the
    // flag is cleared.
    co_await settle(this, Tool::speedTest, runSpeedTestSources(m_dependencies.targets, m_speedMode));
}

QCoro::Task<> NetworkToolsPageState::runDnsLookup()
{
    if (isRunning(Tool::dnsLookup))
        co_return;
    const QString domain = m_domainInput.trimmed();
    if (domain.isEmpty()) {
        setResult(Tool::dnsLookup, l10n::appL10n().pleaseEnterDomain());
        co_return;
    }
    beginRun(Tool::dnsLookup);
    co_await settle(this, Tool::dnsLookup, lookUpDomain(domain, m_dependencies));
}

QCoro::Task<> NetworkToolsPageState::runDnsCacheFlush()
{
    if (isRunning(Tool::dnsFlush))
        co_return;
    beginRun(Tool::dnsFlush);
    // Unlike the lookup, an empty domain is passed on rather than refused.
    co_await settle(this, Tool::dnsFlush, flushDnsAndVerify(m_domainInput.trimmed(), m_dependencies));
}

QCoro::Task<> NetworkToolsPageState::runPing()
{
    if (isRunning(Tool::ping))
        co_return;
    const QString host = m_pingHostInput.trimmed();
    if (!isPingHost(host)) {
        setResult(Tool::ping, l10n::appL10n().pleaseEnterHost());
        co_return;
    }
    beginRun(Tool::ping, QStringLiteral("Ping %1 ...").arg(host));
    const QPointer<NetworkToolsPageState> self(this);
    // Captures the guarded pointer, not this, since pingHost() may still report progress after the
    // state is gone. Each report replaces the whole result text.
    const ProgressSink showProgress = [self](const QString &text) {
        if (self)
            self->setResult(Tool::ping, text);
    };
    co_await settle(self, Tool::ping, pingHost(host, m_dependencies, showProgress));
}

QCoro::Task<> NetworkToolsPageState::runTcping()
{
    if (isRunning(Tool::tcping))
        co_return;
    const QString host = m_tcpingHostInput.trimmed();
    const std::optional<int> port = tcpingPort(m_tcpingPortInput);
    // The host only has to be non-empty: unlike ping's, it goes to a TCP probe and not onto a
    // command line.
    if (host.isEmpty() || !port) {
        setResult(Tool::tcping, l10n::appL10n().pleaseEnterValidHostPort());
        co_return;
    }
    beginRun(Tool::tcping);
    co_await settle(this, Tool::tcping, tcpingHost(host, *port, m_dependencies));
}

QCoro::Task<> NetworkToolsPageState::run(Tool tool)
{
    switch (tool) {
    case Tool::diagnosis:
        return runNetworkDiagnosis();
    case Tool::wifiCheck:
        return runWifiSecurityCheck();
    case Tool::speedTest:
        return runSpeedTest();
    case Tool::dnsLookup:
        return runDnsLookup();
    case Tool::dnsFlush:
        return runDnsCacheFlush();
    case Tool::ping:
        return runPing();
    case Tool::tcping:
        // TCPing shares the return after the switch, so every path returns a task. A Tool value
        // added without a case would run TCPing as well.
        break;
    }
    return runTcping();
}

} // namespace solvane::tools
