/*
 * Moves bytes between sockets through a pipe with splice and keeps a few empty pipes for reuse.
 * Bytes enter with fillFrom and leave with drainTo, while m_held counts those inside and limits
 * both calls. PipePool hands out pipes and takes them back once they are drained.
 */
#include "kernel_pipe.h"

#include <asio/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vexcore {
namespace {

constexpr unsigned kSpliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

std::error_code lastError()
{
    // Both spellings of "not now" become one code, so callers have a single value to compare.
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return asio::error::would_block;
    return {errno, asio::error::get_system_category()};
}

} // namespace

std::unique_ptr<KernelPipe> KernelPipe::open()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    // The default size (64 KiB): larger pipes measured no faster, and they
    // count against the user's pipe allowance, past which new pipes shrink.
    const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
    // No KernelPipe owns the two ends yet, so they are closed by hand.
    if (capacity <= 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return nullptr;
    }
    return std::unique_ptr<KernelPipe>(new KernelPipe(ends[0], ends[1], static_cast<std::size_t>(capacity)));
}

KernelPipe::KernelPipe(int readEnd, int writeEnd, std::size_t capacity)
    : m_readEnd(readEnd)
    , m_writeEnd(writeEnd)
    , m_capacity(capacity)
{
}

KernelPipe::~KernelPipe()
{
    ::close(m_readEnd);
    ::close(m_writeEnd);
}

KernelPipe::Result KernelPipe::fillFrom(int socket)
{
    // Asks only for the free room: capacity 65536 with 16384 held asks for 49152. Call it only
    // while there is room, as a length of zero also returns 0, which is read below as the end of
    // the source.
    const ssize_t moved = ::splice(socket, nullptr, m_writeEnd, nullptr, m_capacity - m_held, kSpliceFlags);
    if (moved < 0)
        return {0, lastError()};
    if (moved == 0)
        return {0, asio::error::eof};
    m_held += static_cast<std::size_t>(moved);
    return {static_cast<std::size_t>(moved), {}};
}

KernelPipe::Result KernelPipe::drainTo(int socket)
{
    // Call it only while held() is above zero; the zero result below is judged on that.
    const ssize_t moved = ::splice(m_readEnd, nullptr, socket, nullptr, m_held, kSpliceFlags);
    if (moved < 0)
        return {0, lastError()};
    // Nothing taken from a pipe that holds bytes: the socket is gone.
    if (moved == 0)
        return {0, asio::error::broken_pipe};
    m_held -= static_cast<std::size_t>(moved);
    return {static_cast<std::size_t>(moved), {}};
}

std::unique_ptr<KernelPipe> PipePool::take()
{
    if (m_kept.empty())
        return KernelPipe::open();
    std::unique_ptr<KernelPipe> pipe = std::move(m_kept.back());
    m_kept.pop_back();
    return pipe;
}

void PipePool::giveBack(std::unique_ptr<KernelPipe> pipe)
{
    // A pipe with bytes left would pass them to its next user, so it is not kept. A pipe not kept
    // is closed when the parameter is destroyed.
    if (m_kept.size() < kKeptPipes && pipe->held() == 0)
        m_kept.push_back(std::move(pipe));
}

bool spliceUnsupported(const std::error_code &error)
{
    return error == std::errc::invalid_argument || error == std::errc::function_not_supported
        || error == std::errc::operation_not_supported;
}

} // namespace vexcore
