/*
 * Appends timestamped lines to a log file below the data directory. Lines written before a
 * successful open are dropped silently. One mutex guards the stream, so several threads may write
 * while another reopens it.
 */
#include "core_log.h"

#include <chrono>
#include <ctime>
#include <filesystem>

namespace vexcore {

bool CoreLog::open(const std::string &dataDir)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(dataDir) / "logs";
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    std::lock_guard lock(m_mutex);
    // Opening a stream that is already open fails, so a repeated setup has to close the old file
    // first.
    if (m_file.is_open())
        m_file.close();
    m_file.open(folder / "vexcore.log", std::ios::app);
    return m_file.is_open();
}

void CoreLog::write(const std::string &message)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // localtime_r fills the caller's own struct, so the stamp can be built before taking the lock.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::lock_guard lock(m_mutex);
    if (!m_file.is_open())
        return;
    m_file << stamp << ' ' << message << '\n';
    // Flushing each line keeps it in the file even if the process dies right after.
    m_file.flush();
}

} // namespace vexcore
