/*
 * Carries bytes both ways between a client and an upstream, each direction running its own loop of
 * read, write, read again. When both ends are plain TCP sockets a direction moves bytes through a
 * kernel pipe with splice; otherwise, or when splicing turns out not to work, it copies through a
 * buffer. Both loops report progress and failure to the same few methods, which keep the traffic
 * counts and decide between a half close, a full close and a prepared reply. The pending handlers
 * hold the relay alive, and m_closed marks its end for both directions.
 */
#include "relay.h"

#include "tcp_stream.h"

#include <asio/post.hpp>

namespace vexcore {
namespace {

// The plain TCP socket under stream, put in non-blocking mode for splice;
// nullptr when a layer sits between or the mode cannot be set.
tcp::socket *spliceableSocket(ByteStream &stream)
{
    auto *plain = dynamic_cast<TcpStream *>(&stream);
    if (!plain)
        return nullptr;
    std::error_code error;
    plain->socket().native_non_blocking(true, error);
    return error ? nullptr : &plain->socket();
}

} // namespace

Relay::Direction::Direction(ByteStream &from, ByteStream &to, bool upload)
    : from(from)
    , to(to)
    , upload(upload)
{
    // Splicing needs both ends plain, so the second socket is only tried if the first qualifies.
    // The buffer is allocated just for copying.
    fromSocket = spliceableSocket(from);
    toSocket = fromSocket ? spliceableSocket(to) : nullptr;
    splicing = toSocket != nullptr;
    if (!splicing)
        buffer = std::make_unique<char[]>(kBufferSize);
}

Relay::Relay(asio::any_io_executor executor, ByteStreamPtr client, ByteStreamPtr upstream, TrafficLedger &ledger,
             PipePool &pipes, std::chrono::seconds idleLimit)
    : m_client(std::move(client))
    , m_upstream(std::move(upstream))
    , m_ledger(ledger)
    , m_pipes(pipes)
    , m_idleLimit(idleLimit)
    , m_idleTimer(std::move(executor))
    , m_up(std::make_unique<Direction>(*m_client, *m_upstream, true))
    , m_down(std::make_unique<Direction>(*m_upstream, *m_client, false))
{
}

void Relay::start(std::string pendingUpload, std::string unansweredReply)
{
    m_unansweredReply = std::move(unansweredReply);
    touch();
    watchIdle();
    pump(*m_down);
    if (pendingUpload.empty()) {
        pump(*m_up);
        return;
    }
    auto self = shared_from_this();
    auto data = std::make_shared<std::string>(std::move(pendingUpload));
    // The upload loop starts only once these bytes are written, so they stay ahead of what the
    // client sends next and two writes never overlap. They bypass delivered, hence the count here.
    m_upstream->write(asio::buffer(*data), [self, data](std::error_code error, std::size_t written) {
        if (error) {
            self->upstreamEnded(*self->m_up, false);
            return;
        }
        self->m_ledger.addUploaded(written);
        self->pump(*self->m_up);
    });
}

void Relay::pump(Direction &direction)
{
    if (direction.splicing)
        splice(direction);
    else
        copy(direction);
}

// The next read starts only after the write has completed, so the one buffer is never overwritten
// while in use and a slow receiver holds back the sender. Capturing direction by reference works
// because self keeps its owner alive.
void Relay::copy(Direction &direction)
{
    auto self = shared_from_this();
    direction.from.readSome(
        asio::buffer(direction.buffer.get(), kBufferSize),
        [self, &direction](std::error_code error, std::size_t received) {
            if (error) {
                self->readEnded(direction, error);
                return;
            }
            self->received(direction);
            direction.to.write(asio::buffer(direction.buffer.get(), received),
                               [self, &direction](std::error_code writeError, std::size_t written) {
                                   if (writeError) {
                                       self->writeFailed(direction);
                                       return;
                                   }
                                   self->delivered(direction, written);
                                   self->copy(direction);
                               });
        });
}

// Runs until a socket would block, the direction ends or its turn is used up, then leaves a
// handler that calls it again. All its state between calls is in direction, so a new call simply
// resumes by draining the pipe.
void Relay::splice(Direction &direction)
{
    std::size_t moved = 0;
    while (!m_closed) {
        // What the pipe holds goes out before more comes in, so the pipe
        // never fills while the source waits.
        if (direction.pipe && direction.pipe->held() > 0) {
            const KernelPipe::Result out = direction.pipe->drainTo(direction.toSocket->native_handle());
            // The undelivered bytes stay in the pipe, and the next call drains them before it
            // reads.
            if (out.error == asio::error::would_block) {
                spliceWhenReady(direction, *direction.toSocket, tcp::socket::wait_write);
                return;
            }
            if (out.error) {
                writeFailed(direction);
                return;
            }
            delivered(direction, out.bytes);
            moved += out.bytes;
            continue;
        }
        // A fast transfer might otherwise never block and would keep the thread from other
        // connections. This point is reached only with an empty pipe, so a turn ends with nothing
        // half moved.
        if (moved >= kTurnBytes) {
            asio::post(direction.fromSocket->get_executor(),
                       [self = shared_from_this(), &direction] { self->splice(direction); });
            return;
        }
        if (!direction.pipe)
            direction.pipe = m_pipes.take();
        // With no pipe to be had, copying takes over rather than the connection failing.
        if (!direction.pipe) {
            startCopying(direction);
            return;
        }
        const KernelPipe::Result in = direction.pipe->fillFrom(direction.fromSocket->native_handle());
        if (!in.error) {
            received(direction);
            continue;
        }
        // Nothing came in: the pipe is empty, and waits for the next burst
        // in the pool rather than here.
        m_pipes.giveBack(std::move(direction.pipe));
        if (in.error == asio::error::would_block)
            spliceWhenReady(direction, *direction.fromSocket, tcp::socket::wait_read);
        else if (spliceUnsupported(in.error))
            startCopying(direction);
        else
            readEnded(direction, in.error);
        return;
    }
}

void Relay::spliceWhenReady(Direction &direction, tcp::socket &socket, asio::socket_base::wait_type wait)
{
    socket.async_wait(wait, [self = shared_from_this(), &direction, wait](std::error_code error) {
        if (self->m_closed)
            return;
        // The kind of wait tells which side failed: a read wait is always on the source, a write
        // wait on the destination.
        if (!error)
            self->splice(direction);
        else if (wait == tcp::socket::wait_read)
            self->readEnded(direction, error);
        else
            self->writeFailed(direction);
    });
}

// Called only when the direction has no pipe or has just given back an empty one, so no bytes are
// lost. The change is for good: nothing sets splicing again.
void Relay::startCopying(Direction &direction)
{
    direction.splicing = false;
    direction.pipe.reset();
    direction.buffer = std::make_unique<char[]>(kBufferSize);
    copy(direction);
}

void Relay::received(Direction &direction)
{
    // Set when upstream bytes arrive, not when they reach the client, because from then on the
    // prepared reply would be mixed into a real answer.
    if (!direction.upload)
        m_answered = true;
    touch();
}

void Relay::delivered(Direction &direction, std::size_t bytes)
{
    if (direction.upload)
        m_ledger.addUploaded(bytes);
    else
        m_ledger.addDownloaded(bytes);
    touch();
}

// An end of input from the client is passed on as a half close, while any other client error
// closes everything. Whatever ends the upstream's side goes to upstreamEnded, which may still owe
// the client a reply.
void Relay::readEnded(Direction &direction, std::error_code error)
{
    if (!direction.upload)
        upstreamEnded(direction, error == asio::error::eof);
    else if (error == asio::error::eof)
        finishDirection(direction);
    else
        closeAll();
}

// A failed upload write means the upstream is gone, so the client may still get the prepared
// reply; a failed download write means the client is gone and nobody is left to tell.
void Relay::writeFailed(Direction &direction)
{
    if (direction.upload)
        upstreamEnded(direction, false);
    else
        closeAll();
}

void Relay::finishDirection(Direction &direction)
{
    // Pass the end of one side on as a half close, so request/response
    // protocols that wait for it still complete.
    direction.finished = true;
    direction.to.shutdownSend();
    if (m_up->finished && m_down->finished)
        closeAll();
}

// If the upstream ends before sending a byte and a reply was prepared, the client gets that reply
// and is then closed. Otherwise a clean end of the download is a half close, so an upload still
// under way can go on, and anything else closes both sides.
void Relay::upstreamEnded(Direction &direction, bool eof)
{
    if (m_answered || m_unansweredReply.empty() || m_closed) {
        if (eof && !direction.upload)
            finishDirection(direction);
        else
            closeAll();
        return;
    }
    // Set here instead of through closeAll, which would close the client before the reply is out.
    // Later failures in either direction then reach a closeAll that does nothing.
    m_closed = true;
    m_upstream->close();
    m_idleTimer.cancel();
    auto self = shared_from_this();
    auto reply = std::make_shared<std::string>(std::move(m_unansweredReply));
    m_client->write(asio::buffer(*reply), [self, reply](std::error_code, std::size_t) { self->m_client->close(); });
}

// Treated like a broken upstream: the prepared reply goes out if nothing has arrived yet,
// otherwise both sides close.
void Relay::fail() { upstreamEnded(*m_down, false); }

void Relay::closeAll()
{
    // Both directions and the timer can end up here, and only the first call acts.
    if (m_closed)
        return;
    m_closed = true;
    m_client->close();
    m_upstream->close();
    m_idleTimer.cancel();
}

void Relay::watchIdle()
{
    // The timer is not moved by traffic; when it fires, the age of the last activity decides. With
    // a 60 second limit and activity at second 50, it fires at 60, finds 10 seconds of quiet and
    // waits again until 110.
    m_idleTimer.expires_at(m_lastActivity + m_idleLimit);
    auto self = shared_from_this();
    m_idleTimer.async_wait([self](std::error_code error) {
        if (error || self->m_closed)
            return;
        if (std::chrono::steady_clock::now() - self->m_lastActivity >= self->m_idleLimit)
            self->closeAll();
        else
            self->watchIdle();
    });
}

} // namespace vexcore
