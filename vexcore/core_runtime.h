#pragma once

#include "core_log.h"
#include "proxy_engine.h"
#include "traffic_ledger.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vexcore {

// Answers of the C interface.
enum ResultCode : std::int32_t {
    kOk = 0,
    kInvalidArgument = 1,
    kBadConfig = 2,
    kListenFailed = 3,
    kSetupFailed = 4,
    kInternalError = 5,
    kUnsupported = 6, // the document names a protocol or transport this core does not carry
};

// What vex_state answers.
enum CoreState : std::int32_t {
    kStopped = 0,
    kRunning = 1,
    kHalted = 2, // the listeners went away while the core was meant to run
};

// The process-wide core behind the C interface: one proxy at a time.
class CoreRuntime {
public:
    static CoreRuntime &instance();

    std::int32_t setup(const std::string &dataDir);
    std::int32_t begin(const std::string &configJson);
    std::int32_t end();
    std::int32_t state() const { return m_state.load(); }

    std::int64_t uploaded() const { return m_ledger.uploaded(); }
    std::int64_t downloaded() const { return m_ledger.downloaded(); }
    std::string accessLog() const { return m_ledger.accessLogJson(); }
    std::optional<std::string> lastError() const;

    std::int32_t subscribeSkein(const std::string &configJson);
    std::string skeinStatus() const;

    // Test aids. halt: the core dies, its listeners close and the state leaves
    // 1. failNextBegin: the next begin answers code. beginWithoutListening: begin
    // accepts the document but opens no listener (a core that never answers).
    // faultSessionsTo: connections to host that later begins accept fail on
    // purpose (see InjectedFault); an empty host clears every such host.
    void halt();
    void failNextBegin(std::int32_t code);
    void beginWithoutListening(bool on);
    void faultSessionsTo(std::string host, bool inRelay);

private:
    std::int32_t fail(std::int32_t code, const std::string &message);

    mutable std::mutex m_mutex;
    // The engine's thread writes to the ledger and the log: they must outlive it.
    TrafficLedger m_ledger;
    CoreLog m_log;
    std::unique_ptr<ProxyEngine> m_engine;
    std::atomic<std::int32_t> m_state{kStopped};
    std::string m_lastError;
    std::optional<std::string> m_skeinConfig;
    std::int32_t m_nextBeginFailure = kOk;
    bool m_beginWithoutListening = false;
    std::vector<InjectedFault> m_injectedFaults;
};

} // namespace vexcore
