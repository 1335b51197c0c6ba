/*
 * Opens the core's shared library, resolves its C exports into function pointers and forwards each
 * call through them. The call initialize finds the file and hands it to initializeFrom, which
 * binds the required exports together or leaves the object unloaded, so another attempt can
 * follow. Forwarding calls begin with requireLoaded, which throws until m_loaded is set. Texts
 * going in pass through NativeText, and texts coming out through takeText, so each side's memory
 * is released by the allocator that made it.
 */
#include "engine/rust_ffi_bindings.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <dlfcn.h>

namespace solvane::engine {
namespace {

// A text on its way into the core: NUL-terminated UTF-8 from the C allocator,
// freed as soon as the call has returned, whatever it answered.
class NativeText {
public:
    explicit NativeText(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // The extra byte is the terminator, which QByteArray keeps after its data: "abc" gives 4
        // bytes, and an empty text gives 1, so the core still receives a valid pointer.
        const std::size_t size = static_cast<std::size_t>(utf8.size()) + 1;
        m_data.reset(static_cast<char *>(std::malloc(size)));
        if (!m_data)
            throw std::runtime_error("Failed to allocate " + std::to_string(size)
                                     + " bytes for a text passed to the core");
        std::memcpy(m_data.get(), utf8.constData(), size);
    }

    char *get() const { return m_data.get(); }

private:
    // The buffer comes from malloc, so it must go back through free; the default deleter of
    // unique_ptr would use delete.
    struct Free {
        void operator()(char *text) const { std::free(text); }
    };
    std::unique_ptr<char, Free> m_data;
};

// Yields null when the export is absent, so the caller must test the result. The cast is
// unchecked: Fn has to match the C signature exactly.
template<typename Fn>
Fn lookup(void *library, const char *name)
{
    return reinterpret_cast<Fn>(dlsym(library, name));
}

} // namespace

FfiNotInitializedError::FfiNotInitializedError()
    : std::logic_error("RustFfiBindings not initialized. Call initialize() first.")
{
}

RustFfiBindings::RustFfiBindings(CoreLibraryLocations locations)
    : m_locations(std::move(locations))
{
}

RustFfiBindings &RustFfiBindings::instance()
{
    // Creating the instance does not open the library; that waits for the first initialize.
    static RustFfiBindings bindings;
    return bindings;
}

bool RustFfiBindings::initialize()
{
    if (m_loaded)
        return true;
    const auto path = findCoreLibrary(m_locations);
    if (!path)
        return false;
    return initializeFrom(*path);
}

bool RustFfiBindings::initializeFrom(const QString &libraryPath)
{
    if (m_loaded)
        return true;
    // RTLD_NOW makes an unresolved function symbol fail here instead of in the middle of a later
    // call, and RTLD_LOCAL keeps the core's symbols from being used to resolve libraries loaded
    // afterwards.
    m_library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        return false;

    m_setup = lookup<TextInFn>(m_library, "vex_setup");
    m_begin = lookup<TextInFn>(m_library, "vex_begin");
    m_end = lookup<CodeFn>(m_library, "vex_end");
    m_state = lookup<CodeFn>(m_library, "vex_state");
    m_qu = lookup<CountFn>(m_library, "vex_qu");
    m_qd = lookup<CountFn>(m_library, "vex_qd");
    m_ping = lookup<PingFn>(m_library, "vex_ping");
    m_ver = lookup<TextOutFn>(m_library, "vex_ver");
    m_lastError = lookup<TextOutFn>(m_library, "vex_last_error");
    m_qlog = lookup<TextOutFn>(m_library, "vex_qlog");
    m_frs = lookup<FreeFn>(m_library, "vex_frs");
    // Every one of these must be there, even those this client never calls:
    // a library without them is not the core it was built against.
    if (!m_setup || !m_begin || !m_end || !m_state || !m_qu || !m_qd || !m_ping || !m_ver || !m_lastError
        || !m_qlog || !m_frs) {
        // The pointers lead into the library and would dangle once it is closed, so they are
        // cleared along with the handle.
        clearExports();
        dlclose(m_library);
        m_library = nullptr;
        return false;
    }

    m_skeinSubscribe = lookup<TextInFn>(m_library, "vex_skein_subscribe");
    m_skeinStatus = lookup<TextOutFn>(m_library, "vex_skein_status");
    m_skeinSwitch = lookup<CodeFn>(m_library, "vex_skein_switch");
    // The Skein exports are optional but count only as a set: hasSkein tests just the subscribe
    // pointer, so one missing export must clear all three.
    if (!m_skeinSubscribe || !m_skeinStatus || !m_skeinSwitch) {
        m_skeinSubscribe = nullptr;
        m_skeinStatus = nullptr;
        m_skeinSwitch = nullptr;
    }

    const bool hasTunStart = dlsym(m_library, "vex_tun_native_start") != nullptr;
    m_tunStop = lookup<VoidFn>(m_library, "vex_tun_native_stop");
    // The stop export is kept only when its start counterpart exists too, so hasTunStop stands for
    // the pair.
    if (!hasTunStart)
        m_tunStop = nullptr;

    m_libraryPath = libraryPath;
    // Set last, after the bindings are settled, because requireLoaded lets calls through on this
    // flag alone.
    m_loaded = true;
    return true;
}

void RustFfiBindings::clearExports()
{
    m_setup = m_begin = nullptr;
    m_end = m_state = nullptr;
    m_qu = m_qd = nullptr;
    m_ping = nullptr;
    m_ver = m_lastError = m_qlog = nullptr;
    m_frs = nullptr;
    m_skeinSubscribe = nullptr;
    m_skeinStatus = nullptr;
    m_skeinSwitch = nullptr;
    m_tunStop = nullptr;
}

void RustFfiBindings::requireLoaded() const
{
    if (!m_loaded)
        throw FfiNotInitializedError();
}

std::optional<QString> RustFfiBindings::takeText(char *text)
{
    if (!text)
        return std::nullopt;
    // The destructor runs after the return value has been built, so the text is copied before the
    // core frees it, and it is freed even if the copy throws.
    struct GiveBack {
        FreeFn free;
        char *text;
        ~GiveBack() { free(text); }
    } giveBack{m_frs, text};
    return QString::fromUtf8(text);
}

std::int32_t RustFfiBindings::init(const QString &dataDir)
{
    requireLoaded();
    NativeText text(dataDir);
    return m_setup(text.get());
}

std::int32_t RustFfiBindings::start(const QString &configJson)
{
    requireLoaded();
    NativeText text(configJson);
    return m_begin(text.get());
}

std::int32_t RustFfiBindings::stop()
{
    requireLoaded();
    return m_end();
}

bool RustFfiBindings::isCoreRunning()
{
    requireLoaded();
    // Only the answer 1 counts as running; any other code, errors included, reads as not running.
    return m_state() == 1;
}

std::int64_t RustFfiBindings::uploadedBytes()
{
    requireLoaded();
    return m_qu();
}

std::int64_t RustFfiBindings::downloadedBytes()
{
    requireLoaded();
    return m_qd();
}

QString RustFfiBindings::coreVersion()
{
    requireLoaded();
    return takeText(m_ver()).value_or(QStringLiteral("unknown"));
}

std::optional<QString> RustFfiBindings::readAccessLogText()
{
    requireLoaded();
    return takeText(m_qlog());
}

std::int32_t RustFfiBindings::skeinSubscribe(const QString &skeinConfigJson)
{
    requireLoaded();
    // A missing Skein export is an ordinary answer here, unlike an unloaded library, which throws.
    if (!m_skeinSubscribe)
        return kSkeinUnavailable;
    NativeText text(skeinConfigJson);
    return m_skeinSubscribe(text.get());
}

std::optional<util::Json> RustFfiBindings::skeinStatus()
{
    requireLoaded();
    if (!m_skeinStatus)
        return std::nullopt;
    const auto text = takeText(m_skeinStatus());
    if (!text)
        return std::nullopt;
    auto parsed = util::parseJson(*text);
    // Valid JSON of another kind, such as an array or a number, is dropped, so callers can look up
    // keys without checking the type.
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace solvane::engine
