/*
 * Serves one HTTP proxy client from its request head to the relay. start reads up to the blank
 * line, handleHead parses the head and passes the destination to dispatch, and the callback there
 * either answers with a status and closes or hands the connection to relayTo. What the client sent
 * beyond the head travels along as pending upload. The handlers hold a shared pointer to the
 * session, which keeps it and its input buffer alive while an operation is under way.
 */
#include "http_session.h"

#include "http_request_head.h"

#include <asio/buffers_iterator.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>

namespace vexcore {
namespace {

std::string statusAnswer(const char *statusLine)
{
    return std::string("HTTP/1.1 ") + statusLine + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

} // namespace

HttpSession::HttpSession(tcp::socket client, const SessionContext &context, std::shared_ptr<SessionGuard> guard)
    : InboundSession(std::move(client), context, std::move(guard))
    , m_input(kMaxHeadSize)
{
}

void HttpSession::start()
{
    armHandshakeLimit(shared_from_this());
    auto self = shared_from_this();
    asio::async_read_until(m_client, m_input, "\r\n\r\n", [self](std::error_code error, std::size_t headSize) {
        // m_input holds at most kMaxHeadSize bytes; not_found means it filled up without a blank
        // line.
        if (error == asio::error::not_found) {
            self->answerAndClose("431 Request Header Fields Too Large");
            return;
        }
        if (error) {
            self->closeClient();
            return;
        }
        self->handleHead(headSize);
    });
}

std::string HttpSession::takeBuffered()
{
    std::string bytes(asio::buffers_begin(m_input.data()), asio::buffers_end(m_input.data()));
    m_input.consume(m_input.size());
    return bytes;
}

void HttpSession::handleHead(std::size_t headSize)
{
    // Comes before dispatch, so that a slow upstream connection is not cut off by the handshake
    // limit.
    requestComplete();
    std::string buffered = takeBuffered();
    const std::string head = buffered.substr(0, headSize);
    // The read may go past the blank line: with 300 bytes buffered and a headSize of 120, the
    // other 180 are body or early tunnel data.
    std::string pending = buffered.substr(headSize);

    auto request = parseHttpProxyRequest(head);
    if (!request) {
        answerAndClose("400 Bad Request");
        return;
    }
    // The rewritten head must reach the upstream before the body bytes. A CONNECT head is meant
    // for the proxy and is not passed on.
    if (!request->tunnel)
        pending.insert(0, request->forwardHead);

    auto self = shared_from_this();
    // Copied because request is a local that may be gone when the callback runs.
    const bool tunnel = request->tunnel;
    dispatch(self, request->host, request->port,
             [self, tunnel, pending = std::move(pending)](Outcome outcome, std::error_code error,
                                                          ByteStreamPtr upstream) mutable {
                 if (outcome == Outcome::Blocked) {
                     self->answerAndClose("403 Forbidden");
                     return;
                 }
                 if (outcome == Outcome::Failed) {
                     self->answerAndClose(error == asio::error::timed_out ? "504 Gateway Timeout" : "502 Bad Gateway");
                     return;
                 }
                 if (!tunnel) {
                     // A node may take the connection and end it unanswered:
                     // the client still gets an answer.
                     self->relayTo(std::move(upstream), std::move(pending), statusAnswer("502 Bad Gateway"));
                     return;
                 }
                 // Static because asio::buffer does not copy: the text must outlive the write.
                 static const std::string kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
                 // From here a failure must not write failureAnswer into a reply already on its
                 // way.
                 self->answering();
                 asio::async_write(self->m_client, asio::buffer(kEstablished),
                                   [self, upstream = std::move(upstream),
                                    pending = std::move(pending)](std::error_code writeError, std::size_t) mutable {
                                       if (writeError) {
                                           // No relay owns the upstream yet, so it has to be
                                           // closed here.
                                           upstream->close();
                                           self->closeClient();
                                           return;
                                       }
                                       // Relaying starts only after the 200 is written; otherwise
                                       // upstream bytes could reach the client first.
                                       self->relayTo(std::move(upstream), std::move(pending));
                                   });
             });
}

std::string HttpSession::failureAnswer() const { return statusAnswer("502 Bad Gateway"); }

void HttpSession::answerAndClose(const char *statusLine)
{
    answering();
    // The handler shares ownership of the text, which must stay in place until the write is done.
    auto answer = std::make_shared<std::string>(statusAnswer(statusLine));
    auto self = shared_from_this();
    asio::async_write(m_client, asio::buffer(*answer),
                      [self, answer](std::error_code, std::size_t) { self->closeClient(); });
}

} // namespace vexcore
