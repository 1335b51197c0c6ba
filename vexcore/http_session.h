#pragma once

#include "inbound_session.h"

#include <asio/streambuf.hpp>

namespace vexcore {

// One client of the HTTP inbound: CONNECT tunnels and absolute-URL requests,
// one request per client connection.
class HttpSession : public InboundSession, public std::enable_shared_from_this<HttpSession> {
public:
    // Longest request head accepted.
    static constexpr std::size_t kMaxHeadSize = 64 * 1024;

    HttpSession(tcp::socket client, const SessionContext &context, std::shared_ptr<SessionGuard> guard);

    void start();

protected:
    std::string failureAnswer() const override;

private:
    void handleHead(std::size_t headSize);
    void answerAndClose(const char *statusLine);
    std::string takeBuffered();

    asio::streambuf m_input;
};

} // namespace vexcore
