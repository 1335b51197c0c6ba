#pragma once

#include "byte_stream.h"
#include "kernel_pipe.h"
#include "traffic_ledger.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace vexcore {

// Carries bytes both ways between a client and its upstream until both sides
// have finished, counting them in the ledger. A connection that stays silent
// for the idle limit is closed.
//
// Where both sides are plain TCP sockets the bytes go from one to the other
// through a pipe in the kernel (splice), two system calls per pipe-full and
// never through this process; where a protocol layer sits between, or the
// system gives no pipe, they are copied through a buffer. A splicing
// direction holds a pipe from pipes only while bytes wait in it.
class Relay : public std::enable_shared_from_this<Relay> {
public:
    // A copying direction's buffer: one read takes what the socket holds, up to this.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    // Bytes one direction moves in one go before the thread's other
    // connections get their turn.
    static constexpr std::size_t kTurnBytes = 4 << 20;

    Relay(asio::any_io_executor executor, ByteStreamPtr client, ByteStreamPtr upstream, TrafficLedger &ledger,
          PipePool &pipes, std::chrono::seconds idleLimit);

    // pendingUpload: bytes the client already sent that must reach the upstream first.
    // unansweredReply: what the client is told instead of a bare close when
    // the upstream ends or fails before its first byte (empty: nothing).
    void start(std::string pendingUpload, std::string unansweredReply = {});
    // A handler of this connection failed: it ends as when the upstream fails.
    void fail();

private:
    struct Direction {
        Direction(ByteStream &from, ByteStream &to, bool upload);

        ByteStream &from;
        ByteStream &to;
        bool upload;
        bool finished = false;
        // Splicing: the sockets of both ends, and the pipe between them while
        // it holds bytes.
        bool splicing = false;
        asio::ip::tcp::socket *fromSocket = nullptr;
        asio::ip::tcp::socket *toSocket = nullptr;
        std::unique_ptr<KernelPipe> pipe;
        // Copying.
        std::unique_ptr<char[]> buffer;
    };

    void pump(Direction &direction);
    void copy(Direction &direction);
    void splice(Direction &direction);
    // Splices on once socket is ready for what the direction waits for.
    void spliceWhenReady(Direction &direction, asio::ip::tcp::socket &socket, asio::socket_base::wait_type wait);
    // The direction copies from now on.
    void startCopying(Direction &direction);

    void received(Direction &direction);
    void delivered(Direction &direction, std::size_t bytes);
    // The source of direction ended (asio::error::eof) or failed.
    void readEnded(Direction &direction, std::error_code error);
    void writeFailed(Direction &direction);
    void finishDirection(Direction &direction);
    // The upstream ended or failed; eof: it ended in order.
    void upstreamEnded(Direction &direction, bool eof);
    void closeAll();
    void touch() { m_lastActivity = std::chrono::steady_clock::now(); }
    void watchIdle();

    ByteStreamPtr m_client;
    ByteStreamPtr m_upstream;
    TrafficLedger &m_ledger;
    PipePool &m_pipes;
    std::chrono::seconds m_idleLimit;
    asio::steady_timer m_idleTimer;
    std::chrono::steady_clock::time_point m_lastActivity;
    bool m_closed = false;
    bool m_answered = false;
    std::string m_unansweredReply;
    std::unique_ptr<Direction> m_up;
    std::unique_ptr<Direction> m_down;
};

} // namespace vexcore
