#pragma once

#include <cstddef>
#include <memory>
#include <system_error>
#include <vector>

namespace vexcore {

// A pipe through which splice moves bytes from one socket to another inside
// the kernel: they are never copied through this process. Both sockets must
// be in non-blocking mode.
class KernelPipe {
public:
    // A pipe, or nullptr where the system gives none (out of descriptors).
    static std::unique_ptr<KernelPipe> open();
    ~KernelPipe();
    KernelPipe(const KernelPipe &) = delete;
    KernelPipe &operator=(const KernelPipe &) = delete;

    // bytes moved, or an error: asio::error::would_block when the socket has
    // nothing (fill) or no room (drain) now, asio::error::eof when the source
    // has ended.
    struct Result {
        std::size_t bytes = 0;
        std::error_code error;
    };

    // Moves what socket holds into the pipe, as far as the pipe has room.
    Result fillFrom(int socket);
    // Moves what the pipe holds on to socket, as far as it takes it now.
    Result drainTo(int socket);
    // Bytes in the pipe: taken from one socket, not yet given to the other.
    std::size_t held() const { return m_held; }

private:
    KernelPipe(int readEnd, int writeEnd, std::size_t capacity);

    int m_readEnd;
    int m_writeEnd;
    std::size_t m_capacity;
    std::size_t m_held = 0;
};

// Empty pipes kept for the relays of one thread. A relay holds a pipe only
// while bytes wait in it, so idle connections hold no descriptors: a
// process's descriptor limit is often as low as 1024.
class PipePool {
public:
    // Empty pipes kept beyond those in use; more are closed.
    static constexpr std::size_t kKeptPipes = 8;

    // A kept pipe or a new one; nullptr when none can be opened.
    std::unique_ptr<KernelPipe> take();
    // pipe must be empty.
    void giveBack(std::unique_ptr<KernelPipe> pipe);

private:
    std::vector<std::unique_ptr<KernelPipe>> m_kept;
};

// Whether a fill failed because splice cannot take this kind of socket (where
// the relay copies instead).
bool spliceUnsupported(const std::error_code &error);

} // namespace vexcore
