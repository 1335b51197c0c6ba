#pragma once

#include "util/json.h"

#include <QString>

#include <optional>

namespace solvane::connection {

// desktop_proxy_state.json in the application-support directory: the record,
// written before the system proxy is taken over, of what every network service
// had. The host reads it too when the application ends.
class DesktopProxyStateFile {
public:
    static constexpr const char *kFileName = "desktop_proxy_state.json";

    // Full path; creates the directory (with its parents) when missing.
    static QString path();

    // The file's JSON object; none when the file is missing, blank, unreadable,
    // not JSON or not an object.
    static std::optional<util::Json> load();
    // Replaces the file in one step (temporary file, flushed, renamed), so a
    // crash mid-write leaves the old record or the new one, never a torn one.
    // Throws std::runtime_error when it could not be written.
    static void write(const util::Json &state);
    // Deletes the file; errors are ignored.
    static void remove();
};

} // namespace solvane::connection
