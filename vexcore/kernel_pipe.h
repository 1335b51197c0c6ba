#pragma once

#include <cstddef>
#include <memory>
#include <system_error>

namespace vexcore {

// A pipe through which splice moves bytes from one socket to another inside
// the kernel: they are never copied through this process. Both sockets must
// be in non-blocking mode.
class KernelPipe {
public:
    // Room asked for; the system may grant less (the default pipe size).
    static constexpr std::size_t kPreferredCapacity = 256 * 1024;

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

// Whether a fill failed because splice cannot take this kind of socket (where
// the relay copies instead).
bool spliceUnsupported(const std::error_code &error);

} // namespace vexcore
