#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace vexcore {

using tcp = asio::ip::tcp;

// On failure the socket is a fresh, closed one.
using ConnectHandler = std::function<void(std::error_code, tcp::socket)>;

// Resolves host and opens a TCP connection to it, its handlers run by
// executor; gives up with asio::error::timed_out once limit has passed.
void connectUpstream(const asio::any_io_executor &executor, const std::string &host, std::uint16_t port,
                     std::chrono::milliseconds limit, ConnectHandler done);

} // namespace vexcore
