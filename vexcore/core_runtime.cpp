/*
 * Owns the single proxy of the process and serialises the calls that control it. A begin drops any
 * running engine, parses the document and starts a new engine; end and halt then act on that one.
 * Failures are turned into a result code plus a stored and logged message, which lastError hands
 * out later. The state is atomic so that it can be read without the mutex.
 */
#include "core_runtime.h"

#include "node_outbound.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vexcore {

CoreRuntime &CoreRuntime::instance()
{
    // Built on first use, and the language guarantees that concurrent first calls build it once.
    static CoreRuntime runtime;
    return runtime;
}

// The caller must already hold m_mutex. It is not recursive, so locking it here again would
// deadlock.
std::int32_t CoreRuntime::fail(std::int32_t code, const std::string &message)
{
    m_lastError = message;
    m_log.write("error: " + message);
    return code;
}

std::int32_t CoreRuntime::setup(const std::string &dataDir)
{
    std::lock_guard lock(m_mutex);
    if (dataDir.empty())
        return fail(kInvalidArgument, "no data directory given");
    if (!m_log.open(dataDir))
        return fail(kSetupFailed, "cannot write the log in the data directory");
    m_log.write("runtime ready");
    return kOk;
}

std::int32_t CoreRuntime::begin(const std::string &configJson)
{
    std::lock_guard lock(m_mutex);
    // The old engine goes before the new document is looked at, so a begin that fails with a bad
    // document still ends the proxy that was running.
    if (m_engine) {
        m_engine.reset();
        m_state = kStopped;
    }
    // The exchange resets the code as it is used, so one begin is refused and the next proceeds.
    if (m_nextBeginFailure != kOk)
        return fail(std::exchange(m_nextBeginFailure, kOk), "start refused");
    CoreConfig config;
    try {
        config = parseCoreConfig(configJson);
    } catch (const UnsupportedError &error) {
        // A protocol or transport this core does not carry gets its own code, letting the caller
        // tell it from a malformed document.
        return fail(kUnsupported, error.what());
    } catch (const ConfigError &error) {
        return fail(kBadConfig, std::string("bad configuration: ") + error.what());
    }
    if (m_beginWithoutListening) {
        m_ledger.reset();
        m_state = kRunning;
        return kOk;
    }
    // Kept in a local until start succeeds: if a listener cannot open, the return destroys this
    // engine and m_engine stays empty.
    auto engine = std::make_unique<ProxyEngine>(config, m_ledger, m_log, m_injectedFaults);
    m_ledger.reset();
    try {
        engine->start();
    } catch (const ListenError &error) {
        return fail(kListenFailed, error.what());
    }
    m_engine = std::move(engine);
    m_lastError.clear();
    m_state = kRunning;
    std::string ports;
    for (const InboundSpec &inbound : config.inbounds)
        ports += " " + inbound.listen + ":" + std::to_string(inbound.port);
    m_log.write("started, listening on" + ports);
    return kOk;
}

std::int32_t CoreRuntime::end()
{
    std::lock_guard lock(m_mutex);
    // Ending twice is harmless: without an engine nothing is logged and the answer is still kOk.
    if (m_engine) {
        m_engine.reset();
        m_log.write("stopped");
    }
    // A subscription is handed over for one run.
    m_skeinConfig.reset();
    m_state = kStopped;
    return kOk;
}

std::optional<std::string> CoreRuntime::lastError() const
{
    std::lock_guard lock(m_mutex);
    // An empty message stands for no error, which is why a successful start clears the text.
    if (m_lastError.empty())
        return std::nullopt;
    return m_lastError;
}

std::int32_t CoreRuntime::subscribeSkein(const std::string &configJson)
{
    std::lock_guard lock(m_mutex);
    // Only the JSON syntax is checked. The text is stored unchanged, replaces any earlier one and
    // is kept until end.
    if (nlohmann::json::parse(configJson, nullptr, false).is_discarded())
        return fail(kBadConfig, "the subscription configuration is not JSON");
    m_skeinConfig = configJson;
    return kOk;
}

std::string CoreRuntime::skeinStatus() const
{
    std::lock_guard lock(m_mutex);
    return nlohmann::json{{"subscribed", m_skeinConfig.has_value()}}.dump();
}

void CoreRuntime::failNextBegin(std::int32_t code)
{
    std::lock_guard lock(m_mutex);
    m_nextBeginFailure = code;
}

void CoreRuntime::beginWithoutListening(bool on)
{
    std::lock_guard lock(m_mutex);
    m_beginWithoutListening = on;
}

void CoreRuntime::faultSessionsTo(std::string host, bool inRelay)
{
    std::lock_guard lock(m_mutex);
    // Hosts add up over several calls, and an empty host is the one way to remove them.
    if (host.empty())
        m_injectedFaults.clear();
    else
        m_injectedFaults.push_back({std::move(host), inRelay});
}

void CoreRuntime::halt()
{
    std::lock_guard lock(m_mutex);
    if (!m_engine)
        return;
    // The engine object is kept, so a later begin or end still destroys it in the usual way.
    m_engine->closeListeners();
    m_state = kHalted;
    m_log.write("halted");
}

} // namespace vexcore
