// The C interface of the core. Nothing thrown inside may cross it.
//
// Builds for tests vary the interface with compile definitions:
//   VEXCORE_WITHOUT_LAST_ERROR    no vex_last_error export
//   VEXCORE_WITHOUT_SKEIN_SWITCH  no vex_skein_switch export
//   VEXCORE_STATE_TWO             vex_state answers 2 while running
//   VEXCORE_NULL_VERSION          vex_ver answers NULL
//   VEXCORE_TEST_HOOKS            exports vex_test_halt, vex_test_fail_next_begin,
//                                 vex_test_begin_without_listening,
//                                 vex_test_fault_sessions and vex_test_ping_count

#include "core_runtime.h"
#include "latency_probe.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Default visibility keeps these symbols exported even if the library is built with hidden ones,
// and C linkage keeps their names unmangled.
#define VEX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *kVersion = "0.9.0";

// A text handed to the caller; it gives it back through vex_frs.
char *callerText(const std::string &text)
{
    // malloc pairs with the free in vex_frs. The extra byte holds the terminator, and the caller
    // gets null when memory runs out.
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Runs call and answers onError if anything is thrown, because an exception must not unwind into a
// C caller. Result is deduced from onError alone, which is why callers wrap the enum constants in
// std::int32_t{...}: a bare constant would make the result an enum, to which the integer codes do
// not convert.
template<typename Call, typename Result>
Result guarded(Call call, Result onError) noexcept
{
    try {
        return call();
    } catch (...) {
        return onError;
    }
}

vexcore::CoreRuntime &core() { return vexcore::CoreRuntime::instance(); }

#ifdef VEXCORE_TEST_HOOKS
// Pings answered by this build, so a test can tell which library a caller reached.
std::atomic<std::int64_t> g_pings{0};
#endif

} // namespace

VEX_EXPORT std::int32_t vex_setup(char *dataDir)
{
    // Tested before the call because building a std::string from a null pointer is undefined
    // behaviour, not an exception that guarded could catch.
    if (!dataDir)
        return vexcore::kInvalidArgument;
    return guarded([&] { return core().setup(dataDir); }, std::int32_t{vexcore::kInternalError});
}

VEX_EXPORT std::int32_t vex_begin(char *configJson)
{
    if (!configJson)
        return vexcore::kInvalidArgument;
    // Configuration and listen errors already come back from begin as their own codes;
    // kInternalError is left for exceptions it does not catch, such as a failed allocation.
    return guarded([&] { return core().begin(configJson); }, std::int32_t{vexcore::kInternalError});
}

VEX_EXPORT std::int32_t vex_end(void)
{
    return guarded([] { return core().end(); }, std::int32_t{vexcore::kInternalError});
}

// Reads an atomic without taking the runtime's mutex, so a caller can poll it while another thread
// is inside vex_begin or vex_end.
VEX_EXPORT std::int32_t vex_state(void)
{
#ifdef VEXCORE_STATE_TWO
    return core().state() == vexcore::kRunning ? 2 : core().state();
#else
    return core().state();
#endif
}

VEX_EXPORT std::int64_t vex_qu(void) { return core().uploaded(); }

VEX_EXPORT std::int64_t vex_qd(void) { return core().downloaded(); }

// Takes the outbound as its own document and does not go through core(), so no vex_begin is needed
// at this level. Failures use the kProbe codes instead of ResultCode, and an exception counts as a
// failed connection.
VEX_EXPORT std::int64_t vex_ping(char *outboundJson, std::uint32_t timeoutMs)
{
#ifdef VEXCORE_TEST_HOOKS
    g_pings.fetch_add(1);
#endif
    if (!outboundJson)
        return vexcore::kProbeInvalidOutbound;
    return guarded([&] { return vexcore::probeLatency(outboundJson, std::chrono::milliseconds(timeoutMs)); },
                   std::int64_t{vexcore::kProbeConnectFailed});
}

VEX_EXPORT char *vex_ver(void)
{
#ifdef VEXCORE_NULL_VERSION
    return nullptr;
#else
    return callerText(kVersion);
#endif
}

#ifndef VEXCORE_WITHOUT_LAST_ERROR
VEX_EXPORT char *vex_last_error(void)
{
    // Null means that no error is stored, or that the text could not be copied.
    return guarded(
        [] {
            // This is a copy made under the runtime's lock, so a later failure on another thread
            // cannot change it while it is being duplicated.
            const auto error = core().lastError();
            return error ? callerText(*error) : nullptr;
        },
        static_cast<char *>(nullptr));
}
#endif

VEX_EXPORT char *vex_qlog(void)
{
    return guarded([] { return callerText(core().accessLog()); }, static_cast<char *>(nullptr));
}

// Texts from this interface have to come back here, so that they are released by the same C
// library that allocated them. Null is accepted and does nothing.
VEX_EXPORT void vex_frs(char *text) { std::free(text); }

VEX_EXPORT std::int32_t vex_skein_subscribe(char *configJson)
{
    if (!configJson)
        return vexcore::kInvalidArgument;
    return guarded([&] { return core().subscribeSkein(configJson); }, std::int32_t{vexcore::kInternalError});
}

VEX_EXPORT char *vex_skein_status(void)
{
    return guarded([] { return callerText(core().skeinStatus()); }, static_cast<char *>(nullptr));
}

#ifndef VEXCORE_WITHOUT_SKEIN_SWITCH
VEX_EXPORT std::int32_t vex_skein_switch(void) { return vexcore::kOk; }
#endif

// This core runs no tunnel device.
VEX_EXPORT std::int32_t vex_tun_native_start(char *) { return vexcore::kInternalError; }

VEX_EXPORT void vex_tun_native_stop(void) {}

#ifdef VEXCORE_TEST_HOOKS
VEX_EXPORT void vex_test_halt(void)
{
    // guarded needs a value to return, so the lambda and the fallback both give a 0 that nobody
    // reads.
    guarded(
        [] {
            core().halt();
            return 0;
        },
        0);
}

VEX_EXPORT void vex_test_fail_next_begin(std::int32_t code) { core().failNextBegin(code); }

VEX_EXPORT void vex_test_begin_without_listening(std::int32_t on) { core().beginWithoutListening(on != 0); }

VEX_EXPORT void vex_test_fault_sessions(char *host, std::int32_t inRelay)
{
    guarded(
        [&] {
            // A null host becomes an empty one, which clears the list of faulted hosts.
            core().faultSessionsTo(host ? host : "", inRelay != 0);
            return 0;
        },
        0);
}

VEX_EXPORT std::int64_t vex_test_ping_count(void) { return g_pings.load(); }
#endif
