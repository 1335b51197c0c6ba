#include "relay.h"


namespace vexcore {

Relay::Relay(asio::any_io_executor executor, ByteStreamPtr client, ByteStreamPtr upstream, TrafficLedger &ledger,
             std::chrono::seconds idleLimit)
    : m_client(std::move(client))
    , m_upstream(std::move(upstream))
    , m_ledger(ledger)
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
    auto self = shared_from_this();
    direction.from.readSome(
        asio::buffer(direction.buffer), [self, &direction](std::error_code error, std::size_t received) {
            if (error) {
                if (!direction.upload)
                    self->upstreamEnded(direction, error == asio::error::eof);
                else if (error == asio::error::eof)
                    self->finishDirection(direction);
                else
                    self->closeAll();
                return;
            }
            if (!direction.upload)
                self->m_answered = true;
            self->touch();
            direction.to.write(asio::buffer(direction.buffer.data(), received),
                               [self, &direction](std::error_code writeError, std::size_t written) {
                                   if (writeError) {
                                       if (direction.upload)
                                           self->upstreamEnded(direction, false);
                                       else
                                           self->closeAll();
                                       return;
                                   }
                                   if (direction.upload)
                                       self->m_ledger.addUploaded(written);
                                   else
                                       self->m_ledger.addDownloaded(written);
                                   self->touch();
                                   self->pump(direction);
                               });
        });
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

void Relay::upstreamEnded(Direction &direction, bool eof)
{
    if (m_answered || m_unansweredReply.empty() || m_closed) {
        if (eof && !direction.upload)
            finishDirection(direction);
        else
            closeAll();
        return;
    }
    m_closed = true;
    m_upstream->close();
    m_idleTimer.cancel();
    auto self = shared_from_this();
    auto reply = std::make_shared<std::string>(std::move(m_unansweredReply));
    m_client->write(asio::buffer(*reply), [self, reply](std::error_code, std::size_t) { self->m_client->close(); });
}

void Relay::fail() { upstreamEnded(*m_down, false); }

void Relay::closeAll()
{
    if (m_closed)
        return;
    m_closed = true;
    m_client->close();
    m_upstream->close();
    m_idleTimer.cancel();
}

void Relay::watchIdle()
{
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
