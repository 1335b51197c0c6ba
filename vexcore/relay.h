#pragma once

#include "byte_stream.h"
#include "traffic_ledger.h"

#include <asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <string>

namespace vexcore {

// Carries bytes both ways between a client and its upstream until both sides
// have finished, counting them in the ledger. A connection that stays silent
// for the idle limit is closed.
class Relay : public std::enable_shared_from_this<Relay> {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    Relay(asio::any_io_executor executor, ByteStreamPtr client, ByteStreamPtr upstream, TrafficLedger &ledger,
          std::chrono::seconds idleLimit);

    // pendingUpload: bytes the client already sent that must reach the upstream first.
    // unansweredReply: what the client is told instead of a bare close when
    // the upstream ends or fails before its first byte (empty: nothing).
    void start(std::string pendingUpload, std::string unansweredReply = {});
    // A handler of this connection failed: it ends as when the upstream fails.
    void fail();

private:
    struct Direction {
        ByteStream &from;
        ByteStream &to;
        bool upload;
        bool finished = false;
        std::array<char, kBufferSize> buffer{};
    };

    void pump(Direction &direction);
    void finishDirection(Direction &direction);
    // The upstream ended or failed; eof: it ended in order.
    void upstreamEnded(Direction &direction, bool eof);
    void closeAll();
    void touch() { m_lastActivity = std::chrono::steady_clock::now(); }
    void watchIdle();

    ByteStreamPtr m_client;
    ByteStreamPtr m_upstream;
    TrafficLedger &m_ledger;
    std::chrono::seconds m_idleLimit;
    asio::steady_timer m_idleTimer;
    std::chrono::steady_clock::time_point m_lastActivity;
    bool m_closed = false;
    bool m_answered = false;
    std::string m_unansweredReply;
    // Each direction carries a large buffer; on the heap they keep a Relay small.
    std::unique_ptr<Direction> m_up;
    std::unique_ptr<Direction> m_down;
};

} // namespace vexcore
