#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace vexcore {

// Byte totals and the recent destinations of one running proxy. Written by the
// proxy's thread, read by the caller's.
class TrafficLedger {
public:
    // Older entries are dropped beyond this many.
    static constexpr std::size_t kAccessLogCapacity = 1000;

    void addUploaded(std::uint64_t bytes) { m_uploaded.fetch_add(bytes, std::memory_order_relaxed); }
    void addDownloaded(std::uint64_t bytes) { m_downloaded.fetch_add(bytes, std::memory_order_relaxed); }
    std::int64_t uploaded() const { return static_cast<std::int64_t>(m_uploaded.load(std::memory_order_relaxed)); }
    std::int64_t downloaded() const { return static_cast<std::int64_t>(m_downloaded.load(std::memory_order_relaxed)); }

    void recordAccess(std::string destination, std::string outboundTag);
    // [{"dest","out","ts"}, ...], oldest first.
    std::string accessLogJson() const;

    void reset();

private:
    struct AccessEntry {
        std::string destination;
        std::string outbound;
        std::int64_t seconds = 0;
    };

    std::atomic<std::uint64_t> m_uploaded{0};
    std::atomic<std::uint64_t> m_downloaded{0};
    mutable std::mutex m_mutex;
    std::deque<AccessEntry> m_entries;
};

} // namespace vexcore
