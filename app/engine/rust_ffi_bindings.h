#pragma once

#include "engine/core_library_locator.h"
#include "util/json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace solvane::engine {

// Raised by every call made before the library was loaded.
class FfiNotInitializedError : public std::logic_error {
public:
    FfiNotInitializedError();
};

// The native core library: found, opened once, its C exports bound, and each
// offered as a blocking call with the text conversions done. Texts passed in
// are copied to malloc'd UTF-8 and freed when the call returns; texts handed
// back are copied and returned to the core through vex_frs.
class RustFfiBindings {
public:
    // What skeinSubscribe answers when the library has no Skein exports.
    static constexpr std::int32_t kSkeinUnavailable = -2;

    // The process-wide instance, loaded from where findCoreLibrary points.
    static RustFfiBindings &instance();

    // Looks for the library (and the core's data) relative to locations.
    explicit RustFfiBindings(CoreLibraryLocations locations = CoreLibraryLocations::current());
    RustFfiBindings(const RustFfiBindings &) = delete;
    RustFfiBindings &operator=(const RustFfiBindings &) = delete;

    // Loads the library found by findCoreLibrary; true when loaded (at once
    // when it already is), false when there is none or an export is missing.
    bool initialize();
    // The same with a given library file.
    bool initializeFrom(const QString &libraryPath);

    bool isLoaded() const { return m_loaded; }
    const CoreLibraryLocations &locations() const { return m_locations; }
    // The file that was loaded; empty before loading.
    QString libraryPath() const { return m_libraryPath; }
    bool hasSkein() const { return m_skeinSubscribe != nullptr; }
    bool hasTunStop() const { return m_tunStop != nullptr; }

    std::int32_t init(const QString &dataDir);
    std::int32_t start(const QString &configJson);
    std::int32_t stop();
    bool isCoreRunning();
    std::int64_t uploadedBytes();
    std::int64_t downloadedBytes();
    // "unknown" when the core has none.
    QString coreVersion();
    std::optional<QString> readAccessLogText();
    std::int32_t skeinSubscribe(const QString &skeinConfigJson);
    // The Skein state as a JSON object; none when unavailable or not an object.
    std::optional<util::Json> skeinStatus();

private:
    using TextInFn = std::int32_t (*)(char *);
    using CodeFn = std::int32_t (*)();
    using CountFn = std::int64_t (*)();
    using PingFn = std::int64_t (*)(char *, std::uint32_t);
    using TextOutFn = char *(*)();
    using FreeFn = void (*)(char *);
    using VoidFn = void (*)();

    void requireLoaded() const;
    // Copies a text the core returned and gives the pointer back to it.
    std::optional<QString> takeText(char *text);
    void clearExports();

    CoreLibraryLocations m_locations;
    void *m_library = nullptr;
    bool m_loaded = false;
    QString m_libraryPath;

    TextInFn m_setup = nullptr;
    TextInFn m_begin = nullptr;
    CodeFn m_end = nullptr;
    CodeFn m_state = nullptr;
    CountFn m_qu = nullptr;
    CountFn m_qd = nullptr;
    PingFn m_ping = nullptr;
    TextOutFn m_ver = nullptr;
    TextOutFn m_lastError = nullptr;
    TextOutFn m_qlog = nullptr;
    FreeFn m_frs = nullptr;
    TextInFn m_skeinSubscribe = nullptr;
    TextOutFn m_skeinStatus = nullptr;
    CodeFn m_skeinSwitch = nullptr;
    VoidFn m_tunStop = nullptr;
};

} // namespace solvane::engine
