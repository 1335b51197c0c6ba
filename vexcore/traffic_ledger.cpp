/*
 * Keeps byte totals in relaxed atomics and recent destinations in a queue behind a mutex, so one
 * thread can record while another dumps the log as JSON. The totals are outside the lock, so a
 * reset during traffic is not one atomic step.
 */
#include "traffic_ledger.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace vexcore {

void TrafficLedger::recordAccess(std::string destination, std::string outboundTag)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    std::lock_guard lock(m_mutex);
    // Making room before the push keeps the queue from ever passing the capacity.
    if (m_entries.size() >= kAccessLogCapacity)
        m_entries.pop_front();
    m_entries.push_back({std::move(destination), std::move(outboundTag), seconds});
}

std::string TrafficLedger::accessLogJson() const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    {
        // Held only while copying: a recording thread does not wait for the dump.
        std::lock_guard lock(m_mutex);
        for (const AccessEntry &entry : m_entries)
            list.push_back({{"dest", entry.destination}, {"out", entry.outbound}, {"ts", entry.seconds}});
    }
    // Destinations come from the network; never let a stray byte abort the dump.
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void TrafficLedger::reset()
{
    m_uploaded.store(0, std::memory_order_relaxed);
    m_downloaded.store(0, std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace vexcore
