#include "relay.h"

#include <asio/write.hpp>

namespace vexcore {

Relay::Relay(tcp::socket client, tcp::socket upstream, TrafficLedger &ledger, std::chrono::seconds idleLimit)
    : m_client(std::move(client))
    , m_upstream(std::move(upstream))
    , m_ledger(ledger)
    , m_idleLimit(idleLimit)
    , m_idleTimer(m_client.get_executor())
    , m_up(std::make_unique<Direction>(m_client, m_upstream, true))
    , m_down(std::make_unique<Direction>(m_upstream, m_client, false))
{
    std::error_code ignored;
    m_client.set_option(tcp::no_delay(true), ignored);
    m_upstream.set_option(tcp::no_delay(true), ignored);
}

void Relay::start(std::string pendingUpload)
{
    touch();
    watchIdle();
    pump(*m_down);
    if (pendingUpload.empty()) {
        pump(*m_up);
        return;
    }
    auto self = shared_from_this();
    auto data = std::make_shared<std::string>(std::move(pendingUpload));
    asio::async_write(m_upstream, asio::buffer(*data), [self, data](std::error_code error, std::size_t written) {
        if (error) {
            self->closeAll();
            return;
        }
        self->m_ledger.addUploaded(written);
        self->pump(*self->m_up);
    });
}

void Relay::pump(Direction &direction)
{
    auto self = shared_from_this();
    direction.from.async_read_some(
        asio::buffer(direction.buffer), [self, &direction](std::error_code error, std::size_t received) {
            if (error) {
                if (error == asio::error::eof)
                    self->finishDirection(direction);
                else
                    self->closeAll();
                return;
            }
            self->touch();
            asio::async_write(direction.to, asio::buffer(direction.buffer.data(), received),
                              [self, &direction](std::error_code writeError, std::size_t written) {
                                  if (writeError) {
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
    std::error_code ignored;
    direction.to.shutdown(tcp::socket::shutdown_send, ignored);
    if (m_up->finished && m_down->finished)
        closeAll();
}

void Relay::closeAll()
{
    if (m_closed)
        return;
    m_closed = true;
    std::error_code ignored;
    m_client.close(ignored);
    m_upstream.close(ignored);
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
