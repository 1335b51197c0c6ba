/*
 * Points the system proxy at the local core and later puts the user's settings back. Turning the
 * route on first writes a snapshot of the services to the state file, then changes them. Turning
 * it off tries that file, then the two legacy preference keys, and only when neither claims
 * ownership simply switches off our entries at the given port. What has to be given back lives in
 * that file and those keys, not in members, so a later run can finish the job.
 */
#include "connection/system_proxy_manager.h"

#include "connection/desktop_proxy_state_file.h"
#include "engine/loopback_ports.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <exception>

namespace solvane::connection {

using platform::SystemProxyCommand;

namespace {

const QString kLoopback = QString::fromLatin1(SystemProxyManager::kLoopbackHost);

// A missing "owned" counts as not owned, just like false.
bool isOwned(const util::Json &state) { return util::jsonBool(state, "owned") == true; }

// A non-object and a missing key both give null, so callers can chain lookups without checking
// first.
util::Json member(const util::Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? util::Json(nullptr) : *it;
}

// The services an owned macOS record holds, to be carried over by the next take-over.
std::vector<SocksProxyServiceState> recordedMacServices(const util::Json &state)
{
    std::vector<SocksProxyServiceState> recorded;
    const util::Json services = member(state, "services");
    // An empty result tells recordProxyOwnership() that there is nothing to carry over and that
    // the record has to be restored instead.
    if (util::jsonString(state, "platform") == QLatin1String("windows") || !services.is_array())
        return recorded;
    for (const auto &entry : services) {
        SocksProxyServiceState service;
        service.service = readText(entry, "service").trimmed();
        if (!entry.is_object() || service.service.isEmpty())
            continue;
        service.enabled = util::jsonBool(entry, "enabled") == true;
        // Keeps a server that was not recorded apart from one recorded as empty text.
        if (const util::Json server = member(entry, "server"); !server.is_null())
            service.server = readText(entry, "server");
        service.port = readInteger(member(entry, "port"));
        service.mode = readOptionalText(entry, "mode");
        service.autoconfigUrl = readOptionalText(entry, "autoconfigUrl");
        recorded.push_back(service);
    }
    return recorded;
}

// A service still switched on at one of the core's ports was left so by an
// earlier run whose record is gone; the user's own setting is not known, so it
// is recorded as switched off. Where one switch carries every proxy of the
// desktop, our entry is emptied instead: the user's other proxies may hang on
// that switch.
SocksProxyServiceState withoutLeftOverTakeOver(SocksProxyServiceState service)
{
    const bool leftOver = service.enabled && service.server.value_or(QString()).trimmed() == kLoopback
        && service.port && engine::isLocalCorePort(*service.port);
    if (!leftOver)
        return service;
    service.enabled = false;
    // A state with a mode is restored through that mode, and restoreMacServices() does not look at
    // enabled then. Clearing the flag alone would bring our address back, so server and port are
    // emptied too.
    if (service.mode) {
        service.server = QString();
        service.port = 0;
    }
    return service;
}

} // namespace

SystemProxyManager::SystemProxyManager(platform::SystemProxyBackend *backend, platform::ProcessRunner *runner)
    : m_backend(backend)
    , m_windows(runner)
{
}

platform::SystemProxyBackend &SystemProxyManager::backend() const
{
    return m_backend ? *m_backend : platform::SystemProxyBackend::instance();
}

QCoro::Task<> SystemProxyManager::setSystemRoute(bool enable, int socksPort)
{
    if (enable) {
        // The record must be on disk before the first service changes, otherwise the snapshot
        // would hold our own address. If recording throws, nothing is taken over.
        co_await recordProxyOwnership(socksPort);
        co_await enableSystemProxy(true, socksPort);
        co_return;
    }
    // Disconnecting always ends the connection; a restore that fails stays recorded.
    try {
        // False means that no record claimed ownership, so our entries are found by port instead.
        if (!co_await restoreSystemProxy(socksPort))
            co_await enableSystemProxy(false, socksPort);
    } catch (const std::exception &) {
    }
}

QCoro::Task<bool> SystemProxyManager::restoreSystemProxy(int socksPort)
{
    const auto state = co_await loadProxyStateFile();
    if (!state || !isOwned(*state))
        co_return co_await restoreFromPreferences();

    // Three outcomes are told apart. All restored: the record goes. A command failed: our entries
    // go off and the record stays. The restore threw: our entries go off and the record goes. The
    // exceptions are kept in variables because co_await is not allowed inside a catch handler.
    bool complete = false;
    std::exception_ptr unusableRecord;
    try {
        complete = co_await restoreProxySnapshot(*state);
    } catch (const std::exception &) {
        unusableRecord = std::current_exception();
    }
    if (complete) {
        co_await clearProxyOwnership();
        co_return true;
    }

    std::exception_ptr fallbackFailure;
    try {
        co_await disableProxyFromState(state, socksPort);
    } catch (const std::exception &) {
        fallbackFailure = std::current_exception();
    }
    // A record that cannot be restored will not get better; one whose command
    // failed stays, so the next disconnect, start or quit tries again.
    if (unusableRecord)
        co_await clearProxyOwnership();
    // Rethrown only now, so that a failing fallback cannot keep an unusable record from being
    // cleared.
    if (fallbackFailure)
        std::rethrow_exception(fallbackFailure);
    // True also after an incomplete restore: it says that the record was dealt with, so
    // setSystemRoute() does not switch the entries off a second time.
    co_return true;
}

QCoro::Task<bool> SystemProxyManager::restoreFromPreferences()
{
    auto &preferences = platform::PreferencesStore::instance();
    const QString owner = preferences.getString(QString::fromLatin1(kLegacyOwnerKey)).value_or(QString());
    // The owner key alone decides; a snapshot without an owner is ignored.
    if (owner.trimmed().isEmpty())
        co_return false;
    const QString snapshotText = preferences.getString(QString::fromLatin1(kLegacySnapshotKey)).value_or(QString());

    // Starts as true because disableFromOwnerInfo() reports no result: without a snapshot object,
    // having run it counts as done and the keys are cleared.
    bool complete = true;
    std::exception_ptr failure;
    try {
        std::optional<util::Json> snapshot;
        if (!snapshotText.trimmed().isEmpty()) {
            snapshot = util::parseJson(snapshotText);
            if (!snapshot)
                throw std::runtime_error("Invalid legacy desktop proxy snapshot");
        }
        if (snapshot && snapshot->is_object())
            complete = co_await restoreProxySnapshot(*snapshot);
        else
            co_await disableFromOwnerInfo(owner);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    // An unparsable snapshot ends here too. The keys are removed before the rethrow, so the next
    // attempt does not run into the same failure.
    if (failure) {
        co_await clearProxyOwnership();
        std::rethrow_exception(failure);
    }
    if (!complete) {
        // As with the state file: our entries off, the keys kept for another attempt.
        co_await disableFromOwnerInfo(owner);
        co_return true;
    }
    co_await clearProxyOwnership();
    co_return true;
}

QCoro::Task<std::optional<util::Json>> SystemProxyManager::loadProxyStateFile()
{
    co_return DesktopProxyStateFile::load();
}

QCoro::Task<> SystemProxyManager::disableProxyFromState(std::optional<util::Json> state, int)
{
    if (!state || !state->is_object())
        co_return;
    // The port comes from the record, not from the caller, so entries made at an earlier port are
    // found even when the core now uses another.
    co_await disableLocalSocksProxy(readInteger(member(*state, "socksPort")));
}

// Both kinds of record go together. If only the file were removed, the next restoreSystemProxy()
// would turn to the legacy keys and could put back an older state.
QCoro::Task<> SystemProxyManager::clearProxyOwnership()
{
    deleteProxyStateFile();
    auto &preferences = platform::PreferencesStore::instance();
    preferences.remove(QString::fromLatin1(kLegacyOwnerKey));
    preferences.remove(QString::fromLatin1(kLegacySnapshotKey));
    co_return;
}

void SystemProxyManager::deleteProxyStateFile() { DesktopProxyStateFile::remove(); }

QCoro::Task<> SystemProxyManager::enableSystemProxy(bool on, int socksPort)
{
    if (!on) {
        co_await disableLocalSocksProxy(socksPort);
        co_return;
    }
    const QStringList services = co_await listMacNetworkServices();
    for (const QString &service : services) {
        // The address is set before the switch, so the service is not turned on while it still
        // holds its previous server.
        co_await backend().run(SystemProxyCommand::setSocksProxy(service, kLoopback, socksPort));
        co_await backend().run(SystemProxyCommand::setSocksProxyState(service, true));
    }
}

QCoro::Task<> SystemProxyManager::recordProxyOwnership(int socksPort)
{
    // A record still owned (a restore that failed, a crash not yet recovered)
    // holds the user's settings, while the services may still point at us:
    // carry the record over instead of taking our own entries for the user's.
    std::vector<SocksProxyServiceState> recorded;
    if (const auto existing = co_await loadProxyStateFile(); existing && isOwned(*existing)) {
        // Empty for a Windows record or one without usable services. Such a record cannot be
        // merged into the new snapshot, so it is restored before the new one replaces it.
        recorded = recordedMacServices(*existing);
        if (recorded.empty()) {
            try {
                co_await restoreSystemProxy(socksPort);
            } catch (const std::exception &) {
                // Ownership is cleared even then; the snapshot below starts afresh.
            }
        }
    }
    const auto services = co_await snapshotKeeping(std::move(recorded));
    writeProxyStateFile(services, socksPort);
}

void SystemProxyManager::writeProxyStateFile(const std::vector<SocksProxyServiceState> &services, int socksPort)
{
    const qint64 nowMs = platform::Clock::instance().nowMs();
    util::Json serviceList = util::Json::array();
    for (const auto &service : services)
        serviceList.push_back(service.toJson());

    // These keys are read back elsewhere: "owned" by isOwned(), "socksPort" by
    // disableProxyFromState(), "platform" and "services" by restoreProxySnapshot(). Renaming one
    // here breaks the restore.
    util::Json state = util::Json::object();
    state["platform"] = "macos";
    state["owned"] = true;
    // Process id and time in milliseconds: process 4242 at 1700000000000 gives
    // "4242_1700000000000".
    state["sessionId"] = util::toStd(QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_')
                                     + QString::number(nowMs));
    state["socksPort"] = socksPort;
    // Local time, written without an offset.
    state["savedAt"] = util::toStd(
        QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
    state["services"] = std::move(serviceList);
    DesktopProxyStateFile::write(state);
}

QCoro::Task<QStringList> SystemProxyManager::listMacNetworkServices()
{
    const auto result = co_await backend().run(SystemProxyCommand::listServices());
    co_return parseServiceListing(result.standardOutput);
}

QCoro::Task<std::optional<QStringList>> SystemProxyManager::checkedServiceListing()
{
    // Unlike listMacNetworkServices(), this keeps a failed command apart from an empty listing.
    // restoreMacServices() needs that to conclude that a service is gone.
    const auto result = co_await backend().run(SystemProxyCommand::listServices());
    if (!result.succeeded())
        co_return std::nullopt;
    co_return parseServiceListing(result.standardOutput);
}

QCoro::Task<SocksProxyServiceState> SystemProxyManager::readSocksProxyInfo(QString service)
{
    const auto result = co_await backend().run(SystemProxyCommand::readSocksProxy(service));
    co_return SocksProxyServiceState::fromNetworksetupOutput(service, result.standardOutput);
}

QCoro::Task<std::vector<SocksProxyServiceState>> SystemProxyManager::snapshotMacServices()
{
    co_return co_await snapshotKeeping({});
}

QCoro::Task<std::vector<SocksProxyServiceState>>
SystemProxyManager::snapshotKeeping(std::vector<SocksProxyServiceState> recorded)
{
    const auto recordedAs = [&recorded](const QString &name) {
        return std::find_if(recorded.begin(), recorded.end(),
                            [&name](const SocksProxyServiceState &entry) { return entry.service == name; });
    };
    // With A and B recorded and A and C listed, the result is A from the record, C as read now,
    // then B from the record. A is not read again, because its current setting may be our own.
    std::vector<SocksProxyServiceState> services;
    const QStringList listed = co_await listMacNetworkServices();
    for (const QString &name : listed) {
        if (const auto kept = recordedAs(name); kept != recorded.end())
            services.push_back(*kept);
        else
            services.push_back(withoutLeftOverTakeOver(co_await readSocksProxyInfo(name)));
    }
    // Services gone for now keep their record: they may come back still pointing at us.
    for (const auto &entry : recorded) {
        if (!listed.contains(entry.service))
            services.push_back(entry);
    }
    co_return services;
}

QCoro::Task<> SystemProxyManager::disableLocalSocksProxy(std::optional<qint64> port)
{
    const QStringList services = co_await listMacNetworkServices();
    for (const QString &service : services) {
        const auto info = co_await readSocksProxyInfo(service);
        // A service that has been pointed at another server since is left alone.
        if (info.server.value_or(QString()).trimmed() != kLoopback)
            continue;
        const bool ours = port ? info.port == port : info.port.has_value();
        if (ours)
            co_await backend().run(SystemProxyCommand::setSocksProxyState(service, false));
    }
}

QCoro::Task<bool> SystemProxyManager::restoreProxySnapshot(util::Json snapshot)
{
    const auto platformName = util::jsonString(snapshot, "platform");
    if (platformName == QLatin1String("windows")) {
        if (const util::Json values = member(snapshot, "windows"); values.is_object())
            co_await m_windows.restoreWindowsRegistry(values);
        // Failures on this path arrive as exceptions, so getting here counts as complete.
        co_return true;
    }
    const bool hasServices = snapshot.is_object() && snapshot.contains("services");
    // A record without a platform name still counts as macOS when it has "services". One with
    // neither has nothing to put back and counts as complete.
    if (platformName != QLatin1String("macos") && !hasServices)
        co_return true;
    const util::Json services = member(snapshot, "services");
    // Thrown rather than answered with false: false keeps the record for another attempt, which
    // would find the same missing list.
    if (!services.is_array() || services.empty())
        throw std::runtime_error("Missing macOS SOCKS proxy services in snapshot");
    co_return co_await restoreMacServices(services);
}

QCoro::Task<bool> SystemProxyManager::restoreMacServices(util::Json services)
{
    bool complete = true;
    // The outer optional says whether the listing was read yet, the inner one whether reading it
    // succeeded.
    std::optional<std::optional<QStringList>> listing; // read on the first failure only
    for (const auto &entry : services) {
        if (!entry.is_object())
            continue;
        const QString service = readText(entry, "service").trimmed();
        if (service.isEmpty())
            continue;
        const QString server = readText(entry, "server").trimmed();
        const auto port = readInteger(member(entry, "port"));
        const bool enabled = util::jsonBool(entry, "enabled") == true;
        const auto mode = readOptionalText(entry, "mode");

        bool applied = true;
        if (mode) {
            // The desktop's own switch: every field back as it was, empty ones included.
            const qint64 socksPort = port && *port > 0 ? *port : 0;
            const auto socks = co_await backend().run(SystemProxyCommand::setSocksProxy(service, server, socksPort));
            const auto modeSet = co_await backend().run(
                SystemProxyCommand::setProxyMode(service, *mode, readText(entry, "autoconfigUrl")));
            // Both commands have run by now, so a failure of the first does not keep the mode from
            // being put back.
            applied = socks.succeeded() && modeSet.succeeded();
        } else {
            // Without a usable address only the switch is set. An entry with an empty server, port
            // 0 and enabled false thus needs a single command.
            if (!server.isEmpty() && port && *port > 0) {
                const auto socks = co_await backend().run(SystemProxyCommand::setSocksProxy(service, server, *port));
                applied = socks.succeeded();
            }
            const auto state = co_await backend().run(SystemProxyCommand::setSocksProxyState(service, enabled));
            // The switch is set even when the address failed, and that earlier failure still
            // counts.
            applied = state.succeeded() && applied;
        }
        if (applied)
            continue;
        // If the listing fails as well, the service cannot be shown to be gone, so the restore
        // counts as incomplete and the record is kept.
        if (!listing)
            listing = co_await checkedServiceListing();
        // A service that is no longer there has nothing left to give back.
        if (!*listing || (*listing)->contains(service))
            complete = false;
    }
    co_return complete;
}

QCoro::Task<> SystemProxyManager::disableFromOwnerInfo(QString ownerText)
{
    const auto owner = util::parseJson(ownerText);
    // Owner text that is not a JSON object names no port to look for, so nothing is switched off.
    if (!owner || !owner->is_object())
        co_return;
    try {
        if (util::jsonString(*owner, "platform") == QLatin1String("windows"))
            co_await m_windows.disableWindowsProxy(readInteger(member(*owner, "httpPort")));
        else
            co_await disableLocalSocksProxy(readInteger(member(*owner, "socksPort")));
    } catch (const std::exception &) {
        // The owner information is only a hint left by older versions.
    }
}

} // namespace solvane::connection
